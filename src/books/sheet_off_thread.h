#pragma once
// Calls to the office made off the GUI thread. The office works in a process of its own and takes
// up to seconds over one call (a block of ten thousand rows, the save of a long list); each call
// goes through the long-work runner (ui::LongWork::Call), so that meanwhile the windows paint and
// the progress dialog takes "Отмена". The office must be running already: it is started on the
// GUI thread, since it ends with the thread that started it.
#include "platform/office/office.h"

namespace books {

// A sheet each of whose calls goes to `sheet` through ui::LongWork::Call.
class OffThreadSheet final : public office::Sheet {
public:
    explicit OffThreadSheet(office::Sheet& sheet) : sheet_(sheet) {}

    QString Name() override;
    void SetName(const QString& name) override;
    void SetValues(int row, int column, const office::Block& block) override;
    void SetCell(int row, int column, const office::CellValue& value) override;
    void SetFormula(int row, int column, const QString& formula) override;
    office::Range UsedRange() override;
    std::vector<QStringList> Texts(const office::Range& range) override;
    office::Block Values(const office::Range& range) override;
    QString Formula(int row, int column) override;
    void SetNumberFormat(const office::Range& range, const QString& formatCode) override;
    void SetBold(const office::Range& range, bool bold) override;
    void SetFontSize(const office::Range& range, double points) override;
    void SetHorizontalAlignment(const office::Range& range, office::HAlign align) override;
    void SetHorizontalAlignments(const std::vector<office::Range>& ranges, office::HAlign align) override;
    void SetVerticalAlignment(const office::Range& range, office::VAlign align) override;
    void SetWrap(const office::Range& range, bool wrap) override;
    void SetRotation(const office::Range& range, int degrees) override;
    void Merge(const office::Range& range) override;
    void SetBorder(const office::Range& range, const office::TableBorder& border) override;
    void SetColumnWidth(int column, int hundredthsMm) override;
    void SetColumnWidths(const std::vector<std::pair<int, int>>& widths) override;
    int ColumnWidth(int column) override;
    void SetRowHeight(int row, int hundredthsMm) override;
    int RowHeight(int row) override;
    void SetRowsHidden(int firstRow, int lastRow, bool hidden) override;
    bool RowHidden(int row) override;
    void DeleteColumns(int column, int count = 1) override;
    void SetRowsFitContents(bool on) override;
    void FitRowHeights(int firstRow, int lastRow) override;
    office::CellFormat Format(int row, int column) override;
    std::optional<office::CellFont> UniformFont(const office::Range& range) override;
    void SetPageSetup(const office::PageSetup& setup) override;
    office::PageSetup GetPageSetup() override;
    void SetPrintLayout(const office::PrintLayout& layout) override;
    office::PrintLayout GetPrintLayout() override;
    int PrintableWidth(bool landscape) override;
    void BeginChanges() override;
    std::vector<office::RefusedChange> EndChanges() override;

private:
    office::Sheet& sheet_;
};

}  // namespace books
