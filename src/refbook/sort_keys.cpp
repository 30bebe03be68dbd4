/*
 * Turns the cells of a list column into sort keys and puts rows in the order of those keys.
 * MakeSortKey reads one cell into a band, a number and a text; ColumnSortKeys::Make does this for
 * a whole column, slice by slice on several threads, and stores texts as collation bytes. Compare
 * then needs no more than two plain comparisons and a memcmp for a pair of rows, and
 * SortRowsByKeys sorts row indexes with it. TextColumn keeps the characters of a column in one
 * block, each row found by the end of the row before it.
 */
#include "refbook/sort_keys.h"

#include "platform/dao/jet_text.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace refbook {

namespace {

// The position in this list is the sort number of a day: "Пн" gives 0, "Вс" gives 6. MakeSortKey
// may ask for it from several threads at once; a local static is initialised just once and is only
// read afterwards.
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
    // The length test spares the upper-casing for nearly all cells. Nothing is trimmed, so
    // "Итого:" matches while the same word with a blank before it does not.
    return cell.size() == 6 && cell.toString().toUpper() == QStringLiteral("ИТОГО:");
}

std::optional<double> ParseCellNumber(const QString& cell)
{
    QString t = cell.trimmed();
    // A blank cell is a converted value, so it sorts among the numbers, after -1 and before 1, and
    // not with the cells that fail to convert.
    if (t.isEmpty())
        return 0.0;
    // Group separators go first: no-break space, narrow no-break space and plain blank. With the
    // comma made a point, "1 234,5" reads as 1234.5. A text with both marks, "1.234,5", becomes
    // "1.234.5" and gives nullopt.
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
    // Digits in the order day, month, year: "05.09.2023" fills v with 0, 5, 0, 9, 2, 0, 2, 3. The
    // array at skips positions 2 and 5, where the points stand.
    int v[8];
    const int at[8] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (int i = 0; i < 8; ++i) {
        const char16_t c = t[at[i]].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v[i] = c - u'0';
    }
    const QDate d(v[4] * 1000 + v[5] * 100 + v[6] * 10 + v[7], v[2] * 10 + v[3], v[0] * 10 + v[1]);
    // Ten well-placed characters may still name no day, as 31.02.2024 does, so the calendar has
    // the last word.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

}  // namespace

// The result is the Julian day number with the time of day as its fraction, so 18:00 adds 64800000
// / 86400000 = 0.75 and two times on one day still sort apart. A format has to match the whole
// trimmed text.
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
            // Qt reads a two-digit year as 19yy. Years 00 to 29 are moved on a century, so "29"
            // becomes 2029 while "30" stays 1930.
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
    // Decided before any conversion. Number and text keep their defaults, so all total rows
    // compare equal and their order is left to the tie-break of the sort.
    if (totalRow) {
        k.band = 3;
        return k;
    }
    switch (keyKind) {
    case 0:
        // The text is kept as it stands, leading blanks included, unlike the trimmed text of an
        // unconverted cell below.
        k.text = cell;
        return k;
    case 1:
        if (auto n = ParseCellNumber(cell)) {
            k.number = *n;
            return k;
        }
        break;
    case 2:
        // Must come before ParseCellDate, which gives nullopt for an empty text and would send the
        // cell to band 2, after the dates, instead of band 0, before them.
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
        // An exact match: a day with a blank around it or in another letter case is not found and
        // goes to band 2.
        const int i = WeekDays().indexOf(cell);
        if (i >= 0) {
            k.number = i;
            return k;
        }
        break;
    }
    }
    // Reached by the breaks above, when a number, date or day was not recognised. The number stays
    // 0 for all of these, so the text alone orders them.
    k.band = 2;
    k.text = cell.trimmed();
    return k;
}

int CompareSortKeys(const SortKey& a, const SortKey& b)
{
    if (a.band != b.band)
        return a.band < b.band ? -1 : 1;
    // Text keys all carry number 0 and fall through to the texts; converted values carry no text
    // and are settled here or found equal below.
    if (a.number != b.number)
        return a.number < b.number ? -1 : 1;
    if (a.text.isEmpty() && b.text.isEmpty())
        return 0;
    return dao::CompareText(a.text, b.text);
}

