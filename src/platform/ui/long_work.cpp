#include "platform/ui/long_work.h"

#include "platform/ui/close_deferral.h"
#include "platform/ui/command_lock.h"
#include "platform/ui/work_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <exception>
#include <thread>
#include <vector>

namespace ui {

namespace {

constexpr qint64 kShowAfterMs = 500;
constexpr qint64 kUpdateEveryMs = 100;
constexpr int kAskOutsideEveryMs = 250;
bool immediate = false;

// The outside work a job may wait on (SetOutsideWork).
std::function<QString()> outsideStalled;
std::function<void()> outsideCancel;

const QString kClosingNote = QStringLiteral("Окно будет закрыто, когда работа завершится.");

}  // namespace

struct LongWork::Impl {
    QString text;
    int total = 0;
    bool cancellable = false;
    QPointer<QWidget> parent;  // a window the job outlives is no longer its window
    QString cancelText;
    std::atomic<bool> cancel{false};
    QObject context;  // PostText's deliveries end with the job
};

namespace {

// The owner of long work: the running job's stages (the outermost first), its dialog, the lock of
// the commands and the deferral of closes. Each is this owner's alone.
struct Owner {
    std::vector<LongWork::Impl*> stages;
    std::unique_ptr<work::WorkDialog> dialog;
    std::unique_ptr<work::CommandLock> lock;
    std::unique_ptr<work::CloseDeferral> deferral;
    QElapsedTimer clock;
    qint64 lastUpdate = 0;
    QEventLoop* waiting = nullptr;
    QString stalled;               // what the outside work waited on says: it does not answer
    bool outsideCancelled = false; // "Отмена" was pressed under that text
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

// Wakes the wait, so that it takes what changed (the dialog shown, the work cancelled).
void Wake()
{
    if (O().waiting)
        O().waiting->quit();
}

void CancelTop()
{
    Owner& o = O();
    LongWork::Impl* top = Top();
    if (!top)
        return;
    bool cancelled = false;
    if (top->cancellable && !top->cancel) {
        top->cancel = true;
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
    Wake();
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

// A close was put off: stopped where the work may stop, waited for where it may not.
void CloseHeld()
{
    Owner& o = O();
    bool cancelled = false;
    for (LongWork::Impl* stage : o.stages)
        if (stage->cancellable && !stage->cancel) {
            stage->cancel = true;
            cancelled = true;
        }
    if (cancelled)
        CutOutsideWork();
    Show();
    Refresh();
    Wake();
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

void LongWork::SetOutsideWork(std::function<QString()> stalled, std::function<void()> cancel)
{
    outsideStalled = std::move(stalled);
    outsideCancel = std::move(cancel);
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
    if (!OnGuiThread())
        return;
    Owner& o = O();
    if (o.stages.empty()) {
        o.clock.start();
        o.lastUpdate = 0;
        // Work started before the event loop runs (at start-up) counts as started from it.
        Lock(std::max(QThread::currentThread()->loopLevel(), 1));
    }
    o.stages.push_back(d.get());
    Refresh();
}

LongWork::~LongWork()
{
    Owner& o = O();
    const auto it = std::find(o.stages.begin(), o.stages.end(), d.get());
    if (it == o.stages.end())
        return;
    o.stages.erase(it);
    if (!o.stages.empty()) {
        Refresh();
        return;
    }
    Unlock();
}

bool LongWork::Cancelled() const { return d->cancel; }

const std::atomic<bool>& LongWork::CancelFlag() const { return d->cancel; }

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
    if (!o.dialog && !immediate && now < kShowAfterMs) {
        // Not shown yet: the windows keep painting; the user's input waits until the dialog is up
        // (or the work is done).
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return !d->cancel;
    }
    if (!o.dialog)
        Show();
    Refresh();
    o.dialog->setValue(d->total > 0 ? std::min(done, d->total) : 0);
    // The modal dialog takes the user's input ("Отмена"); the windows paint.
    QCoreApplication::processEvents();
    return !d->cancel;
}

// How many Calls the GUI thread waits for (one inside another when a wait's events start one).
static int s_callsUnderWay = 0;

// Told when the last Call waited for has ended (SetCallEndedHook).
static void (*s_callEnded)() = nullptr;

bool LongWork::CallUnderWay() { return s_callsUnderWay > 0; }

void LongWork::SetCallEndedHook(void (*hook)()) { s_callEnded = hook; }

void LongWork::CallBlocking(const std::function<void()>& call)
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
    std::thread worker;
    if (!Running()) {
        // No job, so no dialog: the window's thread still never waits for the call itself. It
        // waits here for the call's thread, the windows painting, with no user input taken (a
        // close of a window is input too): the input waits for the call's end.
        struct Wake {
            QEventLoop* loop = nullptr;  // the GUI thread's only
        };
        auto wake = std::make_shared<Wake>();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        QEventLoop loop;
        wake->loop = &loop;
        worker = std::thread([&call, &failure, finished, wake] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            *finished = true;
            QMetaObject::invokeMethod(qApp, [wake] {
                if (wake->loop)
                    wake->loop->quit();
            }, Qt::QueuedConnection);
        });
        while (!*finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        wake->loop = nullptr;
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    // A thread of the call's own: one that cannot start says so with its own cause here (a pool
    // would keep the call waiting for a thread that never comes, behind a dialog that cannot be
    // dismissed).
    Await([&](std::function<void()> done) {
        worker = std::thread([&call, &failure, done = std::move(done)] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            done();
        });
    });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void LongWork::Await(const std::function<void(std::function<void()> done)>& handOff)
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    if (!Running() || !OnGuiThread()) {
        // Nothing here to paint: the caller's thread simply waits.
        auto mutex = std::make_shared<std::mutex>();
        auto ended = std::make_shared<std::condition_variable>();
        handOff([finished, mutex, ended] {
            {
                std::lock_guard<std::mutex> lock(*mutex);
                *finished = true;
            }
            ended->notify_all();
        });
        std::unique_lock<std::mutex> lock(*mutex);
        ended->wait(lock, [&] { return finished->load(); });
        return;
    }
    Owner& o = O();
    QEventLoop loop;
    QTimer showTimer;
    showTimer.setSingleShot(true);
    QObject::connect(&showTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The end wakes the loop through the application, on this thread, where `loop` is known to be
    // alive or already cleared: a `done` that comes late reaches nothing.
    struct Wake {
        QEventLoop* loop = nullptr;  // the GUI thread's only
    };
    auto wake = std::make_shared<Wake>();
    wake->loop = &loop;
    handOff([finished, wake] {
        *finished = true;
        QMetaObject::invokeMethod(qApp, [wake] {
            if (wake->loop)
                wake->loop->quit();
        }, Qt::QueuedConnection);
    });
    if (immediate)
        Show();
    // Whether the outside work waited on answers: when it does not, the dialog (shown now) says so
    // and offers "Отмена".
    QTimer ask;
    ask.setInterval(kAskOutsideEveryMs);
    QObject::connect(&ask, &QTimer::timeout, [&o] {
        const QString stalled = outsideStalled ? outsideStalled() : QString();
        if (stalled == o.stalled)
            return;
        o.stalled = stalled;
        if (stalled.isEmpty())
            o.outsideCancelled = false;
        Refresh();
        if (!stalled.isEmpty() && !o.dialog) {
            Show();
            Wake();   // the wait takes the user's input now that the dialog is up
        }
    });
    if (outsideStalled)
        ask.start();
    QEventLoop* outer = std::exchange(o.waiting, &loop);
    // At least once: the work's end is a posted event, so the windows (and a dialog just shown)
    // are painted also when the work ended at once.
    do {
        const qint64 now = o.clock.elapsed();
        if (!o.dialog && now >= kShowAfterMs)
            Show();
        if (!o.dialog)
            showTimer.start(int(kShowAfterMs - now));
        // Before the dialog is up the user's input waits; once it is up, the application-modal
        // dialog takes it and no other window does.
        loop.exec(o.dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    } while (!*finished);
    wake->loop = nullptr;
    o.waiting = outer;
    ask.stop();
    if (!o.stalled.isEmpty() || o.outsideCancelled) {
        o.stalled.clear();
        o.outsideCancelled = false;
        Refresh();
    }
}

}  // namespace ui
