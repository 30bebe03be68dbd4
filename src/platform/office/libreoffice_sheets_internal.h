/*
 * Reads and changes a spreadsheet through the office's interfaces, counting rows and columns from
 * 1 towards the caller and from 0 towards the office. Single values queue in the sheet, and
 * between BeginChanges and EndChanges many changes wait as steps, each with a form for our routine
 * and a call that does the same directly. Flush sends both out in the order of the calls, and
 * methods that read cells, rows or columns go through it first. The document owns one wrapper per
 * sheet and lends them its null date and number format keys.
 */
#pragma once
// The spreadsheet classes of the LibreOffice layer: a sheet with its cells, formats and run of
// changes, and the document that holds the sheets. Their cells and formats live in
// libreoffice_sheets.cpp, their pages in libreoffice_sheets_pages.cpp. Internal to platform/office.
#include "platform/office/libreoffice_internal.h"

#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XHeaderFooterContent.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/BorderLine.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/TableBorder.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace office::lo {

class LoSpreadsheet;

// A step of a run of changes, in the form our routine takes it (RunSteps): its kind, then its items.
Sequence<Any> StepOf(const char* kind, std::initializer_list<Any> items);

// A 1-based row or column as the office counts it, from 0.
inline Any At(int position) { return Any(sal_Int32(position - 1)); }

// Keeps two queues: pending_ for single values and steps_ for whole changes. Values are turned
// into blocks before a step is added, so whatever is in pending_ is newer than every step. A
// method that goes straight to the office must call Flush first, or an older queued change would
// land on top of its own.
class LoSheet final : public Sheet {
public:
    LoSheet(LoSpreadsheet* doc, Reference<sheet::XSpreadsheet> s) : doc_(doc), sheet_(std::move(s)) {}

    QString Name() override
    {
        GUARD(QStringLiteral("Имя листа недоступно"), {
            return Q(Reference<container::XNamed>(sheet_, UNO_QUERY_THROW)->getName());
        })
    }
    // Made at once, outside both queues. The name is read back afterwards, and a sheet that ended
    // up with another name than the one asked for counts as a failure.
    void SetName(const QString& name) override
    {
        GUARD(QStringLiteral("Недопустимое имя листа: %1").arg(name), {
            Reference<container::XNamed>(sheet_, UNO_QUERY_THROW)->setName(U(name));
            if (Name() != name)
                throw Error(kErrOperation, QStringLiteral("Недопустимое имя листа: %1").arg(name));
        })
    }

    void SetValues(int row, int column, const Block& block) override;
    // Only queues the value, inside a run of changes or not; it reaches the office with the next
    // Flush. A second value for the same cell replaces the first.
    void SetCell(int row, int column, const CellValue& value) override
    {
        // Checked now, so that the error meets the caller who gave the wrong position and not some
        // later Flush.
        if (row < 1 || column < 1)
            throw Error(kErrOperation, QStringLiteral("Нет ячейки (%1, %2)").arg(row).arg(column));
        pending_[{row, column}] = value;
    }
    // Written at once, even in a run of changes. Without the Flush a value queued earlier for the
    // same cell would overwrite the formula later.
    void SetFormula(int row, int column, const QString& formula) override
    {
        Flush();
        GUARD(QStringLiteral("Формула не записана"), { Cell(row, column)->setFormula(U(formula)); })
    }

    Range UsedRange() override;
    std::vector<QStringList> Texts(const Range& range) override;
    Block Values(const Range& range) override;
    std::vector<Range> ContentRanges(const Range& range) override;
    QString Formula(int row, int column) override
    {
        Flush();
        GUARD(QStringLiteral("Ячейка недоступна"), { return Q(Cell(row, column)->getFormula()); })
    }

