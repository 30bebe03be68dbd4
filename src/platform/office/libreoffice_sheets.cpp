// Spreadsheets through the office: sheets, their cells, formats, pages and runs of changes.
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

namespace {

class LoSpreadsheet;

// A step of a run of changes, in the form our routine takes it (RunSteps): its kind, then its items.
Sequence<Any> StepOf(const char* kind, std::initializer_list<Any> items)
{
    Sequence<Any> step(static_cast<sal_Int32>(items.size() + 1));
    Any* out = step.getArray();
    out[0] <<= OUString::createFromAscii(kind);
    for (const Any& item : items)
        *++out = item;
    return step;
}

// A 1-based row or column as the office counts it, from 0.
Any At(int position) { return Any(sal_Int32(position - 1)); }

// The parts of a header or footer text written in codes: "&P" the page number, "&N" the number of
// pages, "&A" the sheet's name, "&&" an ampersand. A field's part has the name of the field's
// service, a text's part none.
std::vector<std::pair<const char*, QString>> HeaderFooterParts(const QString& codes)
{
    std::vector<std::pair<const char*, QString>> parts;
    QString plain;
    auto flush = [&] {
        if (!plain.isEmpty())
            parts.push_back({nullptr, plain});
        plain.clear();
    };
    for (int i = 0; i < codes.size(); ++i) {
        const QChar c = codes[i];
        const QChar next = i + 1 < codes.size() ? codes[i + 1] : QChar();
        const char* field = nullptr;
        if (c == QLatin1Char('&') && next == QLatin1Char('P'))
            field = "com.sun.star.text.TextField.PageNumber";
        else if (c == QLatin1Char('&') && next == QLatin1Char('N'))
            field = "com.sun.star.text.TextField.PageCount";
        else if (c == QLatin1Char('&') && next == QLatin1Char('A'))
            field = "com.sun.star.text.TextField.SheetName";
        if (field) {
            flush();
            parts.push_back({field, QString()});
            ++i;
        } else if (c == QLatin1Char('&') && next == QLatin1Char('&')) {
            plain += c;
            ++i;
        } else {
            plain += c;
        }
    }
    flush();
    return parts;
}

class LoSheet final : public Sheet {
public:
    LoSheet(LoSpreadsheet* doc, Reference<sheet::XSpreadsheet> s) : doc_(doc), sheet_(std::move(s)) {}

    QString Name() override
    {
        GUARD(QStringLiteral("Имя листа недоступно"), {
            return Q(Reference<container::XNamed>(sheet_, UNO_QUERY_THROW)->getName());
        })
    }
    void SetName(const QString& name) override
    {
        GUARD(QStringLiteral("Недопустимое имя листа: %1").arg(name), {
            Reference<container::XNamed>(sheet_, UNO_QUERY_THROW)->setName(U(name));
            if (Name() != name)
                throw Error(kErrOperation, QStringLiteral("Недопустимое имя листа: %1").arg(name));
        })
    }

    void SetValues(int row, int column, const Block& block) override;
    void SetCell(int row, int column, const CellValue& value) override
    {
        if (row < 1 || column < 1)
            throw Error(kErrOperation, QStringLiteral("Нет ячейки (%1, %2)").arg(row).arg(column));
        pending_[{row, column}] = value;
    }
    void SetFormula(int row, int column, const QString& formula) override
    {
        Flush();
        GUARD(QStringLiteral("Формула не записана"), { Cell(row, column)->setFormula(U(formula)); })
    }

