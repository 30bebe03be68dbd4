#pragma once
// The model behind every list of the reference-book window: each row's cells kept in one text
// with their offsets, a key "R"+id per row, column 0 hidden (it carries no data), sorting by the
// model with the column's sort kind. Loading 100 000 rows is a matter of appending texts.
#include "refbook/sort_keys.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <vector>

namespace refbook {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);

    // Columns: captions and alignments (0 left, 1 right, 2 centre), element 0 the key column.
    // Removes every row.
    void SetColumns(const QStringList& captions, const std::vector<int>& alignments);
    int ColumnCount() const { return columns_; }

    // Bulk loading: Clear, then BeginLoad, AppendRow for each row, EndLoad. cells holds
    // ColumnCount() texts; element 0 (the key column) is ignored.
    void Clear();
    void BeginLoad(int expectedRows = 0);
    void AppendRow(const QString& key, const QString* cells);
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

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringView cell(int storageRow, int column) const;
    void setRow(int storageRow, const QString* cells);

    int columns_ = 1;
    QStringList captions_;
    std::vector<int> alignments_;
    std::vector<QString> keys_;       // by storage row
    std::vector<QString> texts_;      // by storage row: the cells one after another
    std::vector<quint32> offsets_;    // storage row * (columns_ + 1) + column: start of the cell
    std::vector<int> order_;          // view row -> storage row
    bool loading_ = false;
};

// Alignment flags of a list-view alignment code.
Qt::Alignment AlignmentFlags(int code);

}  // namespace refbook
