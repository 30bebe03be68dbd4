#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(SettingsStore, KeepsCyrillicKeysAndValuesAndBlanksAndMarks)
{
    ASSERT_TRUE(WriteSetting("Settings", "Логин", "Администратор"));
    ASSERT_TRUE(WriteSetting("User", "Passw", "  "));
    EXPECT_EQ(ReadSetting("Settings", "Логин"), "Администратор");
    EXPECT_EQ(ReadSetting("User", "Passw"), "  ");
    EXPECT_TRUE(QFile::exists(SettingsFilePath()));
    // A value that begins with a byte order mark keeps it.
    const QString marked = QChar(0xFEFF) + QStringLiteral("PDF");
    ASSERT_TRUE(WriteSetting("User", "sPrinter", marked));
    EXPECT_EQ(ReadSetting("User", "sPrinter"), marked);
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

namespace {

QStringList& Logged()
{
    static QStringList lines;
    return lines;
}

void Capture(const QString& line)
{
    Logged() << line;
}

}  // namespace

// A file another program or a damaged disk wrote: a line of 10 MB, a "[section]" line of 2 MB, a
// NUL, bytes that are no UTF-8 (in a section's line too). However often it is read and written, it
// is read once. A line longer than 1 MB is no key (its key reads as the default, and a write adds
// the key anew) and, standing as a section's line, ends the section above it; a NUL reads as a
// character and bytes that are no UTF-8 as replacement characters. Every line stays byte for byte
// but those of the keys written, and each line not read as it stands is logged once, with its
// number and why.
TEST(SettingsStore, LinesNotReadAsTheyStandAreKeptByteForByteAndLoggedOnce)
{
    Logged().clear();
    platform::SetSettingsLog(&Capture);
    const QByteArray huge = "BD=" + QByteArray(10 * 1024 * 1024, 'x');
    const QByteArray section = '[' + QByteArray(2 * 1024 * 1024, 'S') + ']';
    const QByteArray typed = "[User]\r\nPassw=секрет\r\n" + huge + "\r\n" + QByteArray("sPrinter=PDF\0x", 14) +
                             "\r\nDB=\xCF\xF0\xE8\xEC\xE5\xF0.mdb\r\n" + section +
                             "\r\nMainLeft=100\r\n[Us\xFFr]\r\nTool0=1\r\n[mail]\r\nsmtpserver=smtp.example.org\r\n";
    WriteFile(SettingsFilePath(), typed);
    const int read = settings_testing::FilesRead();

    const QString replaced(6, QChar(0xFFFD));
    const struct {
        QString section;
        const char* key;
        QString value;
    } reads[] = {
        {"User", "Passw", "секрет"},
        {"User", "BD", "нет"},
        {"User", "sPrinter", QStringLiteral("PDF") + QChar(0) + QStringLiteral("x")},
        {"User", "DB", replaced + QStringLiteral(".mdb")},
        {"User", "MainLeft", "нет"},
        {QStringLiteral("Us") + QChar(0xFFFD) + QStringLiteral("r"), "Tool0", "1"},
        {"mail", "smtpserver", "smtp.example.org"},
    };
    for (int i = 0; i < 50; ++i)
        for (const auto& r : reads)
            ASSERT_EQ(ReadSetting(r.section, r.key, "нет"), r.value) << r.key;
    const QString path = QDir::toNativeSeparators(SettingsFilePath());
    auto tooLong = [&path](int n, qsizetype bytes) {
        return QStringLiteral("Строка %1 файла настроек %2 не прочитана (в ней %3 байт, больше 1 МБ) и оставлена в файле как есть")
            .arg(n)
            .arg(path)
            .arg(bytes);
    };
    auto notUtf8 = [&path](int n) {
        return QStringLiteral("Строка %1 файла настроек %2 прочитана с заменой байтов не в кодировке UTF-8 и оставлена в файле как есть")
            .arg(n)
            .arg(path);
    };
    EXPECT_EQ(Logged(), QStringList({tooLong(3, huge.size()), notUtf8(5), tooLong(6, section.size()), notUtf8(8)}));

    // A file this long is rewritten by the writer thread, the writes read at once.
    settings_testing::ResetCounts();
    ASSERT_TRUE(WriteSetting("User", "BD", "/d/b.mdb"));
    ASSERT_TRUE(WriteSetting("User", "sPrinter", "HP"));
    ASSERT_TRUE(WriteSetting("mail", "smtpserver", "smtp2.example.org"));
    ASSERT_TRUE(WriteSetting("Settings", "MainLeft", "120"));
    EXPECT_EQ(settings_testing::ChangesHandedOver(), 4);
    EXPECT_EQ(ReadSetting("User", "BD"), "/d/b.mdb");
    ASSERT_TRUE(FlushSettings(60000));
    EXPECT_EQ(ReadFile(SettingsFilePath()), "[User]\r\nPassw=секрет\r\n" + huge + "\r\nsPrinter=HP\r\nDB=\xCF\xF0\xE8\xEC\xE5\xF0.mdb\r\n" +
                                                "BD=/d/b.mdb\r\n" + section +
                                                "\r\nMainLeft=100\r\n[Us\xFFr]\r\nTool0=1\r\n[mail]\r\nsmtpserver=smtp2.example.org\r\n"
                                                "\r\n[Settings]\r\nMainLeft=120\r\n");
    EXPECT_EQ(ReadSetting("User", "BD"), "/d/b.mdb");
    EXPECT_EQ(ReadSetting("User", "sPrinter"), "HP");
    EXPECT_EQ(ReadSetting("Settings", "MainLeft"), "120");
    EXPECT_EQ(ReadSetting("User", "Passw"), "секрет");
    EXPECT_EQ(Logged().size(), 4);
    // Read once, and then known by its version: the writes made it.
    EXPECT_EQ(settings_testing::FilesRead() - read, 1);
    platform::SetSettingsLog(nullptr);
    QFile::remove(SettingsFilePath());
}

// A value whose line would be longer than the store reads is refused, and the file is left alone;
// a NUL in a value is stored and reads back.
TEST(SettingsStore, AValueTooLongToReadBackIsRefused)
{
    const QByteArray typed = "[User]\nDB=/d/a.mdb\n";
    WriteFile(SettingsFilePath(), typed);
    const QString value(int(settings_testing::LongestReadLine()), QLatin1Char('x'));
    EXPECT_FALSE(WriteSetting("User", "DB", value));
    EXPECT_FALSE(WriteSetting("User", "New", value));
    EXPECT_EQ(ReadFile(SettingsFilePath()), typed);
    EXPECT_EQ(ReadSetting("User", "DB"), "/d/a.mdb");
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    ASSERT_TRUE(WriteSetting("User", "DB", nul));
    EXPECT_EQ(ReadSetting("User", "DB"), nul);
    EXPECT_EQ(ReadFile(SettingsFilePath()), QByteArray("[User]\nDB=a\0b\n", 14));
    QFile::remove(SettingsFilePath());
}

// A value whose bytes are no UTF-8 (a path another program wrote in a code page of its own) reads
// with replacement characters; written back as it reads, the file keeps its bytes; written anew,
// its line takes the new value and every other line stays.
TEST(SettingsStore, AValueNotInUtf8WrittenBackAsItReadsKeepsItsBytes)
{
    const QByteArray typed = "[User]\r\nDB=\xCF\xF0\xE8\xEC\xE5\xF0.mdb\r\nBD=\xC0.mdb\r\n";
    WriteFile(SettingsFilePath(), typed);
    const QString read = ReadSetting("User", "DB");
    EXPECT_EQ(read, QString(6, QChar(0xFFFD)) + QStringLiteral(".mdb"));
    ASSERT_TRUE(WriteSetting("User", "DB", read));
    ASSERT_TRUE(FlushSettings(10000));
    EXPECT_EQ(ReadFile(SettingsFilePath()), typed);
    ASSERT_TRUE(WriteSetting("User", "DB", QStringLiteral("/d/Пример.mdb")));
    ASSERT_TRUE(FlushSettings(10000));
    EXPECT_EQ(ReadFile(SettingsFilePath()), "[User]\r\nDB=/d/Пример.mdb\r\nBD=\xC0.mdb\r\n");
    EXPECT_EQ(ReadSetting("User", "DB"), QStringLiteral("/d/Пример.mdb"));
    QFile::remove(SettingsFilePath());
}

// A write replaces the file in one rename: another inode under the name, the file's mode kept; a
// file the user keeps elsewhere behind a symbolic link is replaced there, and the link stays.
TEST(SettingsStore, AWriteReplacesTheFileInOneRenameKeepingItsModeAndLink)
{
    WriteFile(SettingsFilePath(), "[User]\nDB=/d/a.mdb\n");
    ASSERT_TRUE(QFile::setPermissions(SettingsFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsFilePath()).constData(), &before), 0);
    ASSERT_TRUE(WriteSetting("User", "DB", "/d/b.mdb"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsFilePath()).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(SettingsFilePath()), "[User]\nDB=/d/b.mdb\n");

    const QString elsewhere = QDir(QFileInfo(SettingsFilePath()).absolutePath()).filePath("dotfiles/blankor.ini");
    WriteFile(elsewhere, "[User]\nDB=/d/c.mdb\n");
    QFile::remove(SettingsFilePath());
    ASSERT_TRUE(QFile::link(elsewhere, SettingsFilePath()));
    ASSERT_TRUE(WriteSetting("User", "DB", "/d/d.mdb"));
    EXPECT_TRUE(QFileInfo(SettingsFilePath()).isSymLink());
    EXPECT_EQ(ReadFile(elsewhere), "[User]\nDB=/d/d.mdb\n");
    EXPECT_EQ(ReadSetting("User", "DB"), "/d/d.mdb");
    QFile::remove(SettingsFilePath());
    QFile::remove(elsewhere);
}
