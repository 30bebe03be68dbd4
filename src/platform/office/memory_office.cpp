/*
 * Keeps spreadsheets and text documents in memory, in two maps keyed by absolute path, and serves
 * them through the sheet, spreadsheet and text document interfaces. Opening copies the stored data
 * into a document object, edits change that copy, and a save checks the real disk, writes a short
 * marker file there and puts the copy into the map under its key. Documents hold a plain pointer
 * to the office and sheets one into their spreadsheet's data, so the office must outlive its
 * documents, and a document its sheets. The office also holds errors to raise on start or save and
 * refusals for kinds of sheet changes. Rows, columns, frames and tables count from 1, while
 * SheetAt counts from 0.
 */
#include "platform/office/memory_office.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace office {

namespace {

// The path need not exist on disk. A relative one is resolved against the current directory, so
// the same relative path gives another key once that directory changes.
QString Key(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

bool Inside(const Range& r, int row, int column)
{
    return row >= r.firstRow && row <= r.lastRow && column >= r.firstColumn && column <= r.lastColumn;
}

// Guards the edits that work on a whole range. Texts and Values do not call it: their loops simply
// yield nothing when the last row lies before the first.
void CheckRange(const Range& r)
{
    if (r.empty() || r.firstRow < 1 || r.firstColumn < 1)
        throw Error(kErrOperation, QStringLiteral("Пустой диапазон ячеек"));
}

}  // namespace

// The result is a full rectangle whatever is stored: rows 2 to 3 and columns 1 to 2 give two lists
// of two strings, with an empty string where no cell is held.
std::vector<QStringList> MemorySheet::Texts(const Range& range) const
{
    std::vector<QStringList> out;
    for (int r = range.firstRow; r <= range.lastRow; ++r) {
        QStringList line;
        for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
            auto it = cells.find({r, c});
            line << (it == cells.end() ? QString() : ShownText(it->second));
        }
        out.push_back(line);
    }
    return out;
}

// Grows a box around the cells that hold something: cells (2, 3) and (5, 1) give rows 2 to 5 and
// columns 1 to 3. A sheet with no such cell gives a default Range.
Range MemorySheet::UsedRange() const
{
    Range r{0, 0, -1, -1};
    bool any = false;
    for (const auto& [pos, v] : cells) {
        // Blank entries are skipped here although Put removes them, because the map may also have
        // been filled directly by whoever built the MemorySheet.
        if (v.kind == CellValue::Empty || (v.kind == CellValue::Text && v.text.isEmpty()))
            continue;
        // The first cell replaces the starting values outright. Taking the minimum with the
        // initial 0 would pin the first row and column to 0.
        if (!any) {
            r = Range{pos.first, pos.second, pos.first, pos.second};
            any = true;
        }
        r.firstRow = std::min(r.firstRow, pos.first);
        r.lastRow = std::max(r.lastRow, pos.first);
        r.firstColumn = std::min(r.firstColumn, pos.second);
        r.lastColumn = std::max(r.lastColumn, pos.second);
    }
    return any ? r : Range{};
}

// --- documents -------------------------------------------------------------------------------------

class MemSheet final : public Sheet {
public:
    MemSheet(MemoryOffice* office, MemorySheet* data) : office_(office), d_(data) {}
    void Rebind(MemorySheet* data) { d_ = data; }

