// LibreOffice through its C++ UNO bridge: one headless process per program run. Every call over
// the bridge is a round trip to that process: work that would take a call per text range or cell
// is done by small routines of ours inside the office (kRoutines), one call each.
#include "platform/office/office.h"
#include "platform/office/office_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QUrl>

#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/ScriptFrameworkErrorException.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProvider.hpp>
#include <com/sun/star/script/provider/XScriptProviderFactory.hpp>
#include <com/sun/star/script/provider/theMasterScriptProviderFactory.hpp>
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
#include <com/sun/star/style/GraphicLocation.hpp>
#include <com/sun/star/style/XStyle.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/BorderLine.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/TableBorder.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/HoriOrientation.hpp>
#include <com/sun/star/text/VertOrientation.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextFramesSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XReplaceDescriptor.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <com/sun/star/util/XSearchDescriptor.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <typelib/typedescription.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace office {
namespace {

// --- conversions --------------------------------------------------------------------------------

OUString U(const QString& s)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), s.size());
}

QString Q(const OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

QString FileUrl(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

Sequence<beans::PropertyValue> Args(std::initializer_list<beans::PropertyValue> list)
{
    return Sequence<beans::PropertyValue>(list.begin(), static_cast<sal_Int32>(list.size()));
}

beans::PropertyValue Prop(const char* name, const Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

QString FilterFor(const QString& path, bool text)
{
    QString ext = QFileInfo(path).suffix().toLower();
    if (text) {
        if (ext == "odt") return QStringLiteral("writer8");
        if (ext == "ott") return QStringLiteral("writer8_template");
        if (ext == "doc") return QStringLiteral("MS Word 97");
        if (ext == "dot") return QStringLiteral("MS Word 97 Vorlage");
        if (ext == "docx") return QStringLiteral("MS Word 2007 XML");
        if (ext == "pdf") return QStringLiteral("writer_pdf_Export");
        if (ext == "fodt") return QStringLiteral("OpenDocument Text Flat XML");
    } else {
        if (ext == "ods") return QStringLiteral("calc8");
        if (ext == "ots") return QStringLiteral("calc8_template");
        if (ext == "xls") return QStringLiteral("MS Excel 97");
        if (ext == "xlt") return QStringLiteral("MS Excel 97 Vorlage/Template");
        if (ext == "xlsx") return QStringLiteral("Calc MS Excel 2007 XML");
        if (ext == "csv") return QStringLiteral("Text - txt - csv (StarCalc)");
        if (ext == "pdf") return QStringLiteral("calc_pdf_Export");
        if (ext == "fods") return QStringLiteral("OpenDocument Spreadsheet Flat XML");
    }
    return {};
}

// A UNO failure as the program reports it.
[[noreturn]] void Rethrow(const QString& what, int number = kErrOperation);

// --- the office session ------------------------------------------------------------------------

void ExitHook();
void PostRoutine();

class Session {
public:
    static Session& Get()
    {
        static Session* s = new Session;  // never destroyed: ended explicitly, also at exit
        return *s;
    }

    Reference<frame::XDesktop2> Desktop()
    {
        Start();
        return desktop_;
    }
    Reference<uno::XComponentContext> Context()
    {
        Start();
        return remote_;
    }

    void Start();
    bool Running() const { return desktop_.is() && process_.running(); }
    void Shutdown();
    void KillAtExit()
    {
        process_.Kill();
        detail::SetGuardedPid(0);
        ReleaseProfile();
    }
    // The office leaves its pipe's socket file behind when it is killed.
    void RemovePipeFile()
    {
        if (!pipeFile_.isEmpty())
            ::unlink(pipeFile_.constData());
        pipeFile_.clear();
    }
    long Pid() const { return process_.pid(); }
    // One of our routines that run inside the office (kRoutines), by name; empty when the office
    // cannot run them. They do in one call what would otherwise take a call per text range.
    Reference<script::provider::XScript> Routine(const char* name);
    // A routine failed: none is asked for again in this office.
    void RoutinesUnavailable()
    {
        routines_.clear();
        scripts_.clear();
    }
    // After a failed call: true when the office has ended, which is then forgotten, so that the
    // next use starts a new one.
    bool CheckLost()
    {
        if (!desktop_.is() && !process_.running())
            return true;
        int code = 0;
        if (!process_.Exited(&code))
            return false;
        Lost();
        return true;
    }
    void Lost()
    {
        ForgetRoutines();
        desktop_.clear();
        remote_.clear();
        process_.Kill();
        detail::SetGuardedPid(0);
        ReleaseProfile();
    }

private:
    bool LockProfile();
    void ForgetRoutines()
    {
        routines_.clear();
        scripts_.clear();
        routinesInstalled_ = false;
    }
    void ReleaseProfile()
    {
        RemovePipeFile();
        if (profileLock_) {
            profileLock_->unlock();
            profileLock_.reset();
        }
    }

    detail::OfficeProcess process_;
    std::unique_ptr<QLockFile> profileLock_;
    QString profileDir_;
    QByteArray pipeFile_;
    Reference<uno::XComponentContext> local_;
    Reference<uno::XComponentContext> remote_;
    Reference<frame::XDesktop2> desktop_;
    bool routinesInstalled_ = false;
    Reference<script::provider::XScriptProvider> scripts_;
    std::map<std::string, Reference<script::provider::XScript>> routines_;
    bool exitHookInstalled_ = false;
    bool postRoutineInstalled_ = false;
};

// At exit the bridge's own statics may already be gone: the office is ended by signal only.
void ExitHook()
{
    Session::Get().KillAtExit();
}

// The normal end: the application object goes away while the bridge still works.
void PostRoutine()
{
    Session::Get().Shutdown();
}

// True while a live office process runs on that profile folder. An office that its program left
// behind (killed, or still ending) keeps answering for its profile: a new office started on it
// would hand its work over to that one.
bool ProfileInUse(const QString& dir)
{
    const QByteArray wanted = QStringLiteral("-env:UserInstallation=%1").arg(FileUrl(dir)).toUtf8();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        if (!cmdline.readAll().split('\0').contains(wanted))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z')
            return true;
    }
    return false;
}

bool Session::LockProfile()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    base += QStringLiteral("/blankor");
    QDir().mkpath(base);
    // One profile folder per running program: the first one that no other run holds.
    for (int n = 1; n <= 64; ++n) {
        QString dir = QStringLiteral("%1/office-profile-%2").arg(base).arg(n);
        auto lock = std::make_unique<QLockFile>(dir + QStringLiteral(".lock"));
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            if (ProfileInUse(dir)) {
                lock->unlock();
                continue;
            }
            profileLock_ = std::move(lock);
            profileDir_ = dir;
            QDir().mkpath(dir);
            return true;
        }
    }
    return false;
}

