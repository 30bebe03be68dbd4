// Text documents through the office: frames, tables, fields, pages.
#include "platform/office/libreoffice_internal.h"

#include <QHash>
#include <QRegularExpression>

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/style/GraphicLocation.hpp>
#include <com/sun/star/style/XStyle.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/HoriOrientation.hpp>
#include <com/sun/star/text/VertOrientation.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextFramesSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XReplaceDescriptor.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <com/sun/star/util/XSearchDescriptor.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/view/XPrintable.hpp>

#include <algorithm>
#include <optional>

namespace office::lo {

namespace {

class LoText final : public TextDocument {
public:
    LoText(Reference<lang::XComponent> doc, QString path) : doc_(std::move(doc)), path_(std::move(path)) {}
    ~LoText() override { Close(); }

    std::vector<FrameInfo> Frames() override
    {
        Settle();
        GUARD(QStringLiteral("Рамки документа недоступны"), {
            std::vector<FrameInfo> out;
            int n = 0;
            for (const auto& shape : FrameShapes()) {
                FrameInfo f;
                f.ordinal = ++n;
                Reference<lang::XServiceInfo> info(shape, UNO_QUERY);
                f.group = info.is() && info->supportsService(OUString("com.sun.star.drawing.GroupShape"));
                Reference<container::XNamed> named(shape, UNO_QUERY);
                if (named.is())
                    f.name = Q(named->getName());
                Reference<text::XText> text(shape, UNO_QUERY);
                if (text.is() && !f.group)
                    f.text = Q(text->getString()).replace(QLatin1Char('\r'), QString());
                awt::Point pos = Position(shape);
                f.left = pos.X;
                f.top = pos.Y;
                awt::Size size = shape->getSize();
                f.width = size.Width;
                f.height = size.Height;
                out.push_back(f);
            }
            return out;
        })
    }
    std::vector<TableInfo> Tables() override
    {
        GUARD(QStringLiteral("Таблицы документа недоступны"), {
            std::vector<TableInfo> out;
            // Names, first cells and spaces of every table in one call, where the office can
            // (read with the fields while the document is unchanged).
            std::optional<TableSurvey> survey = std::move(survey_);
            survey_.reset();
            if (!survey) {
                const QString what = QStringLiteral("Таблицы документа недоступны");
                Sequence<Any> args(1);
                args[0] <<= doc_;
                Any result;
                Sequence<Any> parts;
                if (RunRoutine("TableList", what, args, result)) {
                    survey.emplace();
                    if (!PartsOf(result, 4, parts) || !SurveyOf(parts[0], parts[1], parts[2], parts[3], *survey))
                        BadAnswer("TableList", what);
                }
            }

            if (survey) {
                for (std::size_t i = 0; i < survey->tables.size(); ++i) {
                    const Reference<text::XTextTable>& t = survey->tables[i];
                    TableInfo info;
                    info.number = static_cast<int>(i) + 1;
                    info.name = survey->names[i];
                    tables_[info.name] = t;
                    info.firstCellText = QString(survey->firsts[i]).remove(QLatin1Char('\r')).remove(QChar(7));
                    info.top = survey->tops[i];
                    if (WordFormat()) {
                        Reference<beans::XPropertySet> before = ParagraphBefore(t);
                        if (before.is())
                            info.top += before->getPropertyValue(OUString("ParaBottomMargin")).get<sal_Int32>();
                    }
                    out.push_back(info);
                }
                // The cells' texts stay for TableTexts() while the document is unchanged.
                if (!survey->cells.empty())
                    survey_ = std::move(survey);
                return out;
            }
            Reference<container::XIndexAccess> tables(
                Reference<text::XTextTablesSupplier>(doc_, UNO_QUERY_THROW)->getTextTables(), UNO_QUERY_THROW);
            for (sal_Int32 i = 0; i < tables->getCount(); ++i) {
                Reference<text::XTextTable> t(tables->getByIndex(i), UNO_QUERY_THROW);
                TableInfo info;
                info.number = i + 1;
                info.name = Q(Reference<container::XNamed>(t, UNO_QUERY_THROW)->getName());
                tables_[info.name] = t;
                Reference<text::XText> a1(t->getCellByName(OUString("A1")), UNO_QUERY);
                if (a1.is())
                    info.firstCellText = Q(a1->getString()).remove(QLatin1Char('\r')).remove(QChar(7));
                info.top = Reference<beans::XPropertySet>(t, UNO_QUERY_THROW)->getPropertyValue(OUString("TopMargin")).get<sal_Int32>();
                if (WordFormat()) {
                    Reference<beans::XPropertySet> before = ParagraphBefore(t);
                    if (before.is())
                        info.top += before->getPropertyValue(OUString("ParaBottomMargin")).get<sal_Int32>();
                }
                out.push_back(info);
            }
            return out;
        })
    }
    PageMargins Margins() override
    {
        Settle();
        GUARD(QStringLiteral("Поля страницы недоступны"), {
            Reference<beans::XPropertySet> style = FirstPageStyle();
            PageMargins m;
            m.left = style->getPropertyValue(OUString("LeftMargin")).get<sal_Int32>();
            m.top = style->getPropertyValue(OUString("TopMargin")).get<sal_Int32>();
            m.right = style->getPropertyValue(OUString("RightMargin")).get<sal_Int32>();
            m.bottom = style->getPropertyValue(OUString("BottomMargin")).get<sal_Int32>();
            m.width = style->getPropertyValue(OUString("Width")).get<sal_Int32>();
            m.height = style->getPropertyValue(OUString("Height")).get<sal_Int32>();
            return m;
        })
    }
    void MoveFrame(int ordinal, int dx, int dy) override { MoveFrames({ordinal}, dx, dy); }
    void MoveFrames(const std::vector<int>& ordinals, int dx, int dy) override
    {
        GUARD(QStringLiteral("Рамка не передвинута"), {
            Modifying();
            auto shapes = FrameShapes();
            for (int ordinal : ordinals) {
                if (ordinal < 1 || ordinal > static_cast<int>(shapes.size()))
                    throw Error(kErrOperation, QStringLiteral("Нет рамки с номером %1").arg(ordinal));
                MoveShape(shapes[ordinal - 1], dx, dy);
            }
        })
    }
    void MoveTable(int number, int dy) override
    {
        GUARD(QStringLiteral("Таблица не передвинута"), {
            Modifying();
            Reference<container::XIndexAccess> tables(
                Reference<text::XTextTablesSupplier>(doc_, UNO_QUERY_THROW)->getTextTables(), UNO_QUERY_THROW);
            if (number < 1 || number > tables->getCount())
                throw Error(kErrOperation, QStringLiteral("Нет таблицы с номером %1").arg(number));
            Reference<beans::XPropertySet> p(tables->getByIndex(number - 1), UNO_QUERY_THROW);
            if (WordFormat()) {
                // Word files keep no space above a table of its own (it is lost when the file is
                // saved): there the table is moved by the spacing below the paragraph before it.
                Reference<beans::XPropertySet> before = ParagraphBefore(Reference<text::XTextTable>(p, UNO_QUERY_THROW));
                if (!before.is())
                    throw Error(kErrOperation, QStringLiteral("Таблица не передвинута: перед таблицей нет абзаца"));
                sal_Int32 bottom = before->getPropertyValue(OUString("ParaBottomMargin")).get<sal_Int32>();
                before->setPropertyValue(OUString("ParaBottomMargin"), Any(sal_Int32(std::max(0, bottom + dy))));
                return;
            }
            sal_Int32 top = p->getPropertyValue(OUString("TopMargin")).get<sal_Int32>();
            p->setPropertyValue(OUString("TopMargin"), Any(sal_Int32(std::max(0, top + dy))));
        })
    }
    int Replace(const QString& placeholder, const QString& replacement) override
    {
        if (placeholder.isEmpty())
            return 0;
        GUARD(QStringLiteral("Текст не заменён"), {
            Modifying();
            Reference<util::XReplaceable> rep(doc_, UNO_QUERY_THROW);
            Reference<util::XReplaceDescriptor> d = rep->createReplaceDescriptor();
            d->setSearchString(U(placeholder));
            d->setReplaceString(U(replacement));
            Reference<beans::XPropertySet> dp(d, UNO_QUERY);
            if (dp.is()) {
                dp->setPropertyValue(OUString("SearchCaseSensitive"), Any(true));
                dp->setPropertyValue(OUString("SearchRegularExpression"), Any(false));
            }
            int count = rep->replaceAll(Reference<util::XSearchDescriptor>(d, UNO_QUERY_THROW));
            // Drawing shapes with text of their own are not reached by the document's search.
            for (const auto& shape : OtherShapes()) {
                Reference<text::XText> t(shape, UNO_QUERY);
                if (!t.is())
                    continue;
                QString s = Q(t->getString());
                int n = s.count(placeholder);
                if (n > 0) {
                    t->setString(U(s.replace(placeholder, replacement)));
                    count += n;
                }
            }
            return count;
        })
    }
    QStringList Placeholders() override
    {
        GUARD(QStringLiteral("Поля документа недоступны"), {
            QStringList out;
            auto add = [&](const QString& p) {
                if (!out.contains(p))
                    out << p;
            };
            const FieldScan& scan = Scan();
            for (const QString& text : scan.texts)
                add(text);
            static const QRegularExpression re(QStringLiteral("\\{[^{}\\n]{1,80}\\}"));
            for (const auto& shape : scan.shapeTexts) {
                auto it = re.globalMatch(shape.second);
                while (it.hasNext())
                    add(it.next().captured(0));
            }
            return out;
        })
    }
    int ReplaceAll(const std::vector<std::pair<QString, QString>>& replacements) override
    {
        if (replacements.empty())
            return 0;
        QHash<QString, QString> values;
        bool fields = true;   // only "{...}" texts: the search for fields finds them all
        for (const auto& [placeholder, text] : replacements) {
            if (placeholder.isEmpty() || values.contains(placeholder))
                continue;
            values.insert(placeholder, text);
            fields = fields && IsField(placeholder);
        }
        if (values.isEmpty())
            return 0;
        GUARD(QStringLiteral("Текст не заменён"), {
            // One search for every text to replace (for "{...}" texts alone, the search for fields
            // kept from Placeholders() while the document is unchanged), then the found ranges
            // rewritten in one go: what is put in is never searched.
            const FieldScan scan = fields ? Scan() : ScanFor(SearchPatternOf(replacements));
            Modifying(true);
            std::vector<sal_Int32> indices;
            std::vector<QString> texts;
            for (std::size_t i = 0; i < scan.texts.size(); ++i) {
                auto it = values.constFind(scan.texts[i]);
                if (it == values.constEnd())
                    continue;
                indices.push_back(static_cast<sal_Int32>(i));
                texts.push_back(*it);
            }
            SetFoundTexts(scan, indices, texts);
            int count = static_cast<int>(indices.size());
            for (const auto& [t, before] : scan.shapeTexts) {
                int n = 0;
                const QString s = ReplacedEachOnce(before, replacements, &n);
                count += n;
                if (n > 0) {
                    Begin();
                    t->setString(U(s));
                }
            }
            return count;
        })
    }
    QString Text() override
    {
        GUARD(QStringLiteral("Текст документа недоступен"), {
            QStringList parts;
            parts << Q(Reference<text::XTextDocument>(doc_, UNO_QUERY_THROW)->getText()->getString());
            Reference<container::XIndexAccess> tables(
                Reference<text::XTextTablesSupplier>(doc_, UNO_QUERY_THROW)->getTextTables(), UNO_QUERY_THROW);
            for (sal_Int32 i = 0; i < tables->getCount(); ++i) {
                Reference<text::XTextTable> t(tables->getByIndex(i), UNO_QUERY_THROW);
                for (const OUString& name : t->getCellNames()) {
                    Reference<text::XText> cell(t->getCellByName(name), UNO_QUERY);
                    if (cell.is())
                        parts << Q(cell->getString());
                }
            }
            Reference<container::XIndexAccess> frames(
                Reference<text::XTextFramesSupplier>(doc_, UNO_QUERY_THROW)->getTextFrames(), UNO_QUERY_THROW);
            for (sal_Int32 i = 0; i < frames->getCount(); ++i) {
                Reference<text::XText> t(frames->getByIndex(i), UNO_QUERY);
                if (t.is())
                    parts << Q(t->getString());
            }
            for (const auto& shape : OtherShapes()) {
                Reference<text::XText> t(shape, UNO_QUERY);
                if (t.is())
                    parts << Q(t->getString());
            }
            return parts.join(QLatin1Char('\n')).replace(QLatin1Char('\r'), QString());
        })
    }
    void SetPageBackground(const QString& imagePath) override
    {
        if (!imagePath.isEmpty() && !QFileInfo(imagePath).isFile())
            throw Error(kErrFileNotFound, QStringLiteral("Файл рисунка не найден: %1").arg(imagePath));
        GUARD(QStringLiteral("Подложка не установлена"), {
            Modifying();
            Reference<graphic::XGraphic> graphic;
            if (!imagePath.isEmpty()) {
                Reference<graphic::XGraphicProvider> provider = graphic::GraphicProvider::create(Session::Get().Context());
                Sequence<beans::PropertyValue> args = Args({Prop("URL", Any(U(FileUrl(imagePath))))});
                graphic = provider->queryGraphic(args);
                if (!graphic.is())
                    throw Error(kErrOperation, QStringLiteral("Рисунок не прочитан: %1").arg(imagePath));
            }
            for (const auto& style : UsedPageStyles()) {
                if (graphic.is()) {
                    style->setPropertyValue(OUString("BackGraphic"), Any(graphic));
                    style->setPropertyValue(OUString("BackGraphicLocation"), Any(style::GraphicLocation_AREA));
                } else {
                    style->setPropertyValue(OUString("BackGraphicLocation"), Any(style::GraphicLocation_NONE));
                }
            }
        })
    }
    void Save() override
    {
        Settle();
        QString filter;
        try {
            Reference<frame::XModel> model(doc_, UNO_QUERY_THROW);
            for (const beans::PropertyValue& p : model->getArgs())
                if (p.Name == "FilterName")
                    filter = Q(p.Value.get<OUString>());
        } catch (...) {
            Rethrow(QStringLiteral("Документ не сохранён"));
        }
        if (filter.isEmpty())
            filter = FilterFor(path_, true);
        StoreCopy(doc_, path_, filter, true);
    }
    void SaveAs(const QString& path, bool overwrite) override
    {
        Settle();
        Hold();
        StoreCopy(doc_, path, FilterFor(path, true), overwrite);
    }
    void Print(const QString& printer) override
    {
        Settle();
        GUARD(QStringLiteral("Документ не напечатан"), {
            Reference<view::XPrintable> p(doc_, UNO_QUERY_THROW);
            if (!printer.isEmpty())
                p->setPrinter(Args({Prop("Name", Any(U(printer)))}));
            // The office falls back to another printer silently: say when it has not got the one asked.
            OUString name;
            for (const beans::PropertyValue& v : p->getPrinter())
                if (v.Name == "Name")
                    v.Value >>= name;
            if (!printer.isEmpty() && Q(name) != printer)
                throw Error(kErrOperation, QStringLiteral("Принтер не найден: %1").arg(printer));
            if (name.isEmpty())
                throw Error(kErrOperation, QStringLiteral("Принтер не найден"));
            p->print(Args({Prop("Wait", Any(true))}));
        })
    }
    // A changed document is closed with its views still waiting: let go, they would only lay out
    // what is about to close.
    void Close() override
    {
        locked_ = false;
        CloseDoc(doc_);
    }