    void SetNumberFormat(const Range& range, const QString& formatCode) override;
    void SetBold(const Range& range, bool bold) override
    {
        SetProp(range, "CharWeight", Any(float(bold ? awt::FontWeight::BOLD : awt::FontWeight::NORMAL)));
    }
    void SetFontSize(const Range& range, double points) override
    {
        // CharHeight is a float property, so the size is narrowed before it goes into the Any.
        SetProp(range, "CharHeight", Any(float(points)));
    }
    void SetHorizontalAlignment(const Range& range, HAlign align) override
    {
        // The cast relies on HAlign numbering its values as CellHoriJustify does.
        SetProp(range, "HoriJustify", Any(table::CellHoriJustify(static_cast<int>(align))));
    }
    void SetHorizontalAlignments(const std::vector<Range>& ranges, HAlign align) override;
    void SetVerticalAlignment(const Range& range, VAlign align) override
    {
        // Unlike HoriJustify, this property takes a plain number and not an enum.
        SetProp(range, "VertJustify", Any(sal_Int32(static_cast<int>(align))));
    }
    void SetWrap(const Range& range, bool wrap) override { SetProp(range, "IsTextWrapped", Any(wrap)); }
    void SetRotation(const Range& range, int degrees) override
    {
        // Brings the angle into 0 to 359 and then into hundredths of a degree: -90 gives 270 and
        // 27000, 450 gives 90 and 9000. The second % is needed because the first keeps the sign of
        // a negative angle.
        SetProp(range, "RotateAngle", Any(sal_Int32(((degrees % 360) + 360) % 360 * 100)));
    }
    void Merge(const Range& range) override
    {
        // Checked before the step is kept, so a bad range fails in this call and not when the run
        // is made.
        CheckRange(range);
        Change(QStringLiteral("Ячейки не объединены"), StepOf("merge", {At(range.firstColumn), At(range.firstRow), At(range.lastColumn), At(range.lastRow)}),
               [this, range] { Reference<util::XMergeable>(CellRange(range), UNO_QUERY_THROW)->merge(true); });
    }
    // Sends the lines in one TableBorder. Its valid flags tell the office which of them to use; a
    // line whose flag is false leaves the border that is already there.
    void SetBorder(const Range& range, const TableBorder& b) override
    {
        auto line = [](const BorderLine& l) {
            table::BorderLine u;
            u.Color = l.color;
            u.InnerLineWidth = sal_Int16(l.innerWidth);
            u.OuterLineWidth = sal_Int16(l.outerWidth);
            u.LineDistance = sal_Int16(l.distance);
            return u;
        };
        table::TableBorder t;
        t.TopLine = line(b.top);
        t.BottomLine = line(b.bottom);
        t.LeftLine = line(b.left);
        t.RightLine = line(b.right);
        t.HorizontalLine = line(b.horizontal);
        t.VerticalLine = line(b.vertical);
        t.IsTopLineValid = b.topValid;
        t.IsBottomLineValid = b.bottomValid;
        t.IsLeftLineValid = b.leftValid;
        t.IsRightLineValid = b.rightValid;
        t.IsHorizontalLineValid = b.horizontalValid;
        t.IsVerticalLineValid = b.verticalValid;
        t.Distance = 0;
        // The distance to the contents is marked as not given, so the 0 above is not applied.
        t.IsDistanceValid = false;
        SetProp(range, "TableBorder", Any(t));
    }