void Session::Start()
{
    if (desktop_.is()) {
        int code = 0;
        if (!process_.Exited(&code))
            return;
        Lost();
    }
    const QString missing = QStringLiteral("Не удалось запустить LibreOffice");
    detail::OfficeProgram program = detail::FindOfficeProgram();
    if (program.binary.isEmpty())
        throw Error(kErrOfficeMissing,
                    QStringLiteral("Программа LibreOffice не найдена: %1").arg(program.requested));

    // Our own end of the bridge, bootstrapped from an office installation (types, services): the
    // one of the office program, else the one this program was built against.
    if (!local_.is()) {
        QString dir = program.programDir;
        if (!QFileInfo::exists(QDir(dir).filePath(QStringLiteral("fundamentalrc"))))
            dir = QStringLiteral(BLANKOR_LO_PROGRAM_DIR);
        QString ini = QDir(dir).filePath(QStringLiteral("fundamentalrc"));
        if (!QFileInfo::exists(ini))
            throw Error(kErrOfficeMissing, missing + QStringLiteral(": нет файла %1").arg(ini));
        try {
            rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"), U(QStringLiteral("vnd.sun.star.pathname:") + ini));
            local_ = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const uno::Exception& e) {
            throw Error(kErrOfficeMissing, missing + QStringLiteral(": ") + Q(e.Message));
        }
    }

    if (!LockProfile())
        throw Error(kErrOfficeMissing, missing + QStringLiteral(": нет свободной папки профиля"));

    QString app = QCoreApplication::applicationName();
    if (app.isEmpty())
        app = QStringLiteral("blankor");
    app.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    const QString pipe = QStringLiteral("%1_%2").arg(app).arg(QCoreApplication::applicationPid());
    // Sockets left by earlier runs of this program whose office was killed with them.
    const QString socketPrefix = QStringLiteral("OSL_PIPE_%1_%2_").arg(getuid()).arg(app);
    for (const QString& name : QDir(QStringLiteral("/tmp")).entryList({socketPrefix + QLatin1Char('*')}, QDir::System)) {
        bool ok = false;
        long other = name.mid(socketPrefix.size()).toLong(&ok);
        if (ok && other > 0 && ::kill(static_cast<pid_t>(other), 0) != 0 && errno == ESRCH)
            QFile::remove(QStringLiteral("/tmp/") + name);
    }
    pipeFile_ = QFile::encodeName(QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(getuid()).arg(pipe));
    detail::SetGuardedFile(pipeFile_);
    const QStringList args = {
        QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
        QStringLiteral("--norestore"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
        QStringLiteral("-env:UserInstallation=") + FileUrl(profileDir_),
        QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe)};

    detail::InstallSignalGuard();
    if (!exitHookInstalled_) {
        std::atexit(ExitHook);
        exitHookInstalled_ = true;
    }
    if (QCoreApplication::instance() && !postRoutineInstalled_) {
        qAddPostRoutine(PostRoutine);
        postRoutineInstalled_ = true;
    }

    Reference<bridge::XUnoUrlResolver> resolver;
    try {
        resolver = bridge::UnoUrlResolver::create(local_);
    } catch (const uno::Exception& e) {
        ReleaseProfile();
        throw Error(kErrOfficeMissing, missing + QStringLiteral(": ") + Q(e.Message));
    }
    const OUString url = U(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe));

    // A fresh profile makes the office restart itself once (exit code 79/81): start it again.
    int launches = 0;
    auto launch = [&] {
        QString err;
        if (!process_.Launch(program.binary, args, &err)) {
            ReleaseProfile();
            throw Error(kErrOfficeMissing, missing + QStringLiteral(": %1: %2").arg(program.binary, err));
        }
        detail::SetGuardedPid(process_.pid());
        ++launches;
    };
    launch();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Reference<uno::XComponentContext> remote;
    while (!remote.is()) {
        try {
            remote.set(resolver->resolve(url), UNO_QUERY);
            if (!remote.is())
                break;
        } catch (const connection::NoConnectException&) {
        } catch (const uno::Exception& e) {
            process_.Kill();
            ReleaseProfile();
            throw Error(kErrOfficeMissing, missing + QStringLiteral(": ") + Q(e.Message));
        }
        if (remote.is())
            break;
        int code = 0;
        if (process_.Exited(&code)) {
            detail::SetGuardedPid(0);
            if ((code == 79 || code == 81) && launches < 4) {
                launch();
                continue;
            }
            ReleaseProfile();
            throw Error(kErrOfficeMissing,
                        missing + QStringLiteral(": программа завершилась с кодом %1").arg(code));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            process_.Kill();
            detail::SetGuardedPid(0);
            ReleaseProfile();
            throw Error(kErrOfficeMissing, missing + QStringLiteral(": нет ответа за 30 секунд"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    try {
        if (!remote.is())
            throw uno::RuntimeException(OUString("no component context"));
        remote_ = remote;
        desktop_ = frame::Desktop::create(remote_);
    } catch (const uno::Exception& e) {
        remote_.clear();
        desktop_.clear();
        process_.Kill();
        detail::SetGuardedPid(0);
        ReleaseProfile();
        throw Error(kErrOfficeMissing, missing + QStringLiteral(": ") + Q(e.Message));
    }
    // The office's list of table styles, which it puts into a new profile: Writer reads the whole
    // file (some hundred small reads) for every document that gets table rows inserted. A document
    // keeps the table styles it uses, so nothing of ours needs the list.
    QFile::remove(QDir(profileDir_).filePath(QStringLiteral("user/config/autotbl.fmt")));
}

void Session::Shutdown()
{
    ForgetRoutines();
    if (!process_.running()) {
        desktop_.clear();
        remote_.clear();
        ReleaseProfile();
        return;
    }
    // Ask the office to end; a hung office is killed after a while.
    Reference<frame::XDesktop2> desktop = desktop_;
    desktop_.clear();
    remote_.clear();
    if (desktop.is()) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread t([&] {
            try {
                desktop->terminate();
            } catch (...) {
            }
            try {
                desktop.clear();
            } catch (...) {
            }
            std::lock_guard<std::mutex> lk(m);
            done = true;
            cv.notify_all();
        });
        {
            std::unique_lock<std::mutex> lk(m);
            if (!cv.wait_for(lk, std::chrono::seconds(10), [&] { return done; }))
                process_.Kill();
        }
        t.join();
    }
    if (!process_.WaitExit(10000))
        process_.Kill();
    detail::SetGuardedPid(0);
    ReleaseProfile();
}

// The routines, in the office's Basic. They take and return only what the caller hands over and
// keep nothing between calls.
const char* const kRoutines = R"(Option Explicit

' Starts a run of changes to a document: its views wait until the run ends, and no undo steps are
' kept (nobody undoes anything in a document the program fills).
Sub BeginChanges(ByVal doc As Object)
    doc.getUndoManager().lock()
    doc.lockControllers()
End Sub

' Every match of a regular expression in a text document (body, tables, frames, headers and
' footers), case-sensitive: the list of found ranges and their texts; with the drawing shapes and
' their implementation names (the search does not reach the texts of drawing shapes), the tables
' as TableList gives them with the texts of their cells, and the filter the document was read with.
Function FindAll(ByVal doc As Object, ByVal pattern As String) As Variant
    Dim d As Object, found As Object, n As Long, i As Long, shapes, tables, items, args
    Dim texts() As String, cells(), filter As String
    d = doc.createSearchDescriptor()
    d.SearchString = pattern
    d.SearchRegularExpression = True
    d.SearchCaseSensitive = True
    found = doc.findAll(d)
    n = found.getCount()
    If n > 0 Then ReDim texts(n - 1)
    For i = 0 To n - 1
        texts(i) = found.getByIndex(i).getString()
    Next
    shapes = DrawShapes(doc)
    tables = TableList(doc)
    items = tables(0)
    n = UBound(items) + 1
    If n > 0 Then ReDim cells(n - 1)
    For i = 0 To n - 1
        cells(i) = CellData(items(i))
    Next
    args = doc.getArgs()
    For i = LBound(args) To UBound(args)
        If args(i).Name = "FilterName" Then filter = args(i).Value
    Next
    FindAll = Array(found, texts, shapes(0), shapes(1), items, tables(1), tables(2), tables(3), cells, filter)
End Function

' The texts of a text table's cells, row by row (getDataArray); nothing for a table with cells
' merged or split, which has no such array.
Function CellData(ByVal table As Object) As Variant
    On Error GoTo NoArray
    CellData = table.getDataArray()
    Exit Function
NoArray:
    CellData = Empty
End Function

' Sets the texts of ranges of a list: texts(k) into the range at indices(k), in that order. Given
' a document, its run of changes starts first (BeginChanges).
Sub SetTexts(ByVal doc As Object, ByVal ranges As Object, ByVal indices As Variant, ByVal texts As Variant)
    Dim k As Long
    If Not IsNull(doc) Then BeginChanges(doc)
    For k = LBound(indices) To UBound(indices)
        ranges.getByIndex(indices(k)).setString(texts(k))
    Next
End Sub

' The drawing shapes of a text document in their order, with their implementation names.
Function DrawShapes(ByVal doc As Object) As Variant
    Dim page As Object, n As Long, i As Long
    Dim shapes(), names() As String
    page = doc.getDrawPage()
    n = page.getCount()
    If n > 0 Then
        ReDim shapes(n - 1)
        ReDim names(n - 1)
    End If
    For i = 0 To n - 1
        shapes(i) = page.getByIndex(i)
        names(i) = shapes(i).getImplementationName()
    Next
    DrawShapes = Array(shapes, names)
End Function

' The text tables of a document in their order: the tables, their names, the texts of their first
' cells and the space above each.
Function TableList(ByVal doc As Object) As Variant
    Dim tables As Object, t As Object, a1 As Object, n As Long, i As Long
    Dim items(), names() As String, firsts() As String, tops() As Long
    tables = doc.getTextTables()
    n = tables.getCount()
    If n > 0 Then
        ReDim items(n - 1)
        ReDim names(n - 1)
        ReDim firsts(n - 1)
        ReDim tops(n - 1)
    End If
    For i = 0 To n - 1
        t = tables.getByIndex(i)
        items(i) = t
        names(i) = t.getName()
        a1 = t.getCellByName("A1")
        If Not IsNull(a1) Then firsts(i) = a1.getString()
        tops(i) = t.TopMargin
    Next
    TableList = Array(items, names, firsts, tops)
End Function

' Writes a block of texts (rows of cells) over row `row` (1-based) of a text table: the block's
' other rows go in before that row, so that they repeat its formatting. Nothing changes when the
' table has no such row. The number of rows the table had. Given a document, its run of changes
' starts first (BeginChanges).
Function FillRows(ByVal doc As Object, ByVal table As Object, ByVal row As Long, ByVal block As Variant) As Long
    Dim tableRows As Object, had As Long, n As Long
    If Not IsNull(doc) Then BeginChanges(doc)
    tableRows = table.getRows()
    had = tableRows.getCount()
    FillRows = had
    If row < 1 Or row > had Then Exit Function
    n = UBound(block) + 1
    If n > 1 Then tableRows.insertByIndex(row - 1, n - 1)
    table.getCellRangeByPosition(0, row - 1, UBound(block(0)), row + n - 2).setDataArray(block)
End Function

' The page styles a document uses, in the order of their names.
Function UsedPageStyles(ByVal doc As Object) As Variant
    Dim styles As Object, pageStyle As Object, names, n As Long, i As Long
    Dim used()
    styles = doc.getStyleFamilies().getByName("PageStyles")
    names = styles.getElementNames()
    n = 0
    For i = LBound(names) To UBound(names)
        pageStyle = styles.getByName(names(i))
        If pageStyle.isInUse() Then
            ReDim Preserve used(n)
            used(n) = pageStyle
            n = n + 1
        End If
    Next
    UsedPageStyles = used
End Function

' Makes a run of changes to a sheet, in order. Each step is an array whose first item says what it
' does (positions count from 0):
'   "cells" c1, r1, c2, r2, property, value: a property of a block of cells;
'   "ranges" positions, property, value: the same over several blocks, four positions each;
'   "data" c1, r1, c2, r2, rows: the values of a block;
'   "merge" c1, r1, c2, r2: the block merged;
'   "widths" columns, widths: column columns(k) gets widths(k), in hundredths of a millimetre;
'   "rows" r1, r2, properties, values: properties of rows;
'   "delete" column, count: columns deleted;
'   "document" property, value: a property of the document;
'   "page" ...: the page of the sheet (SetPage).
' A step the office refuses is skipped. The number of steps.
Function RunSteps(ByVal doc As Object, ByVal sheet As Object, ByVal steps As Variant) As Long
    Dim k As Long
    For k = LBound(steps) To UBound(steps)
        RunStep(doc, sheet, steps(k))
    Next
    RunSteps = UBound(steps) - LBound(steps) + 1
End Function

Sub RunStep(ByVal doc As Object, ByVal sheet As Object, ByVal s As Variant)
    Dim target As Object, list, values, k As Long
    On Error GoTo Refused
    Select Case s(0)
    Case "cells"
        sheet.getCellRangeByPosition(s(1), s(2), s(3), s(4)).setPropertyValue(s(5), s(6))
    Case "ranges"
        target = doc.createInstance("com.sun.star.sheet.SheetCellRanges")
        list = s(1)
        For k = LBound(list) To UBound(list) - 3 Step 4
            target.addRangeAddress(sheet.getCellRangeByPosition(list(k), list(k + 1), list(k + 2), list(k + 3)).getRangeAddress(), False)
        Next
        target.setPropertyValue(s(2), s(3))
    Case "data"
        sheet.getCellRangeByPosition(s(1), s(2), s(3), s(4)).setDataArray(s(5))
    Case "merge"
        sheet.getCellRangeByPosition(s(1), s(2), s(3), s(4)).merge(True)
    Case "widths"
        target = sheet.getColumns()
        list = s(1)
        values = s(2)
        For k = LBound(list) To UBound(list)
            target.getByIndex(list(k)).Width = values(k)
        Next
    Case "rows"
        target = sheet.getCellRangeByPosition(0, s(1), 0, s(2)).getRows()
        list = s(3)
        values = s(4)
        For k = LBound(list) To UBound(list)
            target.setPropertyValue(list(k), values(k))
        Next
    Case "delete"
        sheet.getColumns().removeByIndex(s(1), s(2))
    Case "document"
        doc.setPropertyValue(s(1), s(2))
    Case "page"
        SetPage(doc, sheet, s)
    End Select
Refused:
End Sub

' The page of a sheet: s(1) landscape, s(2) and s(3) the pages across and down it is scaled to
' (0: not scaled that way), s(4) and s(5) the rows printed on every page (none when s(4) is below
' 0), s(6) and s(7) the parts of the header's centre, s(8) and s(9) those of the footer's
' (SetCentreText); no parts: no header or footer.
Sub SetPage(ByVal doc As Object, ByVal sheet As Object, ByVal s As Variant)
    Dim pageStyle As Object, headerShared As Boolean, footerShared As Boolean, side As Long
    Dim size As New com.sun.star.awt.Size, rows As New com.sun.star.table.CellRangeAddress
    pageStyle = doc.getStyleFamilies().getByName("PageStyles").getByName(sheet.PageStyle)
    headerShared = pageStyle.HeaderIsShared
    footerShared = pageStyle.FooterIsShared
    size = pageStyle.Size
    pageStyle.FooterIsOn = UBound(s(8)) >= 0
    pageStyle.HeaderIsOn = UBound(s(6)) >= 0
    pageStyle.IsLandscape = s(1)
    pageStyle.ScaleToPagesX = s(2)
    pageStyle.ScaleToPagesY = s(3)
    If (size.Width > size.Height) <> s(1) Then
        side = size.Width
        size.Width = size.Height
        size.Height = side
        pageStyle.Size = size
    End If
    If s(4) >= 0 And s(5) >= s(4) Then
        rows.Sheet = sheet.getRangeAddress().Sheet
        rows.StartRow = s(4)
        rows.EndRow = s(5)
        sheet.setTitleRows(rows)
        sheet.setPrintTitleRows(True)
    Else
        sheet.setPrintTitleRows(False)
    End If
    SetPageTexts(doc, pageStyle, "RightPageHeaderContent", "LeftPageHeaderContent", headerShared, s(6), s(7))
    SetPageTexts(doc, pageStyle, "RightPageFooterContent", "LeftPageFooterContent", footerShared, s(8), s(9))
End Sub

' A header or footer of a page style: the right page's, and the left page's unless it shares the
' right page's. Nothing without parts.
Sub SetPageTexts(ByVal doc As Object, ByVal pageStyle As Object, ByVal rightName As String, ByVal leftName As String, _
                 ByVal leftShared As Boolean, ByVal kinds As Variant, ByVal texts As Variant)
    Dim content As Object
    If UBound(kinds) < 0 Then Exit Sub
    content = pageStyle.getPropertyValue(rightName)
    SetCentreText(doc, content, kinds, texts)
    pageStyle.setPropertyValue(rightName, content)
    If leftShared Then Exit Sub
    content = pageStyle.getPropertyValue(leftName)
    SetCentreText(doc, content, kinds, texts)
    pageStyle.setPropertyValue(leftName, content)
End Sub

' The centre of a header or footer made of parts, its left and right emptied: part k is the text
' texts(k) when kinds(k) is empty, else a field of the service kinds(k).
Sub SetCentreText(ByVal doc As Object, ByVal content As Object, ByVal kinds As Variant, ByVal texts As Variant)
    Dim centre As Object, cursor As Object, k As Long
    content.getLeftText().setString("")
    content.getRightText().setString("")
    centre = content.getCenterText()
    centre.setString("")
    cursor = centre.createTextCursor()
    cursor.gotoEnd(False)
    For k = LBound(kinds) To UBound(kinds)
        If kinds(k) = "" Then
            centre.insertString(cursor, texts(k), False)
        Else
            centre.insertTextContent(cursor, doc.createInstance(kinds(k)), False)
        End If
    Next
End Sub

' The number of pages of a text document, counted by its view once it has laid out the whole
' document (also while the view waits for a run of changes to end).
Function PageCount(ByVal doc As Object) As Long
    PageCount = doc.getCurrentController().PageCount
End Function
)";

Reference<script::provider::XScript> Session::Routine(const char* name)
{
    if (!remote_.is())
        return {};
    if (!routinesInstalled_) {
        // Installed once per office run, as an application library of our private profile: the
        // office runs its user's own macros without asking.
        routinesInstalled_ = true;
        try {
            Reference<script::XLibraryContainer> libraries(
                remote_->getServiceManager()->createInstanceWithContext(
                    OUString("com.sun.star.script.ApplicationScriptLibraryContainer"), remote_),
                UNO_QUERY_THROW);
            const OUString library("Blankor");
            const OUString module("Batch");
            if (!libraries->hasByName(library))
                libraries->createLibrary(library);
            else if (!libraries->isLibraryLoaded(library))
                libraries->loadLibrary(library);
            Reference<container::XNameContainer> modules(libraries->getByName(library), UNO_QUERY_THROW);
            const Any source(U(QString::fromUtf8(kRoutines)));
            if (modules->hasByName(module))
                modules->replaceByName(module, source);
            else
                modules->insertByName(module, source);
            scripts_ = script::provider::theMasterScriptProviderFactory::get(remote_)->createScriptProvider(
                Any(OUString()));
        } catch (const uno::Exception& e) {
            qWarning("LibreOffice: batch routines unavailable: %s", qPrintable(Q(e.Message)));
            scripts_.clear();
        }
    }
    if (!scripts_.is())
        return {};
    auto known = routines_.find(name);
    if (known != routines_.end())
        return known->second;
    Reference<script::provider::XScript> script;
    try {
        script = scripts_->getScript(
            U(QStringLiteral("vnd.sun.star.script:Blankor.Batch.%1?language=Basic&location=application")
                  .arg(QLatin1String(name))));
    } catch (const uno::Exception& e) {
        qWarning("LibreOffice: batch routine %s unavailable: %s", name, qPrintable(Q(e.Message)));
    }
    routines_[name] = script;
    return script;
}

[[noreturn]] void Rethrow(const QString& what, int number)
{
    try {
        throw;
    } catch (const Error&) {
        throw;
    } catch (const uno::Exception& e) {
        // A closed document also reports itself disposed: only an office that has ended is lost.
        if (Session::Get().CheckLost())
            throw Error(kErrOfficeMissing, what + QStringLiteral(": связь с LibreOffice потеряна"));
        QString msg = Q(e.Message).section(QLatin1Char('\n'), 0, 0).trimmed();
        throw Error(number, msg.isEmpty() ? what : what + QStringLiteral(": ") + msg);
    } catch (const std::exception& e) {
        throw Error(number, what + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
}

// Runs one of our routines in the office. False when the office has none to run: the caller then
// does the same work call by call. After a failed routine none is run again in this office: one
// that may be done again (`repeatable`: it only reads, or writes what it would write again) is
// then done by the caller's own calls, which report any fault of the document; any other
// routine's failure is thrown.
bool RunRoutine(const char* name, const Sequence<Any>& args, Any& result, bool repeatable = true)
{
    Reference<script::provider::XScript> script = Session::Get().Routine(name);
    if (!script.is())
        return false;
    try {
        Sequence<sal_Int16> outIndices;
        Sequence<Any> out;
        result = script->invoke(args, outIndices, out);
        return true;
    } catch (const script::provider::ScriptFrameworkErrorException& e) {
        // The routine did not start: it has done nothing.
        qWarning("LibreOffice: batch routine %s not run: %s", name, qPrintable(Q(e.Message)));
        Session::Get().RoutinesUnavailable();
    } catch (const uno::Exception& e) {
        qWarning("LibreOffice: batch routine %s failed: %s", name, qPrintable(Q(e.Message)));
        Session::Get().RoutinesUnavailable();
        if (!repeatable)
            throw;
    }
    return false;
}

// The texts of a Basic array: a sequence of texts or of values holding texts.
bool TextsOf(const Any& value, std::vector<QString>& out)
{
    Sequence<OUString> texts;
    if (value >>= texts) {
        for (const OUString& t : texts)
            out.push_back(Q(t));
        return true;
    }
    Sequence<Any> values;
    if (!(value >>= values))
        return false;
    for (const Any& v : values) {
        OUString t;
        if (!(v >>= t))
            return false;
        out.push_back(Q(t));
    }
    return true;
}

// The objects of a Basic array. Basic types an array by its elements ([]XTextTable, ...): the
// elements of an array of any interface type are interface references all the same.
bool ObjectsOf(const Any& value, std::vector<Reference<uno::XInterface>>& out)
{
    if (value.getValueTypeClass() != uno::TypeClass_SEQUENCE)
        return false;
    uno::TypeDescription type(value.getValueType());
    if (!type.is())
        return false;
    const typelib_TypeDescriptionReference* element =
        reinterpret_cast<const typelib_IndirectTypeDescription*>(type.get())->pType;
    const uno_Sequence* sequence = *static_cast<uno_Sequence* const*>(value.getValue());
    if (element->eTypeClass == typelib_TypeClass_INTERFACE) {
        auto* const* objects = reinterpret_cast<uno::XInterface* const*>(sequence->elements);
        for (sal_Int32 i = 0; i < sequence->nElements; ++i) {
            if (!objects[i])
                return false;
            out.emplace_back(objects[i]);
        }
        return true;
    }
    Sequence<Any> values;
    if (!(value >>= values))
        return false;
    for (const Any& v : values) {
        Reference<uno::XInterface> object;
        if (!(v >>= object) || !object.is())
            return false;
        out.push_back(object);
    }
    return true;
}

// The whole numbers of a Basic array.
bool NumbersOf(const Any& value, std::vector<sal_Int32>& out)
{
    Sequence<sal_Int32> numbers;
    if (value >>= numbers) {
        out.assign(numbers.begin(), numbers.end());
        return true;
    }
    Sequence<Any> values;
    if (!(value >>= values))
        return false;
    for (const Any& v : values) {
        sal_Int32 n = 0;
        if (!(v >>= n))
            return false;
        out.push_back(n);
    }
    return true;
}

// The parts of an array a routine returned, when it has that many.
bool PartsOf(const Any& value, sal_Int32 count, Sequence<Any>& parts)
{
    return (value >>= parts) && parts.getLength() == count;
}

// The text of a text table's cell as its data array holds it: its text, or its number.
QString CellText(const Any& v)
{
    OUString text;
    double number = 0;
    if (v >>= text)
        return Q(text).remove(QLatin1Char('\r'));
    if (v >>= number)
        return QString::number(number);
    return QString();
}

// The elements of an array, whatever their type (Basic types an array by its elements: an array
// of arrays of texts comes as [][]string).
bool ElementsOf(const Any& value, std::vector<Any>& out)
{
    if (value.getValueTypeClass() != uno::TypeClass_SEQUENCE)
        return false;
    uno::TypeDescription type(value.getValueType());
    if (!type.is())
        return false;
    typelib_TypeDescriptionReference* element =
        reinterpret_cast<const typelib_IndirectTypeDescription*>(type.get())->pType;
    uno::TypeDescription elementType(element);
    if (!elementType.is())
        return false;
    const uno_Sequence* sequence = *static_cast<uno_Sequence* const*>(value.getValue());
    for (sal_Int32 i = 0; i < sequence->nElements; ++i) {
        const void* item = sequence->elements + std::size_t(i) * std::size_t(elementType.get()->nSize);
        if (element->eTypeClass == typelib_TypeClass_ANY)
            out.push_back(*static_cast<const Any*>(item));
        else
            out.emplace_back(item, uno::Type(element));
    }
    return true;
}

// The texts of a text table's data array, row by row, also as a routine hands the array over.
bool CellTextsOf(const Any& value, std::vector<QStringList>& out)
{
    std::vector<Any> lines;
    if (!ElementsOf(value, lines))
        return false;
    for (const Any& line : lines) {
        std::vector<Any> row;
        if (!ElementsOf(line, row))
            return false;
        QStringList cells;
        for (const Any& v : row)
            cells << CellText(v);
        out.push_back(cells);
    }
    return true;
}

#define GUARD(what, ...)                                                                          \
    try {                                                                                         \
        __VA_ARGS__                                                                               \
    } catch (...) {                                                                               \
        Rethrow(what);                                                                            \
    }

// --- documents: shared ---------------------------------------------------------------------------

Reference<lang::XComponent> Load(const QString& path, bool asTemplate, bool text)
{
    if (!QFileInfo(path).isFile())
        throw Error(kErrFileNotFound, QStringLiteral("Файл не найден: %1").arg(path));
    Reference<frame::XDesktop2> desktop = Session::Get().Desktop();
    try {
        Sequence<beans::PropertyValue> args = Args({Prop("Hidden", Any(true)), Prop("AsTemplate", Any(asTemplate)),
                                            Prop("ReadOnly", Any(false))});
        Reference<lang::XComponent> doc = desktop->loadComponentFromURL(U(FileUrl(path)), OUString("_blank"), 0, args);
        if (!doc.is())
            throw Error(kErrOperation, QStringLiteral("Файл не удалось открыть: %1").arg(path));
        Reference<lang::XServiceInfo> info(doc, UNO_QUERY);
        const char* service = text ? "com.sun.star.text.TextDocument" : "com.sun.star.sheet.SpreadsheetDocument";
        if (!info.is() || !info->supportsService(OUString::createFromAscii(service))) {
            Reference<util::XCloseable> c(doc, UNO_QUERY);
            try {
                if (c.is())
                    c->close(true);
            } catch (...) {
            }
            throw Error(kErrOperation, text ? QStringLiteral("Файл не является текстовым документом: %1").arg(path)
                                            : QStringLiteral("Файл не является электронной таблицей: %1").arg(path));
        }
        return doc;
    } catch (...) {
        Rethrow(QStringLiteral("Файл не удалось открыть: %1").arg(path));
    }
}

void CloseDoc(Reference<lang::XComponent>& doc)
{
    if (!doc.is())
        return;
    try {
        Reference<util::XCloseable> c(doc, UNO_QUERY);
        if (c.is())
            c->close(true);
        else
            doc->dispose();
    } catch (...) {
        try {
            doc->dispose();
        } catch (...) {
        }
    }
    doc.clear();
}

// Writes a copy next to the target and moves it into place, so that a failed save leaves no
// half-written file and an existing file is replaced only by a complete one.
// `thumbnail`: whether the file gets its preview picture of the first page (the formats that have
// one).
void StoreCopy(const Reference<lang::XComponent>& doc, const QString& path, const QString& filter,
               bool overwrite, bool thumbnail = true)
{
    QFileInfo target(path);
    const QString what = QStringLiteral("Файл не удалось сохранить: %1").arg(path);
    if (!target.absoluteDir().exists())
        throw Error(kErrFileAccess, what + QStringLiteral(": нет папки %1").arg(target.absolutePath()));
    if (target.exists() && !overwrite)
        throw Error(kErrFileAccess, what + QStringLiteral(": файл уже есть"));
    if (target.exists() && !(target.permissions() & QFileDevice::WriteOwner))
        throw Error(kErrFileAccess, what + QStringLiteral(": файл только для чтения"));
    if (filter.isEmpty())
        throw Error(kErrOperation, what + QStringLiteral(": неизвестный формат файла"));
    // The copy is made as any new file of the user (the umask decides its mode); a file it
    // replaces keeps its own mode.
    QString temp;
    mode_t mode = 0;
    for (int attempt = 0; temp.isEmpty(); ++attempt) {
        const QString name = target.absoluteDir().filePath(
            QStringLiteral(".%1.%2.part").arg(target.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            throw Error(kErrFileAccess, what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
        }
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        temp = name;
        mode = st.st_mode & 07777;
    }
    struct stat old {};
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &old) == 0)
        mode = old.st_mode & 07777;
    try {
        Reference<frame::XStorable> storable(doc, UNO_QUERY_THROW);
        Sequence<beans::PropertyValue> args = Args({Prop("FilterName", Any(U(filter))), Prop("Overwrite", Any(true)),
                                                    Prop("NoThumbnail", Any(!thumbnail))});
        storable->storeToURL(U(FileUrl(temp)), args);
    } catch (...) {
        QFile::remove(temp);
        Rethrow(what, kErrFileAccess);
    }
    if (QFileInfo(temp).size() == 0) {
        QFile::remove(temp);
        throw Error(kErrFileAccess, what);
    }
    if (::chmod(QFile::encodeName(temp).constData(), mode) != 0) {
        QString err = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(temp);
        throw Error(kErrFileAccess, what + QStringLiteral(": ") + err);
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QString err = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(temp);
        throw Error(kErrFileAccess, what + QStringLiteral(": ") + err);
    }
}

// --- spreadsheets --------------------------------------------------------------------------------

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
        // Not to be done twice: a run with it is not done again call by call when it fails.
        Change(QStringLiteral("Столбцы не удалены"), StepOf("delete", {At(column), Any(sal_Int32(count))}),
               [this, column, count] {
                   Reference<table::XColumnRowRange> crr(sheet_, UNO_QUERY_THROW);
                   crr->getColumns()->removeByIndex(column - 1, count);
               },
               false);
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

    void BeginChanges() override { batching_ = true; }
    void EndChanges() override
    {
        batching_ = false;
        Flush();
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
    // A change: made now, or kept for the run of changes in the form our routine takes, with the
    // call that makes it on its own. `repeatable`: it may be made again after a run that failed.
    void Change(const QString& what, Sequence<Any> step, std::function<void()> make, bool repeatable = true)
    {
        if (batching_) {
            FlushCells();
            steps_.push_back(Step{std::move(step), std::move(make), repeatable});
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
        bool repeatable = true;
    };

    LoSpreadsheet* doc_;
    Reference<sheet::XSpreadsheet> sheet_;
    std::map<std::pair<int, int>, CellValue> pending_;
    bool batching_ = false;
    std::vector<Step> steps_;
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
        try {
            Reference<frame::XModel> model(doc_, UNO_QUERY_THROW);
            Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
            if (view.is() && view->getActiveSheet().is())
                return Wrap(view->getActiveSheet());
        } catch (const uno::Exception&) {
        }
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
                   [this, target, data] { Reference<sheet::XCellRangeData>(CellRange(target), UNO_QUERY_THROW)->setDataArray(data); });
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

// The changes kept for the run of changes, in one call to our routine; without it, or when it
// failed having done only what may be done again, one by one.
void LoSheet::RunSteps()
{
    if (steps_.empty())
        return;
    std::vector<Step> steps;
    steps.swap(steps_);
    Sequence<Any> forms(static_cast<sal_Int32>(steps.size()));
    bool repeatable = true;
    for (size_t i = 0; i < steps.size(); ++i) {
        forms.getArray()[i] <<= steps[i].form;
        repeatable = repeatable && steps[i].repeatable;
    }
    bool done = false;
    GUARD(QStringLiteral("Лист не изменен"), {
        Sequence<Any> args(3);
        args.getArray()[0] <<= doc_->uno();
        args.getArray()[1] <<= sheet_;
        args.getArray()[2] <<= forms;
        Any result;
        sal_Int32 count = 0;
        // A routine that did not compile answers nothing and has done nothing.
        done = RunRoutine("RunSteps", args, result, repeatable) && (result >>= count) && count == forms.getLength();
    })
    if (done)
        return;
    // As in the routine, a change the office refuses is skipped.
    for (Step& step : steps) {
        try {
            step.make();
        } catch (const uno::Exception&) {
        } catch (const Error&) {
        }
    }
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
                           Any(footerKinds), Any(footerTexts)}),
           [this, setup] { ApplyPageSetup(setup); });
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
    Sequence<OUString> names(static_cast<sal_Int32>(changes.size()));
    Sequence<Any> values(static_cast<sal_Int32>(changes.size()));
    for (size_t i = 0; i < changes.size(); ++i) {
        names.getArray()[i] = changes[i].first;
        values.getArray()[i] = changes[i].second;
    }
    multi->setPropertyValues(names, values);

    Reference<sheet::XPrintAreas> areas(sheet_, UNO_QUERY_THROW);
    if (setup.titleRowFirst > 0 && setup.titleRowLast >= setup.titleRowFirst) {
        table::CellRangeAddress rows;
        rows.Sheet = Reference<sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress().Sheet;
        rows.StartRow = setup.titleRowFirst - 1;
        rows.EndRow = setup.titleRowLast - 1;
        areas->setTitleRows(rows);
        areas->setPrintTitleRows(true);
    } else {
        areas->setPrintTitleRows(false);
    }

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

// --- text documents ------------------------------------------------------------------------------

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
                Sequence<Any> args(1);
                args[0] <<= doc_;
                Any result;
                Sequence<Any> parts;
                if (RunRoutine("TableList", args, result) && PartsOf(result, 4, parts)) {
                    survey.emplace();
                    if (!SurveyOf(parts[0], parts[1], parts[2], parts[3], *survey))
                        survey.reset();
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
        for (const auto& [placeholder, text] : replacements)
            values.insert(placeholder, text);
        GUARD(QStringLiteral("Текст не заменён"), {
            // One search for every "{...}" of the document (kept from Placeholders() while the
            // document is unchanged), then the found ranges rewritten in one go.
            const FieldScan scan = Scan();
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
                QString s = before;
                for (const auto& [placeholder, text] : replacements) {
                    count += int(s.count(placeholder));
                    s.replace(placeholder, text);
                }
                if (s != before) {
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
                if (RunRoutine("FillRows", args, result, false) && (result >>= had)) {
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
            if (RunRoutine("PageCount", args, result) && (result >>= counted))
                return std::max<int>(1, counted);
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
        try {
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
        } catch (const uno::Exception&) {
            return {};
        }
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
        if (!RunRoutine("BeginChanges", args, ignored)) {
            try {
                Reference<document::XUndoManagerSupplier>(doc_, UNO_QUERY_THROW)->getUndoManager()->lock();
            } catch (const uno::Exception&) {
            }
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
        try {
            Reference<frame::XModel>(doc_, UNO_QUERY_THROW)->lockControllers();
            locked_ = true;
        } catch (const uno::Exception&) {
        }
    }
    void Settle() noexcept
    {
        if (!locked_)
            return;
        locked_ = false;
        try {
            Reference<frame::XModel> model(doc_, UNO_QUERY);
            if (model.is())
                model->unlockControllers();
        } catch (...) {
        }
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
        if (scan_)
            return *scan_;
        FieldScan scan;
        // The search, the texts of what it found and the drawing shapes in one call, where the
        // office can.
        Sequence<Any> args(2);
        args[0] <<= doc_;
        args[1] <<= OUString::createFromAscii(kFieldPattern);
        Any result;
        Sequence<Any> parts;
        if (RunRoutine("FindAll", args, result) && PartsOf(result, 10, parts) && (parts[0] >>= scan.found) &&
            scan.found.is() && TextsOf(parts[1], scan.texts)) {
            std::vector<std::pair<Reference<drawing::XShape>, OUString>> shapes;
            if (!otherShapes_ && ShapesOf(parts[2], parts[3], shapes))
                otherShapes_ = OtherOf(shapes);
            // The tables and their cells, for Tables() and TableTexts() while nothing changes.
            TableSurvey survey;
            std::vector<Any> cells;
            if (SurveyOf(parts[4], parts[5], parts[6], parts[7], survey) && ElementsOf(parts[8], cells) &&
                cells.size() == survey.tables.size()) {
                // A table without an array of cells is left to TableTexts() to ask about.
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    std::vector<QStringList> texts;
                    if (cells[i].hasValue() && CellTextsOf(cells[i], texts))
                        survey.cells[survey.names[i]] = std::move(texts);
                }
                survey_ = std::move(survey);
            }
            OUString filter;
            if (!wordFormat_ && (parts[9] >>= filter))
                wordFormat_ = WordFilter(filter.isEmpty() ? FilterFor(path_, true) : Q(filter));
        } else {
            scan.found = FindFields();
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
        scan_ = std::move(scan);
        return *scan_;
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
            if (RunRoutine("SetTexts", args, ignored)) {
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
    Reference<container::XIndexAccess> FindFields()
    {
        Reference<util::XSearchable> searchable(doc_, UNO_QUERY_THROW);
        Reference<util::XSearchDescriptor> d = searchable->createSearchDescriptor();
        d->setSearchString(OUString::createFromAscii(kFieldPattern));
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
        if (RunRoutine("DrawShapes", args, result) && PartsOf(result, 2, parts) && ShapesOf(parts[0], parts[1], out))
            return out;
        Reference<container::XIndexAccess> page(
            Reference<drawing::XDrawPageSupplier>(doc_, UNO_QUERY_THROW)->getDrawPage(), UNO_QUERY_THROW);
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
        if (RunRoutine("UsedPageStyles", args, result) && ObjectsOf(result, used)) {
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

// --- the office ----------------------------------------------------------------------------------

class LoOffice final : public Office {
public:
    void Start() override { Session::Get().Start(); }
    bool Running() const override { return Session::Get().Running(); }

    std::unique_ptr<SpreadsheetDocument> NewSpreadsheet(const QString& templatePath) override
    {
        if (!templatePath.isEmpty())
            return std::make_unique<LoSpreadsheet>(Load(templatePath, true, false));
        Reference<frame::XDesktop2> desktop = Session::Get().Desktop();
        try {
            Sequence<beans::PropertyValue> args = Args({Prop("Hidden", Any(true))});
            Reference<lang::XComponent> doc = desktop->loadComponentFromURL(OUString("private:factory/scalc"), OUString("_blank"), 0, args);
            if (!doc.is())
                throw Error(kErrOperation, QStringLiteral("Новая электронная таблица не создана"));
            // One sheet, as a new workbook of the program has.
            Reference<sheet::XSpreadsheets> sheets = Reference<sheet::XSpreadsheetDocument>(doc, UNO_QUERY_THROW)->getSheets();
            Reference<container::XIndexAccess> ia(sheets, UNO_QUERY_THROW);
            while (ia->getCount() > 1) {
                Reference<container::XNamed> last(ia->getByIndex(ia->getCount() - 1), UNO_QUERY_THROW);
                sheets->removeByName(last->getName());
            }
            return std::make_unique<LoSpreadsheet>(doc);
        } catch (...) {
            Rethrow(QStringLiteral("Новая электронная таблица не создана"));
        }
    }
    std::unique_ptr<SpreadsheetDocument> OpenSpreadsheet(const QString& path) override
    {
        return std::make_unique<LoSpreadsheet>(Load(path, false, false));
    }
    std::unique_ptr<TextDocument> OpenText(const QString& path, bool asTemplate) override
    {
        return std::make_unique<LoText>(Load(path, asTemplate, true), QFileInfo(path).absoluteFilePath());
    }
};

}  // namespace

Office& LibreOffice()
{
    static LoOffice office;
    return office;
}

void ShutdownLibreOffice()
{
    Session::Get().Shutdown();
}

long LibreOfficeProcessId()
{
    return Session::Get().Pid();
}

}  // namespace office