    QString Name() override { return d_->name; }
    void SetName(const QString& name) override
    {
        static const QString bad = QStringLiteral("[]*?:/\\");
        // A name may have at most 31 characters and none from the list above. The check comes
        // before the assignment, so a refused name leaves the old one in place.
        if (name.isEmpty() || name.size() > 31 || std::any_of(name.begin(), name.end(), [](QChar c) { return bad.contains(c); }))
            throw Error(kErrOperation, QStringLiteral("Недопустимое имя листа: %1").arg(name));
        d_->name = name;
    }
    // The rows of a block may differ in length, since each is walked to its own size. With the
    // corner at (3, 2), block[1][2] lands in (4, 4). Blank values in the block clear the cells
    // they fall on, as Put does.
    void SetValues(int row, int column, const Block& block) override
    {
        for (size_t r = 0; r < block.size(); ++r)
            for (size_t c = 0; c < block[r].size(); ++c)
                Put(row + int(r), column + int(c), block[r][c]);
    }
    void SetCell(int row, int column, const CellValue& value) override { Put(row, column, value); }
    // Nothing is calculated: the formula's own text also becomes the cell's value, so that Values,
    // Texts and UsedRange see the cell as filled. A later Put on the cell drops the formula again.
    void SetFormula(int row, int column, const QString& formula) override
    {
        Check(row, column);
        d_->formulas[{row, column}] = formula;
        d_->cells[{row, column}] = CellValue(formula);
    }
    Range UsedRange() override
    {
        office_->CheckRead();
        return d_->UsedRange();
    }
    std::vector<QStringList> Texts(const Range& range) override
    {
        office_->CheckRead();
        return d_->Texts(range);
    }
    Block Values(const Range& range) override
    {
        office_->CheckRead();
        Block out;
        for (int r = range.firstRow; r <= range.lastRow; ++r) {
            Row line;
            for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
                auto it = d_->cells.find({r, c});
                line.push_back(it == d_->cells.end() ? CellValue() : it->second);
            }
            out.push_back(line);
        }
        return out;
    }
    // Gives one single-cell range for each filled cell inside the range, ordered by row and then
    // by column, as the map is. Neighbouring cells are not joined into larger blocks.
    std::vector<Range> ContentRanges(const Range& range) override
    {
        office_->CheckRead();
        std::vector<Range> out;
        // Cells are sorted by row first, so the walk can start at the first entry of firstRow
        // (column 0 sorts before the real columns) and stop once lastRow is passed. Columns
        // outside the range still come up in between and are filtered below.
        for (auto it = d_->cells.lower_bound({range.firstRow, 0}); it != d_->cells.end() && it->first.first <= range.lastRow;
             ++it) {
            const auto& [pos, v] = *it;
            if (pos.second < range.firstColumn || pos.second > range.lastColumn || v.kind == CellValue::Empty ||
                (v.kind == CellValue::Text && v.text.isEmpty()))
                continue;
            out.push_back(Range{pos.first, pos.second, pos.first, pos.second});
        }
        return out;
    }
    // A cell without a formula answers with its shown text, and a cell that is not held with an
    // empty string.
    QString Formula(int row, int column) override
    {
        auto f = d_->formulas.find({row, column});
        if (f != d_->formulas.end())
            return f->second;
        auto it = d_->cells.find({row, column});
        return it == d_->cells.end() ? QString() : ShownText(it->second);
    }

    void SetNumberFormat(const Range& range, const QString& code) override
    {
        Each(range, [&](CellFormat& f, int, int) { f.numberFormat = code; });
    }
    void SetBold(const Range& range, bool bold) override { Each(range, [&](CellFormat& f, int, int) { f.bold = bold; }); }
    void SetFontSize(const Range& range, double points) override
    {
        Each(range, [&](CellFormat& f, int, int) { f.fontSize = points; });
    }
    void SetHorizontalAlignment(const Range& range, HAlign align) override
    {
        Each(range, [&](CellFormat& f, int, int) { f.hAlign = align; });
    }
    // Only the range is checked; the alignment is not kept, so Format cannot report it.
    void SetVerticalAlignment(const Range& range, VAlign) override { CheckRange(range); }
    void SetWrap(const Range& range, bool wrap) override { Each(range, [&](CellFormat& f, int, int) { f.wrap = wrap; }); }
    void SetRotation(const Range& range, int degrees) override
    {
        // Brings the angle into 0 to 359. The remainder of a negative number is negative in C++,
        // hence the added turn: -90 becomes 270, and 450 becomes 90.
        Each(range, [&](CellFormat& f, int, int) { f.rotation = ((degrees % 360) + 360) % 360; });
    }
    void Merge(const Range& range) override
    {
        // Checked before Takes, so a bad range throws even within a run of changes and is never
        // listed as a refusal.
        CheckRange(range);
        if (Takes(SheetChange::Merge))
            d_->merged.push_back(range);
    }
    // The outer edges of the range take top, bottom, left and right; the edges between its cells
    // take horizontal and vertical. For rows 2 to 4, row 2 has b.top above and b.horizontal below,
    // row 3 has b.horizontal on both sides, and row 4 has b.bottom below. An edge whose valid flag
    // is off keeps the width it had.
    void SetBorder(const Range& range, const TableBorder& b) override
    {
        Each(range, [&](CellFormat& f, int r, int c) {
            if (r == range.firstRow ? b.topValid : b.horizontalValid)
                f.topBorder = r == range.firstRow ? b.top.outerWidth : b.horizontal.outerWidth;
            if (r == range.lastRow ? b.bottomValid : b.horizontalValid)
                f.bottomBorder = r == range.lastRow ? b.bottom.outerWidth : b.horizontal.outerWidth;
            if (c == range.firstColumn ? b.leftValid : b.verticalValid)
                f.leftBorder = c == range.firstColumn ? b.left.outerWidth : b.vertical.outerWidth;
            if (c == range.lastColumn ? b.rightValid : b.verticalValid)
                f.rightBorder = c == range.lastColumn ? b.right.outerWidth : b.vertical.outerWidth;
        });
    }
    // Goes through the list version so that a refusal of ColumnWidths covers both calls.
    void SetColumnWidth(int column, int w) override { SetColumnWidths({{column, w}}); }
    void SetColumnWidths(const std::vector<std::pair<int, int>>& widths) override
    {
        // All columns are checked before the first width is written, so one bad column leaves
        // every width as it was. The refusal is then asked once for the whole list, giving a
        // single entry for EndChanges. If a column is listed twice, the later width stays.
        for (const auto& [column, w] : widths)
            Check(1, column);
        if (!Takes(SheetChange::ColumnWidths))
            return;
        for (const auto& [column, w] : widths)
            d_->columnWidths[column] = std::max(0, w);
    }
    int ColumnWidth(int column) override
    {
        auto it = d_->columnWidths.find(column);
        // 2258 stands for a column that was never given a width; it is not stored, so the map
        // holds just the widths that were set.
        return it == d_->columnWidths.end() ? 2258 : it->second;
    }
    // Height and visibility are tied together here: zero or less stores 0 and hides the row, a
    // positive height shows it again. A fixed height also ends the fitting that FitRowHeights
    // marked.
    void SetRowHeight(int row, int h) override
    {
        Check(row, 1);
        d_->rowHeights[row] = std::max(0, h);
        d_->fittedRows.erase(row);
        if (h <= 0)
            d_->hiddenRows.insert(row);
        else
            d_->hiddenRows.erase(row);
    }
    int RowHeight(int row) override
    {
        auto it = d_->rowHeights.find(row);
        return it == d_->rowHeights.end() ? 452 : it->second;
    }
    // Leaves the stored height alone, so a row hidden here still reports its height and has it
    // when shown again. With last below first nothing happens.
    void SetRowsHidden(int first, int last, bool hidden) override
    {
        for (int r = first; r <= last; ++r) {
            Check(r, 1);
            if (hidden)
                d_->hiddenRows.insert(r);
            else
                d_->hiddenRows.erase(r);
        }
    }
    bool RowHidden(int row) override { return d_->hiddenRows.count(row) > 0; }
    // Removes columns column to column + count - 1 and moves the later ones left by count. With
    // column 3 and count 2, columns 3 and 4 go and column 5 becomes 3. Values, formulas, formats,
    // widths and merged ranges must all move together, or they would end up on different cells.
    void DeleteColumns(int column, int count) override
    {
        Check(1, column);
        if (count <= 0)
            return;
        // Map keys cannot be changed in place, so the kept entries go into a new map that is
        // swapped in at the end. Entries in the deleted columns match neither branch and are
        // dropped.
        auto shift = [&](auto& map) {
            std::remove_reference_t<decltype(map)> out;
            for (auto& [pos, v] : map) {
                if (pos.second < column)
                    out[pos] = v;
                else if (pos.second >= column + count)
                    out[{pos.first, pos.second - count}] = v;
            }
            map.swap(out);
        };
        shift(d_->cells);
        shift(d_->formulas);
        shift(d_->formats);
        std::map<int, int> widths;
        for (auto& [c, w] : d_->columnWidths) {
            if (c < column)
                widths[c] = w;
            else if (c >= column + count)
                widths[c - count] = w;
        }
        d_->columnWidths.swap(widths);
        std::vector<Range> merged;
        for (Range m : d_->merged) {
            // A first column inside the deleted stretch moves to the column that takes its place,
            // while a last column there falls back to the one before it. Deleting 3 and 4 turns a
            // merge over 2 to 4 into 2 to 2, and one over 4 to 6 into 3 to 4.
            auto moveColumn = [&](int c) { return c < column ? c : std::max(column, c - count); };
            int last = m.lastColumn < column ? m.lastColumn
                       : m.lastColumn < column + count ? column - 1 : m.lastColumn - count;
            m.firstColumn = moveColumn(m.firstColumn);
            m.lastColumn = last;
            // A merge that lay wholly in the deleted columns now ends before it starts (3 to 4
            // becomes first 3, last 2) and is left out.
            if (!m.empty())
                merged.push_back(m);
        }
        d_->merged.swap(merged);
    }
    void SetRowsFitContents(bool) override {}
    void FitRowHeights(int firstRow, int lastRow) override
    {
        for (int r = firstRow; r <= lastRow; ++r) {
            Check(r, 1);
            // With its fixed height gone, the row reports the default from RowHeight; no height is
            // worked out from the contents. A hidden row stays hidden.
            d_->rowHeights.erase(r);
            d_->fittedRows.insert(r);
        }
    }
    void SetPageSetup(const PageSetup& setup) override
    {
        if (Takes(SheetChange::PageSetup))
            d_->pageSetup = setup;
    }
    PageSetup GetPageSetup() override { return d_->pageSetup; }
    void SetPrintLayout(const PrintLayout& layout) override
    {
        if (Takes(SheetChange::PrintLayout))
            d_->printLayout = layout;
    }
    PrintLayout GetPrintLayout() override { return d_->printLayout; }
    // An A4 page with margins of 2 cm, or those of its page setup.
    int PrintableWidth(bool landscape) override
    {
        // Lengths are in hundredths of a millimetre, and the margin is taken off on both sides:
        // without margins of its own an upright page leaves 21000 - 4000 = 17000.
        return (landscape ? 29700 : 21000) - 2 * (d_->pageSetup.margins > 0 ? d_->pageSetup.margins : 2000);
    }
    CellFormat Format(int row, int column) override
    {
        // Works on a copy found without inserting, so asking for a format does not add an entry to
        // the sheet.
        CellFormat f;
        auto it = d_->formats.find({row, column});
        if (it != d_->formats.end())
            f = it->second;
        if (f.numberFormat.isEmpty())
            f.numberFormat = QStringLiteral("General");
        // Merging is worked out from the merged ranges each time, not read from the stored format,
        // so it stays right after DeleteColumns. A range of one cell does not count as merged;
        // deleting columns can leave such a range in the list.
        f.merged = false;
        for (const Range& m : d_->merged)
            if (Inside(m, row, column) && (m.rows() > 1 || m.columns() > 1))
                f.merged = true;
        return f;
    }
    // Runs do not nest: the flag is a plain bool, and starting again throws away the refusals
    // gathered so far.
    void BeginChanges() override
    {
        batching_ = true;
        refused_.clear();
    }
    std::vector<RefusedChange> EndChanges() override
    {
        batching_ = false;
        std::vector<RefusedChange> refused;
        // The swap hands the list over and leaves the member empty. From here on a refused change
        // throws again instead of being listed.
        refused.swap(refused_);
        return refused;
    }

