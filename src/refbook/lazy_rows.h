#pragma once
// The rows of a long list read lazily, as DB Browser for SQLite's row loader and row cache read a
// table. The list knows how many rows it has from the start; it holds the keys in the source's
// order as they are read (its first screen at once, the others a slice at a time while the
// program is idle, or at once when a row beyond them is asked for) and the order it shows them in.
// The cells of a block of rows are read when the rows come into view (ReadRows, before the list
// is painted), never while a view asks the model for a cell (HeldText reads nothing). The texts of
// a column are held whole for type-ahead and sorts. Rows found gone when they come into view
// (deleted elsewhere) are noted, for the model to take them out of the list.
#include "refbook/placed_texts.h"
#include "refbook/row_cache.h"
#include "refbook/row_source.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace refbook {

class LazyRows {
public:
    // What the rows tell the model that holds them.
    struct Events {
        std::function<void(const QString& message)> failed;  // a failure of the database, in the user's words
        std::function<void()> workDue;  // rows to take out, or keys to check: for the model's background work
    };
    // columns: the model's columns (element 0 the key column).
    LazyRows(LazyList list, int columns, Events events);

    // ---- Rows and keys
    int Count() const { return rows_; }                 // rows shown
    int KnownRows() const { return int(order_.size()); } // rows whose key is read
    bool ReadingKeys() const { return rest_ != nullptr; }
    // Every key is read: the count and the keys are still to be checked (CheckKeys).
    bool KeysToCheck() const { return check_; }
    // Reads keys until `rows` rows are known or every key is read.
    void ReadKeys(int rows);
    // Reads one slice of at least `rows` keys; false when none is left.
    bool ReadKeySlice(int rows);
    // The place among the keys of a shown row, its key read first when not yet; -1 for no row.
    int PlaceOf(int row);
    qint64 KeyOfPlace(int place) const { return keys_[size_t(place)]; }
    size_t Places() const { return keys_.size(); }
    // The shown row that has the key (every key read as far as it); -1 when none has it.
    int FindKey(qint64 key);
    // The keys in the order shown.
    std::vector<qint64> OrderedKeys() const;
    const std::vector<int>& Order() const { return order_; }
    void SetOrder(std::vector<int> order) { order_ = std::move(order); }

    // ---- Checking the keys once all are read
    void KeysChecked() { check_ = false; }
    // Two rows of one key: the list cannot be read by key (it is read whole instead).
    bool KeysRepeat() const;
    // The rows the list shows are those whose keys were read (the count was made before).
    void SetCount(int rows) { rows_ = rows; }
    // A list shown in the order of its texts' column whose texts turned out to stand otherwise:
    // it is to be sorted. Asked once.
    bool TakeSortDue();
    // Reads the list whole when its keys turned out not to name one row each.
    std::function<void(class ListModel&)> TakeWhole() { return std::move(whole_); }

    // ---- Cells
    // A cell as read, or held whole with its column; nullopt when its row is not read yet.
    std::optional<QStringView> HeldText(int row, int column) const;
    // The cell, its row's block read first when needed; empty for a row that is gone.
    QString Text(int row, int column);
    // The row as read, its block read first when needed; null for a row that is gone.
    const CachedRow* Row(int row);
    // Reads the rows first..last that are not read yet, with the rows around them.
    void ReadRows(int first, int last);
    // A row's cells set by hand (cells: the model's columns, element 0 unused).
    void SetRow(int row, const QString* cells, int changedColumn);
    // The database failed to give rows as they came into view: the list is to be emptied.
    bool Unreadable() const { return unreadable_; }

    // ---- Rows gone
    bool HasGone() const { return !gone_.empty(); }
    // The runs of shown rows whose keys are gone, bottom-up (first, last); the note is cleared.
    std::vector<std::pair<int, int>> TakeGoneRuns();
    void RemoveRows(int first, int last);
    // Rows written since the list was read: these keys' rows leave the list (TakeGoneRuns)...
    void ForgetKeys(const std::vector<qint64>& keys);
    // ... and a row read again comes in at a shown row.
    void InsertRow(int row, qint64 key, const QString* cells);