    Range UsedRange() override;
    std::vector<QStringList> Texts(const Range& range) override;
    Block Values(const Range& range) override;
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
        SetProp(range, "CharHeight", Any(float(points)));
    }
    void SetHorizontalAlignment(const Range& range, HAlign align) override
    {
        SetProp(range, "HoriJustify", Any(table::CellHoriJustify(static_cast<int>(align))));
    }
    void SetHorizontalAlignments(const std::vector<Range>& ranges, HAlign align) override;
    void SetVerticalAlignment(const Range& range, VAlign align) override
    {
        SetProp(range, "VertJustify", Any(sal_Int32(static_cast<int>(align))));
    }
    void SetWrap(const Range& range, bool wrap) override { SetProp(range, "IsTextWrapped", Any(wrap)); }
    void SetRotation(const Range& range, int degrees) override
    {
        SetProp(range, "RotateAngle", Any(sal_Int32(((degrees % 360) + 360) % 360 * 100)));
    }
    void Merge(const Range& range) override
    {
        CheckRange(range);
        Change(QStringLiteral("Ячейки не объединены"), StepOf("merge", {At(range.firstColumn), At(range.firstRow), At(range.lastColumn), At(range.lastRow)}),
               [this, range] { Reference<util::XMergeable>(CellRange(range), UNO_QUERY_THROW)->merge(true); });
    }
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
        if (hundredthsMm <= 0)
            SetRowProps(QStringLiteral("Высота строки не задана"), row, row, {{"IsVisible", Any(false)}});
        else
            SetRowProps(QStringLiteral("Высота строки не задана"), row, row,
                        {{"Height", Any(sal_Int32(hundredthsMm))}, {"IsVisible", Any(true)}});
    }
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

    void BeginChanges() override
    {
        batching_ = true;
        refused_.clear();
        failure_.reset();
    }
    std::vector<RefusedChange> EndChanges() override
    {
        batching_ = false;
        Flush();
        // A refused value fails the run also when the call that met it went on.
        if (failure_) {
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
        FlushCells();
        RunSteps();
    }
    Reference<sheet::XSpreadsheet> uno() const { return sheet_; }

private:
    Reference<table::XCell> Cell(int row, int column)
    {
        if (row < 1 || column < 1)
            throw Error(kErrOperation, QStringLiteral("Нет ячейки (%1, %2)").arg(row).arg(column));
        return sheet_->getCellByPosition(column - 1, row - 1);
    }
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
        const Range rows{firstRow, 1, lastRow, 1};
        CheckRange(rows);
        Sequence<OUString> names(static_cast<sal_Int32>(props.size()));
        Sequence<Any> values(static_cast<sal_Int32>(props.size()));
        int i = 0;
        for (const auto& [name, value] : props) {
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
            FlushCells();
            steps_.push_back(Step{std::move(step), std::move(make), what, kind});
            return;
        }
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

    struct Step {
        Sequence<Any> form;
        std::function<void()> make;
        QString what;
        Kind kind = kFormat;
    };

    LoSpreadsheet* doc_;
    Reference<sheet::XSpreadsheet> sheet_;
    std::map<std::pair<int, int>, CellValue> pending_;
    bool batching_ = false;
    std::vector<Step> steps_;
    std::vector<RefusedChange> refused_;   // formatting the office refused in this run
    std::optional<Error> failure_;         // the first value it refused
};

class LoSpreadsheet final : public SpreadsheetDocument {
public:
    explicit LoSpreadsheet(Reference<lang::XComponent> doc) : doc_(std::move(doc))
    {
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
    Sheet& SheetAt(int index) override
    {
        GUARD(QStringLiteral("Нет листа с номером %1").arg(index + 1), {
            Reference<container::XIndexAccess> ia(Sheets(), UNO_QUERY_THROW);
            if (index < 0 || index >= ia->getCount())
                throw Error(kErrOperation, QStringLiteral("Нет листа с номером %1").arg(index + 1));
            return Wrap(Reference<sheet::XSpreadsheet>(ia->getByIndex(index), UNO_QUERY_THROW));
        })
    }
    Sheet* SheetByName(const QString& name) override
    {
        GUARD(QStringLiteral("Нет листа %1").arg(name), {
            Reference<sheet::XSpreadsheets> s = Sheets();
            if (!s->hasByName(U(name)))
                return nullptr;
            return &Wrap(Reference<sheet::XSpreadsheet>(s->getByName(U(name)), UNO_QUERY_THROW));
        })
    }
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
        for (auto& s : sheets_)
            s->Flush();
        // Without the preview picture: for a long list, laying out its first page for the picture
        // takes about a third of the whole save.
        StoreCopy(doc_, path, FilterFor(path, false), overwrite, false);
    }
    void Close() override
    {
        sheets_.clear();
        CloseDoc(doc_);
    }