private:
    // Whether a change goes ahead: one the office was told to refuse is skipped within a run of
    // changes (and listed for EndChanges) and throws outside one, with the office's words.
    bool Takes(SheetChange change)
    {
        const std::optional<Error> error = office_->Refusal(change);
        if (!error)
            return true;
        // The first half of the message, naming what was not done. A new SheetChange value needs
        // its own case here, or its message would start with nothing before the colon.
        QString what;
        switch (change) {
        case SheetChange::ColumnWidths: what = QStringLiteral("Ширина столбца не задана"); break;
        case SheetChange::Merge: what = QStringLiteral("Ячейки не объединены"); break;
        case SheetChange::PageSetup: what = QStringLiteral("Параметры страницы не заданы"); break;
        case SheetChange::PrintLayout: what = QStringLiteral("Параметры печати листа не заданы"); break;
        }
        if (!batching_)
            throw Error(error->number(), what + QStringLiteral(": ") + error->description());
        refused_.push_back(RefusedChange{what, error->description(),
                                         change == SheetChange::PageSetup || change == SheetChange::PrintLayout});
        return false;
    }
    // Sets a lower bound only; there is no largest row or column.
    static void Check(int row, int column)
    {
        if (row < 1 || column < 1)
            throw Error(kErrOperation, QStringLiteral("Нет ячейки (%1, %2)").arg(row).arg(column));
    }
    // The one way in for values, whether from SetCell or SetValues. A blank value removes the
    // entry instead of storing it, which keeps the cell map to cells with content; the format of
    // the cell survives either way.
    void Put(int row, int column, const CellValue& v)
    {
        Check(row, column);
        // A plain value replaces a formula; if the formula were left, Formula would go on
        // returning it in place of the new value.
        d_->formulas.erase({row, column});
        if (v.kind == CellValue::Empty || (v.kind == CellValue::Text && v.text.isEmpty()))
            d_->cells.erase({row, column});
        else
            d_->cells[{row, column}] = v;
        // A date overwrites the number format the cell had, so a format of one's own has to be set
        // after the value.
        if (v.kind == CellValue::Date)
            d_->formats[{row, column}].numberFormat = QStringLiteral("DD.MM.YYYY");
    }
    // Calls f with the stored format of each cell and its row and column. Looking up by [] creates
    // missing formats, so formatting a range adds one entry for every cell in it, filled or not.
    template <class F>
    void Each(const Range& range, F f)
    {
        CheckRange(range);
        for (int r = range.firstRow; r <= range.lastRow; ++r)
            for (int c = range.firstColumn; c <= range.lastColumn; ++c)
                f(d_->formats[{r, c}], r, c);
    }

    MemoryOffice* office_;
    // Points to an element of the spreadsheet's sheet vector and is not owned.
    MemorySheet* d_;
    bool batching_ = false;
    std::vector<RefusedChange> refused_;
};

