#include "platform/ui/close_deferral.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWindow>

// The window system's own events: a window manager's close reaches the program here also for a
// window that a modal one blocks (Qt drops it before any event of a window's).
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ui::work {

namespace {

constexpr int kRetryMs = 50;
// How long the end of the session waits for a modal window that was told to close, or for the
// command to return to the program's event loop, before it closes the windows all the same.
constexpr qint64 kPatienceMs = 1000;

CloseDeferral* current = nullptr;

// The windows whose close was put off and is not done yet (ClosePending); a window that has gone
// or been hidden meanwhile no longer counts.
std::vector<QPointer<QWidget>> pendingCloses;

void ClosePut(QWidget* w)
{
    pendingCloses.emplace_back(w);
}

void CloseDone(const QPointer<QWidget>& w)
{
    const auto it = std::find(pendingCloses.begin(), pendingCloses.end(), w);
    if (it != pendingCloses.end())
        pendingCloses.erase(it);
}

// Runs `what` once no job runs and the event loop is back at loopLevel. A wait of the runner's
// (a call, work handed elsewhere) is the command's own: a command begun outside any event loop (at
// start-up) waits at the level of the loop it counts as begun from, and has not returned.
void WhenIdle(int loopLevel, const std::function<void()>& what)
{
    QTimer::singleShot(kRetryMs, qApp, [loopLevel, what] {
        if (LongWork::Running() || LongWork::Waiting() || QThread::currentThread()->loopLevel() > loopLevel) {
            WhenIdle(loopLevel, what);
            return;
        }
        what();
    });
}

// The end of the session. The signal handler only writes to a socket (and to the watch's pipe);
// the GUI thread reads it in its events (also in a job's waits and inside a message box's loop).
// The watch writes its own byte to the same socket once its grace is over.
const int kSessionSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr char kSignalled = 1;
constexpr char kLastResort = 2;
// How long the watch waits, after its last resort, for the GUI thread to close the files.
constexpr std::chrono::seconds kFilesGrace{2};
int signalSockets[2] = {-1, -1};
int watchPipe[2] = {-1, -1};
bool taken = false;    // the program takes the end of the session (TakeSessionEnd)
bool ending = false;
QElapsedTimer endingFor;
struct sigaction previousTerm;  // without TakeSessionEnd: SIGTERM's handler before the job
void (*closeFilesAtLastResort)() = nullptr;
// Held while the program's files are being closed (FilesClosing, the last resort's close).
std::timed_mutex filesMutex;

void OnSessionSignal(int)
{
    const int saved = errno;
    const char byte = kSignalled;
    [[maybe_unused]] ssize_t n = ::write(signalSockets[0], &byte, 1);
    if (watchPipe[1] >= 0)
        n = ::write(watchPipe[1], &byte, 1);
    errno = saved;
}

void Note(const char* text, std::size_t size)
{
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, size);
}

// Once what runs has stopped: the windows close as the user would close them, and the program
// ends. Without TakeSessionEnd (tests) a window that stays (it asked and was told to) keeps it.
void CloseEverything()
{
    QApplication::closeAllWindows();
    if (taken) {
        // The windows' own loops end too; quit() would be refused by a window a modal one blocks.
        QCoreApplication::exit(0);
        return;
    }
    // The session goes on in a test: the next test starts as the program did.
    ending = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return;
    QCoreApplication::quit();
}

// The steps of the end, every kRetryMs: the job stops first (its cancel was asked for), and a
// call the window's thread waits for ends; then the modal windows close (a box of ui::Dialogs has
// answered already), and once the command has returned to the program's event loop, everything
// closes.
void FinishSession()
{
    QTimer::singleShot(kRetryMs, qApp, [] {
        if (!ending)
            return;
        if (LongWork::Running() || LongWork::CallUnderWay()) {
            FinishSession();
            return;
        }
        const bool patient = endingFor.elapsed() < kPatienceMs;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            if (patient) {
                FinishSession();
                return;
            }
        }
        if (patient && QThread::currentThread()->loopLevel() > 1) {
            FinishSession();
            return;
        }
        CloseEverything();
    });
}

// The end of the session begins: the boxes that are up take their safe answers; the job is
// cancelled as "Отмена" cancels it; the watch starts to count.
void BeginEnd()
{
    if (ending)
        return;
    ending = true;
    endingFor.start();
    if (watchPipe[1] >= 0) {
        const char byte = kSignalled;
        [[maybe_unused]] const ssize_t n = ::write(watchPipe[1], &byte, 1);
    }
    Dialogs::DismissOpen();
    if (current)
        current->EndSession();
    FinishSession();
}

// The watch's last resort reached the GUI thread: what runs did not stop. The files are closed
// here, in this thread's events, unless a call made off this thread may be using them; then the
// process ends.
[[noreturn]] void EndAtLastResort()
{
    if (closeFilesAtLastResort && !LongWork::CallUnderWay()) {
        std::unique_lock<std::timed_mutex> lock(filesMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            closeFilesAtLastResort();
            static const char note[] = "blankor: the program's files were closed at the last resort\n";
            Note(note, sizeof note - 1);
        }
    }
    ::_exit(0);
}