    Reference<lang::XComponent> uno() const { return doc_; }
    QDate nullDate() const { return nullDate_; }
    sal_Int32 FormatKey(const QString& code)
    {
        auto it = formatKeys_.find(code);
        if (it != formatKeys_.end())
            return it->second;
        Reference<util::XNumberFormatsSupplier> sup(doc_, UNO_QUERY_THROW);
        Reference<util::XNumberFormats> formats = sup->getNumberFormats();
        lang::Locale en(OUString("en"), OUString("US"), OUString());
        sal_Int32 key = formats->queryKey(U(code), en, false);
        if (key < 0)
            key = formats->addNew(U(code), en);
        formatKeys_[code] = key;
        return key;
    }
    QString FormatCode(sal_Int32 key)
    {
        Reference<util::XNumberFormatsSupplier> sup(doc_, UNO_QUERY_THROW);
        Reference<beans::XPropertySet> f = sup->getNumberFormats()->getByKey(key);
        return Q(f->getPropertyValue(OUString("FormatString")).get<OUString>());
    }
    Reference<uno::XInterface> CreateInstance(const char* service)
    {
        Reference<lang::XMultiServiceFactory> f(doc_, UNO_QUERY_THROW);
        return f->createInstance(OUString::createFromAscii(service));
    }

private:
    Reference<sheet::XSpreadsheets> Sheets()
    {
        if (!doc_.is())
            throw Error(kErrOperation, QStringLiteral("Электронная таблица закрыта"));
        return Reference<sheet::XSpreadsheetDocument>(doc_, UNO_QUERY_THROW)->getSheets();
    }
    Sheet& Wrap(const Reference<sheet::XSpreadsheet>& s)
    {
        for (auto& w : sheets_)
            if (w->uno() == s)
                return *w;
        sheets_.push_back(std::make_unique<LoSheet>(this, s));
        return *sheets_.back();
    }

    Reference<lang::XComponent> doc_;
    std::vector<std::unique_ptr<LoSheet>> sheets_;
    QDate nullDate_{1899, 12, 30};
    std::map<QString, sal_Int32> formatKeys_;
};

// Blocks of up to so many cells wait for the run of changes, when one is open.
constexpr size_t kSmallBlock = 512;

