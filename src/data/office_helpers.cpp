/*
 * Presents the objects and structures of the UNO automation bridge on top of office::Office, with
 * the helpers that fill cells, borders and argument lists through them. CreateOooServiceManager
 * starts the office and gives the service manager, which gives the desktop, whose
 * loadComponentFromURL gives documents. UNO structures are plain UnoStruct values held in
 * QVariants, so a changed copy has to be put back into its holder. GetStruct, MakePropertyValue
 * and SetRangeBorders work through the shared OooServiceManager and get no structures until it is
 * set. InstallOfficeWaiter decides how a thread waits while an office call runs.
 */
#include "data/office_helpers.h"

#include "data/log.h"
#include "platform/office/office_thread.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

// Null until a service manager is stored here, as OpenOfficeDocument does at each call. The
// structure helpers test it before use.
std::shared_ptr<OooServiceManagerObject> OooServiceManager;

const QString kOfficeNotAnswering = QStringLiteral("LibreOffice не отвечает. Нажмите \"Отмена\", чтобы прервать работу с ним.");
const QString kOfficeWorking = QStringLiteral("Идет работа с LibreOffice...");

namespace {

UnoStruct Struct(const char* type, std::initializer_list<std::pair<const char*, QVariant>> members)
{
    UnoStruct s;
    s.typeName = QString::fromLatin1(type);
    for (const auto& [name, value] : members)
        s.members.insert(QString::fromLatin1(name), value);
    return s;
}

// A line of zeros is still a filled structure: ToLine and SetMember refuse only one without
// members, so an untouched line passes both.
UnoStruct NewBorderLine()
{
    return Struct("com.sun.star.table.BorderLine",
                  {{"Color", 0}, {"InnerLineWidth", 0}, {"OuterLineWidth", 0}, {"LineDistance", 0}});
}

const char* kFileExtensionsOfSpreadsheets[] = {"ods", "ots", "xls", "xlt", "xlsx", "xlsm", "csv", "fods"};

// Looks at the last suffix only, in any letter case: "report.2024.XLSX" gives "xlsx" and is a
// spreadsheet. What is not in the list is opened as a text document by loadComponentFromURL.
bool IsSpreadsheetFile(const QString& path)
{
    QString ext = QFileInfo(path).suffix().toLower();
    for (const char* e : kFileExtensionsOfSpreadsheets)
        if (ext == QLatin1String(e))
            return true;
    return false;
}

// Used only when the caller gave no AsTemplate argument. Of these suffixes "ots" and "xlt" lead to
// a new spreadsheet made from the file, the other two to a text opened as a template.
bool IsTemplateFile(const QString& path)
{
    QString ext = QFileInfo(path).suffix().toLower();
    return ext == "ots" || ext == "xlt" || ext == "ott" || ext == "dot";
}

// The value of a named PropertyValue in an argument list; invalid when absent.
QVariant Argument(const QVariantList& arguments, const QString& name)
{
    // The first match wins. Entries that are no structures are passed over, so a mixed list does
    // no harm.
    for (const QVariant& a : arguments) {
        if (!a.canConvert<UnoStruct>())
            continue;
        UnoStruct s = a.value<UnoStruct>();
        if (s.members.value(QStringLiteral("Name")).toString() == name)
            return s.members.value(QStringLiteral("Value"));
    }
    return {};
}

// Ends the work when a structure or sheet is absent, so that a missing object shows as an
// office::Error and not as a border of zeros.
[[noreturn]] void NotSet()
{
    throw office::Error(office::kErrOperation, QStringLiteral("Объект не задан"));
}

// Reads a line structure back into the office's own type. A structure without members is an error,
// but a single absent member reads as 0.
office::BorderLine ToLine(const QVariant& v)
{
    if (!v.canConvert<UnoStruct>())
        NotSet();
    UnoStruct s = v.value<UnoStruct>();
    if (s.isEmpty())
        NotSet();
    office::BorderLine l;
    l.color = s.members.value(QStringLiteral("Color")).toInt();
    l.innerWidth = s.members.value(QStringLiteral("InnerLineWidth")).toInt();
    l.outerWidth = s.members.value(QStringLiteral("OuterLineWidth")).toInt();
    l.distance = s.members.value(QStringLiteral("LineDistance")).toInt();
    return l;
}

// Sets a member of a structure held in a QVariant; an empty structure cannot take members.
void SetMember(QVariant& holder, const char* name, const QVariant& value)
{
    if (!holder.canConvert<UnoStruct>())
        NotSet();
    // value() gives a copy: the member is set in the copy, and the holder changes only when the
    // copy is stored back below.
    UnoStruct s = holder.value<UnoStruct>();
    if (s.isEmpty())
        NotSet();
    s.members.insert(QString::fromLatin1(name), value);
    holder = QVariant::fromValue(s);
}

}  // namespace

