#include "platform/ui/close_deferral.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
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
const int kSessionSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalSockets[2] = {-1, -1};
int watchPipe[2] = {-1, -1};
bool taken = false;    // the program takes the end of the session (TakeSessionEnd)
bool ending = false;
QElapsedTimer endingFor;
struct sigaction previousTerm;  // without TakeSessionEnd: SIGTERM's handler before the job

void OnSessionSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalSockets[0], &byte, 1);
    if (watchPipe[1] >= 0)
        n = ::write(watchPipe[1], &byte, 1);
    errno = saved;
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

void SessionEnded()
{
    char buffer[16];
    while (::read(signalSockets[1], buffer, sizeof buffer) > 0) {
    }
    if (ending)
        return;
    ending = true;
    endingFor.start();
    // The boxes that are up answer; the job is cancelled as "Отмена" cancels it.
    Dialogs::DismissOpen();
    if (current)
        current->EndSession();
    FinishSession();
}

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

// The last resort: a program still there `grace` after the end of its session is ended.
void WatchTheEnd(int fd, std::chrono::milliseconds grace, void (*lastResort)())
{
    char byte = 0;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(grace);
    static const char note[] = "blankor: the work did not stop after the end of the session; the program ends\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, note, sizeof note - 1);
    if (lastResort)
        lastResort();
    ::_exit(0);
}

}  // namespace

void TakeSessionEnd(std::chrono::milliseconds grace, void (*lastResort)())
{
    if (taken || !WatchSignals())
        return;
    taken = true;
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
    if (std::find(held_.begin(), held_.end(), w) == held_.end())
        held_.emplace_back(w);
    if (onHeld_)
        onHeld_();
    return true;
}

}  // namespace ui::work
