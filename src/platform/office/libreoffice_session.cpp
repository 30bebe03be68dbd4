// The headless office of this program run: started on first use with a profile folder of its own,
// connected over a pipe, and ended again.
#include "platform/office/libreoffice_internal.h"
#include "platform/office/libreoffice_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace office::lo {

namespace {

// A start fails on its own only when its office has used no processor time for so long.
constexpr long long kStartIdleLimitMs = 60000;

// At exit the bridge's own statics may already be gone: the office is ended by signal only.
void ExitHook()
{
    Session::Get().KillAtExit();
}

// The normal end: the application object goes away while the bridge still works (on the thread
// the office was started on, when it has one).
void PostRoutine()
{
    ShutdownLibreOffice();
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

// The bridge writes to the office's pipe from threads of its own, which take the signal mask of the
// thread that starts them. A write to an office that has gone raises SIGPIPE on the thread that made
// it, which would end this program: blocked there, the write fails instead, and with it the call.
class PipeSignalBlocked {
public:
    PipeSignalBlocked()
    {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous_);
    }
    ~PipeSignalBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    PipeSignalBlocked(const PipeSignalBlocked&) = delete;
    PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

private:
    sigset_t previous_;
};

// Waits until the office may accept on its pipe: its socket has appeared (it then accepts within
// moments; a try before that only finds nothing there), the process has ended, a cancel has come,
// or a while has passed (the office may put the socket elsewhere than /tmp when it cannot write
// there). A socket that is there already but refused the connection is tried again shortly. Each of
// these ends the wait as it happens.
void WaitForPipe(detail::StartWaits& waits, const QByteArray& socketFile, const detail::OfficeProcess& process)
{
    using namespace std::chrono;
    if (::access(socketFile.constData(), F_OK) == 0) {
        waits.Wait({}, process.pid(), milliseconds(5));
        return;
    }
    waits.Wait(socketFile, process.pid(), milliseconds(100));
}

}  // namespace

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
    // A cancel asked for is this start's (also one asked for before it began); the next start
    // starts free of it.
    struct CancelCleared {
        std::atomic<bool>& requested;
        ~CancelCleared() { requested = false; }
    } cancelCleared{cancelRequested_};
    if (desktop_.is()) {
        // An office that has ended, or whose connection has, is replaced by a new one.
        int code = 0;
        if (!process_.Exited(&code) && !(watch_.is() && watch_->Ended()))
            return;
        Lost();
    }
    const QString missing = QStringLiteral("Не удалось запустить LibreOffice");
    // A start the user has called off ends as such, whatever the office did meanwhile.
    const auto failure = [this, &missing](const QString& cause) {
        if (cancelRequested_)
            return Error(kErrCancelled, QStringLiteral("Запуск LibreOffice отменен"));
        return Error(kErrOfficeMissing, missing + cause);
    };
    if (cancelRequested_)
        throw failure(QString());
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

    // The profile folder is this run's from its first start to its end: every office the run starts
    // uses it. An office killed with documents open leaves their locks behind, which an office on
    // another profile would take for someone else's (it then opens nothing); and another run of
    // the program may take a folder given up meanwhile.
    if (!profileLock_ && !LockProfile())
        throw Error(kErrOfficeMissing, missing + QStringLiteral(": нет свободной папки профиля"));

    QString app = QCoreApplication::applicationName();
    if (app.isEmpty())
        app = QStringLiteral("blankor");
    app.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    // A pipe of its own for every office this run starts: an office killed a moment ago may still
    // answer on the pipe of the one before, and a bridge to it would die with it.
    static int started = 0;
    const QString pipe = QStringLiteral("%1_%2_%3").arg(app).arg(QCoreApplication::applicationPid()).arg(++started);
    // Sockets left by earlier runs of this program whose office was killed with them.
    const QString socketPrefix = QStringLiteral("OSL_PIPE_%1_%2_").arg(getuid()).arg(app);
    for (const QString& name : QDir(QStringLiteral("/tmp")).entryList({socketPrefix + QLatin1Char('*')}, QDir::System)) {
        bool ok = false;
        long other = name.mid(socketPrefix.size()).section(QLatin1Char('_'), 0, 0).toLong(&ok);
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

    // The connection is made as a UNO URL resolver makes it, but the bridge over it is kept: it
    // tells whether the connection still carries calls.
    Reference<bridge::XBridgeFactory2> bridges;
    try {
        bridges = bridge::BridgeFactory::create(local_);
    } catch (const uno::Exception& e) {
        RemovePipeFile();
        throw Error(kErrOfficeMissing, missing + QStringLiteral(": ") + Q(e.Message));
    }
    const OUString where = U(QStringLiteral("pipe,name=%1").arg(pipe));

    // A fresh profile makes the office restart itself once (exit code 79/81): start it again.
    int launches = 0;
    auto launch = [&] {
        QString err;
        if (!process_.Launch(program.binary, args, &err)) {
            RemovePipeFile();
            throw failure(QStringLiteral(": %1: %2").arg(program.binary, err));
        }
        detail::SetGuardedPid(process_.pid());
        starting_ = process_.pid();
        ++launches;
        // A cancel that came while the process was being made finds it here.
        if (cancelRequested_)
            ::kill(-process_.pid(), SIGKILL);
    };
    struct StartingCleared {
        std::atomic<pid_t>& pid;
        ~StartingCleared() { pid = 0; }
    } startingCleared{starting_};
    launch();
    // However slow the machine, an office that lives and works is waited for; one that has done
    // nothing at all for a long while (stopped, or waiting for something that does not come) is
    // given up.
    detail::ProgressWatch progress;
    Reference<bridge::XBridge> bridge;
    rtl::Reference<ConnectionWatch> watch;
    Reference<uno::XComponentContext> remote;
    while (!remote.is()) {
        try {
            Reference<connection::XConnection> connection = connection::Connector::create(local_)->connect(where);
            {
                const PipeSignalBlocked blocked;
                bridge = bridges->createBridge(OUString(), OUString("urp"), connection, nullptr);
            }
            watch = new ConnectionWatch;
            Reference<lang::XComponent>(bridge, UNO_QUERY_THROW)->addEventListener(Reference<lang::XEventListener>(watch.get()));
            remote.set(bridge->getInstance(OUString("StarOffice.ComponentContext")), UNO_QUERY);
            if (!remote.is())
                break;
        } catch (const connection::NoConnectException&) {
        } catch (const uno::Exception& e) {
            process_.Kill();
            detail::SetGuardedPid(0);
            RemovePipeFile();
            throw failure(QStringLiteral(": ") + Q(e.Message));
        }
        if (remote.is())
            break;
        int code = 0;
        if (process_.Exited(&code)) {
            detail::SetGuardedPid(0);
            if ((code == 79 || code == 81) && launches < 4 && !cancelRequested_) {
                launch();
                continue;
            }
            RemovePipeFile();
            // The code in a clause of its own: the caller may put the error's number after it.
            throw failure(code > 128 ? QStringLiteral(": программа прервана (сигнал %1)").arg(code - 128)
                                     : QStringLiteral(": программа завершилась (код завершения %1)").arg(code));
        }
        if (cancelRequested_) {
            process_.Kill();
            detail::SetGuardedPid(0);
            RemovePipeFile();
            throw failure(QString());
        }
        if (progress.Idle(process_.pid()) > kStartIdleLimitMs) {
            process_.Kill();
            detail::SetGuardedPid(0);
            RemovePipeFile();
            throw failure(QStringLiteral(": программа не отвечает и не работает %1 секунд").arg(kStartIdleLimitMs / 1000));
        }
        WaitForPipe(startWaits_, pipeFile_, process_);
    }
    try {
        if (!remote.is())
            throw uno::RuntimeException(OUString("no component context"));
        bridge_ = bridge;
        watch_ = watch;
        remote_ = remote;
        desktop_ = frame::Desktop::create(remote_);
    } catch (const uno::Exception& e) {
        bridge_.clear();
        watch_.clear();
        remote_.clear();
        desktop_.clear();
        process_.Kill();
        detail::SetGuardedPid(0);
        RemovePipeFile();
        throw failure(QStringLiteral(": ") + Q(e.Message));
    }
    up_ = true;
    // The office's list of table styles, which it puts into a new profile: Writer reads the whole
    // file (some hundred small reads) for every document that gets table rows inserted. A document
    // keeps the table styles it uses, so nothing of ours needs the list.
    QFile::remove(QDir(profileDir_).filePath(QStringLiteral("user/config/autotbl.fmt")));
}

