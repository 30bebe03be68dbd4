#pragma once
// Where a list's rows are KEPT once read: a list read whole in a RowStore (every row's texts in
// blocks that never move), a long one in LazyRows (its count, its keys in the source's order as they
// are read, the blocks of rows read as they came into view in a RowCache, and the texts of the
// columns it holds whole). The rows of a long list come through ListRowSource and RowPass, which
// list_read.h implements over the database.
#include "refbook/list_sort.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QObject;

namespace refbook {

// ---- The texts of a column ----------------------------------------------------------------------

// The texts of one column of a list, row after row in one block of characters.
class TextColumn {
public:
    void Reserve(size_t rows, size_t chars);
    void Add(QStringView text);
    // A text given in UTF-8 (an invalid sequence becomes U+FFFD).
    void AddUtf8(const char* text, size_t bytes);
    // A text shown otherwise than the database stores its value (a blank for an empty value, line
    // breaks as blanks, a number or a date written out): the database may order it otherwise.
    void AddShownOtherwise(QStringView text);
    bool ShownOtherwise(size_t row) const
    {
        return !otherwise_.empty() && std::binary_search(otherwise_.begin(), otherwise_.end(), row);
    }
    size_t Size() const { return ends_.size(); }
    QStringView At(size_t row) const
    {
        const size_t from = row == 0 ? 0 : ends_[row - 1];
        return QStringView(chars_.data() + from, qsizetype(ends_[row] - from));
    }

private:
    std::vector<char16_t> chars_;
    std::vector<size_t> ends_;
    std::vector<size_t> otherwise_;  // rows added by AddShownOtherwise, ascending
};

// The texts of one column of a lazily read list by place among its keys (the source's order).
// A column read in another order than the keys keeps the place of each of its texts rather than
// copying them into place.
struct PlacedTexts {
    std::shared_ptr<const TextColumn> texts;
    std::vector<int> at;  // place -> index into texts (-1: none); empty: the same
    // Texts of places read again since, and of places added.
    std::unordered_map<size_t, QString> changed;
    size_t places = 0;  // with the places added

    size_t Size() const { return std::max(places, at.empty() ? (texts ? texts->Size() : 0) : at.size()); }
    QStringView At(size_t place) const
    {
        if (!changed.empty())
            if (const auto it = changed.find(place); it != changed.end())
                return it->second;
        if (at.empty())
            return texts && place < texts->Size() ? texts->At(place) : QStringView();
        const int i = place < at.size() ? at[place] : -1;
        return i < 0 ? QStringView() : texts->At(size_t(i));
    }
};

// ---- What a long list reads its rows through ----------------------------------------------------
// Where a long list read lazily reads its rows (ListRowSource), and what it starts with
// (LazyList): the loader makes both, the list's lazy rows (LazyRows) read through them.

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

// A row as it was read: its cells one after another.
struct CachedRow {
    QString text;
    std::vector<quint32> ends;  // end of each cell (element 0 the empty key column)

    // cells: `columns` texts, element 0 unused.
    CachedRow(const QString* cells, int columns);
    CachedRow(const QStringView* cells, int columns);
    QStringView Cell(int column) const;
    int Columns() const { return int(ends.size()); }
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
    // Rows the list shows at once, cells read with the keys (key, cells as FetchRows gives them),
    // kept as the rows' cache keeps them.
    std::vector<std::pair<qint64, CachedRow>> firstRows;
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

// ---- A list read whole --------------------------------------------------------------------------
// The rows of a list read whole: each row's key ("R"+id) and cells written one after another in
// large blocks that never move, with their offsets, and the order the rows are shown in. Loading
// 100 000 rows is a matter of copying texts, without an allocation per row; the blocks of a list
// that goes are kept for the next lists.

class RowStore {
public:
    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Every row goes; the rows from now on have `columns` texts (element 0 the key column).
    void Reset(int columns);
    // The rows of the two stores change places.
    void Swap(RowStore& other) noexcept;
    int Columns() const { return columns_; }
    void Reserve(size_t rows);

    // ---- Rows as stored
    // Appends a row shown last: the key and cells 1 .. Columns() - 1 (cells[0] is not read).
    void Append(QStringView key, const QString* cells);
    void Append(QStringView key, const QStringView* cells);
    // Writes a stored row again (its old texts stay unused until Reset).
    void Set(int stored, QStringView key, const QString* cells);
    size_t Stored() const { return rows_.size(); }
    QStringView KeyOf(int stored) const { return span(stored, 0, 1); }
    QStringView CellOf(int stored, int column) const
    {
        return column < 1 ? QStringView() : span(stored, column, column + 1);
    }

