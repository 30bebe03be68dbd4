#pragma once
// The rows of a lazily read list read so far, by key, kept a block at a time in the order the
// blocks were read: once more rows are kept than the cache holds, the oldest blocks go.
#include <QString>
#include <QStringView>

#include <deque>
#include <unordered_map>
#include <vector>

namespace refbook {

// A row as it was read: its cells one after another.
struct CachedRow {
    QString text;
    std::vector<quint32> ends;  // end of each cell (element 0 the empty key column)

    // cells: `columns` texts, element 0 unused.
    CachedRow(const QString* cells, int columns);
    QStringView Cell(int column) const;
    int Columns() const { return int(ends.size()); }
};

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

}  // namespace refbook
