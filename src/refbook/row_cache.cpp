/*
 * Packs a row's cells into one string with end offsets, and lets whole blocks of rows go, oldest
 * first, when too many are kept.
 */
#include "refbook/row_cache.h"

#include <algorithm>

namespace refbook {

CachedRow::CachedRow(const QString* cells, int columns)
{
    ends.reserve(size_t(std::max(columns, 1)));
    ends.push_back(0);
    // Cells "ab" and "c" with columns 3 give text "abc" and ends 0, 2, 3, so Cell(2) is the one
    // character from 2.
    for (int c = 1; c < columns; ++c) {
        text += cells[c];
        ends.push_back(quint32(text.size()));
    }
}

QStringView CachedRow::Cell(int column) const
{
    if (column < 1 || size_t(column) >= ends.size())
        return {};
    const quint32 from = ends[size_t(column) - 1];
    return QStringView(text).mid(qsizetype(from), qsizetype(ends[size_t(column)] - from));
}

void RowCache::Put(qint64 key, CachedRow row)
{
    // A key already kept stays in its old block, so rereading a row does not postpone its removal.
    if (!rows_.insert_or_assign(key, std::move(row)).second)
        return;
    if (blocks_.empty())
        blocks_.emplace_back();
    blocks_.back().push_back(key);
}

void RowCache::Trim(size_t limit)
{
    // A key whose row went meanwhile (Erase) is simply not found.
    while (rows_.size() > limit && blocks_.size() > 1) {
        for (qint64 k : blocks_.front())
            rows_.erase(k);
        blocks_.pop_front();
    }
}

}  // namespace refbook