    void SetColumnWidths(const std::vector<std::pair<int, int>>& widths) override;
    void SetColumnWidth(int column, int hundredthsMm) override { SetColumnWidths({{column, hundredthsMm}}); }
    int ColumnWidth(int column) override
    {
        Flush();
        GUARD(QStringLiteral("Ширина столбца недоступна"), {
            return ColumnProps(column)->getPropertyValue(OUString("Width")).get<sal_Int32>();
        })
    }
    // A row 0 high is a hidden row (the office keeps no height of 0; the file formats store the
    // row as hidden), as in Excel.
    void SetRowHeight(int row, int hundredthsMm) override
    {
        // Height comes before IsVisible in the list, and the steps keep that order. A height of
        // 500 also shows the row again if it was hidden before; a height of 0 or less only hides
        // it.
        if (hundredthsMm <= 0)
            SetRowProps(QStringLiteral("Высота строки не задана"), row, row, {{"IsVisible", Any(false)}});
        else
            SetRowProps(QStringLiteral("Высота строки не задана"), row, row,
                        {{"Height", Any(sal_Int32(hundredthsMm))}, {"IsVisible", Any(true)}});
    }
    // Answers 0 for a hidden row, to match SetRowHeight, although the office may still hold a
    // height for it.
    int RowHeight(int row) override
    {
        Flush();
        GUARD(QStringLiteral("Высота строки недоступна"), {
            Reference<beans::XPropertySet> props = RowProps(row);
            if (!props->getPropertyValue(OUString("IsVisible")).get<bool>())
                return 0;
            return props->getPropertyValue(OUString("Height")).get<sal_Int32>();
        })
    }
    // Leaves the height alone, so rows shown again come back as high as they were.
    void SetRowsHidden(int firstRow, int lastRow, bool hidden) override
    {
        SetRowProps(QStringLiteral("Строки не скрыты"), firstRow, lastRow, {{"IsVisible", Any(!hidden)}});
    }
    bool RowHidden(int row) override
    {
        Flush();
        GUARD(QStringLiteral("Строка недоступна"), {
            return !RowProps(row)->getPropertyValue(OUString("IsVisible")).get<bool>();
        })
    }
    // Columns to the right move left: deleting 2 from column 3 makes column 5 the new column 3.
    // Later steps count on that, so the change is kContent and a refusal fails the run. A count of
    // 0 or less deletes nothing but still flushes.
    void DeleteColumns(int column, int count) override
    {
        if (count <= 0) {
            Flush();
            return;
        }
        Change(QStringLiteral("Столбцы не удалены"), StepOf("delete", {At(column), Any(sal_Int32(count))}),
               [this, column, count] {
                   Reference<table::XColumnRowRange> crr(sheet_, UNO_QUERY_THROW);
                   crr->getColumns()->removeByIndex(column - 1, count);
               },
               kContent);
    }
    void SetRowsFitContents(bool on) override;
    void FitRowHeights(int firstRow, int lastRow) override
    {
        SetRowProps(QStringLiteral("Высота строк не подобрана"), firstRow, lastRow, {{"OptimalHeight", Any(true)}});
    }
    CellFormat Format(int row, int column) override;
    std::optional<CellFont> UniformFont(const Range& range) override;
    void SetPageSetup(const PageSetup& setup) override;
    PageSetup GetPageSetup() override;
    void ApplyPageSetup(const PageSetup& setup);
    void SetPrintLayout(const PrintLayout& layout) override;
    PrintLayout GetPrintLayout() override;
    void ApplyPrintLayout(const PrintLayout& layout);
    int PrintableWidth(bool landscape) override;

    // Nothing is sent here: values queued before the run stay in pending_ and go out with it.
    // Refusals and a failure left from an earlier run are dropped.
    void BeginChanges() override
    {
        batching_ = true;
        refused_.clear();
        failure_.reset();
    }
    // Sends what is still waiting and returns the formatting and printing changes the office
    // refused. The list is handed over by a swap, so a second call does not return it again.
    std::vector<RefusedChange> EndChanges() override
    {
        // Switched off before Flush, so the run is closed even when Flush throws.
        batching_ = false;
        Flush();
        // A refused value fails the run also when the call that met it went on.
        if (failure_) {
            // Copied before the reset, which destroys the stored error. The refusals are cleared
            // too, since a failed run reports only its failure.
            const Error failure = *failure_;
            failure_.reset();
            refused_.clear();
            throw failure;
        }
        std::vector<RefusedChange> refused;
        refused.swap(refused_);
        return refused;
    }

