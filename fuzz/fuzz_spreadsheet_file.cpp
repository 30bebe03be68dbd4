// The import's look at a chosen spreadsheet file before the office loads it: the input is a byte
// that chooses the file's extension (.ods, .xlsx, .xls), then the file's bytes. Rules:
// - at the start, files whose answer is known: a workbook LibreOffice saved as .xls, .xlsx and
//   .ods, a text document it saved as .odt, .docx and .doc (each named as a spreadsheet), a
//   CSV text, packages saved with a password (fuzz/known/spreadsheet_file, made by make_known.sh,
//   and spreadsheet_bytes.h), an empty file; each gets its answer, and every cut of one of
//   LibreOffice's files short of its end (a copy broken off) is damaged;
// - every input: the look ends (no crash, no trap, no endless walk of a ZIP directory or a
//   compound file's chains) with one answer, the same for the bytes in memory and for the file on
//   disk; "empty" exactly for a file of no bytes; a file that reads is never "unreadable"; "not a
//   spreadsheet" says what the file holds only for a kind the look knows; the answer does not
//   change when the look is asked again; and a refused file is told in Russian, with the
//   operation's error number, naming the file.
#include "fuzz_support.h"

#include "import/spreadsheet_bytes.h"
#include "import/spreadsheet_file.h"
#include "platform/office/office.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

using import::SpreadsheetFileProblem;

QString Name(SpreadsheetFileProblem p)
{
    switch (p) {
    case SpreadsheetFileProblem::None:
        return QStringLiteral("none");
    case SpreadsheetFileProblem::Empty:
        return QStringLiteral("empty");
    case SpreadsheetFileProblem::NotSpreadsheet:
        return QStringLiteral("not a spreadsheet");
    case SpreadsheetFileProblem::Damaged:
        return QStringLiteral("damaged");
    case SpreadsheetFileProblem::Encrypted:
        return QStringLiteral("encrypted");
    case SpreadsheetFileProblem::Unreadable:
        return QStringLiteral("unreadable");
    }
    return QString::number(int(p));
}

