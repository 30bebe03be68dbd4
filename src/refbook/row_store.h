#pragma once
// The rows of a list read whole: each row's key ("R"+id) and cells written one after another in
// large blocks that never move, with their offsets, and the order the rows are shown in. Loading
// 100 000 rows is a matter of copying texts, without an allocation per row; the blocks of a list
// that goes are kept for the next lists.
#include "refbook/sort_keys.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace refbook {

class RowStore {
public:
    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Every row goes; the rows from now on have `columns` texts (element 0 the key column).
    void Reset(int columns);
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

}  // namespace refbook