void LoSheet::SetValues(int row, int column, const Block& block)
{
    size_t width = 0;
    for (const Row& r : block)
        width = std::max(width, r.size());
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
            table::CellRangeAddress a;
            a.StartColumn = column - 1 + static_cast<sal_Int32>(c);
            a.EndColumn = a.StartColumn;
            a.StartRow = row - 1 + runStart[c];
            a.EndRow = row - 1 + endRow;
            dateRuns.push_back(a);
            runStart[c] = -1;
        };
        for (size_t r = 0; r < block.size(); ++r) {
            Sequence<Any> line(static_cast<sal_Int32>(width));
            Any* cells = line.getArray();
            for (size_t c = 0; c < width; ++c) {
                const CellValue v = c < block[r].size() ? block[r][c] : CellValue();
                bool isDate = false;
                switch (v.kind) {
                case CellValue::Empty: cells[c] <<= OUString(); break;
                case CellValue::Text: cells[c] <<= U(v.text); break;
                case CellValue::Number: cells[c] <<= v.number; break;
                case CellValue::Date:
                    if (v.date.isValid()) {
                        cells[c] <<= double(nullDate.daysTo(v.date));
                        isDate = true;
                    } else {
                        cells[c] <<= OUString();
                    }
                    break;
                }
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

void LoSheet::ApplyDateFormat(const std::vector<table::CellRangeAddress>& runs)
{
    SetPropOnRanges(runs, "NumberFormat", Any(doc_->FormatKey(QStringLiteral("DD.MM.YYYY"))));
}

// One property over several blocks of this sheet in one call: the office takes them as one list
// of ranges.
void LoSheet::SetPropOnRanges(const std::vector<table::CellRangeAddress>& ranges, const char* name, const Any& value)
{
    const sal_Int16 sheetIndex = Reference<sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress().Sheet;
    Sequence<table::CellRangeAddress> seq(static_cast<sal_Int32>(ranges.size()));
    auto* out = seq.getArray();
    for (size_t i = 0; i < ranges.size(); ++i) {
        out[i] = ranges[i];
        out[i].Sheet = sheetIndex;
    }
    Reference<sheet::XSheetCellRangeContainer> container(doc_->CreateInstance("com.sun.star.sheet.SheetCellRanges"),
                                                         UNO_QUERY_THROW);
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
            Sequence<Any> parts;
            std::vector<sal_Int32> indices;
            std::vector<QString> messages;
            if (!PartsOf(result, 2, parts) || !NumbersOf(parts[0], indices) || !TextsOf(parts[1], messages) ||
                indices.size() != messages.size())
                BadAnswer("RunSteps", what);
            for (size_t k = 0; k < indices.size(); ++k) {
                if (indices[k] < 0 || size_t(indices[k]) >= steps.size())
                    BadAnswer("RunSteps", what);
                refused.emplace_back(size_t(indices[k]), BasicMessage(messages[k]));
            }
        }
    })
    if (!ran) {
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
        if (steps[i].kind != kContent) {
            refused_.push_back(RefusedChange{steps[i].what, message, steps[i].kind == kPrinting});
        } else if (!failure_) {
            failure_.emplace(kErrOperation, steps[i].what + QStringLiteral(": ") + message);
            failed = true;
        }
    }
    if (failed)
        throw *failure_;
}

// Queued single values go out as blocks: runs of neighbouring cells in a row, stacked into
// rectangles while the rows below have the same run.
void LoSheet::FlushCells()
{
    if (pending_.empty())
        return;
    std::map<std::pair<int, int>, CellValue> cells;
    cells.swap(pending_);
    struct Rect {
        int firstRow, lastRow;
    };
    std::map<std::pair<int, int>, Rect> open;  // (first column, last column) -> rows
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
        const int row = it->first.first;
        std::vector<std::pair<int, int>> runs;
        while (it != cells.end() && it->first.first == row) {
            int c1 = it->first.second, c2 = c1;
            ++it;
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
    for (const auto& [run, rect] : open)
        write(run.first, run.second, rect);
}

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
            if (Cell(r.firstRow, r.firstColumn)->getType() == table::CellContentType_EMPTY)
                return Range{};
        }
        return r;
    })
}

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
                if (a >>= d) {
                    if (isDate[r][c]) {
                        CellValue v;
                        v.kind = CellValue::Date;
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

void LoSheet::SetNumberFormat(const Range& range, const QString& formatCode)
{
    Flush();
    GUARD(QStringLiteral("Формат чисел не задан: %1").arg(formatCode), {
        sal_Int32 key = doc_->FormatKey(formatCode);
        Reference<beans::XPropertySet>(CellRange(range), UNO_QUERY_THROW)->setPropertyValue(OUString("NumberFormat"), Any(key));
    })
}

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
        CheckRange(r);
        table::CellRangeAddress a;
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
        values.getArray()[i] = std::max(0, widths[i].second);
    }
    Change(QStringLiteral("Ширина столбца не задана"), StepOf("widths", {Any(columns), Any(values)}), [this, columns, values] {
        for (sal_Int32 k = 0; k < columns.getLength(); ++k)
            ColumnProps(columns[k] + 1)->setPropertyValue(OUString("Width"), Any(values[k]));
    });
}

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

