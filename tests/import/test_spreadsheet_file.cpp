// The import's look at a chosen file before the office loads it: each file that cannot be
// imported is told by its cause, and a sound file of each format passes.
#include "import/spreadsheet_file.h"

#include "spreadsheet_bytes.h"
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using import::SpreadsheetFileProblem;
using namespace import::test;

// The PNG signature (8 bytes) and the IHDR chunk up to the end of its 13 data bytes, 8 + 4 + 4 +
// 13 = 29. The length must be given, since the text holds zero bytes and would otherwise end at
// the first one. There is no image data: the leading bytes are enough to tell the kind.
QByteArray Png()
{
    return QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);
}

// The array is taken by value, so the caller's sound file stays whole. XOR with a nonzero mask
// changes the byte whatever its value; the position must lie inside the array.
QByteArray Flipped(QByteArray b, qsizetype at)
{
    b[at] = char(b[at] ^ 0x55);
    return b;
}

TEST(SpreadsheetFile, EachCauseIsToldFromTheFilesBytes)
{
    // The sound files are built once and also serve as the source of the cut and damaged ones
    // below, so each of those differs from a passing file only in its damage.
    const QByteArray ods = OpenDocument(), xlsx = OfficeOpenXmlWorkbook();
    const QByteArray xls = Compound({{QStringLiteral("Workbook"), WorkbookStream(false)}});
    // An .xlsx with a password is not a ZIP but a compound file with these two streams. Their
    // contents here are filler, so the stream names have to be enough for the answer.
    const QByteArray encryptedXlsx = Compound({{QStringLiteral("EncryptionInfo"), QByteArray(200, 'i')},
                                               {QStringLiteral("EncryptedPackage"), QByteArray(6000, 'e')}});
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* name;
        SpreadsheetFileProblem problem;
        // The found content in words, for the message. It is empty for the other causes, and also
        // for a plain text, which is refused without being named.
        QString kind;
    };
    // The cuts hit different places. A ZIP ends with a record of at least 22 bytes, so chopping 10
    // breaks it; 3 bytes are less than the 4-byte ZIP signature, yet count as damage and not as
    // another format; 300 bytes are less than the 512-byte compound header. For the damaged part,
    // 24 is the length of its name and 5 more bytes step beyond it, so the file keeps its size.
    const Case cases[] = {
        {"sound .ods", ods, "a.ods", SpreadsheetFileProblem::None, {}},
        {"sound .xlsx", xlsx, "a.xlsx", SpreadsheetFileProblem::None, {}},
        {"sound .xls", xls, "a.xls", SpreadsheetFileProblem::None, {}},
        {"an .xlsx under the name .ods", xlsx, "a.ods", SpreadsheetFileProblem::None, {}},
        {"a web page named .xls", "<html><table><tr><td>1</td></tr></table></html>", "a.xls",
         SpreadsheetFileProblem::None, {}},
        {"zero bytes", {}, "a.ods", SpreadsheetFileProblem::Empty, {}},
        {"zero bytes .xls", {}, "a.xls", SpreadsheetFileProblem::Empty, {}},
        {"a PNG named .ods", Png(), "a.ods", SpreadsheetFileProblem::NotSpreadsheet, "рисунок PNG"},
        {"a PNG named .xls", Png(), "a.xls", SpreadsheetFileProblem::NotSpreadsheet, "рисунок PNG"},
        {"a PDF named .xlsx", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "a.xlsx", SpreadsheetFileProblem::NotSpreadsheet,
         "документ PDF"},
        {"a text named .ods", "Фамилия;Имя\n", "a.ods", SpreadsheetFileProblem::NotSpreadsheet, {}},
        {"a text document named .ods", OpenDocument("text"), "a.ods", SpreadsheetFileProblem::NotSpreadsheet,
         "текстовый документ"},
        {"a ZIP of other files", Zip({{"readme.txt", "hello"}}), "a.xlsx", SpreadsheetFileProblem::NotSpreadsheet,
         "архив ZIP"},
        {"a Word document named .xls", Compound({{QStringLiteral("WordDocument"), QByteArray(5000, 'w')}}), "a.xls",
         SpreadsheetFileProblem::NotSpreadsheet, "документ Word"},
        {".ods cut in half", ods.left(ods.size() / 2), "a.ods", SpreadsheetFileProblem::Damaged, {}},
        {".xlsx cut before its directory's end", xlsx.chopped(10), "a.xlsx", SpreadsheetFileProblem::Damaged, {}},
        {".xlsx cut to its signature", xlsx.left(3), "a.xlsx", SpreadsheetFileProblem::Damaged, {}},
        {".xlsx with a part damaged inside", Flipped(xlsx, xlsx.indexOf("xl/worksheets/sheet1.xml") + 24 + 5), "a.xlsx", SpreadsheetFileProblem::Damaged, {}},
        {".xls cut in half", xls.left(xls.size() / 2), "a.xls", SpreadsheetFileProblem::Damaged, {}},
        {".xls cut inside its header", xls.left(300), "a.xls", SpreadsheetFileProblem::Damaged, {}},
        {".ods saved with a password", OpenDocument("spreadsheet", true), "a.ods", SpreadsheetFileProblem::Encrypted, {}},
        {".xlsx saved with a password", encryptedXlsx, "a.xlsx", SpreadsheetFileProblem::Encrypted, {}},
        {".xls saved with a password", Compound({{QStringLiteral("Workbook"), WorkbookStream(true)}}), "a.xls",
         SpreadsheetFileProblem::Encrypted, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const import::SpreadsheetFileCheck check = import::CheckSpreadsheetBytes(c.bytes, QString::fromUtf8(c.name));
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.kind, c.kind);
        // The file on disk is looked at the same way.
        const QString path = blankor::test::NewTempDir() + QLatin1Char('/') + QString::fromUtf8(c.name);
        // The file gets the name of the case, so the check on disk sees the same extension as the
        // check on bytes.
        ASSERT_TRUE(WriteFile(path, c.bytes));
        EXPECT_EQ(import::CheckSpreadsheetFile(path).problem, c.problem);
    }
}

