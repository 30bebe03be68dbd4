#pragma once
// The model behind every list of the reference-book window: each row's key ("R"+id) and cells
// kept one after another in large text blocks with their offsets, column 0 hidden (it carries no
// data), sorting by the model with the column's sort kind. Loading 100 000 rows is a matter of
// copying texts, without an allocation per row.
//
// A long list is read lazily instead: the model knows how many rows the list has from the start,
// holds the keys in the source's order as they are read (its first screen at once, the others a
// slice at a time while the program is idle, or at once when a row beyond them is asked for) and
// asks its row source for the cells of a block of rows when they come into view. A sort by a
// column reads the column's texts, makes their keys once and orders the rows on threads of their
// own; the rows keep their old order until the new one is ready. Rows found gone when they come
// into view (deleted elsewhere) leave the list, so that it never shows a row that is not there
// and its count is the count of what it shows.
#include "refbook/sort_keys.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>

#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

namespace refbook {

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
    std::function<void(class ListModel&)> whole;
    // What the list was read from, and the database's write mark from before it was read: a list
    // read again from the same source needs only the rows written since (ListModel::CanRefresh).
    QString identity;
    std::uint64_t writeMark = 0;
};

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    // Columns: captions and alignments (0 left, 1 right, 2 centre), element 0 the key column.
    // Removes every row.
    void SetColumns(const QStringList& captions, const std::vector<int>& alignments);
    int ColumnCount() const { return columns_; }
    // How a column's cells are aligned (as the model's TextAlignmentRole gives it).
    Qt::Alignment Alignment(int column) const;

    // Bulk loading: BeginLoad (the rows there were go), AppendRow for each row, EndLoad: one
    // reset of the model, or, when a whole list is read again with as many rows as it had, the
    // rows replaced where they stand (rowsReplaced). cells holds ColumnCount() texts; element 0
    // (the key column) is ignored.
    void Clear();
    void BeginLoad(int expectedRows = 0);
    void AppendRow(QStringView key, const QString* cells);
    void AppendRow(QStringView key, const QStringView* cells);
    // While loading: shows the rows appended so far in this order (order[v]: the place among them
    // of the row shown v-th; each once).
    void OrderLoadedRows(std::vector<int> order);
    void EndLoad();

    // Single rows (list-view verbs): add an item with a key, then set its sub-items.
    int AddItem(const QString& key);
    void SetSubItem(int row, int column, const QString& text);

    // Lazy loading: the list shows `list.rows` rows at once, its keys read as described there.
    void BeginLazy(LazyList list);
    bool IsLazy() const { return lazy_ != nullptr; }
    // The keys of a lazily read list in list order once every key is read and no sort is being
    // made; empty otherwise.
    std::vector<qint64> OrderedKeys() const;
    // True while a lazy list still reads keys after its first screen, or a sort is being made.
    bool Loading() const;
    // True while a sort is being made (the rows keep their old order until it is done).
    bool Sorting() const;
    // Reads every key and waits for a sort being made: the list is then complete.
    void FinishLoading();
    // Kept for the window's status line: rows are no longer appended once a list is in order.
    bool Completing() const { return false; }
    // A lazy list reads the whole column at once, for a caller about to read it row by row.
    void PrefetchColumn(int column);
    // Makes shown rows first..last ready to be painted: their keys and cells read, rows found gone
    // since the list was read taken out of it. The view calls it before it paints.
    void PrepareRows(int first, int last);

    // A lazy list read from `identity`, every key read, shown in the source's order and not being
    // sorted: rows written since its write mark can be put right one by one. Gives the mark.
    bool CanRefresh(const QString& identity, std::uint64_t& writeMark) const;
    // The key of a shown row as a number (0 when there is none).
    qint64 KeyAt(int row) const;
    // Rows written since the list was read: these keys' rows leave the list...
    void RemoveKeys(const std::vector<qint64>& keys);
    // ... and a row read again comes in at a place (cells as ListRowSource::FetchRows gives them,
    // `text` its text of the column the list holds); then the list takes the new write mark.
    void InsertRow(int row, qint64 key, const QString* cells);
    void SetWriteMark(std::uint64_t writeMark);

    // The rows of the list (a lazy list's every row, also those whose keys are not read yet).
    int Count() const;
    int TotalRows() const { return Count(); }
    bool HasRow(int row) const;
    QString Key(int row) const;
    QString Text(int row, int column) const;
    // The same text, without a copy where the list holds it whole (valid until the model changes);
    // `holder` keeps it otherwise.
    QStringView TextView(int row, int column, QString& holder) const;
    int FindKey(const QString& key) const;  // -1 when no row has it

    // The database failed the list (a load, or a read of rows, keys or a column for the list):
    // the message is told once through readFailed by the model's background work, never while
    // a view or a reader asks the model for rows. Failures noted and not yet told are told also
    // when the list is read again meanwhile.
    void NoteReadFailure(const QString& message) const;

    // Sorts by a column (1-based header position: column 1 is the key column and leaves the rows
    // as they are). totalColumn: the sub-item that marks total rows, 0 for none. Unknown kinds
    // leave the rows as they are. Rows with equal keys keep the order they were loaded in. A lazy
    // list is sorted on threads of its own: the call returns at once, the rows take their new
    // order when it is ready (sortedBy).
    void SortByColumn(int column, bool descending, int keyKind, int totalColumn = 0);
    // A whole list whose rows were loaded in the order SortByColumn would give them (the
    // database ordered them by that column's texts): taken as sorted by it, nothing moved.
    void TakeAsSortedBy(int column, bool descending, int keyKind);

    // Type-ahead: the first row from `from` on (round to the top) whose text in the column the
    // list is sorted by (the first column when it is not sorted) begins with `text`, letter case
    // ignored; -1 when no row does. A list in the order of that column's texts is searched by
    // halves, any other one through the texts it holds: no row is read for it.
    int FindByPrefix(const QString& text, int from) const;
    // The column type-ahead searches (model column, from 1).
    int TypeAheadColumn() const;