    std::vector<QStringList> TableTexts(const QString& table) override
    {
        GUARD(QStringLiteral("Таблица документа недоступна"), {
            std::vector<QStringList> out;
            if (survey_) {
                auto known = survey_->cells.find(table);
                if (known != survey_->cells.end())
                    return known->second;
            }
            Reference<text::XTextTable> t = TableByName(table);
            if (!t.is())
                return out;
            Reference<sheet::XCellRangeData> data(t, UNO_QUERY_THROW);
            CellTextsOf(Any(data->getDataArray()), out);
            return out;
        })
    }
    void FillTableRows(const QString& table, int row, const std::vector<QStringList>& rows) override
    {
        GUARD(QStringLiteral("Строки таблицы не заполнены"), {
            Modifying(true);
            Reference<text::XTextTable> t = TableByName(table);
            if (!t.is())
                throw Error(kErrOperation, QStringLiteral("Нет таблицы с именем %1").arg(table));
            const sal_Int32 n = static_cast<sal_Int32>(rows.size());
            int columns = 0;
            for (const QStringList& r : rows)
                columns = std::max(columns, static_cast<int>(r.size()));
            Sequence<Sequence<Any>> block(n);
            for (sal_Int32 i = 0; i < n; ++i) {
                Sequence<Any> line(columns);
                for (int c = 0; c < columns; ++c)
                    line[c] <<= U(rows[static_cast<std::size_t>(i)].value(c));
                block[i] = line;
            }
            if (n > 0 && columns > 0) {
                // The rows put in and written in one call, where the office can (which also
                // starts the run of changes).
                Sequence<Any> args(4);
                args[0] <<= Beginning();
                args[1] <<= t;
                args[2] <<= sal_Int32(row);
                args[3] <<= block;
                Any result;
                sal_Int32 had = 0;
                const QString what = QStringLiteral("Строки таблицы не заполнены");
                if (RunRoutine("FillRows", what, args, result)) {
                    if (!(result >>= had))
                        BadAnswer("FillRows", what);
                    Begun();
                    if (row < 1 || row > had)
                        throw Error(kErrOperation, QStringLiteral("Нет строки %1 в таблице %2").arg(row).arg(table));
                    return;
                }
            }
            Begin();
            Reference<table::XTableRows> tableRows = t->getRows();
            if (row < 1 || row > tableRows->getCount())
                throw Error(kErrOperation, QStringLiteral("Нет строки %1 в таблице %2").arg(row).arg(table));
            if (n == 0) {
                tableRows->removeByIndex(row - 1, 1);
                return;
            }
            // New rows go in before the row, so that they repeat its formatting; the row itself
            // ends up last of the block.
            if (n > 1)
                tableRows->insertByIndex(row - 1, n - 1);
            if (columns == 0)
                return;
            Reference<table::XCellRange> range(t, UNO_QUERY_THROW);
            Reference<sheet::XCellRangeData> data(
                range->getCellRangeByPosition(0, row - 1, columns - 1, row - 1 + n - 1), UNO_QUERY_THROW);
            data->setDataArray(block);
        })
    }
    // Counted by the view, which lays the whole document out first. The view cursor's last page
    // is not a count: a view that waited for changes has laid out only what it shows.
    int PageCount() override
    {
        GUARD(QStringLiteral("Число страниц недоступно"), {
            Sequence<Any> args(1);
            args[0] <<= doc_;
            Any result;
            sal_Int32 counted = 0;
            const QString what = QStringLiteral("Число страниц недоступно");
            if (RunRoutine("PageCount", what, args, result)) {
                if (!(result >>= counted))
                    BadAnswer("PageCount", what);
                return std::max<int>(1, counted);
            }
            Reference<frame::XModel> model(doc_, UNO_QUERY_THROW);
            Reference<frame::XController> controller = model->getCurrentController();
            Reference<beans::XPropertySet> props(controller, UNO_QUERY);
            sal_Int32 pages = 1;
            if (props.is() && props->getPropertySetInfo()->hasPropertyByName(OUString("PageCount")))
                props->getPropertyValue(OUString("PageCount")) >>= pages;
            return std::max<int>(1, pages);
        })
    }

private:
    // Whether the document was opened from a Word file (.doc, .dot, .docx): it is saved back in
    // that format.
    bool WordFormat()
    {
        if (!wordFormat_) {
            QString filter;
            Reference<frame::XModel> model(doc_, UNO_QUERY_THROW);
            for (const beans::PropertyValue& p : model->getArgs())
                if (p.Name == "FilterName")
                    filter = Q(p.Value.get<OUString>());
            wordFormat_ = WordFilter(filter.isEmpty() ? FilterFor(path_, true) : filter);
        }
        return *wordFormat_;
    }
    static bool WordFilter(const QString& filter) { return filter.startsWith(QLatin1String("MS Word")); }
    // The paragraph of the body text just before a table; none when the table opens the text,
    // follows another table or stands outside the body (in a frame, a header, another table).
    // Found from the table's first cell one step back, as the user's cursor goes.
    Reference<beans::XPropertySet> ParagraphBefore(const Reference<text::XTextTable>& table)
    {
        Reference<text::XTextRange> a1(table->getCellByName(OUString("A1")), UNO_QUERY);
        Reference<frame::XModel> model(doc_, UNO_QUERY_THROW);
        Reference<text::XTextViewCursorSupplier> views(model->getCurrentController(), UNO_QUERY);
        if (!a1.is() || !views.is())
            return {};
        Reference<text::XTextViewCursor> cursor = views->getViewCursor();
        cursor->gotoRange(a1->getStart(), false);
        if (!cursor->goLeft(1, false))
            return {};
        Reference<beans::XPropertySet> at(cursor, UNO_QUERY_THROW);
        Reference<text::XText> body = Reference<text::XTextDocument>(doc_, UNO_QUERY_THROW)->getText();
        if (at->getPropertyValue(OUString("TextTable")).hasValue() || cursor->getText() != body)
            return {};
        return Reference<beans::XPropertySet>(body->createTextCursorByRange(cursor->getStart()), UNO_QUERY);
    }

