#pragma once
// The model behind every list of the reference-book window: each row's key ("R"+id) and cells
// kept one after another in large text blocks with their offsets, column 0 hidden (it carries no
// data), sorting by the model with the column's sort kind. Loading 100 000 rows is a matter of
// copying texts, without an allocation per row.
//
// A long list is read lazily instead: the model holds only the keys in list order and asks its
// row source for the cells of a block of rows when they come into view or are read. The first
// rows are shown at once; the order of every key is made on a worker thread and taken when it is
// ready, or as soon as a caller needs a row beyond the first ones.
#include "refbook/sort_keys.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

namespace refbook {

// Where a lazily loaded list reads its rows.
class ListRowSource {
public:
    virtual ~ListRowSource() = default;
    // Calls `row` with the key and the cells (the model's ColumnCount() texts, element 0 unused)
    // of each row with one of these keys; a key whose row is gone is left out.
    virtual void FetchRows(const std::vector<qint64>& keys,
                           const std::function<void(qint64 key, const QString* cells)>& row) = 0;
    // Calls `cell` with the key and the text of that column (1-based sub-item) of every row.
    virtual void FetchColumn(int column, const std::function<void(qint64 key, const QString& text)>& cell) = 0;
};

// The order of every row of a lazily loaded list, made on a worker thread.
struct ListOrder {
    std::vector<qint64> keys;  // by storage row
    std::vector<int> order;    // view row -> storage row
    bool unique = true;        // false when two rows share a key: the list cannot be read by key
};
// Makes the order; returns early (anything) once `cancelled` is set.
using ListOrderTask = std::function<ListOrder(const std::atomic<bool>& cancelled)>;

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    // Columns: captions and alignments (0 left, 1 right, 2 centre), element 0 the key column.
    // Removes every row.
    void SetColumns(const QStringList& captions, const std::vector<int>& alignments);
    int ColumnCount() const { return columns_; }

    // Bulk loading: BeginLoad (the rows there were go), AppendRow for each row, EndLoad: one
    // reset of the model. cells holds ColumnCount() texts; element 0 (the key column) is ignored.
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

    // Lazy loading: the first rows of the list (their keys in list order) are shown at once, then
    // `task` orders every row (totalRows of them) on a worker thread. When the keys turn out not to
    // be unique, `whole` is called to load the list whole instead.
    void BeginLazy(std::shared_ptr<ListRowSource> source, std::vector<qint64> firstKeys, int totalRows,
                   ListOrderTask task, std::function<void(ListModel&)> whole);
    bool IsLazy() const { return lazy_ != nullptr; }
    // The keys of a lazily read list in list order once its order is made; empty otherwise.
    std::vector<qint64> OrderedKeys() const;
    // True while the order of a lazy list is still being made (rowCount() then counts the rows
    // shown so far).
    bool Loading() const;
    // Takes the order of every row now, waiting for the worker when it is not done.
    void FinishLoading();
    // True while a lazy list takes its finished order: the rows it inserts after the first ones
    // were counted already (TotalRows).
    bool Completing() const { return completing_; }
    // A lazy list reads the whole column at once, for a caller about to read it row by row.
    void PrefetchColumn(int column);

    // Every row: a lazy list still loading is finished first.
    int Count() const;
    // The number of rows, also while a lazy list is still being put in order.
    int TotalRows() const;
    // True when the list has that row (0-based); a row beyond the ones shown so far finishes the
    // loading.
    bool HasRow(int row) const;
    QString Key(int row) const;
    QString Text(int row, int column) const;
    int FindKey(const QString& key) const;  // -1 when no row has it

    // Sorts by a column (1-based header position: column 1 is the key column and leaves the rows
    // as they are). totalColumn: the sub-item that marks total rows, 0 for none. Unknown kinds
    // leave the rows as they are.
    void SortByColumn(int column, bool descending, int keyKind, int totalColumn = 0);

signals:
    // After SortByColumn put the rows in the order of that column (0-based, as the header counts).
    void sortedBy(int column, bool descending);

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

private:
    struct Lazy;
    struct CachedRow {
        QString text;                 // the cells one after another
        std::vector<quint32> ends;    // end of each cell (element 0 the empty key column)
    };
    // Cell text of a view row of a lazy list (its block fetched when not cached).
    QString lazyText(int row, int column) const;
    const CachedRow* lazyRow(int row) const;
    void fetchBlock(int row) const;
    // The texts of a column of a lazy list by storage row, read whole.
    std::vector<QString> readColumn(int column) const;
    void takeOrder(unsigned generation);
    void stopWorker() const;
    void sortRows(int column, bool descending, int keyKind, int totalColumn,
                  const std::function<QString(int storage, int column)>& cellOf);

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
    QStringView span(int storageRow, int from, int to) const;

    int columns_ = 1;
    QStringList captions_;
    std::vector<int> alignments_;
    // The rows, one after another in blocks that never move: each row (columns_ + 1) offsets
    // (start of the key, always 0, then the start of each cell and the end), then its texts.
    // A row's address has its lowest bit set when its offsets are 32-bit (else 16-bit).
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::vector<char> ownBlock_;      // by block: 1 when a long row has the block to itself
    size_t blockUsed_ = 0;
    std::vector<const unsigned char*> rows_;  // by storage row
    std::vector<int> order_;          // view row -> storage row
    bool loading_ = false;
    std::unique_ptr<Lazy> lazy_;      // set while the list is read lazily
    bool completing_ = false;
};

// Alignment flags of a list-view alignment code.
Qt::Alignment AlignmentFlags(int code);

}  // namespace refbook