class MemSpreadsheet final : public SpreadsheetDocument {
public:
    // The sheets point straight into d_.sheets, so that vector must not grow, shrink or be
    // replaced while they exist: a reallocation would leave their pointers dangling. The position
    // of a sheet is the same in both vectors, which SheetByName relies on.
    MemSpreadsheet(MemoryOffice* office, MemorySpreadsheet data) : office_(office), d_(std::move(data))
    {
        for (auto& s : d_.sheets)
            sheets_.push_back(std::make_unique<MemSheet>(office, &s));
    }
    ~MemSpreadsheet() override { Close(); }

    QStringList SheetNames() override
    {
        Open();
        QStringList names;
        for (const auto& s : d_.sheets)
            names << s.name;
        return names;
    }
    Sheet& SheetAt(int index) override
    {
        Open();
        // The index counts from 0 but the message counts from 1: index 2 in a book of two sheets
        // is reported as sheet 3.
        if (index < 0 || index >= static_cast<int>(sheets_.size()))
            throw Error(kErrOperation, QStringLiteral("Нет листа с номером %1").arg(index + 1));
        return *sheets_[index];
    }
    // Compares with the current names, so a sheet renamed through SetName is found under its new
    // name only. The match is exact, including case, and no match gives a null pointer, not an
    // error.
    Sheet* SheetByName(const QString& name) override
    {
        Open();
        for (size_t i = 0; i < d_.sheets.size(); ++i)
            if (d_.sheets[i].name == name)
                return sheets_[i].get();
        return nullptr;
    }
    Sheet& ActiveSheet() override { return SheetAt(std::clamp(d_.activeSheet, 0, int(sheets_.size()) - 1)); }
    void SaveAs(const QString& path, bool overwrite) override
    {
        Open();
        office_->Store(path, d_, overwrite);
    }
    void Close() override
    {
        // The flag makes the office hear of the closing once, even when Close is called by hand
        // and then again by the destructor.
        if (open_) {
            open_ = false;
            office_->DocumentClosed();
        }
    }

private:
    void Open()
    {
        if (!open_)
            throw Error(kErrOperation, QStringLiteral("Электронная таблица закрыта"));
    }
    MemoryOffice* office_;
    MemorySpreadsheet d_;
    std::vector<std::unique_ptr<MemSheet>> sheets_;
    bool open_ = true;
};