void SessionEnded()
{
    char buffer[16];
    bool lastResort = false;
    ssize_t n = 0;
    while ((n = ::read(signalSockets[1], buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            lastResort = lastResort || buffer[i] == kLastResort;
    if (lastResort)
        EndAtLastResort();
    BeginEnd();
}

// A window manager's close of a main window that a modal window blocks (a card, a message, a
// dialog over which an office call hangs): Qt drops it, so it is taken here, as the end of the
// session. Any other event goes on as Qt delivers it.
class BlockedMainWindowClose final : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Close) {
            QWindow* window = static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window.data();
            QGuiApplicationPrivate* gui = QGuiApplicationPrivate::instance();
            if (window && gui && gui->isWindowBlocked(window) && IsMainWindow(window)) {
                event->eventAccepted = false;
                BeginEnd();
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    static bool IsMainWindow(const QWindow* window)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window)
                return qobject_cast<QMainWindow*>(w) != nullptr;
        return false;
    }
};

// The socket pair and its notifier, made once, on the GUI thread; false when the system gives
// none (the session's end then ends the program as the signal's default does).
bool WatchSignals()
{
    static bool made = false;
    static bool ok = false;
    if (made)
        return ok;
    made = true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qWarning("Нет сокетов для сигнала завершения сеанса: %s", strerror(errno));
        return false;
    }
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &SessionEnded);
    ok = true;
    return ok;
}

void Install(int sig, struct sigaction* previous)
{
    struct sigaction action = {};
    action.sa_handler = &OnSessionSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, previous);
}

// The last resort: a program still there `grace` after the end of its session is ended, its
// files closed by the GUI thread where it takes its events.
void WatchTheEnd(int fd, std::chrono::milliseconds grace, void (*lastResort)())
{
    char byte = 0;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(grace);
    static const char note[] = "blankor: the work did not stop after the end of the session; the program ends\n";
    Note(note, sizeof note - 1);
    if (lastResort)
        lastResort();
    const char last = kLastResort;
    [[maybe_unused]] const ssize_t n = ::write(signalSockets[0], &last, 1);
    std::this_thread::sleep_for(kFilesGrace);
    // A close of the files under way (the program's own end, or the GUI thread's at the last
    // resort) is let finish.
    if (!filesMutex.try_lock_for(kFilesGrace)) {
        static const char busy[] = "blankor: the program's files are still being closed; the program ends\n";
        Note(busy, sizeof busy - 1);
    }
    ::_exit(0);
}

}  // namespace

void TakeSessionEnd(std::chrono::milliseconds grace, void (*lastResort)(), void (*closeFiles)())
{
    if (taken || !WatchSignals())
        return;
    taken = true;
    closeFilesAtLastResort = closeFiles;
    // Owned by Qt's window system layer from here on; one for the life of the program.
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(new BlockedMainWindowClose);
    if (::pipe2(watchPipe, O_CLOEXEC) == 0) {
        ::fcntl(watchPipe[1], F_SETFL, O_NONBLOCK);
        std::thread(&WatchTheEnd, watchPipe[0], grace, lastResort).detach();
    } else {
        watchPipe[0] = watchPipe[1] = -1;
        qWarning("Нет канала для контроля завершения сеанса: %s", strerror(errno));
    }
    for (const int sig : kSessionSignals) {
        struct sigaction previous = {};
        ::sigaction(sig, nullptr, &previous);
        // A signal the program was started to ignore stays ignored (nohup).
        if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO))
            continue;
        Install(sig, nullptr);
    }
}

bool SessionEnding() { return ending; }

bool ClosePending()
{
    if (ending)
        return true;
    pendingCloses.erase(std::remove_if(pendingCloses.begin(), pendingCloses.end(),
                                       [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); }),
                        pendingCloses.end());
    return !pendingCloses.empty();
}

FilesClosing::FilesClosing()
{
    filesMutex.lock();
    locked_ = true;
}

FilesClosing::~FilesClosing()
{
    if (locked_)
        filesMutex.unlock();
}

CloseDeferral::CloseDeferral(std::function<bool(const QWidget*)> exempt, std::function<void()> held, int loopLevel)
    : exempt_(std::move(exempt)), onHeld_(std::move(held)), loopLevel_(loopLevel)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip)
            windows_.emplace_back(top);
    qApp->installEventFilter(this);
    current = this;
    if (!taken && WatchSignals())
        Install(SIGTERM, &previousTerm);
    // A job begun after the end of the session (by a command that goes on) stops at its first step.
    if (ending)
        QTimer::singleShot(0, this, [this] { EndSession(); });
}

CloseDeferral::~CloseDeferral()
{
    if (!taken && signalSockets[0] >= 0)
        ::sigaction(SIGTERM, &previousTerm, nullptr);
    current = nullptr;
    for (const QPointer<QWidget>& w : held_)
        WhenIdle(loopLevel_, [w] {
            if (w)
                w->close();
            CloseDone(w);
        });
}

void CloseDeferral::EndSession()
{
    sessionEnds_ = true;
    if (onHeld_)
        onHeld_();
}

bool CloseDeferral::Held(QWidget* w) const
{
    if (exempt_ && exempt_(w))
        return false;
    if (w->isWindow())
        return std::find(windows_.begin(), windows_.end(), w) != windows_.end();
    return qobject_cast<QMdiSubWindow*>(w) || qobject_cast<QMdiSubWindow*>(w->parentWidget());
}

bool CloseDeferral::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!Held(w))
        return false;
    event->ignore();
    if (std::find(held_.begin(), held_.end(), w) == held_.end()) {
        held_.emplace_back(w);
        ClosePut(w);
    }
    if (onHeld_)
        onHeld_();
    return true;
}

}  // namespace ui::work