    // Writes the queued values and makes the changes kept for the run of changes.
    void Flush()
    {
        // The values come first although the steps are older. In a run a small block joins the end
        // of steps_; a block that is written directly makes SetValues run the older steps before
        // it. Either way the order of the calls holds, and RunSteps takes what is left.
        FlushCells();
        RunSteps();
    }
    Reference<sheet::XSpreadsheet> uno() const { return sheet_; }

private:
    // Takes positions from 1 and shifts them for the office; 0 and below are refused before they
    // could turn into negative indices.
    Reference<table::XCell> Cell(int row, int column)
    {
        if (row < 1 || column < 1)
            throw Error(kErrOperation, QStringLiteral("Нет ячейки (%1, %2)").arg(row).arg(column));
        return sheet_->getCellByPosition(column - 1, row - 1);
    }
    // Tests the start of the range and that it is not empty. A range that runs past the end of the
    // sheet is only met by the office call itself.
    static void CheckRange(const Range& r)
    {
        if (r.empty() || r.firstRow < 1 || r.firstColumn < 1)
            throw Error(kErrOperation, QStringLiteral("Пустой диапазон ячеек"));
    }
    Reference<table::XCellRange> CellRange(const Range& r)
    {
        CheckRange(r);
        return sheet_->getCellRangeByPosition(r.firstColumn - 1, r.firstRow - 1, r.lastColumn - 1, r.lastRow - 1);
    }
    Reference<beans::XPropertySet> ColumnProps(int column)
    {
        Reference<table::XColumnRowRange> crr(sheet_, UNO_QUERY_THROW);
        return Reference<beans::XPropertySet>(crr->getColumns()->getByIndex(column - 1), UNO_QUERY_THROW);
    }
    Reference<beans::XPropertySet> RowProps(int row)
    {
        Reference<table::XColumnRowRange> crr(sheet_, UNO_QUERY_THROW);
        return Reference<beans::XPropertySet>(crr->getRows()->getByIndex(row - 1), UNO_QUERY_THROW);
    }
    // Shared by the setters that put one property on one range. The lambda keeps name as a bare
    // pointer until the run is made, so it must be a string literal or live as long.
    void SetProp(const Range& range, const char* name, const Any& value)
    {
        CheckRange(range);
        Change(QStringLiteral("Формат ячеек не задан (%1)").arg(QString::fromLatin1(name)),
               StepOf("cells", {At(range.firstColumn), At(range.firstRow), At(range.lastColumn), At(range.lastRow),
                                Any(OUString::createFromAscii(name)), value}),
               [this, range, name, value] {
                   Reference<beans::XPropertySet>(CellRange(range), UNO_QUERY_THROW)
                       ->setPropertyValue(OUString::createFromAscii(name), value);
               });
    }
    // Properties of rows first..last, set in the order given.
    void SetRowProps(const QString& what, int firstRow, int lastRow, std::initializer_list<std::pair<const char*, Any>> props)
    {
        // One column is enough: the rows are taken from this range, and their properties act on
        // whole rows.
        const Range rows{firstRow, 1, lastRow, 1};
        CheckRange(rows);
        Sequence<OUString> names(static_cast<sal_Int32>(props.size()));
        Sequence<Any> values(static_cast<sal_Int32>(props.size()));
        int i = 0;
        for (const auto& [name, value] : props) {
            // Names and values become two lists that match by index: Height 500 with IsVisible
            // true gives {"Height", "IsVisible"} and {500, true}. The copies also outlive the
            // caller's initializer list, which the waiting step could not refer to.
            names.getArray()[i] = OUString::createFromAscii(name);
            values.getArray()[i++] = value;
        }
        Change(what, StepOf("rows", {At(firstRow), At(lastRow), Any(names), Any(values)}), [this, rows, names, values] {
            Reference<table::XColumnRowRange> crr(CellRange(rows), UNO_QUERY_THROW);
            Reference<beans::XPropertySet> target(crr->getRows(), UNO_QUERY_THROW);
            for (sal_Int32 k = 0; k < names.getLength(); ++k)
                target->setPropertyValue(names[k], values[k]);
        });
    }
    // What a change does: formats the sheet or sets how it prints (both skipped when the office
    // refuses them in a run, and listed apart by EndChanges), or changes its contents (never
    // skipped).
    enum Kind { kFormat, kPrinting, kContent };
    // A change: made now, or kept for the run of changes in the form our routine takes, with the
    // call that makes it on its own.
    void Change(const QString& what, Sequence<Any> step, std::function<void()> make, Kind kind = kFormat)
    {
        if (batching_) {
            // Queued values become steps ahead of this one. SetCell(1, 1, v) followed by SetBold
            // on that cell gives a "data" step and then a "cells" step, in the order of the calls.
            FlushCells();
            steps_.push_back(Step{std::move(step), std::move(make), what, kind});
            return;
        }
        // Outside a run the change is made at once, after everything that was still waiting.
        Flush();
        GUARD(what, { make(); })
    }
    void RunSteps();
    void FlushCells();
    void ApplyDateFormat(const std::vector<table::CellRangeAddress>& ranges);
    void SetPropOnRanges(const std::vector<table::CellRangeAddress>& ranges, const char* name, const Any& value);
    Reference<beans::XPropertySet> PageStyle();
    void SetHeaderFooterText(const Reference<text::XText>& text, const QString& codes);
    QString HeaderFooterCodes(const Reference<text::XText>& text);

