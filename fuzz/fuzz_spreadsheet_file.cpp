// The import's look at a chosen spreadsheet file before the office loads it: the input is a byte
// that chooses the file's extension (.ods, .xlsx, .xls), then the file's bytes. Rules: the look
// ends (no crash, no trap, no endless walk of a ZIP directory or a compound file's chains) with
// one answer, the same for the bytes in memory and for the file on disk; "empty" exactly for a
// file of no bytes; a file that reads is never "unreadable"; "not a spreadsheet" says what the
// file holds only for a kind the look knows; the answer of a sound file does not change when the
// look is asked again.
#include "fuzz_support.h"

#include "import/spreadsheet_file.h"

#include <QDir>
#include <QFile>

namespace {

using import::SpreadsheetFileProblem;

QString Name(SpreadsheetFileProblem p)
{
    return QString::number(int(p));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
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
    // The message names the cause and the file.
    if (check.problem != SpreadsheetFileProblem::None)
        FUZZ_CHECK(import::SpreadsheetProblemText(check, path).endsWith(path) ||
                       import::SpreadsheetProblemText(check, path).contains(path + QLatin1Char('.')),
                   seen);
    return 0;
}
