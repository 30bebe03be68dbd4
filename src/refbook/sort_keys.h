#pragma once
// Sort keys of list columns. Each cell gets a key by the column's kind: text as it stands,
// numbers by value (decimal comma or point; an empty cell counts as 0), dates by the day (an
// empty cell first), days of the week Monday first. A cell that does not convert to its
// column's kind sorts after every converted cell, ordered by its text. A total row ("ИТОГО:"
// in the total column, any letter case) stays last in both directions.
#include <QString>

#include <optional>

namespace refbook {

struct SortKey {
    // Band of the key: 0 empty date, 1 converted value or text, 2 a cell that does not convert,
    // 3 total row. Bands order first, then the number, then the text.
    int band = 1;
    double number = 0;
    QString text;
};

// The key of one cell for a SortKeyKind (0 text, 1 number, 2 date, 3 day of the week).
// Returns nullopt for an unknown kind: such a sort leaves the rows as they are.
std::optional<SortKey> MakeSortKey(const QString& cell, int keyKind, bool totalRow);

// <0, 0, >0 in ascending order; texts compare with the database's RUNOCASE order.
int CompareSortKeys(const SortKey& a, const SortKey& b);

// The row is a total row when this cell, upper-cased, reads "ИТОГО:" exactly.
bool IsTotalRowText(const QString& cell);

// Cell conversions used by the keys.
std::optional<double> ParseCellNumber(const QString& cell);
std::optional<double> ParseCellDate(const QString& cell);  // days since an epoch, time as fraction

}  // namespace refbook
