#include "platform/ui/close_deferral.h"

#include "platform/ui/long_work.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace ui::work {

namespace {

constexpr int kRetryMs = 50;

CloseDeferral* current = nullptr;

// Runs `what` once no job runs and the event loop is back at loopLevel.
void WhenIdle(int loopLevel, const std::function<void()>& what)
{
    QTimer::singleShot(kRetryMs, qApp, [loopLevel, what] {
        if (LongWork::Running() || QThread::currentThread()->loopLevel() > loopLevel) {
            WhenIdle(loopLevel, what);
            return;
        }
        what();
    });
}

// What the end of the session does once idle: the windows close as the user would close them; a
// window that stays (it asked and was told to) keeps the program.
void CloseEverything()
{
    QApplication::closeAllWindows();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return;
    QCoreApplication::quit();
}

// SIGTERM while a job runs: the handler only writes to a socket; the GUI thread reads it in its
// events (also in the job's waits, where the user's input waits).
int signalSockets[2] = {-1, -1};
struct sigaction previousTerm;

void OnTerm(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalSockets[0], &byte, 1);
    errno = saved;
}

void SessionEnded()
{
    char buffer[16];
    while (::read(signalSockets[1], buffer, sizeof buffer) > 0) {
    }
    if (current)
        current->EndSession();
    else
        WhenIdle(std::max(QThread::currentThread()->loopLevel(), 1), &CloseEverything);
}

// The socket pair and its notifier, made once, on the GUI thread; false when the system gives
// none (the session's end then ends the program as it does without a job).
bool WatchTerm()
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

}  // namespace

CloseDeferral::CloseDeferral(std::function<bool(const QWidget*)> exempt, std::function<void()> held, int loopLevel)
    : exempt_(std::move(exempt)), onHeld_(std::move(held)), loopLevel_(loopLevel)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip)
            windows_.emplace_back(top);
    qApp->installEventFilter(this);
    current = this;
    if (WatchTerm()) {
        struct sigaction action = {};
        action.sa_handler = &OnTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &previousTerm);
    }
}

CloseDeferral::~CloseDeferral()
{
    if (signalSockets[0] >= 0)
        ::sigaction(SIGTERM, &previousTerm, nullptr);
    current = nullptr;
    for (const QPointer<QWidget>& w : held_)
        WhenIdle(loopLevel_, [w] {
            if (w)
                w->close();
        });
    if (sessionEnds_)
        WhenIdle(loopLevel_, &CloseEverything);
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