// --- the bridge ----------------------------------------------------------------------------------

office::Sheet& OooDocument::sheet(int index)
{
    // Null for a text document, and for any document after close().
    if (!sheets_)
        throw office::Error(office::kErrOperation, QStringLiteral("Документ не является электронной таблицей"));
    return sheets_->SheetAt(index);
}

void OooDocument::storeAsURL(const QString& url, const QVariantList& properties)
{
    // toLocalFile gives an empty text for anything but a file: address, so a bare path such as
    // "/tmp/a.ods" is refused too. Callers pass the result of ConvertToUrl.
    QString path = QUrl(url).toLocalFile();
    if (path.isEmpty())
        throw office::Error(office::kErrFileAccess, QStringLiteral("Неверный адрес файла: %1").arg(url));
    QVariant overwrite = Argument(properties, QStringLiteral("Overwrite"));
    // Without an Overwrite argument an existing file is replaced; only an explicit false asks
    // SaveAs not to.
    bool replace = !overwrite.isValid() || overwrite.toBool();
    if (sheets_)
        sheets_->SaveAs(path, replace);
    else if (text_)
        text_->SaveAs(path, replace);
    else
        throw office::Error(office::kErrOperation, QStringLiteral("Документ закрыт"));
}

// Letting go of both pointers makes a second close() do nothing and a later storeAsURL fail with
// "Документ закрыт". If Close throws, the pointers stay as they were.
void OooDocument::close()
{
    if (sheets_)
        sheets_->Close();
    if (text_)
        text_->Close();
    sheets_.reset();
    text_.reset();
}

std::shared_ptr<OooDocument> OooDesktop::loadComponentFromURL(const QString& url, const QString&, int,
                                                              const QVariantList& arguments)
{
    // An empty address means a new empty spreadsheet, the same as the factory address, and the
    // arguments are not looked at.
    if (url.isEmpty() || url == QLatin1String("private:factory/scalc"))
        return std::make_shared<OooDocument>(office_->NewSpreadsheet());
    QString path = QUrl(url).toLocalFile();
    if (path.isEmpty())
        throw office::Error(office::kErrFileNotFound, QStringLiteral("Неверный адрес файла: %1").arg(url));
    QVariant asTemplateArg = Argument(arguments, QStringLiteral("AsTemplate"));
    // An AsTemplate argument decides in both directions: false opens an "ots" file itself, true
    // makes a new document from an "ods". Only without it does the suffix decide.
    bool asTemplate = asTemplateArg.isValid() ? asTemplateArg.toBool() : IsTemplateFile(path);
    if (IsSpreadsheetFile(path)) {
        if (asTemplate)
            return std::make_shared<OooDocument>(office_->NewSpreadsheet(path));
        return std::make_shared<OooDocument>(office_->OpenSpreadsheet(path));
    }
    return std::make_shared<OooDocument>(office_->OpenText(path, asTemplate));
}