    // Changes made through the interface each end in a layout of their own; with the controllers
    // locked the office lays the document out once, when something needs the layout. A change
    // made by a routine (`byRoutine`) has the routine start the run (see Beginning()); any other
    // starts it here.
    void Modifying(bool byRoutine = false)
    {
        scan_.reset();
        survey_.reset();
        changed_ = true;
        if (!byRoutine)
            Begin();
    }
    // Starts the run of changes, unless it runs already. Nobody undoes anything in these
    // documents: no undo steps are kept either.
    void Begin()
    {
        if (locked_ || !doc_.is())
            return;
        Sequence<Any> args(1);
        args[0] <<= doc_;
        Any ignored;
        if (!RunRoutine("BeginChanges", QStringLiteral("Документ не изменен"), args, ignored)) {
            Reference<document::XUndoManagerSupplier>(doc_, UNO_QUERY_THROW)->getUndoManager()->lock();
            Reference<frame::XModel>(doc_, UNO_QUERY_THROW)->lockControllers();
        }
        locked_ = true;
    }
    // What a changing routine gets to start the run of changes with: the document while the run
    // has not started, else nothing. Begun() once the routine has run.
    Reference<lang::XComponent> Beginning() const { return locked_ ? Reference<lang::XComponent>() : doc_; }
    void Begun() { locked_ = locked_ || doc_.is(); }
    // After a store the office lays the document out again in its idle time, which holds up the
    // next call (as a rule the close): a document the program changed keeps its views waiting
    // from the store on, as during the changes.
    void Hold()
    {
        if (!changed_ || locked_ || !doc_.is())
            return;
        GUARD(QStringLiteral("Документ не сохранён"), {
            Reference<frame::XModel>(doc_, UNO_QUERY_THROW)->lockControllers();
            locked_ = true;
        })
    }
    // The views lay the document out again.
    void Settle()
    {
        if (!locked_)
            return;
        locked_ = false;
        GUARD(QStringLiteral("Документ недоступен"), {
            Reference<frame::XModel> model(doc_, UNO_QUERY);
            if (model.is())
                model->unlockControllers();
        })
    }