void LoSheet::SetRowsFitContents(bool on)
{
    Change(QStringLiteral("Подбор высоты строк не переключен"), StepOf("document", {Any(OUString("IsAdjustHeightEnabled")), Any(on)}),
           [this, on] {
               Reference<beans::XPropertySet>(doc_->uno(), UNO_QUERY_THROW)
                   ->setPropertyValue(OUString("IsAdjustHeightEnabled"), Any(on));
           });
}

Reference<beans::XPropertySet> LoSheet::PageStyle()
{
    const OUString name = Reference<beans::XPropertySet>(sheet_, UNO_QUERY_THROW)->getPropertyValue(OUString("PageStyle")).get<OUString>();
    Reference<container::XNameAccess> styles(
        Reference<style::XStyleFamiliesSupplier>(doc_->uno(), UNO_QUERY_THROW)->getStyleFamilies()->getByName(OUString("PageStyles")),
        UNO_QUERY_THROW);
    return Reference<beans::XPropertySet>(styles->getByName(name), UNO_QUERY_THROW);
}

// The text of a header or footer part from codes (HeaderFooterParts).
void LoSheet::SetHeaderFooterText(const Reference<text::XText>& text, const QString& codes)
{
    text->setString(OUString());
    Reference<text::XTextCursor> cursor = text->createTextCursor();
    cursor->gotoEnd(false);
    for (const auto& [field, plain] : HeaderFooterParts(codes)) {
        if (field) {
            Reference<text::XTextContent> content(doc_->CreateInstance(field), UNO_QUERY_THROW);
            text->insertTextContent(Reference<text::XTextRange>(cursor, UNO_QUERY_THROW), content, false);
        } else {
            text->insertString(Reference<text::XTextRange>(cursor, UNO_QUERY_THROW), U(plain), false);
        }
    }
}

QString LoSheet::HeaderFooterCodes(const Reference<text::XText>& text)
{
    QString out;
    Reference<container::XEnumeration> paragraphs =
        Reference<container::XEnumerationAccess>(text, UNO_QUERY_THROW)->createEnumeration();
    bool first = true;
    while (paragraphs->hasMoreElements()) {
        if (!first)
            out += QLatin1Char('\n');
        first = false;
        Reference<container::XEnumerationAccess> paragraph(paragraphs->nextElement(), UNO_QUERY);
        if (!paragraph.is())
            continue;
        Reference<container::XEnumeration> portions = paragraph->createEnumeration();
        while (portions->hasMoreElements()) {
            Reference<text::XTextRange> portion(portions->nextElement(), UNO_QUERY_THROW);
            Reference<beans::XPropertySet> props(portion, UNO_QUERY);
            OUString type;
            if (props.is())
                props->getPropertyValue(OUString("TextPortionType")) >>= type;
            if (type == "TextField") {
                Reference<lang::XServiceInfo> field(props->getPropertyValue(OUString("TextField")), UNO_QUERY);
                if (field.is() && field->supportsService(OUString("com.sun.star.text.TextField.PageNumber")))
                    out += QStringLiteral("&P");
                else if (field.is() && field->supportsService(OUString("com.sun.star.text.TextField.PageCount")))
                    out += QStringLiteral("&N");
                else if (field.is() && field->supportsService(OUString("com.sun.star.text.TextField.SheetName")))
                    out += QStringLiteral("&A");
                else
                    out += Q(portion->getString());
            } else {
                out += Q(portion->getString()).replace(QLatin1Char('&'), QStringLiteral("&&"));
            }
        }
    }
    return out;
}