    // form and make describe the same change, and RunSteps uses one or the other depending on
    // whether the routine ran. Whoever changes one of them must change the other to match.
    struct Step {
        Sequence<Any> form;
        std::function<void()> make;
        // Heads the error text when the step is refused.
        QString what;
        Kind kind = kFormat;
    };

    // Not owned: the document owns this sheet and must outlive it.
    LoSpreadsheet* doc_;
    Reference<sheet::XSpreadsheet> sheet_;
    // Keyed by (row, column), both from 1. The order of the keys is what lets FlushCells find
    // neighbouring cells in one pass.
    std::map<std::pair<int, int>, CellValue> pending_;
    bool batching_ = false;
    // In the order of the calls, which both ways of running keep.
    std::vector<Step> steps_;
    std::vector<RefusedChange> refused_;   // formatting the office refused in this run
    std::optional<Error> failure_;         // the first value it refused
};

// Owns the office document and the sheet wrappers. References and pointers to sheets that it hands
// out stay good until Close or its destruction.
class LoSpreadsheet final : public SpreadsheetDocument {
public:
    explicit LoSpreadsheet(Reference<lang::XComponent> doc) : doc_(std::move(doc))
    {
        // Dates in cells are day counts from this date, so it is read once, before any sheet can
        // use it. If the property yields no date, the default of nullDate_ stays.
        GUARD(QStringLiteral("Электронная таблица недоступна"), {
            Reference<beans::XPropertySet> props(doc_, UNO_QUERY_THROW);
            util::Date d;
            if (props->getPropertyValue(OUString("NullDate")) >>= d)
                nullDate_ = QDate(d.Year, d.Month, d.Day);
        })
    }
    ~LoSpreadsheet() override { CloseDoc(doc_); }

    QStringList SheetNames() override
    {
        GUARD(QStringLiteral("Листы недоступны"), {
            QStringList names;
            for (const OUString& n : Sheets()->getElementNames())
                names << Q(n);
            return names;
        })
    }
    // The index counts from 0, unlike rows and columns, and the message shows it from 1: index 4
    // in a document of three sheets reports number 5.
    Sheet& SheetAt(int index) override
    {
        GUARD(QStringLiteral("Нет листа с номером %1").arg(index + 1), {
            Reference<container::XIndexAccess> ia(Sheets(), UNO_QUERY_THROW);
            if (index < 0 || index >= ia->getCount())
                throw Error(kErrOperation, QStringLiteral("Нет листа с номером %1").arg(index + 1));
            return Wrap(Reference<sheet::XSpreadsheet>(ia->getByIndex(index), UNO_QUERY_THROW));
        })
    }
    // A missing sheet is an ordinary answer here, nullptr, where SheetAt throws. The document
    // keeps ownership of the sheet behind the pointer.
    Sheet* SheetByName(const QString& name) override
    {
        GUARD(QStringLiteral("Нет листа %1").arg(name), {
            Reference<sheet::XSpreadsheets> s = Sheets();
            if (!s->hasByName(U(name)))
                return nullptr;
            return &Wrap(Reference<sheet::XSpreadsheet>(s->getByName(U(name)), UNO_QUERY_THROW));
        })
    }
    // A document without a controller has no active sheet. The view is therefore queried without
    // the throwing form, and an empty result leads to the first sheet.
    Sheet& ActiveSheet() override
    {
        GUARD(QStringLiteral("Листы недоступны"), {
            Reference<frame::XModel> model(doc_, UNO_QUERY_THROW);
            Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
            if (view.is() && view->getActiveSheet().is())
                return Wrap(view->getActiveSheet());
        })
        return SheetAt(0);
    }
    void SaveAs(const QString& path, bool overwrite) override
    {
        // Queued changes live in the wrappers and not in the office document, so each sheet must
        // send its own before the copy is stored. A refused value throws here, before anything is
        // saved.
        for (auto& s : sheets_)
            s->Flush();
        // Without the preview picture: for a long list, laying out its first page for the picture
        // takes about a third of the whole save.
        StoreCopy(doc_, path, FilterFor(path, false), overwrite, false);
    }
    // Sheets handed out earlier are gone after this. Changes still queued in them are dropped, as
    // only SaveAs flushes on the way out.
    void Close() override
    {
        sheets_.clear();
        CloseDoc(doc_);
    }

