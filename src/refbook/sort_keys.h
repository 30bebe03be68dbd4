#pragma once
// Sort keys of list columns. Each cell gets a key by the column's kind: text as it stands,
// numbers by value (decimal comma or point; an empty cell counts as 0), dates by the day (an
// empty cell first), days of the week Monday first. A cell that does not convert to its
// column's kind sorts after every converted cell, ordered by its text. A total row ("ИТОГО:"
// in the total column, any letter case) stays last in both directions.
//
// A long list is sorted by keys made once per row: the texts' collation keys (bytes in the
// RUNOCASE order), compared byte by byte, made and sorted on the threads of QtConcurrent's pool.
#include <QString>
#include <QStringView>
#include <QException>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

namespace refbook {

struct SortKey {
    // Band of the key: 0 empty date, 1 converted value or text, 2 a cell that does not convert,
    // 3 total row. Bands order first, then the number, then the text.
    int band = 1;
    double number = 0;
    QString text;
};

// The key of one cell for a SortKeyKind (0 text, 1 number, 2 date, 3 day of the week).
// Returns nullopt for an unknown kind: such a sort leaves the rows as they are.
std::optional<SortKey> MakeSortKey(const QString& cell, int keyKind, bool totalRow);

// The one order of a list's texts: the database's RUNOCASE order (<0, 0, >0). Every sort of a
// list, its type-ahead by halves and the key pass compare texts by it; the collation keys of
// ColumnSortKeys (dao::AppendCollationKey) order byte by byte as it does.
int CompareListTexts(QStringView a, QStringView b);

// <0, 0, >0 in ascending order; texts compare by CompareListTexts.
int CompareSortKeys(const SortKey& a, const SortKey& b);

// The row is a total row when this cell, upper-cased, reads "ИТОГО:" exactly.
bool IsTotalRowText(QStringView cell);

// Cell conversions used by the keys.
std::optional<double> ParseCellNumber(const QString& cell);
std::optional<double> ParseCellDate(const QString& cell);  // days since an epoch, time as fraction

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

// The sort keys of the rows of one column, made once: each row's rank, the place of its key
// among the column's distinct keys in the order of CompareSortKeys over MakeSortKey of each cell
// (rows whose keys compare equal share a rank; total rows rank after every other row). The key of
// each distinct cell is made once (a column of few distinct texts, such as first names, has few
// collation keys to make), on the pool's threads; the rows are then sorted by counting their
// ranks, in time proportional to the rows.
class ColumnSortKeys {
public:
    // Keys of rows 0 .. rows - 1 whose cells `cell` gives, by a SortKeyKind; total(row) marks total
    // rows (may be empty). Nothing when `cancelled` was set meanwhile or the kind is unknown.
    static std::optional<ColumnSortKeys> Make(size_t rows, const std::function<QStringView(size_t row)>& cell, int kind,
                                              const std::function<bool(size_t row)>& total,
                                              const std::atomic<bool>* cancelled = nullptr);
    size_t Size() const { return rank_.size(); }
    quint32 Rank(size_t row) const { return rank_[row]; }
    // Ranks in all (the total rows' one, the last, among them), and those of the other rows.
    quint32 Ranks() const { return ranks_; }
    quint32 OtherRanks() const { return totalRank_ == kNone ? ranks_ : totalRank_; }
    bool Total(size_t row) const { return rank_[row] == totalRank_; }

private:
    std::vector<quint32> rank_;
    quint32 ranks_ = 0;
    static constexpr quint32 kNone = 0xFFFFFFFF;
    quint32 totalRank_ = kNone;
};

// The rows (indexes into `keys`) in the order of their keys, ascending or descending, total rows
// last in both directions; rows with equal keys keep the order of `rank` (rank[row], ascending,
// a different rank for each of the rows; the row's own index when empty). An empty result when
// `cancelled` was set meanwhile.
std::vector<int> SortRowsByKeys(const std::vector<int>& rows, const ColumnSortKeys& keys, bool descending,
                                const std::vector<int>& rank = {}, const std::atomic<bool>* cancelled = nullptr);

// ---- Work split over the thread pool ---------------------------------------------------------

// How many parts a pass over so many rows is split into, each on a thread of its own.
size_t ParallelParts(size_t rows);

// Runs work(0) .. work(count - 1) on the threads of QtConcurrent's pool, this thread taking its
// share; the first exception of any of them is thrown here once all have ended.
template <typename Work>
void RunParts(size_t count, const Work& work)
{
    if (count <= 1) {
        if (count == 1)
            work(size_t(0));
        return;
    }
    std::vector<size_t> parts(count);
    std::iota(parts.begin(), parts.end(), size_t(0));
    try {
        QtConcurrent::blockingMap(parts, [&work](size_t p) { work(p); });
    } catch (const QUnhandledException& e) {
        // An exception that is no QException: the one thrown.
        if (e.exception())
            std::rethrow_exception(e.exception());
        throw;
    }
}

// std::stable_sort over parts of the rows on the pool's threads, then the parts merged.
template <typename Less>
void ParallelSort(std::vector<int>& rows, const Less& less)
{
    const size_t n = rows.size();
    const size_t parts = ParallelParts(n);
    std::vector<size_t> bounds(parts + 1);
    for (size_t p = 0; p <= parts; ++p)
        bounds[p] = n * p / parts;
    RunParts(parts, [&](size_t p) { std::stable_sort(rows.begin() + bounds[p], rows.begin() + bounds[p + 1], less); });
    for (size_t width = 1; width < parts; width *= 2) {
        const size_t merges = (parts + 2 * width - 1) / (2 * width);
        RunParts(merges, [&](size_t m) {
            const size_t first = m * 2 * width;
            const size_t middle = std::min(first + width, parts);
            const size_t last = std::min(first + 2 * width, parts);
            if (middle < last)
                std::inplace_merge(rows.begin() + bounds[first], rows.begin() + bounds[middle],
                                   rows.begin() + bounds[last], less);
        });
    }
}

}  // namespace refbook