class MemText final : public TextDocument {
public:
    MemText(MemoryOffice* office, MemoryText data, QString path)
        : office_(office), d_(std::move(data)), path_(std::move(path))
    {
    }
    ~MemText() override { Close(); }

    std::vector<FrameInfo> Frames() override
    {
        office_->CheckRead();
        // As from a real office: every reading is a list of its own, gathered frame by frame,
        // with texts of its own.
        std::vector<FrameInfo> out;
        for (FrameInfo f : d_.frames) {
            // Building from pointer and length gives the string a buffer of its own. A plain
            // QString copy would share its data with the document until one of them changed.
            f.name = QString(f.name.constData(), f.name.size());
            f.text = QString(f.text.constData(), f.text.size());
            out.push_back(std::move(f));
        }
        return out;
    }
    std::vector<TableInfo> Tables() override
    {
        office_->CheckRead();
        std::vector<TableInfo> out;
        for (const auto& t : d_.tables) {
            TableInfo info = t.info;
            info.name = QString(info.name.constData(), info.name.size());
            info.firstCellText = QString(info.firstCellText.constData(), info.firstCellText.size());
            out.push_back(std::move(info));
        }
        return out;
    }
    PageMargins Margins() override
    {
        office_->CheckRead();
        return d_.margins;
    }
    void MoveFrame(int ordinal, int dx, int dy) override
    {
        office_->CheckMove();
        if (ordinal < 1 || ordinal > static_cast<int>(d_.frames.size()))
            throw Error(kErrOperation, QStringLiteral("Нет рамки с номером %1").arg(ordinal));
        d_.frames[ordinal - 1].left += dx;
        d_.frames[ordinal - 1].top += dy;
    }
    void MoveTable(int number, int dy) override
    {
        office_->CheckMove();
        if (number < 1 || number > static_cast<int>(d_.tables.size()))
            throw Error(kErrOperation, QStringLiteral("Нет таблицы с номером %1").arg(number));
        auto& top = d_.tables[number - 1].info.top;
        // A table is stopped at the top edge: from 300, a move by -500 gives 0. MoveFrame has no
        // such limit, and a frame may reach negative positions.
        top = std::max(0, top + dy);
    }
    int Replace(const QString& placeholder, const QString& text) override
    {
        // An empty search string matches at every position, so Qt would insert the text between
        // all the characters.
        if (placeholder.isEmpty())
            return 0;
        int n = 0;
        EachText([&](QString& s) {
            n += s.count(placeholder);
            s.replace(placeholder, text);
        });
        return n;
    }
    int ReplaceAll(const std::vector<std::pair<QString, QString>>& replacements) override
    {
        int n = 0;
        EachText([&](QString& s) {
            int k = 0;
            s = ReplacedEachOnce(s, replacements, &k);
            n += k;
        });
        return n;
    }
    // Every text of the document (paragraphs, frames, table cells), each changed by `change`.
    void EachText(const std::function<void(QString&)>& change)
    {
        for (QString& p : d_.body)
            change(p);
        for (auto& f : d_.frames)
            change(f.text);
        for (auto& t : d_.tables) {
            for (auto& row : t.cells)
                for (QString& c : row)
                    change(c);
            // The table info carries its own copy of the first cell's text, which Tables hands
            // out. It is refreshed here so that a replacement in that cell shows there too; a
            // table without cells keeps what it had.
            if (!t.cells.empty() && !t.cells[0].isEmpty())
                t.info.firstCellText = t.cells[0][0];
        }
    }
    // Joined by line breaks in a fixed order: paragraphs, then table cells row by row, then
    // frames. This is not the order on the page.
    QString Text() override
    {
        QStringList parts = d_.body;
        for (const auto& t : d_.tables)
            for (const auto& row : t.cells)
                parts += row;
        for (const auto& f : d_.frames)
            parts << f.text;
        return parts.join(QLatin1Char('\n'));
    }
    // An empty path takes the background away. Otherwise the file must exist now, but only its
    // path is kept and the picture is not read.
    void SetPageBackground(const QString& imagePath) override
    {
        if (!imagePath.isEmpty() && !QFileInfo(imagePath).isFile())
            throw Error(kErrFileNotFound, QStringLiteral("Файл рисунка не найден: %1").arg(imagePath));
        d_.background = imagePath;
    }
    void Save() override { office_->Store(path_, d_, true); }
    void SaveAs(const QString& path, bool overwrite) override { office_->Store(path, d_, overwrite); }
    void Print(const QString& printer) override { office_->Printed(path_, printer, d_); }
    // An unknown name gives an empty list, where FillTableRows throws. With several tables of one
    // name, both use the first.
    std::vector<QStringList> TableTexts(const QString& table) override
    {
        for (const auto& t : d_.tables)
            if (t.info.name == table)
                return t.cells;
        return {};
    }
    // Puts the given rows in place of one row, usually a pattern row: in a table of 3 rows,
    // filling row 2 with 4 rows gives 6. An empty list just removes the row.
    void FillTableRows(const QString& table, int row, const std::vector<QStringList>& rows) override
    {
        for (auto& t : d_.tables) {
            if (t.info.name != table)
                continue;
            if (row < 1 || row > static_cast<int>(t.cells.size()))
                throw Error(kErrOperation, QStringLiteral("Нет строки %1 в таблице %2").arg(row).arg(table));
            t.cells.erase(t.cells.begin() + (row - 1));
            // The position is worked out anew because erase invalidates iterators from that point
            // on.
            t.cells.insert(t.cells.begin() + (row - 1), rows.begin(), rows.end());
            return;
        }
        throw Error(kErrOperation, QStringLiteral("Нет таблицы с именем %1").arg(table));
    }
    // Counts table rows alone, rounding up: 45 rows at 20 per page give (45 + 19) / 20 = 3.
    // Paragraphs and frames add nothing, the result is at least 1, and with no rowsPerPage set it
    // is 1.
    int PageCount() override
    {
        if (d_.rowsPerPage <= 0)
            return 1;
        int rows = 0;
        for (const auto& t : d_.tables)
            rows += static_cast<int>(t.cells.size());
        return std::max(1, (rows + d_.rowsPerPage - 1) / d_.rowsPerPage);
    }
    void Close() override
    {
        if (open_) {
            open_ = false;
            office_->DocumentClosed();
        }
    }

private:
    MemoryOffice* office_;
    MemoryText d_;
    QString path_;
    bool open_ = true;
};

