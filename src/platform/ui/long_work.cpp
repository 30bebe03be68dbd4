#include "platform/ui/long_work.h"

#include "platform/ui/close_deferral.h"
#include "platform/ui/command_lock.h"
#include "platform/ui/work_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ui {

namespace {

constexpr qint64 kShowAfterMs = 500;
// A call made outside any job becomes a job of its own (its dialog up) after this long.
constexpr int kCallShowsAfterMs = 1000;
constexpr qint64 kUpdateEveryMs = 100;
constexpr int kAskOutsideEveryMs = 250;
bool immediate = false;

// The outside work a job may wait on (SetOutsideWork).
std::function<QString()> outsideStalled;
std::function<void()> outsideCancel;
std::function<void(bool)> outsideRefuse;

const QString kClosingNote = QStringLiteral("Окно будет закрыто, когда работа завершится.");

}  // namespace

struct LongWork::Impl {
    QString text;
    int total = 0;
    bool cancellable = false;
    QPointer<QWidget> parent;  // a window the job outlives is no longer its window
    QString cancelText;
    std::atomic<bool> cancel{false};
    std::atomic<bool>* callCancel = nullptr;  // raised with `cancel`: a call's own flag (Outside), or RaiseOnCancel's
    QObject context;  // PostText's deliveries end with the job
};

namespace {

// A wait of the GUI thread for work done elsewhere (WaitHere); the innermost is the owner's.
struct Wait {
    QEventLoop loop;
    bool inJob = false;      // it began while a job ran
    bool inputless = true;   // the user's input waits: the dialog is not up yet
    bool ended = false;      // its loop was ended by the wait itself, not by the application's end
    Wait* outer = nullptr;
    void End()
    {
        ended = true;
        loop.quit();
    }
};

// The owner of long work: the running job's stages (the outermost first), its dialog, the lock of
// the commands and the deferral of closes. Each is this owner's alone.
struct Owner {
    std::vector<LongWork::Impl*> stages;
    std::unique_ptr<work::WorkDialog> dialog;
    std::unique_ptr<work::CommandLock> lock;
    std::unique_ptr<work::CloseDeferral> deferral;
    QElapsedTimer clock;
    qint64 lastUpdate = 0;
    Wait* waiting = nullptr;
    QString stalled;               // what the outside work waited on says: it does not answer
    bool outsideCancelled = false; // "Отмена" was pressed under that text
    bool refusing = false;         // the job is closed: outside work is refused until it ends
};

Owner& O()
{
    static Owner owner;
    return owner;
}

LongWork::Impl* Top() { return O().stages.empty() ? nullptr : O().stages.back(); }

bool Closing() { return O().deferral && O().deferral->Closing(); }

// The dialog shows the innermost stage: its text, "Отмена" while it may be cancelled.
void Refresh()
{
    Owner& o = O();
    LongWork::Impl* top = Top();
    if (!o.dialog || !top)
        return;
    QString label = top->text;
    if (!o.stalled.isEmpty())
        label += QLatin1Char('\n') + o.stalled;
    if (top->cancellable && top->cancel && !top->cancelText.isEmpty())
        label += QLatin1Char('\n') + top->cancelText;
    if (Closing())
        label += QLatin1Char('\n') + kClosingNote;
    if (o.dialog->labelText() != label)
        o.dialog->setLabelText(label);
    if (o.dialog->maximum() != top->total)
        o.dialog->setMaximum(top->total);
    // Outside work that does not answer can be cut short also where the work offers no "Отмена".
    const bool offered = top->cancellable || !o.stalled.isEmpty();
    auto* button = o.dialog->findChild<QPushButton*>();
    if (offered && !button) {
        o.dialog->setCancelButtonText(QStringLiteral("Отмена"));
        button = o.dialog->findChild<QPushButton*>();
    } else if (!offered && button) {
        o.dialog->setCancelButton(nullptr);
        button = nullptr;
    }
    if (button)
        button->setEnabled(o.stalled.isEmpty() ? !top->cancel : !o.outsideCancelled);
}

// The outside work under way (an office call) is cut short: the job was cancelled.
void CutOutsideWork()
{
    if (outsideCancel)
        outsideCancel();
}

// A close, or the end of the session, cuts the job's outside work short, whether the job offers
// "Отмена" or not, and refuses what it would start from then on, until the job has ended: nothing
// of it waits on the outside any more, and it puts back what it took as after any failure.
void StopOutsideWork()
{
    Owner& o = O();
    if (!o.refusing && !o.stages.empty()) {
        o.refusing = true;
        if (outsideRefuse)
            outsideRefuse(true);
    }
    CutOutsideWork();
}

// The dialog is up: the waits of the job take the user's input from now on (it goes to the dialog).
void DialogUp()
{
    for (Wait* w = O().waiting; w; w = w->outer)
        if (w->inJob && w->inputless)
            w->End();
}

// The work's flag and the call's own, which it watches.
void Raise(LongWork::Impl& stage)
{
    stage.cancel = true;
    if (stage.callCancel)
        *stage.callCancel = true;
}

void CancelTop()
{
    Owner& o = O();
    LongWork::Impl* top = Top();
    if (!top)
        return;
    bool cancelled = false;
    if (top->cancellable && !top->cancel) {
        Raise(*top);
        cancelled = true;
    }
    // Outside work that does not answer is cut short also where the work was cancelled before it
    // (and waits for it to end) or offers no "Отмена" (it stops at the failure of that call).
    if (!o.stalled.isEmpty() && !o.outsideCancelled) {
        o.outsideCancelled = true;
        cancelled = true;
    }
    if (!cancelled)
        return;
    CutOutsideWork();
    Refresh();
}

void Show()
{
    Owner& o = O();
    if (o.dialog || o.stages.empty())
        return;
    QWidget* anchor = nullptr;
    for (auto it = o.stages.rbegin(); it != o.stages.rend() && !anchor; ++it)
        anchor = (*it)->parent;
    o.dialog = std::make_unique<work::WorkDialog>(anchor);
    o.dialog->cancel = &CancelTop;
    Refresh();
    o.dialog->ShowAbove();
    DialogUp();
}

bool InDialog(const QWidget* w)
{
    const QWidget* dialog = O().dialog.get();
    if (!dialog || !w)
        return false;
    // The dialog, its children, and the windows that stand above it (a message of the job's).
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == dialog)
            return true;
    return false;
}