// ---- Keys made once per row -------------------------------------------------------------------

size_t ParallelParts(size_t rows)
{
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // part, which the divisions by the number of parts rely on.
    return rows < 50000 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

void TextColumn::Reserve(size_t rows, size_t chars)
{
    ends_.reserve(rows);
    chars_.reserve(chars);
}

// ends_ gets the end of the row within chars_: "ab" then "c" gives 2 and 3. An empty text repeats
// the previous end, so it still counts as a row.
void TextColumn::Add(QStringView text)
{
    const auto* t = reinterpret_cast<const char16_t*>(text.utf16());
    chars_.insert(chars_.end(), t, t + text.size());
    ends_.push_back(chars_.size());
}

void TextColumn::AddShownOtherwise(QStringView text)
{
    // Before Add, ends_.size() is the index of the row about to be added. Taken after it, the mark
    // would fall on the next row. Indexes only grow, which keeps otherwise_ sorted for the binary
    // search.
    otherwise_.push_back(ends_.size());
    Add(text);
}

void TextColumn::AddUtf8(const char* text, size_t bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + bytes;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            chars_.push_back(char16_t(c));
            ++p;
            continue;
        }
        // The length of the sequence and its first bits; anything else is one invalid byte.
        int more = 0;
        char32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        }
        // All continuation bytes must lie before end: a three-byte sequence with two bytes left
        // gives 2 > 2, false, and the loop below reads nothing past the text.
        bool valid = more > 0 && end - p > more;
        for (int i = 1; valid && i <= more; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The smallest code point for each count of continuation bytes. A longer form than needed
        // is refused: C0 80 decodes to 0, below 0x80.
        static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (!valid || cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Just one byte is skipped, so decoding resumes at the next one: E2 82 41 gives two
            // U+FFFD and then "A".
            chars_.push_back(char16_t(0xFFFD));
            ++p;
            continue;
        }
        // Beyond 16 bits a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, which gives
        // D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            chars_.push_back(char16_t(0xD800 + (cp >> 10)));
            chars_.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            chars_.push_back(char16_t(cp));
        }
        p += more + 1;
    }
    ends_.push_back(chars_.size());
}

namespace {

// Thrown from within a part or a comparison, since a standard sort has no other way to be stopped
// halfway.
struct Cancelled {};

// The keys of a part of the rows, made on a thread of its own.
struct KeyPart {
    std::vector<char> bytes;
    std::vector<size_t> ends;  // within bytes
};

}  // namespace

