#pragma once
// Type-ahead through the texts a list holds: the first row from a row on (round to the top) whose
// text begins with the text typed, letter case ignored. Texts that stand in their order (the
// column the list is sorted by) are searched by halves; any other texts one after another. No row
// is read for it.
#include <QString>
#include <QStringView>

#include <functional>

namespace refbook {

struct PrefixSearch {
    std::function<QStringView(int row)> textOf;  // the text of a shown row
    int rows = 0;                                // rows whose text is known
    // 1 / -1: the texts stand in their ascending / descending order (the RUNOCASE order); 0: any.
    int sorted = 0;
    // While the list still learns its rows: learns more (at least `rows`), giving the rows then
    // known. Null once every row is known.
    std::function<int(int rows)> more;
};

// The row, or -1 when no row's text begins with `text`; `from` is a row of the list (the caller
// keeps it below the list's count).
int FindPrefix(const PrefixSearch& search, const QString& text, int from);

}  // namespace refbook