    // The text tables with their names, the texts of their first cells and the spaces above them,
    // as a routine lists them (TableList); with the texts of their cells where it read them.
    struct TableSurvey {
        std::vector<Reference<text::XTextTable>> tables;
        std::vector<QString> names, firsts;
        std::vector<sal_Int32> tops;
        std::map<QString, std::vector<QStringList>> cells;
    };
    static bool SurveyOf(const Any& items, const Any& names, const Any& firsts, const Any& tops, TableSurvey& out)
    {
        std::vector<Reference<uno::XInterface>> objects;
        if (!ObjectsOf(items, objects) || !TextsOf(names, out.names) || !TextsOf(firsts, out.firsts) ||
            !NumbersOf(tops, out.tops) || out.names.size() != objects.size() ||
            out.firsts.size() != objects.size() || out.tops.size() != objects.size())
            return false;
        for (const auto& object : objects) {
            Reference<text::XTextTable> t(object, UNO_QUERY);
            if (!t.is())
                return false;
            out.tables.push_back(t);
        }
        return true;
    }

    // The found "{...}" ranges with their texts and the texts of the drawing shapes: read once and
    // kept until the document changes.
    struct FieldScan {
        Reference<container::XIndexAccess> found;
        std::vector<QString> texts;                          // of each found range, in its order
        std::vector<Reference<text::XTextRange>> ranges;     // the ranges, when read one by one
        std::vector<std::pair<Reference<text::XText>, QString>> shapeTexts;
    };
    const FieldScan& Scan()
    {
        if (!scan_)
            scan_ = ScanFor(OUString::createFromAscii(kFieldPattern));
        return *scan_;
    }
    // The same for a search of its own.
    FieldScan ScanFor(const OUString& pattern)
    {
        FieldScan scan;
        // The search, the texts of what it found and the drawing shapes in one call, where the
        // office can.
        Sequence<Any> args(2);
        args[0] <<= doc_;
        args[1] <<= pattern;
        Any result;
        Sequence<Any> parts;
        const QString what = QStringLiteral("Поля документа недоступны");
        if (RunRoutine("FindAll", what, args, result)) {
            std::vector<std::pair<Reference<drawing::XShape>, OUString>> shapes;
            TableSurvey survey;
            std::vector<Any> cells;
            OUString filter;
            if (!PartsOf(result, 10, parts) || !(parts[0] >>= scan.found) || !TextsOf(parts[1], scan.texts) ||
                (!scan.found.is() && !scan.texts.empty()) || !ShapesOf(parts[2], parts[3], shapes) ||
                !SurveyOf(parts[4], parts[5], parts[6], parts[7], survey) || !ElementsOf(parts[8], cells) ||
                cells.size() != survey.tables.size() || !(parts[9] >>= filter))
                BadAnswer("FindAll", what);
            if (!otherShapes_)
                otherShapes_ = OtherOf(shapes);
            // The tables and their cells, for Tables() and TableTexts() while nothing changes. A
            // table without an array of cells (merged or split cells) is left to TableTexts() to
            // ask about.
            for (std::size_t i = 0; i < cells.size(); ++i) {
                std::vector<QStringList> texts;
                if (!cells[i].hasValue())
                    continue;
                if (!CellTextsOf(cells[i], texts))
                    BadAnswer("FindAll", what);
                survey.cells[survey.names[i]] = std::move(texts);
            }
            survey_ = std::move(survey);
            if (!wordFormat_)
                wordFormat_ = WordFilter(filter.isEmpty() ? FilterFor(path_, true) : Q(filter));
        } else {
            scan.found = FindFields(pattern);
            scan.texts.clear();
            const sal_Int32 n = scan.found.is() ? scan.found->getCount() : 0;
            for (sal_Int32 i = 0; i < n; ++i) {
                Reference<text::XTextRange> range(scan.found->getByIndex(i), UNO_QUERY_THROW);
                scan.ranges.push_back(range);
                scan.texts.push_back(Q(range->getString()));
            }
        }
        for (const auto& shape : OtherShapes()) {
            Reference<text::XText> t(shape, UNO_QUERY);
            if (t.is())
                scan.shapeTexts.emplace_back(t, Q(t->getString()));
        }
        return scan;
    }