    // ---- Rows as shown
    int Count() const { return int(order_.size()); }
    bool Has(int row) const { return row >= 0 && row < Count(); }
    int StoredAt(int row) const { return order_[size_t(row)]; }
    QStringView Key(int row) const { return KeyOf(StoredAt(row)); }
    QStringView Cell(int row, int column) const { return CellOf(StoredAt(row), column); }
    const std::vector<int>& Order() const { return order_; }
    // Shows the rows in this order (order[v]: the stored row shown v-th; each once).
    void SetOrder(std::vector<int> order) { order_ = std::move(order); }
    // The rows are loaded: their order as shown is the one rows of equal keys keep when sorted.
    void Loaded();

    // ---- Sorting
    // The order of the shown rows sorted by a column (1-based header position) with a sort kind,
    // total rows (those whose sub-item totalColumn reads "ИТОГО:"; 0 for none) last; rows with
    // equal keys keep the order they were loaded in. nullopt for an unknown kind.
    std::optional<std::vector<int>> SortedOrder(int column, bool descending, int keyKind, int totalColumn) const;
    // The header position, direction and kind the rows stand in (column 0: as loaded).
    struct Sort {
        int column = 0;
        bool descending = false;
        int kind = 0;
    };
    Sort sort;

private:
    template <typename Text>
    void write(int stored, QStringView key, const Text* cells);
    template <typename Text>
    void append(QStringView key, const Text* cells);
    unsigned char* reserve(size_t bytes);
    // Texts of a stored row from the start of element `from` to the start of element `to`
    // (element 0 the key, then the cells, columns_ the end).
    QStringView span(int stored, int from, int to) const;

    int columns_ = 1;
    // Each row: (columns_ + 1) offsets (the start of the key, always 0, then the start of each
    // cell and the end), then its texts. A row's address has its lowest bit set when its offsets
    // are 32-bit (else 16-bit).
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::vector<char> ownBlock_;  // by block: 1 when a long row has the block to itself
    size_t blockUsed_ = 0;
    std::vector<const unsigned char*> rows_;  // by stored row
    std::vector<int> order_;                  // shown row -> stored row
    std::vector<int> loadedRank_;             // stored row -> place it was loaded at (empty: the same)
};

// ---- The rows of a long list read so far --------------------------------------------------------
// The rows of a lazily read list read so far, by key, kept a block at a time in the order the
// blocks were read: once more rows are kept than the cache holds, the oldest blocks go.


class RowCache {
public:
    const CachedRow* Find(qint64 key) const
    {
        const auto it = rows_.find(key);
        return it == rows_.end() ? nullptr : &it->second;
    }
    bool Has(qint64 key) const { return rows_.count(key) != 0; }
    size_t Size() const { return rows_.size(); }

    // The rows put from now on make a block of their own.
    void StartBlock() { blocks_.emplace_back(); }
    // A row read (again): kept under its key, in the last block when it is new.
    void Put(qint64 key, CachedRow row);
    void Erase(qint64 key) { rows_.erase(key); }
    // The oldest blocks go while more than `limit` rows are kept; the last block stays.
    void Trim(size_t limit);

private:
    std::unordered_map<qint64, CachedRow> rows_;
    std::deque<std::vector<qint64>> blocks_;  // the keys of each block, oldest first
};

// ---- A long list read lazily --------------------------------------------------------------------
// The rows of a long list read lazily, as DB Browser for SQLite's row loader and row cache read a
// table. The list knows how many rows it has from the start; it holds the keys in the source's
// order as they are read (its first screen at once, the others a slice at a time while the
// program is idle, or at once when a row beyond them is asked for) and the order it shows them in.
// The cells of a block of rows are read when the rows come into view (ReadRows, before the list
// is painted), never while a view asks the model for a cell (HeldText reads nothing). The texts of
// a column are held whole for type-ahead and sorts. Rows found gone when they come into view
// (deleted elsewhere) are noted, for the model to take them out of the list.

class LazyRows {
public:
    // What the rows tell the model that holds them.
    struct Events {
        std::function<void(const QString& message)> failed;  // a failure of the database, in the user's words
        std::function<void()> workDue;  // rows to take out, or keys to check: for the model's background work
    };
    // columns: the model's columns (element 0 the key column).
    LazyRows(LazyList list, int columns, Events events);

    // Whether the rows may be read now: every read of a lazy list (keys, blocks of rows, columns)
    // asks this first. Never inside the progress tick of a statement running on the connection
    // (long work paints its windows and runs timers there, mid-step): a statement started then
    // would step the connection within its own step. Nor while the windows' thread waits for a
    // call working off it (ui::LongWork::Call: the organisation's settings read, a file checked),
    // which may be using the connection from its own thread. Rows not read show as not read
    // meanwhile (empty texts, no key), and the model reads them once the statement or call has
    // ended.
    static bool MayRead();
    // Calls `then` on the windows' thread once the rows may be read: as soon as the statement's
    // tick or the call that holds them back has ended (told by the database and by long work, not
    // looked for again and again), when the thread next handles events; soon when nothing holds
    // them. Not called once `context` is gone.
    static void WhenMayRead(QObject* context, std::function<void()> then);

    // Where the rows are read back by key.
    const std::shared_ptr<ListRowSource>& Source() const { return source_; }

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