    // ---- Columns held whole
    // The texts of a column by place, read whole when not held (a failure is told; the texts read
    // are then given to this reader only).
    const PlacedTexts* ColumnTexts(int column);
    // The texts of a column when held whole; null otherwise.
    std::shared_ptr<const PlacedTexts> HeldColumn(int column) const;
    // Reads a column for a sort a slice at a time, for about `ms` milliseconds of `clock`:
    // true once it is held whole (HeldColumn), false while more is to be read. Failed() after a
    // failure (told): the column is then not held.
    bool ReadColumnSlice(int column, const QElapsedTimer& clock, int ms);
    bool ColumnFailed() const { return columnFailed_; }
    void StopColumnRead();
    // The column whose texts type-ahead searches when the list is sorted by it, and whether they
    // stand in their order (1 ascending, -1 descending, 0 not).
    int TextsColumn() const { return textColumn_; }
    const PlacedTexts* Texts() const { return texts_.get(); }
    int TextsOrder() const { return textsOrder_; }

    // ---- Order
    struct Sort {
        int column = 0;  // header position (0: the source's order)
        bool descending = false;
        int kind = 0;
    };
    const Sort& SortedBy() const { return sort_; }
    bool SourceOrder() const { return sourceOrder_; }
    // Places to rank rows of equal keys by: the source's order as shown once rows were read
    // again; empty when the places are that order.
    std::vector<int> SourceRank() const;
    // Keys of the column sorted last (kind `kind`), kept for the next sort by it.
    std::shared_ptr<const ColumnSortKeys> KeptSortKeys(int column, int kind) const;
    // The rows stand in the order of a sort now: its keys kept, its texts for type-ahead.
    void Sorted(const Sort& sort, int totalColumn, std::shared_ptr<const ColumnSortKeys> keys,
                std::shared_ptr<const PlacedTexts> texts);

    // ---- Refresh in place
    const QString& Identity() const { return identity_; }
    std::uint64_t WriteMark() const { return writeMark_; }
    void SetWriteMark(std::uint64_t mark) { writeMark_ = mark; }
    bool Reordered() const { return reordered_; }

private:
    void keysRead(bool failed);
    void readBlock(int row);
    int placeOfKey(qint64 key);
    void cacheRow(qint64 key, const QString* cells);

    int columns_;
    Events events_;
    std::shared_ptr<ListRowSource> source_;
    std::function<void(ListModel&)> whole_;
    int rows_ = 0;                   // rows shown (rowCount)
    std::vector<qint64> keys_;       // by place: the source's order
    std::vector<int> order_;         // shown row -> place; grows as keys are read
    std::unique_ptr<RowPass> rest_;  // reads the other keys
    bool check_ = false;             // every key read: the count and the keys to be checked
    // The texts of one column by place, read with the keys or for a sort.
    int textColumn_ = 0;
    std::shared_ptr<refbook::TextColumn> growing_;  // while the keys are read
    std::shared_ptr<const PlacedTexts> texts_;
    int textsOrder_ = 0;             // 1 / -1: `order_` is the ascending / descending order of the texts
    bool checkNext_ = false;
    bool textsGiveOrder_ = false;    // shown in the sort of the texts' column, taken to be the source's order
    // Other columns read whole, by sub-item.
    std::unordered_map<int, std::shared_ptr<const PlacedTexts>> columnsHeld_;
    Sort sort_;
    bool sourceOrder_ = false;       // the rows are shown in the source's order
    bool reordered_ = false;         // rows read again stand elsewhere than their places say
    QString identity_;               // what the list was read from
    std::uint64_t writeMark_ = 0;    // the database's write mark from before it was read
    int keysColumn_ = 0;
    int keysKind_ = -1;
    std::shared_ptr<const ColumnSortKeys> sortKeys_;
    RowCache cache_;
    int nextRow_ = -1;  // the row after the last block read: reading on from there reads more at once
    int blockRows_;
    std::vector<qint64> gone_;  // keys whose rows were found gone when their block was read
    // The place of each key (made when a column comes in another order than the keys): by key
    // less the least key when the keys lie close together, else the keys' places sorted by key.
    std::vector<int> placeOfKey_;
    qint64 leastKey_ = 0;
    std::vector<int> byKey_;
    size_t placeHint_ = 0;
    bool placesMade_ = false;
    // A column being read for a sort.
    int readingColumn_ = 0;
    std::unique_ptr<RowPass> columnPass_;
    std::shared_ptr<refbook::TextColumn> arrived_;
    std::vector<int> arrivedAt_;  // place -> index into arrived_
    bool columnFailed_ = false;
    // A column that could not be read whole, kept for the reader that asked for it only: it is
    // never taken for the column's texts.
    std::shared_ptr<const PlacedTexts> unreadColumn_;
    bool unreadable_ = false;
};

}  // namespace refbook
