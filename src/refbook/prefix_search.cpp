#include "refbook/prefix_search.h"

#include "refbook/sort_keys.h"

#include <algorithm>
#include <climits>

namespace refbook {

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

}  // namespace refbook
