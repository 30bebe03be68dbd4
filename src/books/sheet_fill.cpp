// The sheet filled in the office: widths, the page, the heading, the rows in blocks, the unchosen
// columns deleted, the title, the borders, and the rows fitted to their texts.
#include "books/sheet_export_internal.h"

#include "data/office_helpers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace books {

using namespace detail;

namespace {

// Widths in hundredths of a millimetre that the Excel 97 filter saves as thin and medium lines
// (it takes a line from 15 twips as thin, from 35 twips as medium and from 50 as thick).
constexpr int kExcelThin = 35;
constexpr int kExcelMedium = 70;

office::HAlign AlignOf(int code)
{
    switch (code) {
    case 1: return office::HAlign::Right;
    case 2: return office::HAlign::Center;
    default: return office::HAlign::Left;
    }
}

// Whether the columns are sized to their texts: asked for, and the page is the form's own.
bool SizedToTexts(const SheetLayout& layout)
{
    return layout.sizeToTexts && layout.pageSetup && !layout.layoutFromTemplate;
}

}  // namespace

int SheetLayout::OutputColumns() const { return int(std::count(chosen.begin(), chosen.end(), true)); }

namespace {

void ExcelBorders(office::Sheet& sheet, const office::Range& range, bool outlineOnly, Formatting& format)
{
    office::TableBorder b;
    const office::BorderLine medium{0, 0, kExcelMedium, 0};
    const office::BorderLine thin{0, 0, kExcelThin, 0};
    b.top = b.bottom = b.left = b.right = medium;
    b.topValid = b.bottomValid = b.leftValid = b.rightValid = true;
    if (!outlineOnly) {
        b.horizontal = b.vertical = thin;
        b.horizontalValid = b.verticalValid = true;
    }
    format.Skip([&] { sheet.SetBorder(range, b); });
}

}  // namespace

void SetExcelBorders(office::Sheet& sheet, const office::Range& range, bool outlineOnly)
{
    Formatting format;
    ExcelBorders(sheet, range, outlineOnly, format);
}

namespace {

// Runs of row numbers, for calls over blocks of rows.
class RowRuns {
public:
    void Add(int row)
    {
        if (!runs_.empty() && runs_.back().second == row - 1)
            runs_.back().second = row;
        else
            runs_.push_back({row, row});
    }
    const std::vector<std::pair<int, int>>& Runs() const { return runs_; }

private:
    std::vector<std::pair<int, int>> runs_;
};

}  // namespace

void detail::RowCells(const SheetLayout& layout, int r, const std::vector<QString>& texts, office::Row& out)
{
    const bool excel = layout.suite == office::Suite::MicrosoftOffice;
    const int width = int(out.size());
    auto chosen = [&](int p) { return p < int(layout.chosen.size()) && layout.chosen[p]; };
    if (chosen(0))
        out[0] = office::CellValue(r + 1);
    for (int p = 1; p < width; ++p) {
        if (!chosen(p) || p - 1 >= int(texts.size()) || texts[p - 1].isEmpty())
            continue;
        const QString text = OneLine(texts[p - 1]);
        if (excel && p < int(layout.numeric.size()) && layout.numeric[p])
            out[p] = layout.bookCells ? BookExcelValue(text) : ListExcelValue(text);
        else
            out[p] = office::CellValue(text);
    }
}