// --- the office --------------------------------------------------------------------------------------

MemoryOffice::MemoryOffice() = default;
MemoryOffice::~MemoryOffice() = default;

// Called by each way of creating or opening a document, so a start error set later also stops
// those calls, even if the office is already running.
void MemoryOffice::Start()
{
    if (startError_)
        throw *startError_;
    running_ = true;
}

std::unique_ptr<SpreadsheetDocument> MemoryOffice::NewSpreadsheet(const QString& templatePath)
{
    Start();
    MemorySpreadsheet data;
    if (!templatePath.isEmpty()) {
        auto it = spreadsheets_.find(Key(templatePath));
        if (it == spreadsheets_.end())
            throw Error(kErrFileNotFound, QStringLiteral("Файл не найден: %1").arg(templatePath));
        // A copy, so work on the new document leaves the stored template as it was.
        data = it->second;
    } else {
        MemorySheet blank;
        blank.name = QStringLiteral("Лист1");
        data.sheets.push_back(std::move(blank));
    }
    data.templatePath = templatePath;
    // Counted after the lookups that may throw, so a failed call leaves the number of open
    // documents unchanged.
    ++openDocuments_;
    return std::make_unique<MemSpreadsheet>(this, std::move(data));
}

// Looks in the map, not on the disk: a file that exists but was neither put nor saved here is not
// found. The document gets a copy, and its edits reach the map through SaveAs alone.
std::unique_ptr<SpreadsheetDocument> MemoryOffice::OpenSpreadsheet(const QString& path)
{
    Start();
    auto it = spreadsheets_.find(Key(path));
    if (it == spreadsheets_.end())
        throw Error(kErrFileNotFound, QStringLiteral("Файл не найден: %1").arg(path));
    ++openDocuments_;
    return std::make_unique<MemSpreadsheet>(this, it->second);
}