signals:
    // The rows stand in the order of that column (0-based, as the header counts).
    void sortedBy(int column, bool descending);
    // A sort is being made (true) or is done (false).
    void busyChanged(bool busy);
    // A whole list was read again with as many rows as it had: every row is another one where it
    // stands (as after a reset, nothing of the old rows holds: neither selection nor current row).
    void rowsReplaced();
    // The database failed the list: the message for the user. A list whose rows could not be
    // read is empty by then; one read in part shows the rows read; a sort whose column could not
    // be read leaves the rows in their order.
    void readFailed(const QString& message);

public:
    // The tooltip of a cell (view row, column), derived from the row's texts when asked; without
    // it a cell's tooltip is its text. An empty text shows no tooltip.
    std::function<QString(int row, int column)> ToolTipFor;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    using QAbstractTableModel::span;  // beside the private span of a storage row
    // A view's type-ahead (one hit, starts with, round to the top) is FindByPrefix; other searches
    // look through the texts of the column, read whole for a lazy list, never row by row.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Lazy;
    struct SortJob;
    struct PlacedTexts;
    struct CachedRow {
        QString text;                 // the cells one after another
        std::vector<quint32> ends;    // end of each cell (element 0 the empty key column)
    };

    // ---- Lazy lists
    int storageOf(int row) const;
    QString lazyText(int row, int column) const;
    const CachedRow* lazyRow(int row) const;
    void fetchBlock(int row) const;
    void cacheRow(qint64 key, const QString* cells) const;
    // Reads keys until `rows` rows are known or every key is read; false when none is left.
    void readKeys(int rows) const;
    bool readKeySlice(int rows) const;
    void keysRead(bool failed) const;
    // The texts of a column (sub-item) by place among the keys, read whole when not held.
    const PlacedTexts* columnTexts(int column) const;
    int placeOfKey(qint64 key) const;
    // Background work, a slice at a time: keys, a column for a sort, rows found gone, the count.
    void work();
    void removeGoneRows();
    void settleCount();
    void startSortWorker();
    void applySort(unsigned generation);
    void cancelSort();
    void stopWorker();
    void watchView();
    // Puts the rows in a new order (old shown rows to new ones by place), persistent indexes kept.
    void reorder(std::vector<int> order);

    // ---- Whole lists
    void sortWhole(int column, bool descending, int keyKind, int totalColumn);
    QStringView cell(int storageRow, int column) const;
    QStringView key(int storageRow) const;
    // Writes the key and cells of a storage row at the end of the text blocks (a row written
    // again leaves its old texts unused until the next Clear).
    template <typename Cell>
    void setRow(int storageRow, QStringView key, const Cell* cells);
    template <typename Cell>
    void appendRow(QStringView key, const Cell* cells);
    unsigned char* reserveRow(size_t bytes);
    void clearRows();
    // Texts of a storage row from the start of element `from` to the start of element `to`
    // (element 0 the key, then the cells, columns_ the end).
    QStringView textSpan(int storageRow, int from, int to) const;

    int columns_ = 1;
    QStringList captions_;
    std::vector<int> alignments_ = {0};
    // The rows, one after another in blocks that never move: each row (columns_ + 1) offsets
    // (start of the key, always 0, then the start of each cell and the end), then its texts.
    // A row's address has its lowest bit set when its offsets are 32-bit (else 16-bit).
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::vector<char> ownBlock_;      // by block: 1 when a long row has the block to itself
    size_t blockUsed_ = 0;
    std::vector<const unsigned char*> rows_;  // by storage row
    std::vector<int> order_;          // view row -> storage row
    std::vector<int> loadedRank_;     // storage row -> place in the order the list was loaded in (empty: storage)
    int sortColumn_ = 0;              // header position the whole list is sorted by (0: as loaded)
    bool sortDescending_ = false;
    int sortKind_ = 0;
    bool loading_ = false;
    int replacing_ = -1;              // while loading: the rows of the whole list being replaced (-1: a reset)
    std::unique_ptr<Lazy> lazy_;      // set while the list is read lazily
    mutable QTimer work_;             // background work of a lazy list; tells the failures noted
    mutable QStringList failures_;    // noted, not yet told
    bool watching_ = false;
};

// Alignment flags of a list-view alignment code.
Qt::Alignment AlignmentFlags(int code);

// The message for a list the database stopped giving rows part way, with its description of the
// error: the rows read so far stay shown.
QString ReadInPartMessage(const QString& description);

}  // namespace refbook