    // Sets texts of found ranges: texts[k] into the range at indices[k], in that order; in one
    // call where the office can.
    void SetFoundTexts(const FieldScan& scan, const std::vector<sal_Int32>& indices, const std::vector<QString>& texts)
    {
        if (indices.empty())
            return;
        if (scan.ranges.empty()) {
            Sequence<sal_Int32> at(static_cast<sal_Int32>(indices.size()));
            Sequence<OUString> values(static_cast<sal_Int32>(texts.size()));
            for (std::size_t k = 0; k < indices.size(); ++k) {
                at[static_cast<sal_Int32>(k)] = indices[k];
                values[static_cast<sal_Int32>(k)] = U(texts[k]);
            }
            Sequence<Any> args(4);
            args[0] <<= Beginning();
            args[1] <<= scan.found;
            args[2] <<= at;
            args[3] <<= values;
            Any ignored;
            if (RunRoutine("SetTexts", QStringLiteral("Текст не заменён"), args, ignored)) {
                Begun();
                return;
            }
        }
        Begin();
        for (std::size_t k = 0; k < indices.size(); ++k) {
            Reference<text::XTextRange> range =
                scan.ranges.empty()
                    ? Reference<text::XTextRange>(scan.found->getByIndex(indices[k]), UNO_QUERY_THROW)
                    : scan.ranges[static_cast<std::size_t>(indices[k])];
            range->setString(U(texts[k]));
        }
    }

