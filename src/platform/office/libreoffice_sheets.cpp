// Spreadsheets through the office: sheets, their cells and formats, and runs of changes.
#include "platform/office/libreoffice_sheets_internal.h"

namespace office::lo {

// A step of a run of changes, in the form our routine takes it (RunSteps): its kind, then its items.
Sequence<Any> StepOf(const char* kind, std::initializer_list<Any> items)
{
    // There is one element more than the items, since the kind takes slot 0. The pointer moves on
    // before each write, so the first item lands in slot 1: StepOf("delete", {At(3),
    // Any(sal_Int32(2))}) gives "delete", 2 and 2.
    Sequence<Any> step(static_cast<sal_Int32>(items.size() + 1));
    Any* out = step.getArray();
    out[0] <<= OUString::createFromAscii(kind);
    for (const Any& item : items)
        *++out = item;
    return step;
}

// Blocks of up to so many cells wait for the run of changes, when one is open.
constexpr size_t kSmallBlock = 512;

// Writes a block with its top left cell at (row, column), counted from 1. The office takes only an
// array of exactly the size of the range, so uneven rows are padded to the longest one, and the
// padding is written over whatever those cells held. A small block without dates can wait as a
// step; other blocks are written at once, after everything kept before them.
void LoSheet::SetValues(int row, int column, const Block& block)
{
    size_t width = 0;
    for (const Row& r : block)
        width = std::max(width, r.size());
    // There is no range to write to, but the call still makes what was kept before it, even in an
    // open run of changes.
    if (block.empty() || width == 0) {
        Flush();
        return;
    }
    GUARD(QStringLiteral("Ячейки не заполнены"), {
        const QDate nullDate = doc_->nullDate();
        Sequence<Sequence<Any>> data(static_cast<sal_Int32>(block.size()));
        auto* rows = data.getArray();
        // Date cells get a date format afterwards, in vertical runs per column.
        std::vector<table::CellRangeAddress> dateRuns;
        std::vector<int> runStart(width, -1);
        auto closeRun = [&](size_t c, int endRow) {
            if (runStart[c] < 0)
                return;
            // Turns places in the block into sheet positions counted from 0. For a block at row 5,
            // column 2 with dates in rows 0 to 2 of its column 1, this gives StartColumn 2,
            // StartRow 4 and EndRow 6, which is C5:C7. The Sheet field is left for SetPropOnRanges
            // to fill.
            table::CellRangeAddress a;
            a.StartColumn = column - 1 + static_cast<sal_Int32>(c);
            a.EndColumn = a.StartColumn;
            a.StartRow = row - 1 + runStart[c];
            a.EndRow = row - 1 + endRow;
            dateRuns.push_back(a);
            // With -1 the column has no open run, so the next date starts a new one and a further
            // close does nothing.
            runStart[c] = -1;
        };
        for (size_t r = 0; r < block.size(); ++r) {
            Sequence<Any> line(static_cast<sal_Int32>(width));
            Any* cells = line.getArray();
            for (size_t c = 0; c < width; ++c) {
                // Past the end of a short row a default value stands in, so block[r] is not read
                // beyond its size.
                const CellValue v = c < block[r].size() ? block[r][c] : CellValue();
                bool isDate = false;
                switch (v.kind) {
                case CellValue::Empty: cells[c] <<= OUString(); break;
                case CellValue::Text: cells[c] <<= U(v.text); break;
                case CellValue::Number: cells[c] <<= v.number; break;
                case CellValue::Date:
                    if (v.date.isValid()) {
                        // A date goes out as a count of days from the document's null date: from
                        // 1899-12-30, 2024-01-01 is 45292. The number carries no format of its
                        // own, so the cell is noted for ApplyDateFormat.
                        cells[c] <<= double(nullDate.daysTo(v.date));
                        isDate = true;
                    } else {
                        // An invalid date has no day count. It is written as an empty string, and
                        // the run of dates ends above it.
                        cells[c] <<= OUString();
                    }
                    break;
                }
                // A date opens a run or carries on the open one; anything else closes the run at
                // the row above. Dates in rows 0, 1 and 3 with text in row 2 give the runs 0 to 1
                // and 3 to 3, the last one closed by the loop after all rows.
                if (isDate && runStart[c] < 0)
                    runStart[c] = static_cast<int>(r);
                else if (!isDate)
                    closeRun(c, static_cast<int>(r) - 1);
            }
            rows[r] = line;
        }
        for (size_t c = 0; c < width; ++c)
            closeRun(c, static_cast<int>(block.size()) - 1);
        const Range target{row, column, row + static_cast<int>(block.size()) - 1, column + static_cast<int>(width) - 1};
        CheckRange(target);
        if (batching_ && dateRuns.empty() && block.size() * width <= kSmallBlock) {
            // 32 rows of 16 columns make 512 cells and still wait; 33 rows make 528 and go out
            // directly. A block with dates does not wait either, since its format is set by a
            // direct call that has to follow the write. kContent makes a refusal fail the run
            // instead of being skipped.
            Change(QStringLiteral("Ячейки не заполнены"),
                   StepOf("data", {At(target.firstColumn), At(target.firstRow), At(target.lastColumn), At(target.lastRow), Any(data)}),
                   [this, target, data] { Reference<sheet::XCellRangeData>(CellRange(target), UNO_QUERY_THROW)->setDataArray(data); },
                   kContent);
            return;
        }
        Flush();
        Reference<sheet::XCellRangeData>(CellRange(target), UNO_QUERY_THROW)->setDataArray(data);
        if (!dateRuns.empty())
            ApplyDateFormat(dateRuns);
    })
}

// Makes the day counts from SetValues show as dates. It goes to the office directly and not
// through Change, so it must come after setDataArray; one call covers all the runs of the block.
void LoSheet::ApplyDateFormat(const std::vector<table::CellRangeAddress>& runs)
{
    SetPropOnRanges(runs, "NumberFormat", Any(doc_->FormatKey(QStringLiteral("DD.MM.YYYY"))));
}

// One property over several blocks of this sheet in one call: the office takes them as one list
// of ranges.
void LoSheet::SetPropOnRanges(const std::vector<table::CellRangeAddress>& ranges, const char* name, const Any& value)
{
    // The callers leave the sheet out of their addresses, so the index of this one is put into
    // each; left at 0 they would point to the first sheet. It is read when the call is made, not
    // when the step is kept, so a sheet moved in between is still found.
    const sal_Int16 sheetIndex = Reference<sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress().Sheet;
    Sequence<table::CellRangeAddress> seq(static_cast<sal_Int32>(ranges.size()));
    auto* out = seq.getArray();
    for (size_t i = 0; i < ranges.size(); ++i) {
        out[i] = ranges[i];
        out[i].Sheet = sheetIndex;
    }
    Reference<sheet::XSheetCellRangeContainer> container(doc_->CreateInstance("com.sun.star.sheet.SheetCellRanges"),
                                                         UNO_QUERY_THROW);
    // With false the container keeps the ranges as listed and does not merge them.
    container->addRangeAddresses(seq, false);
    Reference<beans::XPropertySet>(container, UNO_QUERY_THROW)->setPropertyValue(OUString::createFromAscii(name), value);
}

// The changes kept for the run of changes, in one call to our routine, or one by one without it.
// A formatting change the office refuses is skipped and kept for EndChanges; a refused value
// fails the run.
void LoSheet::RunSteps()
{
    if (steps_.empty())
        return;
    // The list is emptied before anything runs, so an exception cannot leave steps behind for a
    // later Flush to make a second time.
    std::vector<Step> steps;
    steps.swap(steps_);
    const QString what = QStringLiteral("Лист не изменен");
    std::vector<std::pair<std::size_t, QString>> refused;   // step, the office's message
    bool ran = false;
    GUARD(what, {
        Sequence<Any> forms(static_cast<sal_Int32>(steps.size()));
        for (size_t i = 0; i < steps.size(); ++i)
            forms.getArray()[i] <<= steps[i].form;
        Sequence<Any> args(3);
        args.getArray()[0] <<= doc_->uno();
        args.getArray()[1] <<= sheet_;
        args.getArray()[2] <<= forms;
        Any result;
        ran = RunRoutine("RunSteps", what, args, result);
        if (ran) {
            // The routine answers with two lists of equal length: the numbers of the refused
            // steps, from 0, and the office's messages for them. The numbers {2} with one message
            // mean that the third step was refused.
            Sequence<Any> parts;
            std::vector<sal_Int32> indices;
            std::vector<QString> messages;
            if (!PartsOf(result, 2, parts) || !NumbersOf(parts[0], indices) || !TextsOf(parts[1], messages) ||
                indices.size() != messages.size())
                BadAnswer("RunSteps", what);
            for (size_t k = 0; k < indices.size(); ++k) {
                // The number becomes an index into steps below, so one outside the list spoils the
                // whole answer. Negative values are tested before the conversion to size_t, which
                // would turn them into huge ones.
                if (indices[k] < 0 || size_t(indices[k]) >= steps.size())
                    BadAnswer("RunSteps", what);
                refused.emplace_back(size_t(indices[k]), BasicMessage(messages[k]));
            }
        }
    })
    if (!ran) {
        // Without the routine each step is made by its own call, in the order kept. The try stands
        // inside the loop, so a refused step does not stop those after it.
        for (size_t i = 0; i < steps.size(); ++i) {
            try {
                steps[i].make();
            } catch (...) {
                refused.emplace_back(i, CurrentCause(steps[i].what));
            }
        }
    }
    bool failed = false;
    for (const auto& [i, message] : refused) {
        // Refusals from both ways of running are sorted here. If step 0 is a format and steps 3
        // and 5 are contents, step 0 goes to refused_, step 3 becomes failure_, and step 5 is
        // passed over because a failure is already kept.
        if (steps[i].kind != kContent) {
            refused_.push_back(RefusedChange{steps[i].what, message, steps[i].kind == kPrinting});
        } else if (!failure_) {
            failure_.emplace(kErrOperation, steps[i].what + QStringLiteral(": ") + message);
            failed = true;
        }
    }
    // Thrown only for a failure met in this call. One from an earlier call stays in failure_ for
    // EndChanges and is not thrown again here.
    if (failed)
        throw *failure_;
}

// Queued single values go out as blocks: runs of neighbouring cells in a row, stacked into
// rectangles while the rows below have the same run.
void LoSheet::FlushCells()
{
    if (pending_.empty())
        return;
    // The map is sorted by row, then column, and the scan below relies on that. pending_ is
    // emptied first because SetValues comes back to FlushCells through Change or Flush, and that
    // inner call must find nothing to do.
    std::map<std::pair<int, int>, CellValue> cells;
    cells.swap(pending_);
    struct Rect {
        int firstRow, lastRow;
    };
    // Rectangles that may still grow, at most one for each pair of columns. Once a row is done,
    // only those that reach it remain.
    std::map<std::pair<int, int>, Rect> open;  // (first column, last column) -> rows
    // Each cell asked for belongs to a run, so the lookup finds a queued value and adds nothing to
    // the map.
    auto write = [&](int c1, int c2, const Rect& rect) {
        Block block;
        for (int r = rect.firstRow; r <= rect.lastRow; ++r) {
            Row line;
            for (int c = c1; c <= c2; ++c)
                line.push_back(cells[{r, c}]);
            block.push_back(std::move(line));
        }
        SetValues(rect.firstRow, c1, block);
    };
    auto it = cells.begin();
    while (it != cells.end()) {
        // One row is handled per turn. With values in A1:B2 and A3, row 1 opens columns (1, 2),
        // row 2 stretches that rectangle to rows 1 to 2, and row 3 has only the run (1, 1), so
        // A1:B2 is written and A3 is left open for the end.
        const int row = it->first.first;
        std::vector<std::pair<int, int>> runs;
        while (it != cells.end() && it->first.first == row) {
            int c1 = it->first.second, c2 = c1;
            ++it;
            // A gap in the columns ends the run: values in columns 1, 2 and 4 give (1, 2) and (4,
            // 4).
            while (it != cells.end() && it->first.first == row && it->first.second == c2 + 1) {
                ++c2;
                ++it;
            }
            runs.push_back({c1, c2});
        }
        for (const auto& run : runs) {
            auto o = open.find(run);
            if (o != open.end() && o->second.lastRow == row - 1) {
                o->second.lastRow = row;
            } else {
                // The columns are the same but rows were left out, as when row 5 follows row 1.
                // The old rectangle is written before the new one takes its key in the map.
                if (o != open.end()) {
                    write(run.first, run.second, o->second);
                    open.erase(o);
                }
                open[run] = Rect{row, row};
            }
        }
        // Rectangles that did not go on in this row are complete.
        for (auto o = open.begin(); o != open.end();) {
            if (o->second.lastRow < row) {
                write(o->first.first, o->first.second, o->second);
                o = open.erase(o);
            } else {
                ++o;
            }
        }
    }
    // Rectangles that reach the last queued row have no later row to close them.
    for (const auto& [run, rect] : open)
        write(run.first, run.second, rect);
}

// Gives the used area counted from 1, or an empty Range for a sheet that holds nothing. The cursor
// jumps to the start of the area and then, with true, stretches to its end while keeping the
// start. Flushing first lets queued cells count.
Range LoSheet::UsedRange()
{
    Flush();
    GUARD(QStringLiteral("Лист недоступен"), {
        Reference<sheet::XSheetCellCursor> cursor = sheet_->createCursor();
        Reference<sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        used->gotoStartOfUsedArea(false);
        used->gotoEndOfUsedArea(true);
        table::CellRangeAddress a = Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
        Range r{a.StartRow + 1, a.StartColumn + 1, a.EndRow + 1, a.EndColumn + 1};
        if (r.rows() == 1 && r.columns() == 1) {
            // A sheet without contents still reports one cell as its used area, so a single cell
            // is checked. With only A1 filled the answer is {1, 1, 1, 1}.
            if (Cell(r.firstRow, r.firstColumn)->getType() == table::CellContentType_EMPTY)
                return Range{};
        }
        return r;
    })
}

// Reads the block in one call. The array holds dates as plain numbers, so a second query finds the
// cells with a date or time format, and isDate marks them by their place within the range.
Block LoSheet::Values(const Range& range)
{
    Flush();
    Block out;
    if (range.empty())
        return out;
    GUARD(QStringLiteral("Ячейки не прочитаны"), {
        Reference<table::XCellRange> cr = CellRange(range);
        Sequence<Sequence<Any>> data = Reference<sheet::XCellRangeData>(cr, UNO_QUERY_THROW)->getDataArray();
        // Which cells hold dates: one query for the whole block.
        std::vector<std::vector<bool>> isDate(range.rows(), std::vector<bool>(range.columns(), false));
        Reference<sheet::XCellRangesQuery> query(cr, UNO_QUERY_THROW);
        Reference<sheet::XSheetCellRanges> dates = query->queryContentCells(sheet::CellFlags::DATETIME);
        if (dates.is()) {
            for (const table::CellRangeAddress& a : dates->getRangeAddresses()) {
                for (int r = a.StartRow; r <= a.EndRow; ++r)
                    for (int c = a.StartColumn; c <= a.EndColumn; ++c) {
                        // From sheet positions to places in the range: for a range starting at row
                        // 5, column 2, a date at office row 6, column 1 gives rr = 6 - 4 = 2 and
                        // cc = 1 - 1 = 0.
                        int rr = r - (range.firstRow - 1), cc = c - (range.firstColumn - 1);
                        if (rr >= 0 && rr < range.rows() && cc >= 0 && cc < range.columns())
                            isDate[rr][cc] = true;
                    }
            }
        }
        const QDate nullDate = doc_->nullDate();
        out.reserve(data.getLength());
        for (sal_Int32 r = 0; r < data.getLength(); ++r) {
            const Sequence<Any>& line = data[r];
            Row row;
            row.reserve(line.getLength());
            for (sal_Int32 c = 0; c < line.getLength(); ++c) {
                const Any& a = line[c];
                double d;
                OUString s;
                // Numbers, dates included, arrive as double and text as a string. An empty cell
                // arrives as an empty string and so falls through to the default value in the last
                // branch.
                if (a >>= d) {
                    if (isDate[r][c]) {
                        CellValue v;
                        v.kind = CellValue::Date;
                        // The time of day is dropped from the date but stays in number: 45292.75
                        // gives 2024-01-01 and 45292.75. floor also puts times before the null
                        // date on the right day, where a plain cast would round towards zero.
                        v.date = nullDate.addDays(static_cast<qint64>(std::floor(d)));
                        v.number = d;
                        row.push_back(v);
                    } else {
                        row.emplace_back(d);
                    }
                } else if ((a >>= s) && !s.isEmpty()) {
                    row.emplace_back(Q(s));
                } else {
                    row.emplace_back();
                }
            }
            out.push_back(std::move(row));
        }
        return out;
    })
}

// Returns the blocks that hold numbers, dates, text or formulas, counted from 1; cells with
// nothing but a format are left out. VALUE does not take in numbers with a date format, so
// DATETIME is asked for beside it.
std::vector<Range> LoSheet::ContentRanges(const Range& range)
{
    Flush();
    std::vector<Range> out;
    if (range.empty())
        return out;
    GUARD(QStringLiteral("Ячейки не прочитаны"), {
        // The office finds them by what its columns hold, not cell by cell.
        Reference<sheet::XCellRangesQuery> query(CellRange(range), UNO_QUERY_THROW);
        Reference<sheet::XSheetCellRanges> found = query->queryContentCells(sal_Int16(
            sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME | sheet::CellFlags::STRING | sheet::CellFlags::FORMULA));
        if (found.is()) {
            const Sequence<table::CellRangeAddress> addresses = found->getRangeAddresses();
            out.reserve(size_t(addresses.getLength()));
            for (const table::CellRangeAddress& a : addresses)
                out.push_back(Range{a.StartRow + 1, a.StartColumn + 1, a.EndRow + 1, a.EndColumn + 1});
        }
        return out;
    })
}

// Flushing and the empty range are left to Values. ShownText gets only the value, so the cell's
// own number format plays no part in the text.
std::vector<QStringList> LoSheet::Texts(const Range& range)
{
    std::vector<QStringList> out;
    for (const Row& row : Values(range)) {
        QStringList line;
        for (const CellValue& v : row)
            line << ShownText(v);
        out.push_back(line);
    }
    return out;
}

// Does not go through Change: even in a run of changes it first makes everything kept so far and
// then sets the format at once, so a refusal is not listed by EndChanges.
void LoSheet::SetNumberFormat(const Range& range, const QString& formatCode)
{
    Flush();
    GUARD(QStringLiteral("Формат чисел не задан: %1").arg(formatCode), {
        sal_Int32 key = doc_->FormatKey(formatCode);
        Reference<beans::XPropertySet>(CellRange(range), UNO_QUERY_THROW)->setPropertyValue(OUString("NumberFormat"), Any(key));
    })
}

// Weights from BOLD up count as bold, the angle goes from hundredths to whole degrees (9000 gives
// 90), and a border is reported by its outer line width alone. HAlign is cast from the office's
// enum, so both must number their values alike. For merged, a cursor on the cell grows to the
// merged area around it; covering more than one row or column means the cell belongs to a merge.
CellFormat LoSheet::Format(int row, int column)
{
    Flush();
    GUARD(QStringLiteral("Ячейка недоступна"), {
        CellFormat f;
        Reference<beans::XPropertySet> p(Cell(row, column), UNO_QUERY_THROW);
        f.bold = p->getPropertyValue(OUString("CharWeight")).get<float>() >= awt::FontWeight::BOLD;
        f.fontSize = p->getPropertyValue(OUString("CharHeight")).get<float>();
        table::CellHoriJustify h = table::CellHoriJustify_STANDARD;
        p->getPropertyValue(OUString("HoriJustify")) >>= h;
        f.hAlign = static_cast<HAlign>(static_cast<int>(h));
        f.wrap = p->getPropertyValue(OUString("IsTextWrapped")).get<bool>();
        f.rotation = p->getPropertyValue(OUString("RotateAngle")).get<sal_Int32>() / 100;
        f.numberFormat = doc_->FormatCode(p->getPropertyValue(OUString("NumberFormat")).get<sal_Int32>());
        table::BorderLine l;
        if (p->getPropertyValue(OUString("TopBorder")) >>= l) f.topBorder = l.OuterLineWidth;
        if (p->getPropertyValue(OUString("BottomBorder")) >>= l) f.bottomBorder = l.OuterLineWidth;
        if (p->getPropertyValue(OUString("LeftBorder")) >>= l) f.leftBorder = l.OuterLineWidth;
        if (p->getPropertyValue(OUString("RightBorder")) >>= l) f.rightBorder = l.OuterLineWidth;
        Reference<sheet::XSheetCellCursor> cursor =
            sheet_->createCursorByRange(Reference<sheet::XSheetCellRange>(CellRange(Range{row, column, row, column}), UNO_QUERY_THROW));
        cursor->collapseToMergedArea();
        table::CellRangeAddress a = Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
        f.merged = a.EndRow > a.StartRow || a.EndColumn > a.StartColumn;
        return f;
    })
}

// Aligns many ranges in one step. Each is written down twice: as four numbers in a flat list for
// the routine and as an address for SetPropOnRanges.
void LoSheet::SetHorizontalAlignments(const std::vector<Range>& ranges, HAlign align)
{
    if (ranges.empty()) {
        Flush();
        return;
    }
    std::vector<table::CellRangeAddress> addresses;
    Sequence<sal_Int32> positions(static_cast<sal_Int32>(ranges.size() * 4));
    sal_Int32* out = positions.getArray();
    for (const Range& r : ranges) {
        // A bad range throws here, before Change is called, so none of the ranges is aligned.
        CheckRange(r);
        table::CellRangeAddress a;
        // The order is first column, first row, last column, last row, from 0. Range{2, 3, 4, 5},
        // whose rows come first, gives 2, 1, 4, 3.
        a.StartColumn = *out++ = r.firstColumn - 1;
        a.StartRow = *out++ = r.firstRow - 1;
        a.EndColumn = *out++ = r.lastColumn - 1;
        a.EndRow = *out++ = r.lastRow - 1;
        addresses.push_back(a);
    }
    const Any value(table::CellHoriJustify(static_cast<int>(align)));
    Change(QStringLiteral("Формат ячеек не задан (HoriJustify)"),
           StepOf("ranges", {Any(positions), Any(OUString("HoriJustify")), value}),
           [this, addresses, value] { SetPropOnRanges(addresses, "HoriJustify", value); });
}

// In a run of changes, with the run; otherwise column by column.
void LoSheet::SetColumnWidths(const std::vector<std::pair<int, int>>& widths)
{
    if (widths.empty()) {
        Flush();
        return;
    }
    Sequence<sal_Int32> columns(static_cast<sal_Int32>(widths.size()));
    Sequence<sal_Int32> values(static_cast<sal_Int32>(widths.size()));
    for (size_t i = 0; i < widths.size(); ++i) {
        columns.getArray()[i] = widths[i].first - 1;
        // A negative width is taken as 0.
        values.getArray()[i] = std::max(0, widths[i].second);
    }
    Change(QStringLiteral("Ширина столбца не задана"), StepOf("widths", {Any(columns), Any(values)}), [this, columns, values] {
        // The columns were stored from 0 for the routine, while ColumnProps counts from 1, hence
        // the + 1.
        for (sal_Int32 k = 0; k < columns.getLength(); ++k)
            ColumnProps(columns[k] + 1)->setPropertyValue(OUString("Width"), Any(values[k]));
    });
}

// Gives the font only if name, size and weight are each the same over the whole range. The states
// are asked first: one ambiguous property is enough for an empty result, as is a value of an
// unexpected type.
std::optional<CellFont> LoSheet::UniformFont(const Range& range)
{
    Flush();
    GUARD(QStringLiteral("Шрифт ячеек недоступен"), {
        Sequence<OUString> names(3);
        names.getArray()[0] = "CharFontName";
        names.getArray()[1] = "CharHeight";
        names.getArray()[2] = "CharWeight";
        Reference<table::XCellRange> cells = CellRange(range);
        const Sequence<beans::PropertyState> states =
            Reference<beans::XPropertyState>(cells, UNO_QUERY_THROW)->getPropertyStates(names);
        for (const beans::PropertyState state : states)
            if (state == beans::PropertyState_AMBIGUOUS_VALUE)
                return std::optional<CellFont>();
        const Sequence<Any> values = Reference<beans::XMultiPropertySet>(cells, UNO_QUERY_THROW)->getPropertyValues(names);
        OUString family;
        float points = 0, weight = 0;
        if (values.getLength() != 3 || !(values[0] >>= family) || !(values[1] >>= points) || !(values[2] >>= weight))
            return std::optional<CellFont>();
        return std::optional<CellFont>(CellFont{Q(family), points, weight >= awt::FontWeight::BOLD});
    })
}

// The switch belongs to the document, so it acts on its other sheets too. Going through Change
// keeps its place among the other steps, so row changes before and after it meet the right
// setting.
void LoSheet::SetRowsFitContents(bool on)
{
    Change(QStringLiteral("Подбор высоты строк не переключен"), StepOf("document", {Any(OUString("IsAdjustHeightEnabled")), Any(on)}),
           [this, on] {
               Reference<beans::XPropertySet>(doc_->uno(), UNO_QUERY_THROW)
                   ->setPropertyValue(OUString("IsAdjustHeightEnabled"), Any(on));
           });
}

// The returned object takes charge of the document and closes it when destroyed.
std::unique_ptr<SpreadsheetDocument> MakeSpreadsheet(Reference<lang::XComponent> doc)
{
    return std::make_unique<LoSpreadsheet>(std::move(doc));
}

}  // namespace office::lo