void LoSheet::SetPageSetup(const PageSetup& setup)
{
    // The parts of the header and footer as our routine takes them (SetPage).
    auto parts = [](const QString& codes, Sequence<OUString>& kinds, Sequence<OUString>& texts) {
        const auto list = HeaderFooterParts(codes);
        kinds.realloc(static_cast<sal_Int32>(list.size()));
        texts.realloc(static_cast<sal_Int32>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            kinds.getArray()[i] = list[i].first ? OUString::createFromAscii(list[i].first) : OUString();
            texts.getArray()[i] = U(list[i].second);
        }
    };
    Sequence<OUString> headerKinds, headerTexts, footerKinds, footerTexts;
    parts(setup.header, headerKinds, headerTexts);
    parts(setup.footer, footerKinds, footerTexts);
    const bool titled = setup.titleRowFirst > 0 && setup.titleRowLast >= setup.titleRowFirst;
    Change(QStringLiteral("Параметры страницы не заданы"),
           StepOf("page", {Any(setup.landscape), Any(sal_Int16(std::max(0, setup.pagesWide))),
                           Any(sal_Int16(std::max(0, setup.pagesTall))), Any(sal_Int32(titled ? setup.titleRowFirst - 1 : -1)),
                           Any(sal_Int32(titled ? setup.titleRowLast - 1 : -1)), Any(headerKinds), Any(headerTexts),
                           Any(footerKinds), Any(footerTexts), Any(sal_Int32(std::max(0, setup.margins)))}),
           [this, setup] { ApplyPageSetup(setup); }, kPrinting);
}

void LoSheet::SetPrintLayout(const PrintLayout& layout)
{
    const bool titleColumns = layout.titleColumnFirst > 0 && layout.titleColumnLast >= layout.titleColumnFirst;
    const Range& area = layout.printArea;
    const bool areaGiven = !area.empty() && area.firstRow >= 1 && area.firstColumn >= 1;
    Change(QStringLiteral("Параметры печати листа не заданы"),
           StepOf("print", {Any(sal_Int16(std::clamp(layout.scale, 10, 400))),
                            Any(sal_Int32(titleColumns ? layout.titleColumnFirst - 1 : -1)),
                            Any(sal_Int32(titleColumns ? layout.titleColumnLast - 1 : -1)), Any(layout.acrossFirst),
                            Any(sal_Int32(areaGiven ? area.firstColumn - 1 : -1)), Any(sal_Int32(areaGiven ? area.firstRow - 1 : -1)),
                            Any(sal_Int32(areaGiven ? area.lastColumn - 1 : -1)), Any(sal_Int32(areaGiven ? area.lastRow - 1 : -1))}),
           [this, layout] { ApplyPrintLayout(layout); }, kPrinting);
}

void LoSheet::ApplyPrintLayout(const PrintLayout& layout)
{
    Reference<beans::XPropertySet> style = PageStyle();
    // A scale of its own would end the page's scaling to pages.
    // Each change here lays out the pages again: what already is as asked is left as it is.
    const sal_Int16 scale = sal_Int16(std::clamp(layout.scale, 10, 400));
    if (style->getPropertyValue(OUString("ScaleToPagesX")).get<sal_Int16>() == 0 &&
        style->getPropertyValue(OUString("ScaleToPagesY")).get<sal_Int16>() == 0 &&
        style->getPropertyValue(OUString("ScaleToPages")).get<sal_Int16>() == 0 &&
        style->getPropertyValue(OUString("PageScale")).get<sal_Int16>() != scale)
        style->setPropertyValue(OUString("PageScale"), Any(scale));
    if (style->getPropertyValue(OUString("PrintDownFirst")).get<bool>() != !layout.acrossFirst)
        style->setPropertyValue(OUString("PrintDownFirst"), Any(!layout.acrossFirst));
    Reference<sheet::XPrintAreas> areas(sheet_, UNO_QUERY_THROW);
    const sal_Int16 sheetIndex = Reference<sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress().Sheet;
    if (layout.titleColumnFirst > 0 && layout.titleColumnLast >= layout.titleColumnFirst) {
        table::CellRangeAddress columns;
        columns.Sheet = sheetIndex;
        columns.StartColumn = layout.titleColumnFirst - 1;
        columns.EndColumn = layout.titleColumnLast - 1;
        areas->setTitleColumns(columns);
        areas->setPrintTitleColumns(true);
    } else if (areas->getPrintTitleColumns()) {
        areas->setPrintTitleColumns(false);
    }
    const Range& a = layout.printArea;
    if (!a.empty() && a.firstRow >= 1 && a.firstColumn >= 1) {
        table::CellRangeAddress area;
        area.Sheet = sheetIndex;
        area.StartColumn = a.firstColumn - 1;
        area.StartRow = a.firstRow - 1;
        area.EndColumn = a.lastColumn - 1;
        area.EndRow = a.lastRow - 1;
        areas->setPrintAreas(Sequence<table::CellRangeAddress>(&area, 1));
    } else {
        areas->setPrintAreas(Sequence<table::CellRangeAddress>());
    }
}