namespace {

// The chosen columns as they print, the unchosen ones gone: their widths (`given` by position,
// else the column's own), whether they name the row, and the size of the sheet's text.
struct PrintedColumns {
    std::vector<int> widths;
    std::vector<bool> identifying;
    std::vector<int> positions;
    double points = 10;
};
PrintedColumns PrintedColumnsOf(office::Sheet& sheet, const SheetLayout& layout, const std::vector<int>& given, int rows)
{
    PrintedColumns out;
    for (int p = 0; p < int(layout.chosen.size()); ++p) {
        if (!layout.chosen[p])
            continue;
        const int column = int(out.widths.size()) + 1;
        out.widths.push_back(p < int(given.size()) && given[p] > 0 ? given[p] : sheet.ColumnWidth(column));
        out.identifying.push_back(p < int(layout.identifying.size()) && layout.identifying[p]);
        out.positions.push_back(p);
    }
    if (out.positions.empty())
        return out;
    const int row = rows > 0 ? 5 : 4;
    const std::optional<office::CellFont> font = sheet.UniformFont(office::Range{row, 1, row, 1});
    if (font && font->points > 0)
        out.points = font->points;
    return out;
}

// The room the page's header and footer take from a page's height, in hundredths of a
// millimetre: a line of text each and their distance from the cells.
constexpr int kHeaderAndFooter = 1500;

// The widths the columns are given, in hundredths of a millimetre by position (0: the column's
// own): the layout's, or, where the layout sizes them to their texts, those (`sized`), alike in
// both formats; when the texts cannot be measured, the layout's sizes for a column without texts
// and for a turned one. The page is set (the widths are planned for it); `progress` as for
// SizeColumnsToTexts.
std::vector<int> GivenWidths(office::Sheet& sheet, const SheetLayout& layout, std::optional<SizedColumns>& sized,
                             const FillProgress& progress)
{
    const bool excel = layout.suite == office::Suite::MicrosoftOffice;
    auto hundredths = [excel](double w) { return excel ? office::ExcelColumnWidth(w) : int(w + 0.5); };
    std::vector<int> given(layout.chosen.size(), 0);
    if (layout.layoutFromTemplate)
        return given;
    if (!SizedToTexts(layout)) {
        for (size_t p = 0; p < given.size() && p < layout.widths.size(); ++p)
            if (layout.widths[p])
                given[p] = hundredths(*layout.widths[p]);
        return given;
    }
    const std::optional<office::CellFont> font = sheet.UniformFont(office::Range{5, 1, 5, 1});
    if (font) {
        const bool landscape = layout.pageSetup->landscape;
        const PrintedPage page{sheet.PrintableWidth(landscape), sheet.PrintableWidth(!landscape) - kHeaderAndFooter};
        sized = SizeColumnsToTexts(layout, *font, page, progress);
    }
    const TextSizing& sizing = *layout.sizeToTexts;
    for (size_t p = 1; p < given.size(); ++p) {
        if (!layout.chosen[p])
            continue;
        if (sized)
            given[p] = sized->widths[p];
        else if (p < layout.rotatedHeader.size() && layout.rotatedHeader[p])
            given[p] = sizing.turned.empty() ? sizing.blank : sizing.turned.front();
        else
            given[p] = sizing.blank;
    }
    if (sized && layout.chosen[0])
        given[0] = sized->widths[0];
    return given;
}

// The scale, the columns repeated on every page and the pages' order of a filled sheet whose
// unchosen columns are gone, and all of it (title, heading and rows) as what prints. Across, then
// down: the pages that hold one band of rows come one after another, so that they can be laid
// side by side as they come from the printer.
office::PrintLayout PrintLayoutOf(office::Sheet& sheet, const SheetLayout& layout, const std::vector<int>& given, int rows)
{
    const PrintedColumns printed = PrintedColumnsOf(sheet, layout, given, rows);
    const PrintPlan plan = PlanPrint(printed.widths, printed.identifying, sheet.PrintableWidth(layout.pageSetup->landscape),
                                     printed.points);
    office::PrintLayout print;
    print.scale = plan.scale;
    if (plan.titleColumns > 0) {
        print.titleColumnFirst = 1;
        print.titleColumnLast = plan.titleColumns;
    }
    print.acrossFirst = true;
    print.printArea = office::Range{1, 1, 4 + rows, int(printed.widths.size())};
    return print;
}

}  // namespace

