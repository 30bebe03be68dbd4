// How a printed book or list takes its pages: the page, the scale, the pages across and the
// columns repeated at the left of every page.
#include "books/sheet_export.h"

#include "data/office_helpers.h"

#include <algorithm>
#include <cmath>

namespace books {

office::PageSetup BookPageSetup(const QString& caption)
{
    office::PageSetup page;
    page.landscape = true;
    page.pagesWide = 0;
    page.pagesTall = 0;
    page.titleRowFirst = 1;
    page.titleRowLast = 4;
    page.header = PrintableText(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
    page.footer = QStringLiteral("Страница &P из &N");
    return page;
}

namespace {

// The pages across that the columns take when a page holds `room` of them (hundredths of a
// millimetre of the sheet), the first `titles` columns at the left of every page.
int PagesAcross(const std::vector<int>& widths, int titles, double room)
{
    double titleWidth = 0;
    for (int i = 0; i < titles; ++i)
        titleWidth += widths[i];
    int pages = 1;
    double used = titleWidth;
    for (size_t i = titles; i < widths.size(); ++i) {
        if (used + widths[i] > room && used > titleWidth) {
            ++pages;
            used = titleWidth;
        }
        used += widths[i];
    }
    return pages;
}

// The columns from the first to the last identifying one within `limit`.
int TitleColumns(const std::vector<int>& widths, const std::vector<bool>& identifying, double limit)
{
    int titles = 0;
    double prefix = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        prefix += widths[i];
        if (prefix > limit)
            break;
        if (i < identifying.size() && identifying[i])
            titles = int(i) + 1;
    }
    return titles < int(widths.size()) ? titles : 0;
}

}  // namespace

PrintPlan PlanPrint(const std::vector<int>& widths, const std::vector<bool>& identifying, int pageWidth,
                    double smallestPoints, int narrowTitles)
{
    PrintPlan plan;
    if (widths.empty() || pageWidth <= 0)
        return plan;
    // The office's page keeps a little of its width for the lines between the cells.
    const double page = pageWidth * 0.99;
    const int least = std::clamp(int(std::ceil(100 * kLeastPrintedPoints / std::max(smallestPoints, 1.0) - 1e-9)), 10, 100);
    double total = 0;
    for (int w : widths)
        total += std::max(w, 0);
    if (total <= page)
        return plan;
    if (total * least / 100 <= page) {
        plan.scale = std::clamp(int(std::floor(100 * page / total)), least, 100);
        return plan;
    }
    // Across pages, with columns too wide to repeat all that name the row: those up to the last
    // one that narrower columns repeat are made narrower, and the plan is that of the narrower.
    const double leastRoom = page * 100 / least;
    if (narrowTitles > 0) {
        std::vector<int> narrower = widths;
        for (int& w : narrower)
            w = std::min(w, narrowTitles);
        const int titles = TitleColumns(narrower, identifying, leastRoom * 2 / 3);
        if (titles > TitleColumns(widths, identifying, leastRoom * 2 / 3)) {
            narrower.assign(widths.begin(), widths.end());
            for (int i = 0; i < titles; ++i)
                narrower[size_t(i)] = std::min(widths[size_t(i)], narrowTitles);
            plan = PlanPrint(narrower, identifying, pageWidth, smallestPoints, 0);
            plan.narrowColumns = titles;
            return plan;
        }
    }
    // The columns that name the row as many as the least scale repeats, and the pages as few as
    // there, at the largest scale that keeps both.
    auto at = [&](int scale) {
        const double room = page * 100 / scale;
        PrintPlan p;
        p.scale = scale;
        p.titleColumns = TitleColumns(widths, identifying, room * 2 / 3);
        p.pagesAcross = PagesAcross(widths, p.titleColumns, room);
        return p;
    };
    plan = at(least);
    for (int scale = least + 1; scale <= 100; ++scale) {
        const PrintPlan p = at(scale);
        if (p.pagesAcross <= plan.pagesAcross && p.titleColumns >= plan.titleColumns)
            plan = p;
    }
    return plan;
}

}  // namespace books