PrintLayout LoSheet::GetPrintLayout()
{
    Flush();
    GUARD(QStringLiteral("Параметры печати листа недоступны"), {
        PrintLayout layout;
        Reference<beans::XPropertySet> style = PageStyle();
        layout.scale = style->getPropertyValue(OUString("PageScale")).get<sal_Int16>();
        layout.acrossFirst = !style->getPropertyValue(OUString("PrintDownFirst")).get<bool>();
        Reference<sheet::XPrintAreas> areas(sheet_, UNO_QUERY_THROW);
        if (areas->getPrintTitleColumns()) {
            const table::CellRangeAddress columns = areas->getTitleColumns();
            layout.titleColumnFirst = columns.StartColumn + 1;
            layout.titleColumnLast = columns.EndColumn + 1;
        }
        const Sequence<table::CellRangeAddress> printed = areas->getPrintAreas();
        if (printed.getLength() > 0)
            layout.printArea = Range{printed[0].StartRow + 1, printed[0].StartColumn + 1, printed[0].EndRow + 1, printed[0].EndColumn + 1};
        return layout;
    })
}

int LoSheet::PrintableWidth(bool landscape)
{
    Flush();
    GUARD(QStringLiteral("Параметры страницы недоступны"), {
        Reference<beans::XPropertySet> style = PageStyle();
        awt::Size size;
        style->getPropertyValue(OUString("Size")) >>= size;
        const sal_Int32 width = landscape ? std::max(size.Width, size.Height) : std::min(size.Width, size.Height);
        return int(width - style->getPropertyValue(OUString("LeftMargin")).get<sal_Int32>() -
                   style->getPropertyValue(OUString("RightMargin")).get<sal_Int32>());
    })
}

