#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace platform;

TEST(SettingsStore, MissingKeyReadsAsTheCallersDefault)
{
    EXPECT_EQ(ReadSetting("Settings", "BrowserWidth", "11000"), "11000");
    EXPECT_EQ(ReadSetting("User", "Passw"), "");
}

TEST(SettingsStore, SectionsAndKeysCompareWithoutCase)
{
    ASSERT_TRUE(WriteSetting("User", "IsOurHelp", "1"));
    EXPECT_EQ(ReadSetting("user", "isourhelp", "x"), "1");
    ASSERT_TRUE(WriteSetting("USER", "ISOURHELP", "0"));
    EXPECT_EQ(ReadSetting("User", "IsOurHelp", "x"), "0");
}

TEST(SettingsStore, KeepsCyrillicKeysAndValuesAndBlanks)
{
    ASSERT_TRUE(WriteSetting("Settings", "Логин", "Администратор"));
    ASSERT_TRUE(WriteSetting("User", "Passw", "  "));
    EXPECT_EQ(ReadSetting("Settings", "Логин"), "Администратор");
    EXPECT_EQ(ReadSetting("User", "Passw"), "  ");
    EXPECT_TRUE(QFile::exists(SettingsFilePath()));
}

TEST(ProgramFolder, FollowsBlankorHome)
{
    const QString home = qEnvironmentVariable("BLANKOR_HOME");
    EXPECT_EQ(ProgramFolder(), QDir::cleanPath(home));
    EXPECT_EQ(ProgramPath("logger"), QDir(home).filePath("logger"));
}

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Values typed into the file by hand are read exactly as typed, and the program's own writes
// change only the key they write: every other byte of the file stays.
TEST(SettingsStore, HandWrittenValuesAreReadAsTypedAndNeverRewritten)
{
    const QByteArray typed =
        "; почта поддержки\r\n"
        "[mail]\r\n"
        "smtpserver=smtp.example.org\r\n"
        "sendusername = почта@example.org\r\n"
        "sendpassword=Kx9,q;7\r\n"
        "\r\n"
        "[Settings]\r\n"
        "Логин=Колледж \"Сункар\", филиал\r\n"
        "Пароль=a\\b\\\\c=d\r\n"
        "Tool0=  spaced  \r\n"
        "[User]\r\n"
        "DG3=4";
    WriteFile(SettingsFilePath(), typed);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"mail", "smtpserver", "smtp.example.org"},
        {"mail", "sendusername", " почта@example.org"},
        {"MAIL", "SendPassword", "Kx9,q;7"},
        {"Settings", "Логин", "Колледж \"Сункар\", филиал"},
        {"Settings", "Пароль", "a\\b\\\\c=d"},
        {"Settings", "Tool0", "  spaced  "},
        {"User", "DG3", "4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadSetting(c.section, c.key, "нет").toStdString(), std::string(c.value)) << c.section << "/" << c.key;

    // Writing a value that is already there leaves the file alone.
    ASSERT_TRUE(WriteSetting("User", "DG3", "4"));
    EXPECT_EQ(ReadFile(SettingsFilePath()), typed);

    // A changed key, a new key of an existing section and a new section: only those lines change.
    ASSERT_TRUE(WriteSetting("user", "dg3", "7"));
    ASSERT_TRUE(WriteSetting("Settings", "MainState", "2"));
    ASSERT_TRUE(WriteSetting("Extra", "BD", "/home/u/bkkaz0, копия.mdb"));
    EXPECT_EQ(ReadFile(SettingsFilePath()),
              QByteArray("; почта поддержки\r\n"
                         "[mail]\r\n"
                         "smtpserver=smtp.example.org\r\n"
                         "sendusername = почта@example.org\r\n"
                         "sendpassword=Kx9,q;7\r\n"
                         "\r\n"
                         "[Settings]\r\n"
                         "Логин=Колледж \"Сункар\", филиал\r\n"
                         "Пароль=a\\b\\\\c=d\r\n"
                         "Tool0=  spaced  \r\n"
                         "MainState=2\r\n"
                         "[User]\r\n"
                         "DG3=7\r\n"
                         "\r\n"
                         "[Extra]\r\n"
                         "BD=/home/u/bkkaz0, копия.mdb\r\n"));
    for (const Case& c : cases)
        if (std::string(c.key) != "DG3") {
            EXPECT_EQ(ReadSetting(c.section, c.key, "нет").toStdString(), std::string(c.value)) << c.key;
        }
    EXPECT_EQ(ReadSetting("Extra", "BD"), "/home/u/bkkaz0, копия.mdb");
    QFile::remove(SettingsFilePath());
}