QByteArray Known(const char* name)
{
    QFile f(QStringLiteral(BLANKOR_FUZZ_KNOWN) + QStringLiteral("/spreadsheet_file/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        fuzz::Fail("a known file is read", f.fileName());
    return f.readAll();
}

void CheckKnownFiles()
{
    using namespace import::test;
    using P = SpreadsheetFileProblem;
    const QString text = QStringLiteral("текстовый документ");
    const struct {
        const char* what;
        QByteArray bytes;
        const char* name;
        P problem;
        QString kind;
    } files[] = {
        {"sheet.xls", Known("sheet.xls"), "ведомость.xls", P::None, {}},
        {"sheet.xlsx", Known("sheet.xlsx"), "ведомость.xlsx", P::None, {}},
        {"sheet.ods", Known("sheet.ods"), "ведомость.ods", P::None, {}},
        {"sheet.csv", Known("sheet.csv"), "ведомость.xls", P::None, {}},  // a text the office reads as a table
        {"sheet.csv", Known("sheet.csv"), "ведомость.xlsx", P::NotSpreadsheet, {}},
        {"note.odt", Known("note.odt"), "ведомость.ods", P::NotSpreadsheet, text},
        {"note.docx", Known("note.docx"), "ведомость.xlsx", P::NotSpreadsheet, text},
        {"note.doc", Known("note.doc"), "ведомость.xls", P::NotSpreadsheet, QStringLiteral("документ Word")},
        {"empty", QByteArray(), "ведомость.xls", P::Empty, {}},
        {"password ods", OpenDocument("spreadsheet", true), "ведомость.ods", P::Encrypted, {}},
        {"password xls", Compound({{QStringLiteral("Workbook"), WorkbookStream(true)}}), "ведомость.xls", P::Encrypted, {}},
        {"password xlsx",
         Compound({{QStringLiteral("EncryptionInfo"), QByteArray(200, 'i')},
                   {QStringLiteral("EncryptedPackage"), QByteArray(5000, 'e')}}),
         "ведомость.xlsx", P::Encrypted, {}},
    };
    QStringList wrong;
    for (const auto& f : files) {
        const import::SpreadsheetFileCheck c = import::CheckSpreadsheetBytes(f.bytes, QString::fromUtf8(f.name));
        if (c.problem != f.problem || c.kind != f.kind)
            wrong << QStringLiteral("%1 as %2: known %3 (%4), given %5 (%6)")
                         .arg(QString::fromLatin1(f.what), QString::fromUtf8(f.name), Name(f.problem), f.kind,
                              Name(c.problem), c.kind);
    }
    // A file broken off anywhere before its end is damaged: a ZIP package's directory is at its
    // end, and every sector of these compound files belongs to a chain the look follows.
    for (const char* zip : {"sheet.xlsx", "sheet.ods", "note.docx", "sheet.xls", "note.doc"}) {
        const QByteArray whole = Known(zip);
        for (qsizetype n = 1; n < whole.size(); ++n) {
            const import::SpreadsheetFileCheck c = import::CheckSpreadsheetBytes(whole.left(n), QStringLiteral("ведомость.xlsx"));
            if (c.problem != P::Damaged) {
                wrong << QStringLiteral("%1 cut to %2 of %3 bytes: %4")
                             .arg(QString::fromLatin1(zip))
                             .arg(n)
                             .arg(whole.size())
                             .arg(Name(c.problem));
                break;
            }
        }
    }
    if (!wrong.isEmpty())
        fuzz::Fail("the known answers of spreadsheet files", wrong.join(QLatin1Char('\n')));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    CheckKnownFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const char* const extensions[] = {"ods", "xlsx", "xls"};
    const QString name = QStringLiteral("таблица.") + QLatin1String(extensions[in.Pick(3)]);
    const QByteArray bytes = in.Rest();
    const import::SpreadsheetFileCheck check = import::CheckSpreadsheetBytes(bytes, name);

    const QString path = QDir(fuzz::Folder()).filePath(name);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            fuzz::Fail("the file is written", path);
    }
    const import::SpreadsheetFileCheck onDisk = import::CheckSpreadsheetFile(path);
    QFile::remove(path);
    const QString seen = name + QStringLiteral(" (") + QString::number(bytes.size()) + QStringLiteral(" bytes): ") +
                         Name(check.problem) + QLatin1Char(' ') + check.kind;
    FUZZ_CHECK(onDisk.problem == check.problem && onDisk.kind == check.kind,
               seen + QStringLiteral(", on disk ") + Name(onDisk.problem) + QLatin1Char(' ') + onDisk.kind);
    FUZZ_CHECK((check.problem == SpreadsheetFileProblem::Empty) == bytes.isEmpty(), seen);
    FUZZ_CHECK(check.problem != SpreadsheetFileProblem::Unreadable, seen);
    FUZZ_CHECK(check.kind.isEmpty() || check.problem == SpreadsheetFileProblem::NotSpreadsheet, seen);
    const import::SpreadsheetFileCheck again = import::CheckSpreadsheetBytes(bytes, name);
    FUZZ_CHECK(again.problem == check.problem && again.kind == check.kind, seen);
    // A refused file is told in Russian, with the operation's error number, and named.
    if (check.problem != SpreadsheetFileProblem::None) {
        static const QRegularExpression russian(QStringLiteral("^[А-ЯЁ][а-яё]+ [а-яё]"));
        const QString message = import::SpreadsheetProblemText(check, path);
        FUZZ_CHECK(message.contains(russian), seen + QStringLiteral(": ") + message);
        FUZZ_CHECK(message.endsWith(path) || message.contains(path + QLatin1Char('.')), seen + QStringLiteral(": ") + message);
        FUZZ_CHECK(import::SpreadsheetProblemNumber(check.problem) == office::kErrOperation, seen);
    }
    return 0;
}