bool FillSheet(office::Sheet& sheet, const SheetLayout& layout, const FillProgress& progress, QStringList* skipped)
{
    const bool excel = layout.suite == office::Suite::MicrosoftOffice;
    const int width = int(layout.chosen.size());
    if (width == 0)
        return true;
    const int rows = layout.RowCount();
    auto going = [&](int done) { return !progress || progress(done, rows); };
    auto chosen = [&](int p) { return p < width && layout.chosen[p]; };

    // The sheet's changes go to the office in a run, not one call each. The run ends at the end
    // of the fill; a fill that stops early leaves a sheet that is discarded unsaved.
    sheet.BeginChanges();
    Formatting format;

    // The office fits no row while the sheet is filled; the rows that need it are fitted at the
    // end, each once.
    Skip([&] { sheet.SetRowsFitContents(false); });
    RowRuns fit;

    // Column widths, before the unchosen columns go, so that they move with their columns; then
    // the page: once the office has laid out the pages, each later change of a width or of the
    // page lays them all out again, which on a filled sheet costs as much as its rows. Columns
    // sized to their texts are planned for the page: it comes first.
    const bool sizing = SizedToTexts(layout);
    if (sizing)
        format.Require([&] { sheet.SetPageSetup(*layout.pageSetup); });
    std::vector<int> given(size_t(width), 0);
    std::optional<SizedColumns> sized;
    format.Require([&] { given = GivenWidths(sheet, layout, sized, progress); });
    if (sizing && !going(0))   // the texts were read for the sizing
        return false;
    if (!layout.layoutFromTemplate) {
        std::vector<std::pair<int, int>> widths;
        for (int p = 0; p < width; ++p)
            if (chosen(p) && given[size_t(p)] > 0)
                widths.push_back({p + 1, given[size_t(p)]});
        format.Skip([&] { sheet.SetColumnWidths(widths); });
    }
    if (layout.pageSetup && !sizing)
        format.Require([&] { sheet.SetPageSetup(*layout.pageSetup); });

    // Header row 4: wrapped in both formats, so that long captions stay readable.
    bool turned = false;
    if (!layout.layoutFromTemplate) {
        office::Row header(width);
        for (int p = 0; p < width; ++p)
            if (chosen(p) && p < layout.headers.size())
                header[p] = office::CellValue(PrintableText(layout.headers[p]));
        sheet.SetValues(4, 1, office::Block{header});
        const office::Range row4{4, 1, 4, width};
        format.Skip([&] { sheet.SetWrap(row4, true); });
        if (excel) {
            format.Skip([&] { sheet.SetBold(row4, true); });
            format.Skip([&] { sheet.SetHorizontalAlignment(row4, office::HAlign::Center); });
        }
        for (int p = 0; p < width && p < int(layout.rotatedHeader.size());) {
            if (!layout.rotatedHeader[p]) {
                ++p;
                continue;
            }
            int q = p;
            while (q < width && q < int(layout.rotatedHeader.size()) && layout.rotatedHeader[q])
                ++q;
            format.Skip([&] { sheet.SetRotation(office::Range{4, p + 1, 4, q}, 90); });
            turned = true;
            p = q;
        }
        fit.Add(4);
    }

    // Data rows from row 5, a block at a time (unless the document was made of them).
    if (rows > 0) {
        const office::Range data{5, 1, 4 + rows, width};
        // Alignments and the wrapping go on while the cells are empty (unless the document was
        // made of the rows).
        if (!layout.layoutFromTemplate && !layout.alignmentFromTemplate) {
            std::map<int, std::vector<office::Range>> runs;   // alignment -> its runs of columns
            for (int p = 1; p < width;) {
                const int a = p < int(layout.alignments.size()) ? layout.alignments[p] : 0;
                int q = p + 1;
                while (q < width && (q < int(layout.alignments.size()) ? layout.alignments[q] : 0) == a)
                    ++q;
                runs[a].push_back(office::Range{5, p + 1, 4 + rows, q});
                p = q;
            }
            for (const auto& run : runs)
                format.Skip([&] { sheet.SetHorizontalAlignments(run.second, AlignOf(run.first)); });
        }
        // Excel's data cells and numbers wrap, and so do both formats' where the layout says so;
        // the rows whose texts may take more than one line are fitted to them: those the sizing
        // of the columns tells, else those whose texts are not surely one line.
        const bool wrapping = excel || layout.wrapTexts;
        std::optional<OneLineTexts> oneLine;
        std::vector<int> columnWidths(width, 0);
        if (wrapping) {
            format.Skip([&] { sheet.SetWrap(data, true); });
            if (sized) {
                for (int r = 0; r < rows && r < int(sized->tallRows.size()); ++r)
                    if (sized->tallRows[size_t(r)])
                        fit.Add(5 + r);
            } else {
                std::optional<office::CellFont> font;
                Skip([&] { font = sheet.UniformFont(data); });
                oneLine.emplace(font);
                for (int p = 0; oneLine->Usable() && p < width; ++p) {
                    if (!chosen(p))
                        continue;
                    if (given[size_t(p)] > 0)
                        columnWidths[p] = given[size_t(p)];
                    else
                        Skip([&] { columnWidths[p] = sheet.ColumnWidth(p + 1); });
                }
            }
        }
        // The blocks: written (unless the document was made of them), and read for the rows to fit.
        office::Block block;
        for (int first = 0; first < rows && (!layout.rowsWritten || oneLine); first += kRowsPerBlock) {
            if (!going(first))
                return false;
            const int count = std::min(kRowsPerBlock, rows - first);
            // The rows read (from the file, for a list read as it is shown), made into cells and
            // measured on a thread of their own, while the windows paint; "Отмена" stops the read
            // within a few hundred rows.
            bool made = false;   // the block's cells made anew, there
            const auto make = [&] {
                if (!made)
                    block.assign(size_t(count), office::Row(size_t(width)));
                made = true;
            };
            const bool read = layout.rows->ReadAside(
                first, count,
                [&](int r, const std::vector<QString>& texts) {
                    make();
                    if (r < first || r >= first + count)
                        return;
                    office::Row& out = block[size_t(r - first)];
                    RowCells(layout, r, texts, out);
                    if (oneLine) {
                        bool fits = oneLine->Usable();
                        for (int p = 0; fits && p < width; ++p)
                            fits = out[p].kind != office::CellValue::Text || oneLine->OneLine(out[p].text, columnWidths[p]);
                        if (!fits)
                            fit.Add(5 + r);
                    }
                },
                make);
            if (!read)
                return false;
            if (!layout.rowsWritten)
                sheet.SetValues(5 + first, 1, block);
        }
        block.clear();
        block.shrink_to_fit();
    }
    if (!going(rows))
        return false;

    // The unchosen columns, in runs.
    int deleted = 0;
    for (int p = 0; p < width;) {
        if (chosen(p)) {
            ++p;
            continue;
        }
        int q = p;
        while (q < width && !chosen(q))
            ++q;
        sheet.DeleteColumns(p + 1 - deleted, q - p);
        deleted += q - p;
        p = q;
    }
    const int columns = layout.OutputColumns();

    // How the sheet prints, now that its columns are in their places.
    if (layout.pageSetup && columns > 0)
        format.Require([&] { sheet.SetPrintLayout(PrintLayoutOf(sheet, layout, given, rows)); });

    // Title row 1.
    if (!layout.layoutFromTemplate) {
        sheet.SetValues(1, 1, office::Block{{office::CellValue(PrintableText(layout.title))}});
        if (columns > 0) {
            const office::Range row1{1, 1, 1, columns};
            if (columns > 1)
                format.Skip([&] { sheet.Merge(row1); });
            format.Skip([&] { sheet.SetHorizontalAlignment(row1, office::HAlign::Center); });
            if (excel && layout.excelTitleFormat) {
                format.Skip([&] { sheet.SetBold(row1, true); });
                format.Skip([&] { sheet.SetWrap(row1, true); });
                format.Skip([&] { sheet.SetFontSize(row1, 14); });
            }
        }
        fit.Add(1);
    }

    // Row 2: the filter line of the lists.
    bool row2Fitted = false;
    if (layout.row2Used) {
        if (layout.row2Prefix) {
            const QString present = sheet.Text(2, 1);
            sheet.SetValues(2, 1, office::Block{{office::CellValue(present + PrintableText(*layout.row2Prefix))}});
        }
        if (layout.row2Text)
            sheet.SetValues(2, 1, office::Block{{office::CellValue(PrintableText(*layout.row2Text))}});
        if (!layout.layoutFromTemplate && columns > 0) {
            const office::Range row2{2, 1, 2, columns};
            if (columns > 1)
                format.Skip([&] { sheet.Merge(row2); });
            format.Skip([&] { sheet.SetHorizontalAlignment(row2, office::HAlign::Center); });
        }
        if (excel) {
            const office::Range cell{2, 1, 2, 1};
            format.Skip([&] { sheet.SetBold(cell, true); });
            format.Skip([&] { sheet.SetWrap(cell, true); });
            format.Skip([&] { sheet.SetFontSize(cell, 14); });
            row2Fitted = true;
        }
    } else if (layout.collapseRow2 && !layout.layoutFromTemplate) {
        format.Skip([&] { sheet.SetRowHeight(2, 0); });
    }

    // Borders: the data block, then the header.
    if (columns > 0) {
        auto frame = [&](const office::Range& range) {
            if (excel)
                ExcelBorders(sheet, range, false, format);
            else
                format.Skip([&] { SetRangeBorders(range.firstRow, range.firstColumn, range.lastRow, range.lastColumn, &sheet, 1, true); });
        };
        if (rows > 0)
            frame(office::Range{5, 1, 4 + rows, columns});
        frame(office::Range{4, 1, 4, columns});
    }

    if (!going(rows))
        return false;
    // The rows whose contents may need more than one line get their height now.
    Skip([&] { sheet.SetRowsFitContents(true); });
    std::vector<std::pair<int, int>> runs = fit.Runs();
    if (row2Fitted)
        runs.push_back({2, 2});
    std::sort(runs.begin(), runs.end());
    for (const auto& run : runs)
        format.Skip([&] { sheet.FitRowHeights(run.first, run.second); });
    // The heading gets some room over its fitted height: the office fits rows with the metrics
    // of the screen, and printed, a long wrapped caption may take a line more.
    if (!layout.layoutFromTemplate && !turned) {
        format.Skip([&] {
            const int fitted = sheet.RowHeight(4);
            if (fitted > 0)
                sheet.SetRowHeight(4, fitted + std::max(fitted / 8, 100));
        });
    }
    // Turned captions wrap across their column: the row is at least as high as Excel's books
    // have it, high enough for the lines of the longest caption to fit the column's width, and
    // for the longest word of a caption on one line.
    if (turned) {
        double columnPoints = 0;
        std::optional<office::CellFont> font;
        Skip([&] { font = sheet.UniformFont(office::Range{4, 1, 4, 1}); });
        OneLineTexts words(font);
        int widestWord = 0;
        for (int p = 0, column = 0; p < width && p < int(layout.rotatedHeader.size()); ++p) {
            if (!chosen(p))
                continue;
            ++column;
            if (!layout.rotatedHeader[p])
                continue;
            int hundredths = given[size_t(p)];
            if (hundredths <= 0)
                Skip([&] { hundredths = sheet.ColumnWidth(column); });
            const double points = hundredths * 72.0 / 2540.0;
            columnPoints = columnPoints > 0 ? std::min(columnPoints, points) : points;
            if (p < layout.headers.size()) {
                const QString heading = PrintableText(layout.headers[p]);
                for (const QString& word : heading.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    if (const std::optional<int> w = words.Width(word))
                        widestWord = std::max(widestWord, *w);
            }
        }
        const double points = font && font->points > 0 ? font->points : 10;
        format.Skip([&] {
            const double fitted = sheet.RowHeight(4) * 72.0 / 2540.0;
            sheet.SetRowHeightPoints(4, TurnedRowHeight(fitted, columnPoints, layout.rotatedRowHeight, points * 1.25,
                                                        widestWord * 72.0 / 2540.0));
        });
    }
    // The run ends: a value the office refused fails the fill here at the latest, and so does a
    // page or print layout it refused; the other formatting it refused was skipped, and the log
    // and the caller are told which.
    format.Ended(sheet.EndChanges());
    if (skipped)
        *skipped = format.Names();
    return true;
}

}  // namespace books