void Session::RequestCancel()
{
    cancelRequested_ = true;
    startWaits_.Wake();
    // The process group of the office being started (it has one of its own); it is reaped by the
    // start itself, on its own thread.
    const pid_t pid = starting_;
    if (pid > 0)
        ::kill(-pid, SIGKILL);
}

void Session::KillOffice()
{
    // Its process group: whatever the office started goes with it. It is reaped on the office
    // thread, where the call that waited for it fails.
    for (const pid_t pid : {process_.pid(), starting_.load()})
        if (pid > 0)
            ::kill(-pid, SIGKILL);
}

bool Session::CheckDisconnected()
{
    if (!desktop_.is())
        return false;
    // The bridge tells its listeners last when it ends: until then the connection is asked with a
    // call of its own, which fails at once, without reaching the office, when it has ended. That
    // failure is the answer; the call that failed first is reported by the caller.
    bool carries = watch_.is() && !watch_->Ended();
    if (carries) {
        try {
            carries = bridge_->getInstance(OUString("StarOffice.ComponentContext")).is();
        } catch (const uno::RuntimeException&) {
            carries = false;
        }
    }
    if (carries)
        return false;
    Lost();
    return true;
}

void Session::BreakConnection()
{
    if (bridge_.is())
        Reference<lang::XComponent>(bridge_, UNO_QUERY_THROW)->dispose();
}

