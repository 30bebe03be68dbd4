// The columns of a book sized to their texts, alike in both formats, and the rows whose texts
// take more than one line.
#include "books/sheet_export_internal.h"

#include "data/office_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <unordered_map>

namespace books {

namespace {

constexpr double kHundredthsPerPoint = 2540.0 / 72.0;

// Room to spare in every column sized to its texts: the .xls keeps a width a little narrower than
// it is given, and prints a short bold word a little wider than the .ods.
constexpr int kSpare = 100;

// The height of a row of `lines` lines of `points` text as the office fits it (hundredths of a
// millimetre): a line of 10-point text takes about 4.06 mm, and the row 0.47 mm more.
int RowHeight(int lines, double points)
{
    return int(std::lround(lines * points * 1.15 * kHundredthsPerPoint + 47));
}

// The lines the heading row holds besides a turned heading (which makes it at least the
// layout's rotatedRowHeight high), and without one.
constexpr int kHeadingLinesWithoutTurned = 4;

// A column of the sheet and what it holds.
struct Column {
    int position = 0;
    bool turned = false;
    bool identifying = false;
    QString heading;
    std::unordered_map<QString, int> ids;   // its texts as written, each once
    std::vector<QString> texts;             // by id
    int widestWord = 0;                     // of its heading (bold) and its texts
    int headingLine = 0;                    // its heading on one line (bold)
    bool anyText = false;
};

// One plan: the lines of the texts, the width of the turned columns, and what follows from them.
struct Plan {
    int lines = 1;
    int turned = 0;
    std::vector<int> widths;   // by column
    PrintPlan print;
    int identifyingShown = 0;
    int headingRows = 0;       // rows 1 to 4, hundredths of a millimetre
    int room = 0;              // the height of a page for the rows, in the sheet's measure
    // The rows as they fill the pages down.
    int bands = 1;
    int used = 0;
};

}  // namespace

namespace detail {

double TurnedRowHeight(double oneLinePoints, double columnPoints, double minimumPoints, double linePoints,
                       double wordPoints)
{
    const int lines = std::max(1, int((columnPoints - 4) / linePoints));
    const double wrapped = oneLinePoints * 1.35 / lines;
    return std::max({minimumPoints, std::min(oneLinePoints, wrapped), wordPoints});
}

}  // namespace detail

std::optional<SizedColumns> SizeColumnsToTexts(const SheetLayout& layout, const office::CellFont& font,
                                               const PrintedPage& page, const FillProgress& progress)
{
    if (!layout.sizeToTexts || page.width <= 0 || page.height <= 0 || font.points <= 0)
        return std::nullopt;
    const TextSizing& sizing = *layout.sizeToTexts;
    OneLineTexts cells(font);
    office::CellFont boldFont = font;
    boldFont.bold = true;
    OneLineTexts headings(boldFont);
    if (!cells.Usable() || !headings.Usable())
        return std::nullopt;
    const int rows = layout.RowCount();
    const double points = font.points;
    // The rows read a block at a time, each on a thread of its own while the windows paint.
    constexpr int kRowsPerStep = 2000;
    auto readRows = [&](const TakeRow& take) {
        for (int first = 0; first < rows; first += kRowsPerStep) {
            if (progress && !progress(0, rows))
                return false;
            if (!layout.rows->ReadAside(first, std::min(kRowsPerStep, rows - first), take))
                return false;
        }
        return true;
    };

    std::vector<Column> columns;
    std::vector<int> columnOf(layout.chosen.size(), -1);   // position -> column
    bool anyTurned = false;
    for (int p = 0; p < int(layout.chosen.size()); ++p) {
        if (!layout.chosen[p])
            continue;
        Column c;
        c.position = p;
        c.turned = p < int(layout.rotatedHeader.size()) && layout.rotatedHeader[p];
        c.identifying = p < int(layout.identifying.size()) && layout.identifying[p];
        c.heading = p < layout.headers.size() ? PrintableText(layout.headers[p]) : QString();
        anyTurned = anyTurned || c.turned;
        columnOf[size_t(p)] = int(columns.size());
        columns.push_back(std::move(c));
    }
    if (columns.empty())
        return std::nullopt;

    // The texts of the columns, each once.
    auto add = [](Column& c, const QString& text) {
        if (text.trimmed().isEmpty())
            return;
        c.anyText = true;
        if (c.ids.try_emplace(text, int(c.texts.size())).second)
            c.texts.push_back(text);
    };
    if (columnOf[0] >= 0 && rows > 0)
        add(columns[size_t(columnOf[0])], QString::number(rows));
    const bool read = readRows([&](int, const std::vector<QString>& texts) {
        for (size_t i = 0; i < texts.size(); ++i)
            if (i + 1 < columnOf.size() && columnOf[i + 1] >= 0)
                add(columns[size_t(columnOf[i + 1])], OneLine(texts[i]));
    });
    if (!read)
        return std::nullopt;

    // What each column needs: its widest word, its heading on one line, and its texts in 1, 2, ...
    // lines; a text that cannot be measured counts for nothing here and makes its row fitted.
    const int mostLines = std::max(1, sizing.mostLines);
    std::vector<std::vector<int>> inLines(columns.size(), std::vector<int>(size_t(mostLines) + 1, 0));
    for (size_t k = 0; k < columns.size(); ++k) {
        Column& c = columns[k];
        c.widestWord = headings.WidestWord(c.heading).value_or(0);
        c.headingLine = headings.Width(c.heading.simplified()).value_or(0);
        for (const QString& text : c.texts) {
            c.widestWord = std::max(c.widestWord, cells.WidestWord(text).value_or(0));
            for (int l = 1; l <= (c.turned ? 1 : mostLines); ++l)
                inLines[k][size_t(l)] = std::max(inLines[k][size_t(l)], cells.WidthInLines(text, l).value_or(0));
        }
    }
    const double lineHeight = RowHeight(2, points) - RowHeight(1, points);
    const int headingLines =
        anyTurned ? std::max(kHeadingLinesWithoutTurned, int((layout.rotatedRowHeight * kHundredthsPerPoint - 47) / lineHeight))
                  : kHeadingLinesWithoutTurned;
    auto least = [&](const Column& c) {
        return std::max(c.widestWord, (c.headingLine + headingLines - 1) / headingLines);
    };
    // The turned headings: the longest on one line and the widest word, in points.
    double turnedLine = 0, turnedWord = 0;
    for (const Column& c : columns)
        if (c.turned) {
            turnedLine = std::max(turnedLine, c.headingLine / kHundredthsPerPoint);
            turnedWord = std::max(turnedWord, headings.WidestWord(c.heading).value_or(0) / kHundredthsPerPoint);
        }
    std::vector<int> turnedWidths = anyTurned ? sizing.turned : std::vector<int>{0};
    if (turnedWidths.empty())
        turnedWidths = {0};

    std::vector<bool> identifying;
    for (const Column& c : columns)
        identifying.push_back(c.identifying);

    // The plans.
    std::vector<Plan> plans;
    for (int l = 1; l <= mostLines; ++l) {
        for (int turnedWidth : turnedWidths) {
            Plan plan;
            plan.lines = l;
            plan.turned = turnedWidth;
            for (size_t k = 0; k < columns.size(); ++k) {
                const Column& c = columns[k];
                int w = 0;
                if (c.turned)   // a turned heading wraps across the column; the cells' texts on a line
                    w = std::max(turnedWidth, inLines[k][1] + kSpare);
                else if (!c.anyText)
                    w = std::max(least(c) + kSpare, sizing.blank);
                else
                    w = std::max(least(c), inLines[k][size_t(l)]) + kSpare;
                plan.widths.push_back(w);
            }
            plan.print = PlanPrint(plan.widths, identifying, page.width, points);
            // No column wider than the page leaves beside the columns repeated on every page.
            for (int round = 0; round < 2; ++round) {
                const double room = page.width * 0.99 * 100 / plan.print.scale;
                double titles = 0;
                for (int i = 0; i < plan.print.titleColumns; ++i)
                    titles += plan.widths[size_t(i)];
                const int most = int(room - titles);
                bool capped = false;
                for (size_t i = size_t(plan.print.titleColumns); i < plan.widths.size(); ++i)
                    if (plan.widths[i] > most && most > 0) {
                        plan.widths[i] = most;
                        capped = true;
                    }
                if (!capped)
                    break;
                plan.print = PlanPrint(plan.widths, identifying, page.width, points);
            }
            // The rows at the top of every page: the title (14 points at the most), two empty
            // rows and the heading.
            int headingLinesTaken = 1;
            for (size_t k = 0; k < columns.size(); ++k)
                if (!columns[k].turned)
                    headingLinesTaken =
                        std::max(headingLinesTaken, headings.Lines(columns[k].heading, plan.widths[k]).value_or(1));
            int heading = RowHeight(headingLinesTaken, points);
            if (anyTurned)
                heading = std::max(heading, int(detail::TurnedRowHeight(turnedLine, turnedWidth / kHundredthsPerPoint,
                                                                layout.rotatedRowHeight, points * 1.25, turnedWord) *
                                                kHundredthsPerPoint));
            else
                heading += std::max(heading / 8, 100);
            plan.headingRows = RowHeight(1, 14) + 2 * RowHeight(1, points) + heading;
            plan.room = int(page.height * 100.0 / plan.print.scale) - plan.headingRows;
            plans.push_back(std::move(plan));
        }
    }

    // The lines each text takes in each plan; the columns whose texts all take one line in every
    // plan are left out of the rows' count.
    std::vector<std::vector<std::uint8_t>> linesOf(columns.size());   // column: id * plans + plan
    std::vector<bool> counted(columns.size(), false);
    for (size_t k = 0; k < columns.size(); ++k) {
        const Column& c = columns[k];
        if (c.position == 0)
            continue;
        linesOf[k].assign(c.texts.size() * plans.size(), 1);
        // The plans give a column few widths: each is measured once.
        std::unordered_map<int, std::vector<std::uint8_t>> byWidth;
        for (size_t q = 0; q < plans.size(); ++q) {
            const int width = plans[q].widths[k];
            auto it = byWidth.find(width);
            if (it == byWidth.end()) {
                std::vector<std::uint8_t> lines(c.texts.size(), 1);
                for (size_t id = 0; id < c.texts.size(); ++id) {
                    // Not measured: at least two lines, and fitted.
                    const std::optional<int> taken = cells.Lines(c.texts[id], width);
                    lines[id] = std::uint8_t(taken ? std::clamp(*taken, 1, 255) : 2);
                    counted[k] = counted[k] || lines[id] > 1;
                }
                it = byWidth.emplace(width, std::move(lines)).first;
            }
            for (size_t id = 0; id < c.texts.size(); ++id)
                linesOf[k][id * plans.size() + q] = it->second[id];
        }
    }
    // The rows down the pages, in each plan; which rows take more than one line in which.
    std::vector<std::uint32_t> tall(size_t(std::max(rows, 0)), 0);
    std::vector<int> rowLines(plans.size());
    auto place = [&](Plan& plan, int height) {
        if (plan.used > 0 && plan.used + height > plan.room) {
            ++plan.bands;
            plan.used = 0;
        }
        plan.used += height;
    };
    const bool placed = readRows([&](int r, const std::vector<QString>& texts) {
        std::fill(rowLines.begin(), rowLines.end(), 1);
        for (size_t k = 0; k < columns.size(); ++k) {
            const int p = columns[k].position;
            if (!counted[k] || p < 1 || size_t(p - 1) >= texts.size())
                continue;
            const auto id = columns[k].ids.find(OneLine(texts[size_t(p - 1)]));
            if (id == columns[k].ids.end())
                continue;
            const std::uint8_t* lines = linesOf[k].data() + size_t(id->second) * plans.size();
            for (size_t q = 0; q < plans.size(); ++q)
                rowLines[q] = std::max<int>(rowLines[q], lines[q]);
        }
        for (size_t q = 0; q < plans.size(); ++q) {
            if (rowLines[q] > 1 && r >= 0 && r < rows && q < 32)
                tall[size_t(r)] |= std::uint32_t(1) << q;
            place(plans[q], RowHeight(rowLines[q], points));
        }
    });
    if (!placed)
        return std::nullopt;

    // The names on every page: those a plan repeats at the left of its pages; one that fits its
    // page across shows all that any plan repeats.
    int repeatable = 0;
    for (const Plan& plan : plans)
        repeatable = std::max(repeatable, plan.print.titleColumns);
    for (Plan& plan : plans) {
        const int repeated = plan.print.pagesAcross == 1 ? repeatable : plan.print.titleColumns;
        plan.identifyingShown = int(std::count(identifying.begin(), identifying.begin() + repeated, true));
    }
    // The plan that repeats the most of the names, on the fewest pages, printed the largest.
    size_t best = 0;
    auto key = [&](const Plan& p) {
        return std::make_tuple(-p.identifyingShown, p.bands * p.print.pagesAcross, -p.print.scale, p.lines, -p.turned);
    };
    for (size_t q = 1; q < plans.size(); ++q)
        if (key(plans[q]) < key(plans[best]))
            best = q;
    const Plan& plan = plans[best];
    SizedColumns sized;
    sized.widths.assign(layout.chosen.size(), 0);
    for (size_t k = 0; k < columns.size(); ++k)
        sized.widths[size_t(columns[k].position)] = plan.widths[k];
    sized.tallRows.resize(tall.size());
    for (size_t r = 0; r < tall.size(); ++r)
        sized.tallRows[r] = best >= 32 || (tall[r] >> best & 1u) != 0;
    sized.lines = plan.lines;
    sized.turnedWidth = plan.turned;
    sized.pages = plan.bands * plan.print.pagesAcross;
    return sized;
}

}  // namespace books
