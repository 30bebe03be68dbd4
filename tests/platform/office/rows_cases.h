#pragma once
// Rows of a long list as the exports hand them to the office: texts that look like numbers,
// dates, formulas or nothing at all, quotes, commas and line feeds, Kazakh letters, a very long
// text, numbers, empty cells and empty rows. With mixed columns, a row of numbers under the texts.
#include "platform/office/office.h"

namespace office::test {

inline Block TrickyRows(bool mixedColumns)
{
    const QStringList texts = {"-5",         "+77",  "=1+1",  "@x",       "1e5",          "0012", "1,5", " 5",
                               "01.02.2003", "12.05", "50%",  "$5",       "1/2",          "00:10", "TRUE", "#N/A",
                               "=",          "\"",   "a\"b",  "a,b",      "line1\nline2", "'007", "Әбілқасымова Гүлнұр",
                               "  trailing  "};
    Block rows(2);   // two empty rows first
    for (int i = 0; i < texts.size(); ++i)
        rows.push_back({CellValue(i + 1), CellValue(texts[i]), CellValue(), CellValue(texts[texts.size() - 1 - i])});
    // A text longer than a cell of a file the office reads as text may be.
    rows.push_back({CellValue(int(texts.size()) + 1), CellValue(QString(RowsFile::kLongestText + 10, QChar(0x04D9)))});
    if (mixedColumns)
        rows.push_back({CellValue(1234567), CellValue(-2.5), CellValue(0.1), CellValue(1e20)});
    rows.push_back({});
    rows.push_back({CellValue(), CellValue(), CellValue(QStringLiteral("last"))});
    return rows;
}

}  // namespace office::test