std::unique_ptr<TextDocument> MemoryOffice::OpenText(const QString& path, bool)
{
    Start();
    auto it = texts_.find(Key(path));
    if (it == texts_.end())
        throw Error(kErrFileNotFound, QStringLiteral("Файл не найден: %1").arg(path));
    ++openDocuments_;
    // The document keeps the absolute key, so Save returns to the same entry even if the current
    // directory has changed since.
    return std::make_unique<MemText>(this, it->second, Key(path));
}

// An error makes Takes refuse this kind of change until it is replaced; an empty optional lifts
// the refusal.
void MemoryOffice::Refuse(SheetChange change, std::optional<Error> error)
{
    if (error)
        refused_.insert_or_assign(change, *error);
    else
        refused_.erase(change);
}

std::optional<Error> MemoryOffice::Refusal(SheetChange change) const
{
    auto it = refused_.find(change);
    return it == refused_.end() ? std::nullopt : std::optional<Error>(it->second);
}

// Stores a document directly, with no save checks, no file on disk and no entry in the list of
// saved paths.
void MemoryOffice::PutSpreadsheet(const QString& path, const MemorySpreadsheet& doc)
{
    spreadsheets_[Key(path)] = doc;
}

void MemoryOffice::PutText(const QString& path, const MemoryText& doc)
{
    texts_[Key(path)] = doc;
}