    Reference<lang::XComponent> uno() const { return doc_; }
    QDate nullDate() const { return nullDate_; }
    // Finds the document's key for a format code, adding the format if it is new, and remembers
    // it, so a repeated code costs no call to the office.
    sal_Int32 FormatKey(const QString& code)
    {
        auto it = formatKeys_.find(code);
        if (it != formatKeys_.end())
            return it->second;
        Reference<util::XNumberFormatsSupplier> sup(doc_, UNO_QUERY_THROW);
        Reference<util::XNumberFormats> formats = sup->getNumberFormats();
        // The code is read by English (US) rules, so letters such as those in DD.MM.YYYY mean the
        // same whatever the language of the office.
        lang::Locale en(OUString("en"), OUString("US"), OUString());
        sal_Int32 key = formats->queryKey(U(code), en, false);
        // queryKey answers -1 for a code the document does not have yet.
        if (key < 0)
            key = formats->addNew(U(code), en);
        formatKeys_[code] = key;
        return key;
    }
    // The reverse of FormatKey: from the key stored in a cell to the code that reading the format
    // returns. It is not cached.
    QString FormatCode(sal_Int32 key)
    {
        Reference<util::XNumberFormatsSupplier> sup(doc_, UNO_QUERY_THROW);
        Reference<beans::XPropertySet> f = sup->getNumberFormats()->getByKey(key);
        return Q(f->getPropertyValue(OUString("FormatString")).get<OUString>());
    }
    // Uses the document's own factory, so what it creates belongs to this document.
    // SetPropOnRanges needs that for its container of ranges.
    Reference<uno::XInterface> CreateInstance(const char* service)
    {
        Reference<lang::XMultiServiceFactory> f(doc_, UNO_QUERY_THROW);
        return f->createInstance(OUString::createFromAscii(service));
    }

private:
    // The sheet list is fetched anew each time, so sheets added or renamed are seen. After
    // closing, an empty reference gives a clear error here.
    Reference<sheet::XSpreadsheets> Sheets()
    {
        if (!doc_.is())
            throw Error(kErrOperation, QStringLiteral("Электронная таблица закрыта"));
        return Reference<sheet::XSpreadsheetDocument>(doc_, UNO_QUERY_THROW)->getSheets();
    }
    // Gives one wrapper per office sheet, found by comparing the references. Two wrappers for one
    // sheet would each have their own queues, and changes would reach it out of order.
    Sheet& Wrap(const Reference<sheet::XSpreadsheet>& s)
    {
        for (auto& w : sheets_)
            if (w->uno() == s)
                return *w;
        // Held by unique_ptr, so references given out earlier stay valid when the vector grows.
        sheets_.push_back(std::make_unique<LoSheet>(this, s));
        return *sheets_.back();
    }

    Reference<lang::XComponent> doc_;
    std::vector<std::unique_ptr<LoSheet>> sheets_;
    // The default for a document that gives no null date of its own.
    QDate nullDate_{1899, 12, 30};
    std::map<QString, sal_Int32> formatKeys_;
};

}  // namespace office::lo
