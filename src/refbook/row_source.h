#pragma once
// Where a long list read lazily reads its rows (ListRowSource), and what it starts with
// (LazyList): the loader makes both, the list's lazy rows (LazyRows) read through them.
#include "refbook/sort_keys.h"

#include <QString>

#include <cstdint>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace refbook {

class ListModel;

// A pass over rows of the database, read a slice at a time on the thread that owns the
// connection: each row's key and the text of one column.
class RowPass {
public:
    virtual ~RowPass() = default;
    // Reads at most `rows` more rows, appending each row's key to `keys` and its text to `texts`.
    // False once nothing is left to read: the pass has ended, or failed (Failed()).
    virtual bool Next(int rows, std::vector<qint64>& keys, TextColumn& texts) = 0;
    virtual bool Failed() const = 0;
    // Why the pass failed, in the database's words (empty while it has not).
    virtual QString Error() const = 0;
};

// Where a lazily read list reads its rows.
class ListRowSource {
public:
    virtual ~ListRowSource() = default;
    // Calls `row` with the key and the cells (the model's ColumnCount() texts, element 0 unused)
    // of each row with one of these keys; a key whose row is gone is left out. False when the
    // rows could not be read at all (the file closed).
    virtual bool FetchRows(const std::vector<qint64>& keys,
                           const std::function<void(qint64 key, const QString* cells)>& row) = 0;
    // The text of a column (1-based sub-item) of every row with its key, in any order; null when
    // the column cannot be read.
    virtual std::unique_ptr<RowPass> ReadColumn(int column) = 0;
    // Why the last FetchRows or ReadColumn failed, in the database's words.
    virtual QString Error() const = 0;
};

// What a lazily read list starts with.
struct LazyList {
    std::shared_ptr<ListRowSource> source;
    int rows = 0;                   // the rows of the list, counted
    std::vector<qint64> keys;       // keys in the source's order, read so far (all of them when `rest` is null)
    std::unique_ptr<RowPass> rest;  // reads the other keys in that order, with their texts
    int textColumn = 0;             // the sub-item whose texts come with the keys (0: none)
    TextColumn texts;
    int textsOrder = 0;             // 1 / -1: the rows are shown in the ascending / descending order of those texts
    // Shown row -> place among the keys; empty: the rows are shown in the source's order. Only
    // with every key read.
    std::vector<int> order;
    // The header position, direction and kind of the sort `order` stands for (column 0: none).
    int sortColumn = 0;
    bool sortDescending = false;
    int sortKind = 0;
    // Rows the list shows at once, cells read with the keys (key, cells as FetchRows gives them).
    std::vector<std::pair<qint64, std::vector<QString>>> firstRows;
    // Called to read the list whole when its keys turn out not to name one row each (a failure
    // of that read is noted on the model, as a load notes it).
    std::function<void(ListModel&)> whole;
    // What the list was read from, and the database's write mark from before it was read: a list
    // read again from the same source needs only the rows written since (ListModel::CanRefresh).
    QString identity;
    std::uint64_t writeMark = 0;
};

// The message for a list the database stopped giving rows part way, with its description of the
// error: the rows read so far stay shown.
QString ReadInPartMessage(const QString& description);

}  // namespace refbook