TEST(SpreadsheetFile, TheMessagesNameTheCauseAndTheFile)
{
    const QString path = QStringLiteral("/данные/студенты.ods");
    struct Case {
        import::SpreadsheetFileCheck check;
        // Causes found in the content share number 1004; a file that cannot be read has 75, so a
        // caller can tell the two apart without the text.
        int number;
        QString text;
    };
    // The kind appears in brackets only when it is known. The path ends each message except the
    // one for a password, where advice follows it.
    const Case cases[] = {
        {{SpreadsheetFileProblem::Empty, {}}, 1004, QStringLiteral("Файл пуст (0 байт), в нем нет таблицы: ") + path},
        {{SpreadsheetFileProblem::NotSpreadsheet, QStringLiteral("рисунок PNG")}, 1004,
         QStringLiteral("Файл не является электронной таблицей (в нем рисунок PNG): ") + path},
        {{SpreadsheetFileProblem::NotSpreadsheet, {}}, 1004, QStringLiteral("Файл не является электронной таблицей: ") + path},
        {{SpreadsheetFileProblem::Damaged, {}}, 1004,
         QStringLiteral("Файл электронной таблицы поврежден или записан не полностью: ") + path},
        {{SpreadsheetFileProblem::Encrypted, {}}, 1004,
         QStringLiteral("Файл электронной таблицы защищен паролем: ") + path +
             QStringLiteral(". Снимите пароль в программе, в которой файл создан, сохраните его и повторите импорт.")},
        {{SpreadsheetFileProblem::Unreadable, {}}, 75, QStringLiteral("Файл не удалось прочитать: ") + path},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(import::SpreadsheetProblemNumber(c.check.problem), c.number);
        EXPECT_EQ(import::SpreadsheetProblemText(c.check, path), c.text);
    }
}

TEST(SpreadsheetFile, AMissingFileIsLeftToTheCallerAndAnUnreadableOneIsTold)
{
    const QString dir = blankor::test::NewTempDir();
    // None therefore does not mean that the file exists; the caller has to check that itself.
    EXPECT_EQ(import::CheckSpreadsheetFile(dir + QStringLiteral("/нет.ods")).problem, SpreadsheetFileProblem::None);
    const QString locked = dir + QStringLiteral("/закрыт.ods");
    // The content is a sound spreadsheet, so the missing permission is the only possible cause of
    // the answer.
    ASSERT_TRUE(WriteFile(locked, OpenDocument()));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Root can read a file in spite of its permissions, so the test tries to open it and skips if
    // that works.
    if (QFile(locked).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the file stays readable (run as root)";
    EXPECT_EQ(import::CheckSpreadsheetFile(locked).problem, SpreadsheetFileProblem::Unreadable);
}

}  // namespace