// Each structure comes with its members at their defaults. The type name must match exactly,
// letter case included.
UnoStruct OooServiceManagerObject::Bridge_GetStruct(const QString& typeName) const
{
    if (typeName == QLatin1String("com.sun.star.beans.PropertyValue"))
        return Struct("com.sun.star.beans.PropertyValue", {{"Name", QString()}, {"Handle", 0}, {"Value", QVariant()}, {"State", 0}});
    if (typeName == QLatin1String("com.sun.star.table.BorderLine"))
        return NewBorderLine();
    if (typeName == QLatin1String("com.sun.star.table.TableBorder")) {
        // One value serves all six lines: each member holds its own copy, so a line changed later
        // leaves the others alone. The Valid flags start false, and a line counts as given only
        // once its flag is set.
        QVariant line = QVariant::fromValue(NewBorderLine());
        return Struct("com.sun.star.table.TableBorder",
                      {{"TopLine", line}, {"IsTopLineValid", false}, {"BottomLine", line}, {"IsBottomLineValid", false},
                       {"LeftLine", line}, {"IsLeftLineValid", false}, {"RightLine", line}, {"IsRightLineValid", false},
                       {"HorizontalLine", line}, {"IsHorizontalLineValid", false}, {"VerticalLine", line},
                       {"IsVerticalLineValid", false}, {"Distance", 0}, {"IsDistanceValid", false}});
    }
    if (typeName == QLatin1String("com.sun.star.table.CellAddress"))
        return Struct("com.sun.star.table.CellAddress", {{"Sheet", 0}, {"Column", 0}, {"Row", 0}});
    if (typeName == QLatin1String("com.sun.star.table.CellRangeAddress"))
        return Struct("com.sun.star.table.CellRangeAddress",
                      {{"Sheet", 0}, {"StartColumn", 0}, {"StartRow", 0}, {"EndColumn", 0}, {"EndRow", 0}});
    // A direct caller gets this error; GetStruct and MakePropertyValue turn it into an empty
    // result.
    throw office::Error(office::kErrOperation, QStringLiteral("Неизвестная структура: %1").arg(typeName));
}

std::shared_ptr<OooDesktop> OooServiceManagerObject::createInstance(const QString& serviceName) const
{
    // The desktop is the one service there is. The name is checked first, so a wrong one does not
    // start the office.
    if (serviceName != QLatin1String("com.sun.star.frame.Desktop"))
        throw office::Error(office::kErrOperation, QStringLiteral("Служба недоступна: %1").arg(serviceName));
    office_->Start();
    return std::make_shared<OooDesktop>(*office_);
}

std::shared_ptr<OooServiceManagerObject> CreateOooServiceManager()
{
    office::Office& office = office::Current();
    office.Start();
    return std::make_shared<OooServiceManagerObject>(office);
}

// --- the helpers ----------------------------------------------------------------------------------