// Every stage that may stop is cancelled; true when one was.
bool CancelAll()
{
    bool cancelled = false;
    for (LongWork::Impl* stage : O().stages)
        if (stage->cancellable && !stage->cancel) {
            Raise(*stage);
            cancelled = true;
        }
    return cancelled;
}

// A close was put off: stopped where the work may stop, its outside work cut short either way
// (the rest of it waited for).
void CloseHeld()
{
    CancelAll();
    StopOutsideWork();
    Show();
    Refresh();
}

void Lock(int loopLevel)
{
    Owner& o = O();
    o.deferral = std::make_unique<work::CloseDeferral>(&InDialog, &CloseHeld, loopLevel);
    o.lock = std::make_unique<work::CommandLock>();
}

void Unlock()
{
    Owner& o = O();
    o.dialog.reset();
    o.lock.reset();
    o.deferral.reset();
    if (o.refusing) {
        o.refusing = false;
        if (outsideRefuse)
            outsideRefuse(false);
    }
}

// A job's stage begins: the first takes the windows' input and commands for the job.
void Enter(LongWork::Impl* stage)
{
    Owner& o = O();
    if (o.stages.empty()) {
        o.clock.start();
        o.lastUpdate = 0;
        // Work started before the event loop runs (at start-up) counts as started from it.
        Lock(std::max(QThread::currentThread()->loopLevel(), 1));
    }
    o.stages.push_back(stage);
    Refresh();
}

void Leave(LongWork::Impl* stage)
{
    Owner& o = O();
    const auto it = std::find(o.stages.begin(), o.stages.end(), stage);
    if (it == o.stages.end())
        return;
    o.stages.erase(it);
    if (!o.stages.empty()) {
        Refresh();
        return;
    }
    Unlock();
}

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

}  // namespace

QWidget* work::ParentDuringWork(QWidget* wanted)
{
    if (!LongWork::Running() || !OnGuiThread())
        return wanted;
    Show();
    return O().dialog.get();
}

void LongWork::SetImmediate(bool on)
{
    immediate = on;
}

void LongWork::SetOutsideWork(std::function<QString()> stalled, std::function<void()> cancel,
                              std::function<void(bool)> refuse)
{
    outsideStalled = std::move(stalled);
    outsideCancel = std::move(cancel);
    outsideRefuse = std::move(refuse);
}

