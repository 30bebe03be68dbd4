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

// Every line ending a hand-edited file may have: the value after a lone CR is a line of its own,
// a write never joins two lines, new lines end as the file's CR LF or LF lines do (LF when the file
// has only lone CRs), a line ending in a lone CR that a new line follows first ends so too (other
// programs would show the two as one line), and every other byte stays.
TEST(SettingsStore, EveryLineEndingEndsALineAndAWriteKeepsTheOthers)
{
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;  // after writing BD into [User] and MainState into a new [Settings]
    } cases[] = {
        {"CR LF", "[User]\r\nbMesOOo=-1\r\nsPrinter=PDF\r\n",
         "[User]\r\nbMesOOo=-1\r\nsPrinter=PDF\r\nBD=/d/b.mdb\r\n\r\n[Settings]\r\nMainState=2\r\n"},
        {"LF", "[User]\nbMesOOo=-1\nsPrinter=PDF\n",
         "[User]\nbMesOOo=-1\nsPrinter=PDF\nBD=/d/b.mdb\n\n[Settings]\nMainState=2\n"},
        {"a lone CR at the end", "[User]\r\nbMesOOo=-1\r\nsPrinter=PDF\r",
         "[User]\r\nbMesOOo=-1\r\nsPrinter=PDF\r\nBD=/d/b.mdb\r\n\r\n[Settings]\r\nMainState=2\r\n"},
        {"lone CRs throughout", "[User]\rbMesOOo=-1\rsPrinter=PDF\r",
         "[User]\rbMesOOo=-1\rsPrinter=PDF\nBD=/d/b.mdb\n\n[Settings]\nMainState=2\n"},
        {"mixed, LF first", "[User]\nbMesOOo=-1\r\nsPrinter=PDF\r",
         "[User]\nbMesOOo=-1\r\nsPrinter=PDF\nBD=/d/b.mdb\n\n[Settings]\nMainState=2\n"},
        {"a lone CR before the next section", "[User]\r\nbMesOOo=-1\r\nsPrinter=PDF\r[mail]\r\nLogin=x\r\n",
         "[User]\r\nbMesOOo=-1\r\nsPrinter=PDF\r\nBD=/d/b.mdb\r\n[mail]\r\nLogin=x\r\n\r\n[Settings]\r\nMainState=2\r\n"},
        {"a blank line after a lone CR at the end", "[User]\nbMesOOo=-1\nsPrinter=PDF\n[mail]\rLogin=x\r\r",
         "[User]\nbMesOOo=-1\nsPrinter=PDF\nBD=/d/b.mdb\n[mail]\rLogin=x\r\r\n[Settings]\nMainState=2\n"},
        {"no final line ending", "[User]\r\nbMesOOo=-1\r\nsPrinter=PDF",
         "[User]\r\nbMesOOo=-1\r\nsPrinter=PDF\r\nBD=/d/b.mdb\r\n\r\n[Settings]\r\nMainState=2\r\n"},
        {"a byte order mark", "\xEF\xBB\xBF[User]\nbMesOOo=-1\nsPrinter=PDF\r",
         "\xEF\xBB\xBF[User]\nbMesOOo=-1\nsPrinter=PDF\nBD=/d/b.mdb\n\n[Settings]\nMainState=2\n"},
        {"CR CR LF and blank lines", "[User]\r\r\nbMesOOo=-1\n\n\rsPrinter=PDF\r\r",
         "[User]\r\r\nbMesOOo=-1\n\n\rsPrinter=PDF\r\nBD=/d/b.mdb\r\n\r\n[Settings]\r\nMainState=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(SettingsFilePath(), c.before);
        EXPECT_EQ(ReadSetting("User", "sPrinter", "нет"), "PDF");
        EXPECT_EQ(ReadSetting("User", "bMesOOo", "нет"), "-1");
        ASSERT_TRUE(WriteSetting("User", "BD", "/d/b.mdb"));
        ASSERT_TRUE(WriteSetting("Settings", "MainState", "2"));
        EXPECT_EQ(ReadFile(SettingsFilePath()), c.after);
        EXPECT_EQ(ReadSetting("User", "sPrinter", "нет"), "PDF");
        EXPECT_EQ(ReadSetting("User", "bMesOOo", "нет"), "-1");
        EXPECT_EQ(ReadSetting("User", "BD", "нет"), "/d/b.mdb");
        EXPECT_EQ(ReadSetting("Settings", "MainState", "нет"), "2");

        // A changed value keeps its line's own ending, lone CR included.
        ASSERT_TRUE(WriteSetting("User", "sPrinter", "Принтер 2"));
        ASSERT_TRUE(WriteSetting("User", "bMesOOo", "0"));
        QByteArray changed = c.after;
        changed.replace("sPrinter=PDF", "sPrinter=Принтер 2").replace("bMesOOo=-1", "bMesOOo=0");
        EXPECT_EQ(ReadFile(SettingsFilePath()), changed);
    }
    QFile::remove(SettingsFilePath());
}

// A section or key that could not read back as itself is refused and the file is left alone.
TEST(SettingsStore, NamesThatCannotReadBackAreRefused)
{
    const QByteArray typed = "[User]\nDB=/d/a.mdb\n";
    WriteFile(SettingsFilePath(), typed);
    const std::pair<const char*, const char*> names[] = {
        {"User", ""},      {"User", " DB"},    {"User", "a=b"},   {"User", "x\ny"},
        {"User", "[x]"},   {"User", ";x"},     {"User", "#x"},    {"", "DB"},
        {"Us\rer", "DB"},  {" User", "DB"},
    };
    for (const auto& [section, key] : names) {
        EXPECT_FALSE(WriteSetting(section, key, "v")) << section << "/" << key;
        EXPECT_EQ(ReadFile(SettingsFilePath()), typed) << section << "/" << key;
    }
    QFile::remove(SettingsFilePath());
}