void Session::Shutdown()
{
    up_ = false;
    ForgetRoutines();
    Reference<frame::XDesktop2> desktop = desktop_;
    desktop_.clear();
    remote_.clear();
    bridge_.clear();
    watch_.clear();
    if (!process_.running()) {
        desktop.clear();
        ReleaseProfile();
        return;
    }
    // Asked to end, the office gets a moment to do so; one that is stopped, or has not ended
    // meanwhile (hung, or too busy to answer), is killed: an office that does not answer never
    // holds the end of the program.
    std::thread asking;
    if (desktop.is() && !OfficeStopped()) {
        try {
            asking = std::thread([desktop = std::move(desktop)]() mutable {
                // A write to an office that has gone fails here instead of ending the program.
                const PipeSignalBlocked blocked;
                try {
                    desktop->terminate();
                } catch (const uno::Exception&) {
                    // Its connection is gone, or it refused: it does not end by itself, and the
                    // wait below kills it (and logs that).
                }
                desktop.clear();
            });
        } catch (const std::system_error&) {
            // No thread to ask from: the office is killed.
        }
    }
    desktop.clear();
    // The wait ends as the office does; an office stopped meanwhile is looked for now and then.
    const auto until = std::chrono::steady_clock::now() + kEndLimit;
    bool ended = process_.Exited(nullptr);
    while (!ended && asking.joinable() && !OfficeStopped()) {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        ended = process_.WaitExit(int(std::min<long long>(left, 100)));
    }
    if (!ended) {
        // Its connection breaks with it, which ends the question put to it.
        process_.KillNow();
        Log(kKilledAtEnd);
    }
    if (asking.joinable())
        asking.join();
    detail::SetGuardedPid(0);
    ReleaseProfile();
}

}  // namespace office::lo

namespace office::testing {

void BreakConnection()
{
    lo::Session::Get().BreakConnection();
}

}  // namespace office::testing