// The pointer leads into the map, so a later save or put under the same path changes what it
// shows. A path with no document gives null.
const MemorySpreadsheet* MemoryOffice::Spreadsheet(const QString& path) const
{
    auto it = spreadsheets_.find(Key(path));
    return it == spreadsheets_.end() ? nullptr : &it->second;
}

const MemoryText* MemoryOffice::Text(const QString& path) const
{
    auto it = texts_.find(Key(path));
    return it == texts_.end() ? nullptr : &it->second;
}

void MemoryOffice::Printed(const QString& path, const QString& printer, const MemoryText& doc)
{
    // Keeps the document as it was at the moment of printing; later edits do not reach the record.
    printed_.push_back(Print{path, printer, doc});
}

// Shared by both Store methods and run before the file is opened, since opening for writing would
// already empty an existing file. A set save error comes first and hides the others; the rest look
// at the real disk: the folder must exist, an existing file needs overwrite, and its owner must be
// allowed to write.
void MemoryOffice::CheckSave(const QString& path, bool overwrite)
{
    const QString what = QStringLiteral("Файл не удалось сохранить: %1").arg(path);
    if (saveError_)
        throw *saveError_;
    QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw Error(kErrFileAccess, what + QStringLiteral(": нет папки %1").arg(target.absolutePath()));
    if (target.exists() && !overwrite)
        throw Error(kErrFileAccess, what + QStringLiteral(": файл уже есть"));
    if (target.exists() && !(target.permissions() & QFileDevice::WriteOwner))
        throw Error(kErrFileAccess, what + QStringLiteral(": файл только для чтения"));
}

void MemoryOffice::Store(const QString& path, const MemorySpreadsheet& doc, bool overwrite)
{
    CheckSave(path, overwrite);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(kErrFileAccess, QStringLiteral("Файл не удалось сохранить: %1: %2").arg(path, f.errorString()));
    // The file holds just this marker line. It makes the path exist, so that a second save without
    // overwrite is refused; the contents live in the map.
    f.write("memory office spreadsheet\n");
    // Reached only once the file could be opened, so a failed save leaves the stored document and
    // the list of saved paths as they were. The list gains an entry per save, repeats included.
    spreadsheets_[Key(path)] = doc;
    saved_ << Key(path);
}

// Same steps as for spreadsheets, but into the map of texts, so OpenText finds the result and
// OpenSpreadsheet does not.
void MemoryOffice::Store(const QString& path, const MemoryText& doc, bool overwrite)
{
    CheckSave(path, overwrite);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(kErrFileAccess, QStringLiteral("Файл не удалось сохранить: %1: %2").arg(path, f.errorString()));
    f.write("memory office text\n");
    texts_[Key(path)] = doc;
    saved_ << Key(path);
}

}  // namespace office
