#pragma once
// What the import looks for in a spreadsheet and where each value goes: one column set per import
// code (the reference-book kind of the calling window, or 100 for a grade sheet of final grades).
#include <QString>
#include <QVector>

#include <span>

namespace import {

// Alignment of a list column.
enum ImportAlign : int { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2 };
// Key flag of a column: 0 may be empty, 1 required, 2 unique (required and not yet in the table).
enum ImportKey : int { kKeyNone = 0, kKeyRequired = 1, kKeyUnique = 2 };
// How the list sorts on a column: as texts, numbers or dates.
enum ImportSort : int { kSortText = 0, kSortNumber = 1, kSortDate = 2 };

// One column of a code's set, as constant data.
struct ImportColumn {
    const char* caption;     // header text in the file (compared ignoring letter case)
    int alignment;           // ImportAlign
    double widthDivisor;     // list width / divisor = column width
    const char* field;       // target column; "" for the name columns of grade rows
    const char* lookupField; // field of the lookup table the text is matched against; "" for a plain value
    const char* lookupTable; // "" for a plain value
    int keyFlag;             // ImportKey
    int sortKind;            // ImportSort
};

// The nine parallel arrays of an import, indexed from 0. `ImportHours` is used by grade sheets
// only: the hours text of each discipline column as the sheet gives it ("0" for the four name
// columns, a null text when the sheet gives none).
struct ImportColumnSet {
    QVector<QString> ImportCaptions;
    QVector<int> ImportAlignments;
    QVector<double> ImportWidthDivisors;
    QVector<QString> ImportFields;
    QVector<QString> ImportLookupFields;
    QVector<QString> ImportLookupTables;
    QVector<int> ImportKeyFlags;
    QVector<int> ImportSortKinds;
    QVector<QString> ImportHours;

    int size() const { return ImportCaptions.size(); }
    void Append(const ImportColumn& column, const QString& hours = QStringLiteral("0"));
};

// The constant columns of a code; empty for a code without an import.
std::span<const ImportColumn> ImportColumnsOf(int code);

// The table that receives the rows of a code ("" when the code has no set).
QString ImportTableOf(int code);

// Builds the whole set of a code anew (an empty set for a code without an import).
ImportColumnSet BuildImportColumnSet(int code);

// Whether a code has an import (0..11, 16 and 100).
bool HasImportColumnSet(int code);

// Position of the caption that a header cell holds, compared ignoring letter case and nothing
// else (blanks and look-alike letters count); -1 when no caption matches.
int FindImportCaption(const ImportColumnSet& set, const QString& headerText);

}  // namespace import
