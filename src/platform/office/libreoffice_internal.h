#pragma once
// What the parts of the LibreOffice layer share: the conversions, the office session, our
// routines inside the office, and loading, closing and saving documents. Internal to
// platform/office; the parts are
//   libreoffice_session.cpp    the office process and its profile folder
//   libreoffice_routines.cpp   our routines in the office's Basic, and what they hand back
//   libreoffice_documents.cpp  loading, closing and saving a document; UNO failures as errors
//   libreoffice_sheets*.cpp    spreadsheets: cells and formats, pages (libreoffice_sheets_internal.h)
//   libreoffice_text.cpp       text documents
//   libreoffice.cpp            the office as the program sees it
#include "platform/office/office.h"
#include "platform/office/office_process.h"

#include <QFileInfo>
#include <QLockFile>
#include <QString>
#include <QUrl>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProvider.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>
#include <rtl/ustring.hxx>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace office::lo {

// --- conversions --------------------------------------------------------------------------------

inline OUString U(const QString& s)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), s.size());
}

inline QString Q(const OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

inline QString FileUrl(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

inline Sequence<beans::PropertyValue> Args(std::initializer_list<beans::PropertyValue> list)
{
    return Sequence<beans::PropertyValue>(list.begin(), static_cast<sal_Int32>(list.size()));
}

inline beans::PropertyValue Prop(const char* name, const Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

QString FilterFor(const QString& path, bool text);

// Writes to the log the program gave the office layer (office::SetLog).
void Log(const QString& message);

// A UNO failure as the program reports it: `what`, then the office's message. For use inside a
// catch block; an office::Error goes on as it is.
[[noreturn]] void Rethrow(const QString& what, int number = kErrOperation);
// Inside a catch block: the office's message of the failure being handled. Throws office::Error
// (kErrOfficeMissing, `what` and why) when the office has ended.
QString CurrentCause(const QString& what);
// The office's message as the program shows it: its first line without the place in the
// office's sources that raised it; the exception's type when nothing else is left.
QString OfficeMessage(const QString& type, const QString& message);

// --- the office session ------------------------------------------------------------------------

// At the end of the program the office is asked to end and given this long to do so; one that is
// stopped, or has not ended by then, is killed, and the log says so.
constexpr std::chrono::milliseconds kEndLimit{1500};
inline const QString kKilledAtEnd =
    QStringLiteral("LibreOffice не завершил работу по запросу программы и завершен принудительно");

// Learns that a connection to the office has ended, whichever end ended it or however it broke:
// the bridge over it tells its listeners, from a thread of its own.
class ConnectionWatch final : public cppu::WeakImplHelper1<lang::XEventListener> {
public:
    bool Ended() const { return ended_; }
    void SAL_CALL disposing(const lang::EventObject&) override { ended_ = true; }

private:
    std::atomic<bool> ended_{false};
};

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
    // Whether an office is up, as the last start, loss or end left it: from any thread.
    bool Up() const { return up_; }
    // Ends a start under way from another thread (the user's "Отмена"): the office being started is
    // killed, and Start fails with kErrCancelled. A request made before the start is kept for it;
    // ClearCancel forgets it (before a new start is handed over).
    void RequestCancel();
    void ClearCancel() { cancelRequested_ = false; }
    // From any thread: kills the office (running or being started) and its process group at once;
    // the call that waits for it fails, and Lost() then forgets it on the office thread.
    void KillOffice();
    // The process of the office, running or being started, 0 when none: from any thread.
    pid_t OfficePid() const
    {
        const pid_t pid = process_.pid();
        return pid > 0 ? pid : starting_.load();
    }
    // From any thread: whether a process of the office (running or being started) is stopped.
    bool OfficeStopped() const
    {
        detail::ProcessCpu cpu;
        return detail::ReadGroupCpu(OfficePid(), &cpu) && cpu.stopped;
    }
    void Shutdown();
    // At exit the office still running is killed at once: nothing of it is waited for.
    void KillAtExit()
    {
        up_ = false;
        process_.KillNow();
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
    // One of our routines that run inside the office (routines.bas), by name; empty when they are
    // not used (switched off, or the office cannot run them). They do in one call what would
    // otherwise take a call per text range.
    Reference<script::provider::XScript> Routine(const char* name);
    // Why the office cannot run our routines; empty when it can. Installs them on first use.
    QString RoutinesFault();
    // The module is installed again at the next routine (another module put in its place).
    void ReinstallRoutines() { ForgetRoutines(); }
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
    // After a failed call that may have come from the connection itself: true when the connection
    // carries no call any more, while the office process may still be running. That office is then
    // ended and forgotten, so that the next use starts a new one.
    bool CheckDisconnected();
    // Ends our end of the connection, as a connection that breaks ends; the office keeps running.
    void BreakConnection();
    void Lost()
    {
        up_ = false;
        ForgetRoutines();
        desktop_.clear();
        remote_.clear();
        bridge_.clear();
        watch_.clear();
        process_.Kill();
        detail::SetGuardedPid(0);
        // The profile folder stays this run's: the next office starts on it.
        RemovePipeFile();
    }

private:
    bool LockProfile();
    void ForgetRoutines()
    {
        routines_.clear();
        scripts_.clear();
        routinesInstalled_ = false;
        routinesFault_.clear();
    }
    QString InstallRoutines();
    Reference<script::provider::XScript> Script(const char* name);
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
    // Our end of the connection to the office, what tells when it has ended, and the office's
    // context that it gave us.
    Reference<bridge::XBridge> bridge_;
    rtl::Reference<ConnectionWatch> watch_;
    Reference<uno::XComponentContext> remote_;
    Reference<frame::XDesktop2> desktop_;
    bool routinesInstalled_ = false;
    QString routinesFault_;
    Reference<script::provider::XScriptProvider> scripts_;
    std::map<std::string, Reference<script::provider::XScript>> routines_;
    bool exitHookInstalled_ = false;
    bool postRoutineInstalled_ = false;
    std::atomic<bool> up_{false};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<pid_t> starting_{0};   // the process being started, for RequestCancel
    detail::StartWaits startWaits_;    // what the start waits on between two tries
};

// Runs one of our routines in the office (routines.bas): true with its result when it ran to its
// end. False when the routines are not used (switched off, or the office cannot run them): the
// caller then does the same work call by call. A routine that stops at an error, answers nothing
// or is missing throws office::Error: `what`, then the office's message.
bool RunRoutine(const char* name, const QString& what, const Sequence<Any>& args, Any& result);
// A message of the office's Basic as the program shows it (OfficeMessage). A UNO exception comes
// as "An exception occurred", then its type and message on lines of their own.
QString BasicMessage(const QString& text);
// A routine's result that is not what it should be.
[[noreturn]] void BadAnswer(const char* name, const QString& what);
// What routines hand back: Basic arrays read into C++ (see libreoffice_routines.cpp).
bool TextsOf(const Any& value, std::vector<QString>& out);
bool ObjectsOf(const Any& value, std::vector<Reference<uno::XInterface>>& out);
bool NumbersOf(const Any& value, std::vector<sal_Int32>& out);
bool PartsOf(const Any& value, sal_Int32 count, Sequence<Any>& parts);
bool ElementsOf(const Any& value, std::vector<Any>& out);
bool CellTextsOf(const Any& value, std::vector<QStringList>& out);

#define GUARD(what, ...)                                                                          \
    try {                                                                                         \
        __VA_ARGS__                                                                               \
    } catch (...) {                                                                               \
        Rethrow(what);                                                                            \
    }

// --- documents: shared ---------------------------------------------------------------------------

Reference<lang::XComponent> Load(const QString& path, bool asTemplate, bool text);
void CloseDoc(Reference<lang::XComponent>& doc);
// Writes a copy next to the target and moves it into place, so that a failed save leaves no
// half-written file and an existing file is replaced only by a complete one.
// `thumbnail`: whether the file gets its preview picture of the first page (the formats that have
// one).
void StoreCopy(const Reference<lang::XComponent>& doc, const QString& path, const QString& filter,
               bool overwrite, bool thumbnail = true);

// The documents over a loaded component (libreoffice_sheets.cpp, libreoffice_text.cpp).
std::unique_ptr<SpreadsheetDocument> MakeSpreadsheet(Reference<lang::XComponent> doc);
std::unique_ptr<TextDocument> MakeTextDocument(Reference<lang::XComponent> doc, QString path);

}  // namespace office::lo
