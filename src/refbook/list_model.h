#pragma once
// The model behind every list of the reference-book window: each row's key ("R"+id) and cells
// kept one after another in large text blocks with their offsets, column 0 hidden (it carries no
// data), sorting by the model with the column's sort kind. Loading 100 000 rows is a matter of
// copying texts, without an allocation per row.
#include "refbook/sort_keys.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace refbook {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    // Columns: captions and alignments (0 left, 1 right, 2 centre), element 0 the key column.
    // Removes every row.
    void SetColumns(const QStringList& captions, const std::vector<int>& alignments);
    int ColumnCount() const { return columns_; }

    // Bulk loading: Clear, then BeginLoad, AppendRow for each row, EndLoad. cells holds
    // ColumnCount() texts; element 0 (the key column) is ignored.
    void Clear();
    void BeginLoad(int expectedRows = 0);
    void AppendRow(QStringView key, const QString* cells);
    void EndLoad();

    // Single rows (list-view verbs): add an item with a key, then set its sub-items.
    int AddItem(const QString& key);
    void SetSubItem(int row, int column, const QString& text);

    int Count() const { return int(order_.size()); }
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

private:
    QStringView cell(int storageRow, int column) const;
    QStringView key(int storageRow) const;
    // Writes the key and cells of a storage row at the end of the text blocks (a row written
    // again leaves its old texts unused until the next Clear).
    void setRow(int storageRow, QStringView key, const QString* cells);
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
};

// Alignment flags of a list-view alignment code.
Qt::Alignment AlignmentFlags(int code);

}  // namespace refbook