bool LongWork::Running()
{
    return !O().stages.empty();
}

LongWork::LongWork(const QString& text, int total, bool cancellable, QWidget* parent) : d(std::make_unique<Impl>())
{
    d->text = text;
    d->total = std::max(total, 0);
    d->cancellable = cancellable;
    d->parent = parent;
    if (OnGuiThread())
        Enter(d.get());
}

LongWork::~LongWork()
{
    Leave(d.get());
}

bool LongWork::Cancelled() const { return d->cancel; }

const std::atomic<bool>& LongWork::CancelFlag() const { return d->cancel; }

void LongWork::RaiseOnCancel(std::atomic<bool>* flag)
{
    d->callCancel = flag;
    if (flag && d->cancel)
        *flag = true;
}

void LongWork::SetText(const QString& text)
{
    d->text = text;
    if (Top() == d.get())
        Refresh();
}

void LongWork::PostText(const QString& text)
{
    QMetaObject::invokeMethod(
        &d->context,
        [impl = d.get(), text] {
            impl->text = text;
            if (Top() == impl)
                Refresh();
        },
        Qt::QueuedConnection);
}

void LongWork::SetCancelText(const QString& text)
{
    d->cancelText = text;
    if (Top() == d.get())
        Refresh();
}

void LongWork::ShowNow()
{
    if (!Running())
        return;
    Show();
    O().lastUpdate = O().clock.elapsed();
    // Twice: the first pass lays the dialog out and maps it, the second paints it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QProgressDialog* LongWork::Dialog() const { return O().dialog.get(); }

bool LongWork::Step(int done, int total)
{
    return StepAfter(kUpdateEveryMs, done, total);
}

bool LongWork::StepBeforeLongCall(int done, int total)
{
    return StepAfter(kUpdateEveryMs / 2, done, total);
}

bool LongWork::StepAfter(long long interval, int done, int total)
{
    if (d->cancel)
        return false;
    if (total > 0)
        d->total = total;
    Owner& o = O();
    if (Top() != d.get())
        return true;
    const qint64 now = o.clock.elapsed();
    if (!immediate && now - o.lastUpdate < interval)
        return true;
    o.lastUpdate = now;
    if (o.dialog || immediate || now >= kShowAfterMs) {
        if (!o.dialog)
            Show();
        Refresh();
        o.dialog->setValue(d->total > 0 ? std::min(done, d->total) : 0);
    }
    // The work runs on this thread: between its steps the windows paint. Once the dialog is up it
    // takes the user's input ("Отмена"), and no other window does; until then the input waits
    // (or the work is done).
    QCoreApplication::processEvents(o.dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    return !d->cancel;
}

// How many Calls the GUI thread waits for (one inside another when a wait's events start one).
static int s_callsUnderWay = 0;

// Told when the last Call waited for has ended (SetCallEndedHook).
static void (*s_callEnded)() = nullptr;

bool LongWork::CallUnderWay() { return s_callsUnderWay > 0; }

bool LongWork::Waiting() { return O().waiting != nullptr; }

const QString LongWork::kWaitingText = QStringLiteral("Подождите, идет работа...");

namespace {

// The application has been told to end (QCoreApplication::exit) while the GUI thread waited: no
// event loop runs on this thread again, every one would return at once. The work stops where it
// may, as at the end of the session (a call outside any job that may stop, too), its outside work
// is cut short either way, and the caller's thread waits for it without events.
void StopForTheEnd(const LongWork::Outside* outside)
{
    CancelAll();
    if (outside && outside->cancel)
        *outside->cancel = true;
    StopOutsideWork();
}

// The GUI thread waits for `ended`, the end of work done elsewhere: the windows paint meanwhile,
// and the user's input waits until the dialog is up, then goes to it. In a job the dialog shows
// once the job has run its half second; outside any job (`outside`) the wait becomes a job of its
// own, the dialog up, once it has waited kCallShowsAfterMs. The wait's loop ends when the work
// does, and runs twice at most: without input until the dialog shows, then with it.
void WaitHere(QFuture<void> ended, const LongWork::Outside* outside)
{
    Owner& o = O();
    Wait wait;
    wait.inJob = LongWork::Running();
    wait.outer = std::exchange(o.waiting, &wait);
    // The end comes as an event of this thread's (also when the work has ended before the wait
    // began), so the windows, and a dialog just shown, are painted at least once.
    bool finished = false;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &wait.loop, [&wait, &finished] {
        finished = true;
        wait.End();
    });
    watcher.setFuture(ended);
    // The call's job, once a call outside any job has waited its time.
    std::optional<LongWork::Impl> callJob;
    // Whether the outside work waited on answers: when it does not, the dialog (shown now) says so
    // and offers "Отмена".
    QTimer ask;
    ask.setInterval(kAskOutsideEveryMs);
    QObject::connect(&ask, &QTimer::timeout, &wait.loop, [&o, &wait] {
        const QString stalled = outsideStalled ? outsideStalled() : QString();
        if (stalled == o.stalled)
            return;
        o.stalled = stalled;
        if (stalled.isEmpty())
            o.outsideCancelled = false;
        Refresh();
        if (stalled.isEmpty() || o.dialog)
            return;
        // In a job the dialog shows; outside any job the call's job begins at once.
        if (wait.inJob)
            Show();
        else if (wait.inputless)
            wait.End();
    });
    if (outsideStalled)
        ask.start();
    // Outside work handed over after a close of the job is cut short at once (the office refuses
    // it already).
    if (o.refusing)
        CutOutsideWork();
    if (wait.inJob && (immediate || o.clock.elapsed() >= kShowAfterMs))
        Show();

    bool theEnd = false;  // the application's end ended the loop
    wait.inputless = !o.dialog;
    if (wait.inputless) {
        QTimer showTimer;
        showTimer.setSingleShot(true);
        QObject::connect(&showTimer, &QTimer::timeout, &wait.loop, [&wait] { wait.End(); });
        showTimer.start(wait.inJob ? int(std::max<qint64>(kShowAfterMs - o.clock.elapsed(), 0)) : kCallShowsAfterMs);
        wait.ended = false;
        wait.loop.exec(QEventLoop::ExcludeUserInputEvents);
        theEnd = !wait.ended;
        wait.inputless = false;
    }
    if (!theEnd && !finished) {
        // The dialog shows (a call outside any job becomes a job of its own first), and the wait
        // goes on with it, until the work has ended.
        if (!LongWork::Running()) {
            callJob.emplace();
            callJob->text = outside ? outside->text : LongWork::kWaitingText;
            callJob->callCancel = outside ? outside->cancel : nullptr;
            callJob->cancellable = callJob->callCancel != nullptr;
            Enter(&*callJob);
        }
        Show();
        wait.ended = false;
        wait.loop.exec(QEventLoop::AllEvents);
        theEnd = !wait.ended;
    }
    ask.stop();
    if (theEnd) {
        StopForTheEnd(outside);
        ended.waitForFinished();
    }
    o.waiting = wait.outer;
    if (callJob)
        Leave(&*callJob);
    if (!o.stalled.isEmpty() || o.outsideCancelled) {
        o.stalled.clear();
        o.outsideCancelled = false;
        Refresh();
    }
}

}  // namespace

void LongWork::SetCallEndedHook(void (*hook)()) { s_callEnded = hook; }

void LongWork::CallBlocking(const std::function<void()>& call, const Outside& outside)
{
    if (!OnGuiThread()) {
        call();
        return;
    }
    struct UnderWay {
        UnderWay() { ++s_callsUnderWay; }
        ~UnderWay()
        {
            if (--s_callsUnderWay == 0 && s_callEnded)
                s_callEnded();
        }
    } underWay;
    std::exception_ptr failure;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> ended = promise->future();
    // A thread of the call's own: one that cannot start says so with its own cause here (a pool
    // would keep the call waiting for a thread that never comes, behind a dialog that cannot be
    // dismissed).
    std::thread worker([&call, &failure, promise] {
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        promise->finish();
    });
    WaitHere(ended, Running() ? nullptr : &outside);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void LongWork::Await(const std::function<void(std::function<void()> done)>& handOff)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> ended = promise->future();
    handOff([promise] { promise->finish(); });
    if (!OnGuiThread()) {
        // Nothing here to paint: the caller's thread simply waits.
        ended.waitForFinished();
        return;
    }
    static const Outside waiting{kWaitingText, nullptr};
    WaitHere(ended, Running() ? nullptr : &waiting);
}

}  // namespace ui