    // Every "{...}" of the body, tables, frames, headers and footers.
    static constexpr const char* kFieldPattern = "\\{[^{}]+\\}";
    // Whether a text is one whole field, as the search for fields finds it.
    static bool IsField(const QString& text)
    {
        static const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromLatin1(kFieldPattern)));
        return !text.contains(QLatin1Char('\n')) && re.match(text).hasMatch();
    }
    // A search for any of the texts, each as it stands, a longer one first where two begin at one
    // place. Only the signs of the search itself are quoted: a quoted "<" or ">" is the office's word edge.
    static OUString SearchPatternOf(const std::vector<std::pair<QString, QString>>& replacements)
    {
        QStringList texts;
        for (const auto& r : replacements)
            if (!r.first.isEmpty() && !texts.contains(r.first))
                texts << r.first;
        std::stable_sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        static const QString special = QStringLiteral("*?+[](){}^$|\\./");
        QStringList quoted;
        for (const QString& t : texts) {
            QString q;
            for (const QChar c : t) {
                if (special.contains(c))
                    q += QLatin1Char('\\');
                q += c;
            }
            quoted << q;
        }
        return U(quoted.join(QLatin1Char('|')));
    }
    Reference<container::XIndexAccess> FindFields(const OUString& pattern)
    {
        Reference<util::XSearchable> searchable(doc_, UNO_QUERY_THROW);
        Reference<util::XSearchDescriptor> d = searchable->createSearchDescriptor();
        d->setSearchString(pattern);
        Reference<beans::XPropertySet> dp(d, UNO_QUERY_THROW);
        dp->setPropertyValue(OUString("SearchRegularExpression"), Any(true));
        dp->setPropertyValue(OUString("SearchCaseSensitive"), Any(true));
        return searchable->findAll(d);
    }
    // Tables are neither added, removed nor renamed here: a table once found is kept by its name.
    Reference<text::XTextTable> TableByName(const QString& name)
    {
        auto known = tables_.find(name);
        if (known != tables_.end())
            return known->second;
        Reference<container::XNameAccess> tables(
            Reference<text::XTextTablesSupplier>(doc_, UNO_QUERY_THROW)->getTextTables(), UNO_QUERY_THROW);
        if (!tables->hasByName(U(name)))
            return {};
        Reference<text::XTextTable> t(tables->getByName(U(name)), UNO_QUERY);
        if (t.is())
            tables_[name] = t;
        return t;
    }
    // The shapes of the drawing page with their implementation names; the names are read here
    // (in one call with the shapes, where the office can) or left empty for the caller to ask.
    std::vector<std::pair<Reference<drawing::XShape>, OUString>> DrawShapes()
    {
        std::vector<std::pair<Reference<drawing::XShape>, OUString>> out;
        Sequence<Any> args(1);
        args[0] <<= doc_;
        Any result;
        Sequence<Any> parts;
        const QString what = QStringLiteral("Рисунки документа недоступны");
        if (RunRoutine("DrawShapes", what, args, result)) {
            if (!PartsOf(result, 2, parts) || !ShapesOf(parts[0], parts[1], out))
                BadAnswer("DrawShapes", what);
            return out;
        }
        // A text document has one draw page, the first of its pages.
        Reference<container::XIndexAccess> pages(
            Reference<drawing::XDrawPagesSupplier>(doc_, UNO_QUERY_THROW)->getDrawPages(), UNO_QUERY_THROW);
        Reference<container::XIndexAccess> page(pages->getByIndex(0), UNO_QUERY_THROW);
        for (sal_Int32 i = 0; i < page->getCount(); ++i) {
            Reference<drawing::XShape> s(page->getByIndex(i), UNO_QUERY);
            if (s.is())
                out.emplace_back(s, OUString());
        }
        return out;
    }
    // The shapes of a routine's arrays of shapes and of their implementation names.
    static bool ShapesOf(const Any& objects, const Any& implementations,
                         std::vector<std::pair<Reference<drawing::XShape>, OUString>>& out)
    {
        std::vector<Reference<uno::XInterface>> shapes;
        std::vector<QString> names;
        if (!ObjectsOf(objects, shapes) || !TextsOf(implementations, names) || names.size() != shapes.size())
            return false;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            // Text frames are known by their name alone: they need no shape of their own here.
            if (names[i] == QLatin1String("SwXTextFrame")) {
                out.emplace_back(Reference<drawing::XShape>(), U(names[i]));
                continue;
            }
            Reference<drawing::XShape> s(shapes[i], UNO_QUERY);
            if (s.is())
                out.emplace_back(s, U(names[i]));
        }
        return true;
    }
    // Writer's own drawing shapes (not text frames). The drawing layer may also hand out plain
    // drawing objects for text frames; those lack the anchor position and are left out.
    // Nothing here adds or removes shapes: the list is made once.
    const std::vector<Reference<drawing::XShape>>& OtherShapes()
    {
        if (!otherShapes_)
            otherShapes_ = OtherOf(DrawShapes());
        return *otherShapes_;
    }
    static std::vector<Reference<drawing::XShape>> OtherOf(
        const std::vector<std::pair<Reference<drawing::XShape>, OUString>>& drawShapes)
    {
        std::vector<Reference<drawing::XShape>> out;
        for (const auto& [s, name] : drawShapes) {
            // Each question costs a call to the office: the implementation's name answers the
            // common cases at once.
            if (name == "SwXTextFrame")
                continue;
            Reference<lang::XServiceInfo> info(s, UNO_QUERY);
            if (!info.is())
                continue;
            const OUString impl = name.isEmpty() ? info->getImplementationName() : name;
            if (impl == "SwXShape") {
                out.push_back(s);
                continue;
            }
            if (impl == "SwXTextFrame" || info->supportsService(OUString("com.sun.star.text.TextFrame")) ||
                !HasOrientPosition(s))
                continue;
            out.push_back(s);
        }
        return out;
    }
    static sal_Int32 ZOrder(const Reference<drawing::XShape>& shape)
    {
        sal_Int32 z = 0;
        Reference<beans::XPropertySet> p(shape, UNO_QUERY);
        if (p.is() && p->getPropertySetInfo()->hasPropertyByName(OUString("ZOrder")))
            p->getPropertyValue(OUString("ZOrder")) >>= z;
        return z;
    }
    // Text frames, shapes with text (text boxes) and groups, in the document's shape order.
    std::vector<Reference<drawing::XShape>> FrameShapes()
    {
        std::vector<std::pair<sal_Int32, Reference<drawing::XShape>>> items;
        Reference<container::XIndexAccess> frames(
            Reference<text::XTextFramesSupplier>(doc_, UNO_QUERY_THROW)->getTextFrames(), UNO_QUERY_THROW);
        for (sal_Int32 i = 0; i < frames->getCount(); ++i) {
            Reference<drawing::XShape> f(frames->getByIndex(i), UNO_QUERY);
            if (f.is())
                items.emplace_back(ZOrder(f), f);
        }
        for (const auto& s : OtherShapes()) {
            Reference<lang::XServiceInfo> info(s, UNO_QUERY);
            bool group = info->supportsService(OUString("com.sun.star.drawing.GroupShape"));
            bool textBox = false;
            if (!group && info->supportsService(OUString("com.sun.star.drawing.Text"))) {
                Reference<beans::XPropertySet> p(s, UNO_QUERY);
                bool isBox = false;
                if (p.is() && p->getPropertySetInfo()->hasPropertyByName(OUString("TextBox")))
                    p->getPropertyValue(OUString("TextBox")) >>= isBox;
                textBox = isBox || info->supportsService(OUString("com.sun.star.drawing.TextShape"));
            }
            if (group || textBox)
                items.emplace_back(ZOrder(s), s);
        }
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Reference<drawing::XShape>> out;
        for (auto& item : items)
            out.push_back(item.second);
        return out;
    }
    static void MoveShape(const Reference<drawing::XShape>& shape, int dx, int dy)
    {
        if (!HasOrientPosition(shape)) {
            awt::Point pos = shape->getPosition();
            shape->setPosition(awt::Point(pos.X + dx, pos.Y + dy));
            return;
        }
        Reference<beans::XPropertySet> p(shape, UNO_QUERY_THROW);
        sal_Int32 x = p->getPropertyValue(OUString("HoriOrientPosition")).get<sal_Int32>();
        sal_Int32 y = p->getPropertyValue(OUString("VertOrientPosition")).get<sal_Int32>();
        if (dx != 0) {
            p->setPropertyValue(OUString("HoriOrient"), Any(text::HoriOrientation::NONE));
            p->setPropertyValue(OUString("HoriOrientPosition"), Any(sal_Int32(x + dx)));
        }
        if (dy != 0) {
            p->setPropertyValue(OUString("VertOrient"), Any(text::VertOrientation::NONE));
            p->setPropertyValue(OUString("VertOrientPosition"), Any(sal_Int32(y + dy)));
        }
    }
    // A frame's position: from its anchor's orientation where it has one, else on the page.
    static bool HasOrientPosition(const Reference<drawing::XShape>& shape)
    {
        Reference<beans::XPropertySet> p(shape, UNO_QUERY);
        return p.is() && p->getPropertySetInfo()->hasPropertyByName(OUString("HoriOrientPosition"));
    }
    static awt::Point Position(const Reference<drawing::XShape>& shape)
    {
        if (!HasOrientPosition(shape))
            return shape->getPosition();
        Reference<beans::XPropertySet> p(shape, UNO_QUERY_THROW);
        return awt::Point(p->getPropertyValue(OUString("HoriOrientPosition")).get<sal_Int32>(),
                          p->getPropertyValue(OUString("VertOrientPosition")).get<sal_Int32>());
    }
    Reference<beans::XPropertySet> FirstPageStyle()
    {
        Reference<text::XText> body = Reference<text::XTextDocument>(doc_, UNO_QUERY_THROW)->getText();
        Reference<beans::XPropertySet> cursor(body->createTextCursorByRange(body->getStart()), UNO_QUERY_THROW);
        OUString name = cursor->getPropertyValue(OUString("PageStyleName")).get<OUString>();
        Reference<container::XNameAccess> pages(
            Reference<style::XStyleFamiliesSupplier>(doc_, UNO_QUERY_THROW)->getStyleFamilies()->getByName(OUString("PageStyles")),
            UNO_QUERY_THROW);
        return Reference<beans::XPropertySet>(pages->getByName(name), UNO_QUERY_THROW);
    }
    // The page styles the document uses (its first page's style when it says of none).
    std::vector<Reference<beans::XPropertySet>> UsedPageStyles()
    {
        std::vector<Reference<beans::XPropertySet>> out;
        Sequence<Any> args(1);
        args[0] <<= doc_;
        Any result;
        std::vector<Reference<uno::XInterface>> used;
        const QString what = QStringLiteral("Стили страниц недоступны");
        if (RunRoutine("UsedPageStyles", what, args, result)) {
            if (!ObjectsOf(result, used))
                BadAnswer("UsedPageStyles", what);
            for (const auto& style : used)
                out.emplace_back(style, UNO_QUERY_THROW);
        } else {
            Reference<container::XNameAccess> pages(
                Reference<style::XStyleFamiliesSupplier>(doc_, UNO_QUERY_THROW)->getStyleFamilies()->getByName(OUString("PageStyles")),
                UNO_QUERY_THROW);
            for (const OUString& name : pages->getElementNames()) {
                Reference<style::XStyle> st(pages->getByName(name), UNO_QUERY);
                if (st.is() && st->isInUse())
                    out.emplace_back(st, UNO_QUERY);
            }
        }
        if (out.empty())
            out.push_back(FirstPageStyle());
        return out;
    }

    Reference<lang::XComponent> doc_;
    QString path_;
    bool locked_ = false;
    bool changed_ = false;
    std::optional<bool> wordFormat_;
    std::optional<FieldScan> scan_;
    std::optional<TableSurvey> survey_;
    std::optional<std::vector<Reference<drawing::XShape>>> otherShapes_;
    std::map<QString, Reference<text::XTextTable>> tables_;
};

}  // namespace



std::unique_ptr<TextDocument> MakeTextDocument(Reference<lang::XComponent> doc, QString path)
{
    return std::make_unique<LoText>(std::move(doc), std::move(path));
}

}  // namespace office::lo