std::optional<ColumnSortKeys> ColumnSortKeys::Make(size_t rows, const std::function<QStringView(size_t row)>& cell,
                                                   int kind, const std::function<bool(size_t row)>& total,
                                                   const std::atomic<bool>* cancelled)
{
    if (kind < 0 || kind > 3)
        return std::nullopt;
    ColumnSortKeys keys;
    // Sized before the threads start, so each part writes its own rows in place without a lock.
    // Key bytes have no known length, so each part gathers them in a buffer of its own, joined
    // afterwards in row order.
    keys.band_.resize(rows);
    keys.number_.resize(rows);
    const size_t parts = ParallelParts(rows);
    std::vector<KeyPart> made(parts);
    const QByteArray emptyKey = dao::CollationKey(QString());
    try {
        InParallel(parts, [&](size_t p) {
            // The slices meet without gap or overlap: 100001 rows in 4 parts start at 0, 25000,
            // 50000 and 75000, and the last ends at 100001.
            const size_t first = rows * p / parts, last = rows * (p + 1) / parts;
            KeyPart& part = made[p];
            part.ends.reserve(last - first);
            part.bytes.reserve((last - first) * 24);
            for (size_t r = first; r < last; ++r) {
                if (cancelled && (r & 1023) == 0 && cancelled->load(std::memory_order_relaxed))
                    throw Cancelled{};
                const bool isTotal = total && total(r);
                if (kind == 0 && !isTotal) {
                    // A text is its own key.
                    keys.band_[r] = 1;
                    keys.number_[r] = 0;
                    dao::AppendCollationKey(cell(r), part.bytes);
                    part.ends.push_back(part.bytes.size());
                    continue;
                }
                // Has a value here, as the kind was checked on entry; the dereferences below
                // depend on that check.
                const std::optional<SortKey> k = MakeSortKey(cell(r).toString(), kind, isTotal);
                keys.band_[r] = static_cast<unsigned char>(k->band);
                keys.number_[r] = k->number;
                // Texts compare by their collation keys (an empty text too: a text that weighs
                // nothing in the order equals it); numbers and dates have none.
                if (k->band == 2 || (k->band == 1 && kind == 0)) {
                    const QByteArray bytes = k->text.isEmpty() ? emptyKey : dao::CollationKey(k->text);
                    part.bytes.insert(part.bytes.end(), bytes.begin(), bytes.end());
                }
                // Pushed for rows without bytes too, so that there is one end per row after the
                // join.
                part.ends.push_back(part.bytes.size());
            }
        });
    } catch (const Cancelled&) {
        return std::nullopt;
    }
    size_t size = 0;
    for (const KeyPart& part : made)
        size += part.bytes.size();
    keys.bytes_.reserve(size);
    keys.ends_.reserve(rows);
    for (const KeyPart& part : made) {
        // Ends are counted within their part and have to be shifted: after a first part of 100
        // bytes, an end of 7 in the second becomes 107.
        const size_t base = keys.bytes_.size();
        keys.bytes_.insert(keys.bytes_.end(), part.bytes.begin(), part.bytes.end());
        for (size_t e : part.ends)
            keys.ends_.push_back(base + e);
    }
    return keys;
}

int ColumnSortKeys::Compare(size_t a, size_t b) const
{
    if (band_[a] != band_[b])
        return band_[a] < band_[b] ? -1 : 1;
    if (number_[a] != number_[b])
        return number_[a] < number_[b] ? -1 : 1;
    const size_t fa = a == 0 ? 0 : ends_[a - 1], fb = b == 0 ? 0 : ends_[b - 1];
    const size_t na = ends_[a] - fa, nb = ends_[b] - fb;
    // Only texts that have bytes to compare (an empty column holds no bytes at all).
    const size_t n = std::min(na, nb);
    // With n of 0 memcmp is not called, as data() of an empty vector may be null.
    const int c = n == 0 ? 0 : std::memcmp(bytes_.data() + fa, bytes_.data() + fb, n);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // When one key is the beginning of the other, the shorter one goes first.
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

std::vector<int> SortRowsByKeys(std::vector<int> rows, const ColumnSortKeys& keys, bool descending,
                                const std::vector<int>& rank, const std::atomic<bool>* cancelled)
{
    auto before = [&](int a, int b) {
        // Total rows stay last whatever the direction.
        const bool ta = keys.Total(size_t(a)), tb = keys.Total(size_t(b));
        // When just one of the two is a total row, a goes before b exactly if b is that row. The
        // direction has no say, as it is applied further down.
        if (ta != tb)
            return tb;
        const int c = keys.Compare(size_t(a), size_t(b));
        if (c != 0)
            return descending ? c > 0 : c < 0;
        // Ties ignore the direction too. rank is indexed by row number, not by position in rows,
        // so it must cover the largest row in the list.
        return rank.empty() ? a < b : rank[size_t(a)] < rank[size_t(b)];
    };
    auto less = [&](int a, int b) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            throw Cancelled{};
        return before(a, b);
    };
    try {
        // Rows that already stand in order (a list read in the order of that column) stay as they are.
        if (std::is_sorted(rows.begin(), rows.end(), less))
            return rows;
        ParallelSort(rows, less);
    } catch (const Cancelled&) {
        // The half-sorted copy is dropped. An empty list of rows gives the same result, so a
        // caller has to look at the flag to tell the two apart.
        return {};
    }
    return rows;
}

}  // namespace refbook
