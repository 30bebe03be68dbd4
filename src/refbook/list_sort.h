#pragma once
// How a list's rows are SORTED, in one place: a cell's sort key by its column's kind, the one order
// of texts (CompareListTexts), the keys of a column made once and the rows ordered by them (every
// sort of a list, whole or long, and the order a long list is loaded in take this path), the
// type-ahead that searches texts standing in that order by halves, and the job that sorts a long
// list on the threads of QtConcurrent's pool. A change to how a list sorts is made here.
#include <QException>
#include <QString>
#include <QStringView>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace refbook {

// ---- Sort keys of a column's cells --------------------------------------------------------------
// Sort keys of list columns. Each cell gets a key by the column's kind: text as it stands,
// numbers by value (decimal comma or point; an empty cell counts as 0), dates by the day (an
// empty cell first), days of the week Monday first. A cell that does not convert to its
// column's kind sorts after every converted cell, ordered by its text. A total row ("ИТОГО:"
// in the total column, any letter case) stays last in both directions.
//
// A long list is sorted by keys made once per row: the texts' collation keys (bytes in the
// RUNOCASE order), compared byte by byte, made and sorted on the threads of QtConcurrent's pool.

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

// ---- The one sort of a list's rows by a column --------------------------------------------------

// A column's cells by place (a stored row, or a place among a long list's keys).
struct ColumnCells {
    size_t places = 0;
    std::function<QStringView(size_t place)> cell;
    std::function<bool(size_t place)> total;  // a total row's place (empty: none)
};

// What a sort by a column asks for.
struct ColumnSortOrder {
    int kind = 0;  // SortKeyKind
    bool descending = false;
    // Places to rank rows of equal keys by (see SortRowsByKeys); empty: the places themselves.
    const std::vector<int>* rank = nullptr;
};

// The shown rows (places) sorted by the column's keys: the path every sort of a list takes, a
// list read whole or a long one, and the order a long list is loaded in. `keys`, when given,
// holds the column's keys made before (used as they are) or null (made here, and given back).
// nullopt for an unknown kind, or once `cancelled` was set.
std::optional<std::vector<int>> SortByColumnKeys(const ColumnCells& cells, const std::vector<int>& rows,
                                                 const ColumnSortOrder& order,
                                                 std::shared_ptr<const ColumnSortKeys>* keys = nullptr,
                                                 const std::atomic<bool>* cancelled = nullptr);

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

// ---- Type-ahead through texts in their order ----------------------------------------------------
// Type-ahead through the texts a list holds: the first row from a row on (round to the top) whose
// text begins with the text typed, letter case ignored. Texts that stand in their order (the
// column the list is sorted by) are searched by halves; any other texts one after another. No row
// is read for it.

struct PrefixSearch {
    std::function<QStringView(int row)> textOf;  // the text of a shown row
    int rows = 0;                                // rows whose text is known
    // 1 / -1: the texts stand in their ascending / descending order (the RUNOCASE order); 0: any.
    int sorted = 0;
    // While the list still learns its rows: learns more (at least `rows`), giving the rows then
    // known. Null once every row is known.
    std::function<int(int rows)> more;
};

// The row, or -1 when no row's text begins with `text`; `from` is a row of the list (the caller
// keeps it below the list's count).
int FindPrefix(const PrefixSearch& search, const QString& text, int from);

// ---- The sort of a long list on the pool's threads ----------------------------------------------
// A sort of a lazily read list: asked for by a header click (or by a load in another order than
// the source's), its column's texts read on the list's thread a slice at a time, then its keys and
// the new order of the shown rows made on the threads of QtConcurrent's pool. The list keeps its
// rows in their order until it takes the result back on its own thread.

struct PlacedTexts;  // list_rows.h

struct SortJob {
    // What is asked.
    int column = 0;  // header position
    bool descending = false;
    int kind = 0;
    int totalColumn = 0;
    bool keepPlaces = false;  // the order of a load: the rows at each place stay where they are

    // What it is made from, set when it starts.
    std::shared_ptr<const PlacedTexts> texts;     // by place among the keys
    std::shared_ptr<const PlacedTexts> totals;
    std::shared_ptr<const ColumnSortKeys> keys;   // made before, when the column was sorted last
    std::vector<int> rows;                        // the shown rows' places
    std::vector<int> rank;                        // place -> place in the source's order (empty: the place)
    size_t places = 0;
    bool started = false;
};

// What a sort job made.
struct SortOutcome {
    std::vector<int> order;                      // the shown rows' places in the new order
    std::shared_ptr<const ColumnSortKeys> keys;  // the column's keys, for the next sort by it
    bool done = false;                           // false: cancelled, or failed (`error` then says why)
    QString error;
};

// Makes a sort job's keys and order; runs on a thread of the pool. Stops early, giving nothing,
// once `cancelled` is set.
SortOutcome RunSortJob(std::shared_ptr<const SortJob> job, std::shared_ptr<const std::atomic<bool>> cancelled);

}  // namespace refbook