void LoSheet::ApplyPageSetup(const PageSetup& setup)
{
    Reference<beans::XPropertySet> style = PageStyle();
    // The page's properties are read and written a few at a time (names in alphabetical order).
    Reference<beans::XMultiPropertySet> multi(style, UNO_QUERY_THROW);
    Sequence<OUString> present(3);
    present.getArray()[0] = "FooterIsShared";
    present.getArray()[1] = "HeaderIsShared";
    present.getArray()[2] = "Size";
    const Sequence<Any> had = multi->getPropertyValues(present);
    bool footerShared = false, headerShared = false;
    awt::Size size;
    const bool sized = had.getLength() == 3 && (had[2] >>= size);
    if (had.getLength() == 3) {
        had[0] >>= footerShared;
        had[1] >>= headerShared;
    }
    std::vector<std::pair<OUString, Any>> changes = {
        {OUString("FooterIsOn"), Any(!setup.footer.isEmpty())},
        {OUString("HeaderIsOn"), Any(!setup.header.isEmpty())},
        {OUString("IsLandscape"), Any(setup.landscape)},
        {OUString("ScaleToPagesX"), Any(sal_Int16(std::max(0, setup.pagesWide)))},
        {OUString("ScaleToPagesY"), Any(sal_Int16(std::max(0, setup.pagesTall)))},
    };
    if (sized && (size.Width > size.Height) != setup.landscape) {
        std::swap(size.Width, size.Height);
        changes.push_back({OUString("Size"), Any(size)});
    }
    if (setup.margins > 0)
        for (const char* side : {"BottomMargin", "LeftMargin", "RightMargin", "TopMargin"})
            changes.push_back({OUString::createFromAscii(side), Any(sal_Int32(setup.margins))});
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Sequence<OUString> names(static_cast<sal_Int32>(changes.size()));
    Sequence<Any> values(static_cast<sal_Int32>(changes.size()));
    for (size_t i = 0; i < changes.size(); ++i) {
        names.getArray()[i] = changes[i].first;
        values.getArray()[i] = changes[i].second;
    }
    multi->setPropertyValues(names, values);

    // A left page's text is its own only where the page does not share the right page's.
    auto part = [&](const char* right, const char* left, bool shared, const QString& codes) {
        if (codes.isEmpty())
            return;
        for (const char* name : {right, left}) {
            if (name == left && shared)
                break;
            Reference<sheet::XHeaderFooterContent> content(style->getPropertyValue(OUString::createFromAscii(name)),
                                                           UNO_QUERY_THROW);
            content->getLeftText()->setString(OUString());
            content->getRightText()->setString(OUString());
            SetHeaderFooterText(content->getCenterText(), codes);
            style->setPropertyValue(OUString::createFromAscii(name), Any(content));
        }
    };
    part("RightPageHeaderContent", "LeftPageHeaderContent", headerShared, setup.header);
    part("RightPageFooterContent", "LeftPageFooterContent", footerShared, setup.footer);

    // The rows printed on every page last: setting them lays out the pages, and after that every
    // change of the page lays them out again.
    Reference<sheet::XPrintAreas> areas(sheet_, UNO_QUERY_THROW);
    if (setup.titleRowFirst > 0 && setup.titleRowLast >= setup.titleRowFirst) {
        table::CellRangeAddress rows;
        rows.Sheet = Reference<sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress().Sheet;
        rows.StartRow = setup.titleRowFirst - 1;
        rows.EndRow = setup.titleRowLast - 1;
        areas->setTitleRows(rows);
        areas->setPrintTitleRows(true);
    } else if (areas->getPrintTitleRows()) {
        areas->setPrintTitleRows(false);
    }
}

PageSetup LoSheet::GetPageSetup()
{
    Flush();
    GUARD(QStringLiteral("Параметры страницы недоступны"), {
        PageSetup setup;
        Reference<beans::XPropertySet> style = PageStyle();
        setup.landscape = style->getPropertyValue(OUString("IsLandscape")).get<bool>();
        setup.pagesWide = style->getPropertyValue(OUString("ScaleToPagesX")).get<sal_Int16>();
        setup.pagesTall = style->getPropertyValue(OUString("ScaleToPagesY")).get<sal_Int16>();
        Reference<sheet::XPrintAreas> areas(sheet_, UNO_QUERY_THROW);
        if (areas->getPrintTitleRows()) {
            const table::CellRangeAddress rows = areas->getTitleRows();
            setup.titleRowFirst = rows.StartRow + 1;
            setup.titleRowLast = rows.EndRow + 1;
        }
        auto part = [&](const char* on, const char* name) {
            if (!style->getPropertyValue(OUString::createFromAscii(on)).get<bool>())
                return QString();
            Reference<sheet::XHeaderFooterContent> content(style->getPropertyValue(OUString::createFromAscii(name)),
                                                           UNO_QUERY_THROW);
            return HeaderFooterCodes(content->getCenterText());
        };
        setup.header = part("HeaderIsOn", "RightPageHeaderContent");
        setup.footer = part("FooterIsOn", "RightPageFooterContent");
        return setup;
    })
}

}  // namespace



std::unique_ptr<SpreadsheetDocument> MakeSpreadsheet(Reference<lang::XComponent> doc)
{
    return std::make_unique<LoSpreadsheet>(std::move(doc));
}

}  // namespace office::lo