QString ConvertToUrl(const QString& path)
{
    // An empty path stays an empty address, which loadComponentFromURL takes as a wish for a new
    // spreadsheet: a caller that means a file has to rule it out beforehand.
    if (path.isEmpty())
        return {};
    QString local = path;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(QFileInfo(local).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

QVariantList EmptyArgumentArray()
{
    return {};
}

// A negative count gives one structure, any other a list. Without a service manager, or for an
// unknown type, the result is an invalid QVariant and nothing is thrown; SetMember then reports it
// as "Объект не задан".
QVariant GetStruct(const QString& typeName, int count)
{
    try {
        if (!OooServiceManager)
            return {};
        if (count < 0)
            return QVariant::fromValue(OooServiceManager->Bridge_GetStruct(typeName));
        QVariantList list;
        // count is the last index, not the number of items: 0 gives a list of one structure, 2 a
        // list of three.
        for (int i = 0; i <= count; ++i)
            list << QVariant::fromValue(OooServiceManager->Bridge_GetStruct(typeName));
        return list;
    } catch (...) {
        return {};
    }
}

// Turns a flat list of name, value, name, value into PropertyValue structures. Nothing is thrown:
// a list that cannot be paired, or a missing service manager, gives an empty list.
QVariantList MakePropertyValue(const QVariantList& arguments)
{
    // n is the last index, so it must be odd for whole pairs. Four items give n = 3 and k = 0 and
    // 1, pairing items 0 with 1 and 2 with 3; three items give n = 2 and are refused.
    const int n = static_cast<int>(arguments.size()) - 1;
    if (n < 1 || n % 2 == 0)
        return EmptyArgumentArray();
    try {
        if (!OooServiceManager)
            return EmptyArgumentArray();
        QVariantList result;
        for (int k = 0; k <= (n - 1) / 2; ++k) {
            UnoStruct p = OooServiceManager->Bridge_GetStruct(QStringLiteral("com.sun.star.beans.PropertyValue"));
            const QVariant& name = arguments[2 * k];
            // One name that is not a text drops the whole list, the pairs already built included.
            if (name.typeId() != QMetaType::QString)
                return EmptyArgumentArray();
            p.members.insert(QStringLiteral("Name"), name.toString());
            p.members.insert(QStringLiteral("Value"), arguments[2 * k + 1]);
            result << QVariant::fromValue(p);
        }
        return result;
    } catch (...) {
        return EmptyArgumentArray();
    }
}

// Rows and columns count from 1. A null sheet or a smaller position gives an unset cell; otherwise
// the cell is returned even when nothing was written, so the result does not tell whether the
// write succeeded.
OooCell SetCellContent(int row, int column, office::Sheet* sheet, const QString& content, short mode)
{
    OooCell cell;
    if (!sheet || row < 1 || column < 1)
        return cell;
    // Set before the write, so that a failure swallowed below still leaves the caller a cell to go
    // on with.
    cell = OooCell{sheet, row, column};
    try {
        switch (mode) {
        case 0:
            sheet->SetCell(row, column, office::CellValue(content));
            break;
        case 1: {
            // As the automation bridge reads a number: in the user's format, else the plain one.
            bool ok = false;
            // The order matters: "1,234" is read as 1.234 by the Russian rules and never reaches
            // the plain ones, where the comma would separate thousands. "12.5" fails here and is
            // read by the second attempt.
            double v = QLocale(QLocale::Russian, QLocale::Russia).toDouble(content.trimmed(), &ok);
            if (!ok)
                v = QLocale::c().toDouble(content.trimmed(), &ok);
            // A text that is no number in either form leaves the cell as it was.
            if (ok)
                sheet->SetCell(row, column, office::CellValue(v));
            break;
        }
        case 2:
            sheet->SetFormula(row, column, content);
            break;
        default:
            break;
        }
    } catch (...) {
    }
    return cell;
}

// Builds a TableBorder structure member by member, then translates it for the sheet. The outline
// is always drawn; the inner lines only when inner is not 0. Errors go to the caller, unlike in
// SetCellContent.
void SetRangeBorders(int firstRow, int firstColumn, int lastRow, int lastColumn, office::Sheet* sheet,
                     short inner, bool thick)
{
    if (!sheet)
        NotSet();
    const office::Range range{firstRow, firstColumn, lastRow, lastColumn};

    // Needs OooServiceManager: without it GetStruct gives an invalid value and the next line
    // throws, before the sheet has been touched.
    QVariant innerLine = GetStruct(QStringLiteral("com.sun.star.table.BorderLine"), -1);
    SetMember(innerLine, "Color", 0);
    SetMember(innerLine, "InnerLineWidth", 0);
    SetMember(innerLine, "OuterLineWidth", 2);
    SetMember(innerLine, "LineDistance", 0);

    QVariant outline = GetStruct(QStringLiteral("com.sun.star.table.BorderLine"), -1);
    SetMember(outline, "Color", 0);
    SetMember(outline, "InnerLineWidth", 0);
    // Only the outline gets thicker (50 against 2); inner lines stay at 2.
    SetMember(outline, "OuterLineWidth", thick ? 50 : 2);
    SetMember(outline, "LineDistance", 0);

    QVariant border = GetStruct(QStringLiteral("com.sun.star.table.TableBorder"), -1);
    SetMember(border, "TopLine", outline);
    SetMember(border, "IsTopLineValid", true);
    SetMember(border, "BottomLine", outline);
    SetMember(border, "IsBottomLineValid", true);
    SetMember(border, "LeftLine", outline);
    SetMember(border, "IsLeftLineValid", true);
    SetMember(border, "RightLine", outline);
    SetMember(border, "IsRightLineValid", true);
    // With inner equal to 0 both flags keep the false they were created with.
    if (inner != 0) {
        SetMember(border, "HorizontalLine", innerLine);
        SetMember(border, "IsHorizontalLineValid", true);
        SetMember(border, "VerticalLine", innerLine);
        SetMember(border, "IsVerticalLineValid", true);
    }

    // The range's TableBorder property.
    const UnoStruct s = border.value<UnoStruct>();
    office::TableBorder t;
    t.top = ToLine(s.members.value(QStringLiteral("TopLine")));
    t.bottom = ToLine(s.members.value(QStringLiteral("BottomLine")));
    t.left = ToLine(s.members.value(QStringLiteral("LeftLine")));
    t.right = ToLine(s.members.value(QStringLiteral("RightLine")));
    // Safe to read also when inner is 0: the structure was created with lines of zeros here, and
    // ToLine throws only for one without members.
    t.horizontal = ToLine(s.members.value(QStringLiteral("HorizontalLine")));
    t.vertical = ToLine(s.members.value(QStringLiteral("VerticalLine")));
    t.topValid = s.members.value(QStringLiteral("IsTopLineValid")).toBool();
    t.bottomValid = s.members.value(QStringLiteral("IsBottomLineValid")).toBool();
    t.leftValid = s.members.value(QStringLiteral("IsLeftLineValid")).toBool();
    t.rightValid = s.members.value(QStringLiteral("IsRightLineValid")).toBool();
    t.horizontalValid = s.members.value(QStringLiteral("IsHorizontalLineValid")).toBool();
    t.verticalValid = s.members.value(QStringLiteral("IsVerticalLineValid")).toBool();
    sheet->SetBorder(range, t);
}

// Returned by reference so that the way a document is shown can be replaced for the rest of the
// run. A replacement takes a local path, not an address, and returns false when the document could
// not be opened.
std::function<bool(const QString& path)>& OfficeDocumentViewer()
{
    static std::function<bool(const QString&)> viewer = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return viewer;
}

// path is replaced by its file: address once the file is found, and stays so even if loading then
// fails. When the office does not start or the file is missing, it is unchanged.
void OpenOfficeDocument(QString& path)
{
    auto loadError = [](const office::Error& e) {
        if (e.number() == office::kErrCancelled)   // "Отмена" while the office started
            return;
        ui::Dialogs::Message(OfficeLoadErrorText(QString()) + QStringLiteral(" Ошибка: ") + QString::number(e.number()) +
                                 QLatin1Char(' ') + e.description(),
                             ui::Buttons::OK, ui::Icon::Information);
    };
    std::shared_ptr<OooDesktop> desktop;
    try {
        // The office comes before the look at the file: if both are missing, the user hears about
        // the office. The new manager stays in the shared variable for the helpers after this
        // call.
        OooServiceManager = CreateOooServiceManager();
        desktop = OooServiceManager->createInstance(QStringLiteral("com.sun.star.frame.Desktop"));
    } catch (const office::Error& e) {
        loadError(e);
        return;
    }
    if (!QFileInfo(path).isFile()) {
        ui::Dialogs::Message(QStringLiteral("Файл документа не найден: ") + path, ui::Buttons::OK, ui::Icon::Warning);
        return;
    }
    // Kept before path becomes an address, because the viewer takes a local path.
    const QString local = QFileInfo(path).absoluteFilePath();
    path = ConvertToUrl(path);
    try {
        // The office here runs without windows: it checks that the document loads (on its thread,
        // this one waiting in the runner), and the desktop's program shows it to the user.
        {
            // The inner block ends this job before the viewer is called. It offers no "Отмена" of
            // its own.
            ui::LongWork work(QStringLiteral("Открытие документа..."), 0, false);
            std::shared_ptr<OooDocument> doc = desktop->loadComponentFromURL(path, QStringLiteral("_blank"), 0, EmptyArgumentArray());
            doc->close();
        }
        // A viewer that refuses is turned into an office::Error, so the handler below tells the
        // user in the same words as for a failed load.
        if (!OfficeDocumentViewer()(local))
            throw office::Error(office::kErrOperation, QStringLiteral("Документ не удалось открыть: %1").arg(local));
    } catch (const office::Error& e) {
        loadError(e);
    }
}

// The opening sentence depends on the name: empty (a null QString too), "Writer" or "Calc". Any
// other name gets the advice alone.
QString OfficeLoadErrorText(const QString& applicationName)
{
    QString text;
    if (applicationName == QLatin1String(""))
        text += QStringLiteral("Приложение OpenOffice.org не может загрузиться. ");
    else if (applicationName == QLatin1String("Writer"))
        text += QStringLiteral("Приложение OpenOffice.org Writer не может загрузиться. ");
    else if (applicationName == QLatin1String("Calc"))
        text += QStringLiteral("Приложение OpenOffice.org Calc не может загрузиться. ");
    text += QStringLiteral("Проверьте, установлен ли на Вашем компьютере офисный комплект программ OpenOffice.org версии 3.1 и выше, затем повторите операцию. ");
    text += QStringLiteral("OpenOffice.org - это абсолютно бесплатный русифицированный комплект программ, который Вы можете скачать в сети Интернет по адресу: ");
    text += QStringLiteral("https://ru.libreoffice.org/");
    text += QStringLiteral(" и установить на свой компьютер . ");
    text += QStringLiteral("По своим возможностям он приближается, а в некоторых случаях и превосходит Microsoft Office. ");
    text += QStringLiteral("Именно поэтому в ближайшее время в России планируется все Федеральные органы власти и бюджетные учреждения ");
    text += QStringLiteral("полностью перевести на использование этого офисного пакета, а форматы файлов документов этого пакета уже зафиксированы в государственном стандарте (ГОСТ). ");
    text += QStringLiteral("Если на Вашем компьютере установлен пакет Microsoft Office, и Вы желаете печатать документы в Microsoft Word, то выберите офисную программу: Справочники - Учреждение - Офисная программа. ");
    return text;
}

namespace {
// Control characters below 0x20 except the two line breaks, and 0x7F to 0x9F. A tab counts as one
// of them; the no-break space 0xA0 does not.
bool PrintsAsNothing(char16_t c)
{
    return (c < 0x20 && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
}
}  // namespace

// Puts one space in the place of each such character, so length and positions stay the same: "a",
// tab, "b" becomes "a b".
QString PrintableText(const QString& text)
{
    // A text with nothing to replace is returned as it is, without a copy being made; otherwise
    // the loop starts at the first find.
    const auto first = std::find_if(text.begin(), text.end(), [](QChar c) { return PrintsAsNothing(c.unicode()); });
    if (first == text.end())
        return text;
    QString out = text;
    for (qsizetype i = first - text.begin(); i < out.size(); ++i)
        if (PrintsAsNothing(out[i].unicode()))
            out[i] = QLatin1Char(' ');
    return out;
}

void InstallOfficeWaiter()
{
    // Passes the office's own messages to the program's log.
    office::SetLog(&WriteLog);
    // An office call that waits on an office doing nothing is told, with "Отмена"; anything that
    // cancels the job ("Отмена", a close) cuts the call under way short, and a close or the end of
    // the session refuses the job's calls from then on, until the job has ended.
    ui::LongWork::SetOutsideWork(
        [] {
            // An empty text as long as the call has been still for less than kNotAnsweringMs.
            return office::CallStalledMs() >= office::kNotAnsweringMs ? kOfficeNotAnswering : QString();
        },
        [] { office::CancelCurrentCall(); },
        [](bool refuse) {
            if (refuse)
                office::RefuseCalls();
            else
                office::AcceptCalls();
        });
    // Called for each hand-over to the office, and must not return before Await does. The order of
    // the cases counts: thread first, then a starting office, then a running job.
    office::SetWaiter([](const office::HandOff& handOff, bool starting) {
        // The test for a missing application object comes first, since its thread is asked for
        // right after. Dialogs belong to the window's thread, so no LongWork is made on another
        // one.
        if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
            ui::LongWork::Await(handOff);   // off the window's thread: a plain wait
            return;
        }
        // Tested before Running(), so that a start in the middle of a job also shows its own text
        // at once.
        if (starting) {
            // A stage of the running job, or a job of its own: shown now, with "Отмена".
            ui::LongWork start(QStringLiteral("Запуск LibreOffice..."), 0, true);
            start.ShowNow();
            ui::LongWork::Await(handOff);
            return;
        }
        // The running job already has its dialog; the call waits under it and opens no second one.
        if (ui::LongWork::Running()) {
            ui::LongWork::Await(handOff);
            return;
        }
        // A call made from a window outside any job: the runner waits for it all the same, the
        // windows painting, "Отмена" in reach.
        ui::LongWork call(kOfficeWorking, 0, true);
        // call lives until the wait is over, so the job ends together with the office call.
        ui::LongWork::Await(handOff);
    });
}
