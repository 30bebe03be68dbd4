#include "refbook/list_sort.h"

#include "platform/dao/jet_text.h"
#include "refbook/list_rows.h"

#include <QDate>
#include <QDateTime>
#include <QException>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <numeric>
#include <unordered_map>

namespace refbook {

namespace {

const QStringList& WeekDays()
{
    static const QStringList days = {QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                                     QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                                     QStringLiteral("Вс")};
    return days;
}

}  // namespace

bool IsTotalRowText(QStringView cell)
{
    return cell.size() == 6 && cell.toString().toUpper() == QStringLiteral("ИТОГО:");
}

std::optional<double> ParseCellNumber(const QString& cell)
{
    QString t = cell.trimmed();
    if (t.isEmpty())
        return 0.0;
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

namespace {

// "dd.MM.yyyy", the way the program writes a date, read digit by digit: nullopt for any other
// text (whose reading is left to the formats below).
std::optional<QDate> PlainDate(const QString& t)
{
    if (t.size() != 10 || t[2] != QLatin1Char('.') || t[5] != QLatin1Char('.'))
        return std::nullopt;
    int v[8];
    const int at[8] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (int i = 0; i < 8; ++i) {
        const char16_t c = t[at[i]].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v[i] = c - u'0';
    }
    const QDate d(v[4] * 1000 + v[5] * 100 + v[6] * 10 + v[7], v[2] * 10 + v[3], v[0] * 10 + v[1]);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

}  // namespace

std::optional<double> ParseCellDate(const QString& cell)
{
    const QString t = cell.trimmed();
    // Most cells: a date as the program shows it, read without the formats' work.
    if (const auto d = PlainDate(t))
        return double(d->toJulianDay());
    static const char* const dateTimeFormats[] = {"dd.MM.yyyy hh:mm:ss", "d.M.yyyy h:mm:ss", "yyyy-MM-dd hh:mm:ss",
                                                  "yyyy-MM-ddThh:mm:ss"};
    for (const char* f : dateTimeFormats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return double(dt.date().toJulianDay()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    static const char* const dateFormats[] = {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yy"};
    for (const char* f : dateFormats) {
        QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid()) {
            if (QLatin1String(f) == QLatin1String("dd.MM.yy") && d.year() < 1930)
                d = d.addYears(100);
            return double(d.toJulianDay());
        }
    }
    return std::nullopt;
}

std::optional<SortKey> MakeSortKey(const QString& cell, int keyKind, bool totalRow)
{
    if (keyKind < 0 || keyKind > 3)
        return std::nullopt;
    SortKey k;
    if (totalRow) {
        k.band = 3;
        return k;
    }
    switch (keyKind) {
    case 0:
        k.text = cell;
        return k;
    case 1:
        if (auto n = ParseCellNumber(cell)) {
            k.number = *n;
            return k;
        }
        break;
    case 2:
        if (cell.trimmed().isEmpty()) {
            k.band = 0;
            return k;
        }
        if (auto d = ParseCellDate(cell)) {
            k.number = *d;
            return k;
        }
        break;
    case 3: {
        const int i = WeekDays().indexOf(cell);
        if (i >= 0) {
            k.number = i;
            return k;
        }
        break;
    }
    }
    k.band = 2;
    k.text = cell.trimmed();
    return k;
}

int CompareListTexts(QStringView a, QStringView b)
{
    if (a == b)
        return 0;
    // The texts as QStrings without a copy.
    auto raw = [](QStringView v) { return QString::fromRawData(reinterpret_cast<const QChar*>(v.data()), v.size()); };
    return dao::CompareText(raw(a), raw(b));
}

int CompareSortKeys(const SortKey& a, const SortKey& b)
{
    if (a.band != b.band)
        return a.band < b.band ? -1 : 1;
    if (a.number != b.number)
        return a.number < b.number ? -1 : 1;
    return CompareListTexts(a.text, b.text);
}

// ---- Keys made once per row -------------------------------------------------------------------

size_t ParallelParts(size_t rows)
{
    return rows < 50000 ? 1 : size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
}

namespace {

// Thrown out of a pass whose work was cancelled: a QException, so that it leaves the pool's
// threads as itself.
struct Cancelled : QException {
    void raise() const override { throw *this; }
    Cancelled* clone() const override { return new Cancelled(*this); }
};

void CheckCancelled(const std::atomic<bool>* cancelled, size_t step)
{
    if (cancelled && (step & 4095) == 0 && cancelled->load(std::memory_order_relaxed))
        throw Cancelled{};
}

// A distinct key of a column: its band and number, and the text it is compared by (a view into
// the column's cells or into `own`).
struct Entry {
    unsigned char band = 1;
    double number = 0;
    QStringView text;
    bool operator==(const Entry& o) const { return band == o.band && number == o.number && text == o.text; }
};

struct EntryHash {
    size_t operator()(const Entry& e) const { return qHashMulti(0, e.band, e.number, e.text); }
};

struct TextHash {
    size_t operator()(QStringView text) const { return qHash(text); }
};

// The collation keys of the texts of entries first .. last - 1, one after another (`ends` the end
// of each); numbers and dates have none.
struct KeyPart {
    std::vector<char> bytes;
    std::vector<size_t> ends;
};

}  // namespace

std::optional<ColumnSortKeys> ColumnSortKeys::Make(size_t rows, const std::function<QStringView(size_t row)>& cell,
                                                   int kind, const std::function<bool(size_t row)>& total,
                                                   const std::atomic<bool>* cancelled)
{
    if (kind < 0 || kind > 3)
        return std::nullopt;
    try {
        // 1. The distinct keys of the cells, and each row's. Texts are their own keys; other kinds
        // keep the key MakeSortKey makes. A column whose first texts are mostly distinct (names of
        // their own) takes each row as an entry of its own rather than look them up.
        std::vector<Entry> entries;
        std::vector<quint32> entryOf(rows);
        std::deque<QString> own;  // texts of keys made by MakeSortKey
        auto entryFor = [&](size_t r) {
            Entry e;
            const bool isTotal = total && total(r);
            if (kind == 0 && !isTotal) {
                e.text = cell(r);
                return e;
            }
            const SortKey k = *MakeSortKey(cell(r).toString(), kind, isTotal);
            e.band = static_cast<unsigned char>(k.band);
            e.number = k.number;
            if (!k.text.isEmpty()) {
                own.push_back(k.text);
                e.text = own.back();
            }
            return e;
        };
        bool distinct = false;
        if (kind == 0) {
            const size_t sample = std::min<size_t>(rows, 8192);
            QSet<QStringView> seen;
            for (size_t r = 0; r < sample; ++r)
                seen.insert(cell(r));
            distinct = sample >= 1024 && size_t(seen.size()) * 2 > sample;
        }
        if (distinct) {
            entries.resize(rows);
            RunParts(ParallelParts(rows), [&](size_t p) {
                const size_t parts = ParallelParts(rows);
                for (size_t r = rows * p / parts, last = rows * (p + 1) / parts; r < last; ++r) {
                    CheckCancelled(cancelled, r);
                    entries[r].band = total && total(r) ? 3 : 1;
                    entries[r].text = entries[r].band == 3 ? QStringView() : cell(r);
                    entryOf[r] = quint32(r);
                }
            });
        } else if (kind == 0) {
            std::unordered_map<Entry, quint32, EntryHash> known;
            for (size_t r = 0; r < rows; ++r) {
                CheckCancelled(cancelled, r);
                const Entry e = entryFor(r);
                const auto [it, added] = known.try_emplace(e, quint32(entries.size()));
                if (added)
                    entries.push_back(e);
                entryOf[r] = it->second;
            }
        } else {
            // Numbers, dates, days: the key of each distinct cell made once (a column of years or
            // dates has few), then cells of equal keys share an entry.
            std::unordered_map<QStringView, quint32, TextHash> cells;
            std::unordered_map<QStringView, quint32, TextHash> totals;
            std::unordered_map<Entry, quint32, EntryHash> known;
            for (size_t r = 0; r < rows; ++r) {
                CheckCancelled(cancelled, r);
                const bool isTotal = total && total(r);
                auto& seen = isTotal ? totals : cells;
                const QStringView text = cell(r);
                if (const auto it = seen.find(text); it != seen.end()) {
                    entryOf[r] = it->second;
                    continue;
                }
                const Entry e = entryFor(r);
                const auto [it, added] = known.try_emplace(e, quint32(entries.size()));
                if (added)
                    entries.push_back(e);
                seen.emplace(text, it->second);
                entryOf[r] = it->second;
            }
        }
        // 2. The collation key of each distinct text (an empty text too: a text that weighs
        // nothing in the order equals it).
        const size_t n = entries.size();
        const size_t parts = ParallelParts(n);
        std::vector<KeyPart> made(parts);
        RunParts(parts, [&](size_t p) {
            KeyPart& part = made[p];
            const size_t first = n * p / parts, last = n * (p + 1) / parts;
            part.ends.reserve(last - first);
            part.bytes.reserve((last - first) * 24);
            for (size_t e = first; e < last; ++e) {
                CheckCancelled(cancelled, e);
                const Entry& entry = entries[e];
                if (entry.band == 2 || (entry.band == 1 && kind == 0))
                    dao::AppendCollationKey(entry.text, part.bytes);
                part.ends.push_back(part.bytes.size());
            }
        });
        std::vector<const char*> keyOf(n);
        std::vector<quint32> keySize(n);
        for (size_t p = 0, e = 0; p < parts; ++p)
            for (size_t i = 0; i < made[p].ends.size(); ++i, ++e) {
                const size_t from = i == 0 ? 0 : made[p].ends[i - 1];
                keyOf[e] = made[p].bytes.data() + from;
                keySize[e] = quint32(made[p].ends[i] - from);
            }
        // 3. The distinct keys in their order: bands, then numbers, then the texts' keys byte by
        // byte; equal keys share a rank.
        auto compare = [&](quint32 a, quint32 b) {
            const Entry& x = entries[a];
            const Entry& y = entries[b];
            if (x.band != y.band)
                return x.band < y.band ? -1 : 1;
            if (x.number != y.number)
                return x.number < y.number ? -1 : 1;
            const size_t common = std::min(keySize[a], keySize[b]);
            const int c = common == 0 ? 0 : std::memcmp(keyOf[a], keyOf[b], common);
            if (c != 0)
                return c < 0 ? -1 : 1;
            return keySize[a] == keySize[b] ? 0 : (keySize[a] < keySize[b] ? -1 : 1);
        };
        std::vector<int> sorted(n);
        std::iota(sorted.begin(), sorted.end(), 0);
        ParallelSort(sorted, [&](int a, int b) {
            if (cancelled && cancelled->load(std::memory_order_relaxed))
                throw Cancelled{};
            return compare(quint32(a), quint32(b)) < 0;
        });
        std::vector<quint32> rankOf(n);
        ColumnSortKeys keys;
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && compare(quint32(sorted[i - 1]), quint32(sorted[i])) != 0)
                ++keys.ranks_;
            rankOf[size_t(sorted[i])] = keys.ranks_;
            if (entries[size_t(sorted[i])].band == 3)
                keys.totalRank_ = keys.ranks_;
        }
        keys.ranks_ = n == 0 ? 0 : keys.ranks_ + 1;
        keys.rank_.resize(rows);
        for (size_t r = 0; r < rows; ++r)
            keys.rank_[r] = rankOf[entryOf[r]];
        return keys;
    } catch (const Cancelled&) {
        return std::nullopt;
    }
}

std::optional<std::vector<int>> SortByColumnKeys(const ColumnCells& cells, const std::vector<int>& rows,
                                                 const ColumnSortOrder& order,
                                                 std::shared_ptr<const ColumnSortKeys>* keys,
                                                 const std::atomic<bool>* cancelled)
{
    std::shared_ptr<const ColumnSortKeys> made = keys ? *keys : nullptr;
    if (!made) {
        std::optional<ColumnSortKeys> fresh = ColumnSortKeys::Make(cells.places, cells.cell, order.kind, cells.total, cancelled);
        if (!fresh)
            return std::nullopt;
        made = std::make_shared<const ColumnSortKeys>(std::move(*fresh));
    }
    if (cancelled && *cancelled)
        return std::nullopt;
    static const std::vector<int> none;
    std::vector<int> sorted = SortRowsByKeys(rows, *made, order.descending, order.rank ? *order.rank : none, cancelled);
    if (sorted.empty() && !rows.empty())
        return std::nullopt;  // cancelled
    if (keys)
        *keys = std::move(made);
    return sorted;
}

std::vector<int> SortRowsByKeys(const std::vector<int>& rows, const ColumnSortKeys& keys, bool descending,
                                const std::vector<int>& rank, const std::atomic<bool>* cancelled)
{
    // 1. The rows in the order rows of equal keys keep: by rank, or by their own index.
    std::vector<int> ties;
    ties.reserve(rows.size());
    {
        size_t places = keys.Size();
        if (!rank.empty())
            for (int r : rows)
                places = std::max(places, size_t(rank[size_t(r)]) + 1);
        std::vector<int> at(places, -1);
        for (int r : rows)
            at[rank.empty() ? size_t(r) : size_t(rank[size_t(r)])] = r;
        for (size_t i = 0; i < places; ++i) {
            if (cancelled && (i & 65535) == 0 && cancelled->load(std::memory_order_relaxed))
                return {};
            if (at[i] >= 0)
                ties.push_back(at[i]);
        }
    }
    // 2. Counted by their keys' ranks: descending reverses the ranks of the rows that are no total
    // rows, whose rank is the last one.
    const quint32 ranks = keys.Ranks();
    const quint32 others = keys.OtherRanks();
    std::vector<size_t> start(size_t(ranks) + 1, 0);
    auto place = [&](int r) -> quint32 {
        const quint32 k = keys.Rank(size_t(r));
        return !descending || keys.Total(size_t(r)) ? k : others - 1 - k;
    };
    for (int r : ties)
        ++start[size_t(place(r)) + 1];
    for (size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<int> out(ties.size());
    for (size_t i = 0; i < ties.size(); ++i) {
        if (cancelled && (i & 65535) == 0 && cancelled->load(std::memory_order_relaxed))
            return {};
        out[start[place(ties[i])]++] = ties[i];
    }
    return out;
}

// ---- Type-ahead ---------------------------------------------------------------------------------

namespace {

constexpr int kMoreRows = 4096 * 16;  // rows learnt at a time while the list still learns them

}  // namespace

int FindPrefix(const PrefixSearch& search, const QString& text, int from)
{
    if (text.isEmpty())
        return -1;
    from = std::max(from, 0);
    auto matches = [&](int row) { return search.textOf(row).startsWith(text, Qt::CaseInsensitive); };
    int rows = search.rows;
    if (search.sorted == 0) {
        // Any other order: through every text once, from the row on and round to the top.
        if (search.more)
            rows = search.more(INT_MAX);
        if (rows <= 0)
            return -1;
        for (int i = 0; i < rows; ++i) {
            const int r = (from + i) % rows;
            if (matches(r))
                return r;
        }
        return -1;
    }
    // Texts in their order: those that begin with the text stand together, between the text and
    // the text followed by the last character of the order (U+FFFF sorts after every other one);
    // among them stand some that only collate alike ("ё" and "е"), which are passed over.
    const int sorted = search.sorted;
    const QString low = text;
    const QString high = text + QChar(0xFFFF);
    // First row at or past `bound` in the list's direction.
    auto boundary = [&](const QString& bound, int known) {
        int lo = 0, hi = known;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const int c = CompareListTexts(search.textOf(mid), bound);
            if (sorted > 0 ? c < 0 : c >= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // Rows still being learnt: enough of them to hold every row that begins with the text.
    while (search.more && boundary(sorted > 0 ? high : low, rows) >= rows) {
        const int known = search.more(rows + kMoreRows);
        if (known <= rows)
            break;
        rows = known;
    }
    const int begin = boundary(sorted > 0 ? low : high, rows);
    const int end = boundary(sorted > 0 ? high : low, rows);
    for (int r = std::max(begin, from); r < end; ++r)
        if (matches(r))
            return r;
    for (int r = begin; r < std::min(end, from); ++r)
        if (matches(r))
            return r;
    return -1;
}

// ---- The sort job -------------------------------------------------------------------------------

SortOutcome RunSortJob(std::shared_ptr<const SortJob> job, std::shared_ptr<const std::atomic<bool>> cancelled)
{
    SortOutcome out;
    try {
        std::shared_ptr<const ColumnSortKeys> keys = job->keys;
        const PlacedTexts* texts = job->texts.get();
        const PlacedTexts* totals = job->totals.get();
        ColumnCells cells{job->places, {}, {}};
        if (!keys) {
            cells.cell = [texts](size_t p) { return texts->At(p); };
            if (totals)
                cells.total = [totals](size_t p) { return IsTotalRowText(totals->At(p)); };
        }
        std::optional<std::vector<int>> order =
            SortByColumnKeys(cells, job->rows, {job->kind, job->descending, &job->rank}, &keys, cancelled.get());
        if (!order)
            return out;  // cancelled
        out.order = std::move(*order);
        out.keys = std::move(keys);
        out.done = true;
    } catch (const std::bad_alloc&) {
        out.error = QStringLiteral("недостаточно памяти");
    } catch (const std::exception& e) {
        out.error = QString::fromLocal8Bit(e.what());
    }
    return out;
}

}  // namespace refbook
