#pragma once
// A look at a spreadsheet file before the office is asked to load it, so that a file that cannot
// be imported is told by its cause: empty, not a spreadsheet at all, damaged or cut short, or
// protected by a password. The file's own bytes decide (the ZIP of .ods and .xlsx, the compound
// file of .xls and of password-protected .xlsx); what the look cannot tell is left to the office.
#include <QByteArray>
#include <QString>

namespace import {

enum class SpreadsheetFileProblem {
    None,            // nothing found: the office may load it
    Empty,           // 0 bytes
    NotSpreadsheet,  // a picture, a text document, an archive of something else
    Damaged,         // a ZIP or compound file that is cut short or whose structure is broken
    Encrypted,       // protected by a password
    Unreadable,      // the file cannot be read
};

struct SpreadsheetFileCheck {
    SpreadsheetFileProblem problem = SpreadsheetFileProblem::None;
    QString kind;  // for NotSpreadsheet, what the file holds when that is known ("рисунок PNG")
};

// Looks at the file at path (its name's extension says what it should be). A file that does not
// exist gives None: the caller tells that case in its own words.
SpreadsheetFileCheck CheckSpreadsheetFile(const QString& path);
// The same look at bytes in memory (the whole file), for tests and fuzzing.
SpreadsheetFileCheck CheckSpreadsheetBytes(const QByteArray& bytes, const QString& fileName);

// The error number and the description the import shows for a problem ("1004", "Файл пуст ...").
int SpreadsheetProblemNumber(SpreadsheetFileProblem problem);
QString SpreadsheetProblemText(const SpreadsheetFileCheck& check, const QString& path);

}  // namespace import
