/*
 * Turns each sheet call into a round trip: OFF_THREAD wraps it in a lambda, ui::LongWork::Call
 * runs that lambda, and the method returns afterwards. The lambda captures by reference, so the
 * methods rely on Call not returning before the lambda has finished; otherwise it would write to a
 * dead local. The object keeps no state besides the reference to the wrapped sheet, which must
 * outlive it. Rows, columns and ranges are passed on unchecked, so their limits are those of the
 * wrapped sheet.
 */
#include "books/sheet_off_thread.h"

#include "platform/ui/long_work.h"

namespace books {

// Each call of the sheet, off the GUI thread.
#define OFF_THREAD(...) ui::LongWork::Call([&] { __VA_ARGS__; })

QString OffThreadSheet::Name()
{
    // The result is declared outside the macro because locals inside the lambda are gone when it
    // ends. The lambda assigns to r through its reference, and the return reads it afterwards; the
    // other methods with a result work the same way.
    QString r;
    OFF_THREAD(r = sheet_.Name());
    return r;
}
void OffThreadSheet::SetName(const QString& name) { OFF_THREAD(sheet_.SetName(name)); }
// The lambda holds a reference to the caller's block, not a copy, so the block must stay unchanged
// until this method returns. The same goes for the other arguments taken by reference.
void OffThreadSheet::SetValues(int row, int column, const office::Block& block) { OFF_THREAD(sheet_.SetValues(row, column, block)); }
void OffThreadSheet::SetCell(int row, int column, const office::CellValue& value) { OFF_THREAD(sheet_.SetCell(row, column, value)); }
void OffThreadSheet::SetFormula(int row, int column, const QString& formula) { OFF_THREAD(sheet_.SetFormula(row, column, formula)); }
office::Range OffThreadSheet::UsedRange()
{
    office::Range r;
    OFF_THREAD(r = sheet_.UsedRange());
    return r;
}
std::vector<QStringList> OffThreadSheet::Texts(const office::Range& range)
{
    std::vector<QStringList> r;
    OFF_THREAD(r = sheet_.Texts(range));
    return r;
}
office::Block OffThreadSheet::Values(const office::Range& range)
{
    office::Block r;
    OFF_THREAD(r = sheet_.Values(range));
    return r;
}
QString OffThreadSheet::Formula(int row, int column)
{
    QString r;
    OFF_THREAD(r = sheet_.Formula(row, column));
    return r;
}
void OffThreadSheet::SetNumberFormat(const office::Range& range, const QString& formatCode)
{
    OFF_THREAD(sheet_.SetNumberFormat(range, formatCode));
}
void OffThreadSheet::SetBold(const office::Range& range, bool bold) { OFF_THREAD(sheet_.SetBold(range, bold)); }
void OffThreadSheet::SetFontSize(const office::Range& range, double points) { OFF_THREAD(sheet_.SetFontSize(range, points)); }
void OffThreadSheet::SetHorizontalAlignment(const office::Range& range, office::HAlign align)
{
    OFF_THREAD(sheet_.SetHorizontalAlignment(range, align));
}
// The whole list travels in one Call. Setting 200 ranges through SetHorizontalAlignment would take
// 200 of them.
void OffThreadSheet::SetHorizontalAlignments(const std::vector<office::Range>& ranges, office::HAlign align)
{
    OFF_THREAD(sheet_.SetHorizontalAlignments(ranges, align));
}
void OffThreadSheet::SetVerticalAlignment(const office::Range& range, office::VAlign align)
{
    OFF_THREAD(sheet_.SetVerticalAlignment(range, align));
}
void OffThreadSheet::SetWrap(const office::Range& range, bool wrap) { OFF_THREAD(sheet_.SetWrap(range, wrap)); }
void OffThreadSheet::SetRotation(const office::Range& range, int degrees) { OFF_THREAD(sheet_.SetRotation(range, degrees)); }
void OffThreadSheet::Merge(const office::Range& range) { OFF_THREAD(sheet_.Merge(range)); }
void OffThreadSheet::SetBorder(const office::Range& range, const office::TableBorder& border)
{
    OFF_THREAD(sheet_.SetBorder(range, border));
}
void OffThreadSheet::SetColumnWidth(int column, int hundredthsMm) { OFF_THREAD(sheet_.SetColumnWidth(column, hundredthsMm)); }
// Also one Call for the whole list, where twelve columns set through SetColumnWidth would take
// twelve.
void OffThreadSheet::SetColumnWidths(const std::vector<std::pair<int, int>>& widths) { OFF_THREAD(sheet_.SetColumnWidths(widths)); }
int OffThreadSheet::ColumnWidth(int column)
{
    // Unlike a QString, a plain int local has no defined value until it is given one, hence the 0
    // that the lambda overwrites.
    int r = 0;
    OFF_THREAD(r = sheet_.ColumnWidth(column));
    return r;
}
void OffThreadSheet::SetRowHeight(int row, int hundredthsMm) { OFF_THREAD(sheet_.SetRowHeight(row, hundredthsMm)); }
int OffThreadSheet::RowHeight(int row)
{
    int r = 0;
    OFF_THREAD(r = sheet_.RowHeight(row));
    return r;
}
void OffThreadSheet::SetRowsHidden(int firstRow, int lastRow, bool hidden) { OFF_THREAD(sheet_.SetRowsHidden(firstRow, lastRow, hidden)); }
bool OffThreadSheet::RowHidden(int row)
{
    bool r = false;
    OFF_THREAD(r = sheet_.RowHidden(row));
    return r;
}
void OffThreadSheet::DeleteColumns(int column, int count) { OFF_THREAD(sheet_.DeleteColumns(column, count)); }
void OffThreadSheet::SetRowsFitContents(bool on) { OFF_THREAD(sheet_.SetRowsFitContents(on)); }
void OffThreadSheet::FitRowHeights(int firstRow, int lastRow) { OFF_THREAD(sheet_.FitRowHeights(firstRow, lastRow)); }
office::CellFormat OffThreadSheet::Format(int row, int column)
{
    office::CellFormat r;
    OFF_THREAD(r = sheet_.Format(row, column));
    return r;
}
std::optional<office::CellFont> OffThreadSheet::UniformFont(const office::Range& range)
{
    // An empty optional is passed on unchanged, so the caller has to test the result before using
    // it.
    std::optional<office::CellFont> r;
    OFF_THREAD(r = sheet_.UniformFont(range));
    return r;
}
void OffThreadSheet::SetPageSetup(const office::PageSetup& setup) { OFF_THREAD(sheet_.SetPageSetup(setup)); }
office::PageSetup OffThreadSheet::GetPageSetup()
{
    office::PageSetup r;
    OFF_THREAD(r = sheet_.GetPageSetup());
    return r;
}
void OffThreadSheet::SetPrintLayout(const office::PrintLayout& layout) { OFF_THREAD(sheet_.SetPrintLayout(layout)); }
office::PrintLayout OffThreadSheet::GetPrintLayout()
{
    office::PrintLayout r;
    OFF_THREAD(r = sheet_.GetPrintLayout());
    return r;
}
int OffThreadSheet::PrintableWidth(bool landscape)
{
    int r = 0;
    OFF_THREAD(r = sheet_.PrintableWidth(landscape));
    return r;
}
// BeginChanges and EndChanges are two separate trips and nothing here ties them together: the
// caller pairs them, and the changes made in between go through Call one by one.
void OffThreadSheet::BeginChanges() { OFF_THREAD(sheet_.BeginChanges()); }
std::vector<office::RefusedChange> OffThreadSheet::EndChanges()
{
    // The refused changes are handed over in the return value and not kept in this object, so a
    // caller that drops the list cannot ask this class for it again.
    std::vector<office::RefusedChange> refused;
    OFF_THREAD(refused = sheet_.EndChanges());
    return refused;
}

#undef OFF_THREAD

}  // namespace books
