#include "platform/ui/long_work.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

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
constexpr int kCloseRetryMs = 50;
bool immediate = false;

const QString kClosingNote = QStringLiteral("Окно будет закрыто, когда работа завершится.");

// The dialog of a job. It never hides itself: "Отмена", Escape and its close button call
// `cancel` (nothing when the work offers no "Отмена"); the job ends it.
class WorkDialog final : public QProgressDialog {
public:
    explicit WorkDialog(QWidget* parent) : QProgressDialog(parent)
    {
        // QProgressDialog resets and hides itself on "Отмена": here the work stops first. (Either
        // way it may have connected them.)
        disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
        disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
        connect(this, &QProgressDialog::canceled, this, [this] {
            if (cancel)
                cancel();
        });
    }
    std::function<void()> cancel;

    void reject() override
    {
        if (cancel)
            cancel();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (cancel)
            cancel();
    }
};

// While a job runs: the closes of the windows that were there when it began are put off.
class CloseHolder final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace

struct LongWork::Impl {
    QString text;
    int total = 0;
    bool cancellable = false;
    QWidget* parent = nullptr;
    QString cancelText;
    std::atomic<bool> cancel{false};
    QObject context;  // PostText's deliveries end with the job
};

namespace {

// The owner of long work: the running job's stages (the outermost first), its dialog, what it
// disabled, and the windows whose close waits for it.
struct Owner {
    std::vector<LongWork::Impl*> stages;
    std::unique_ptr<WorkDialog> dialog;
    std::unique_ptr<CloseHolder> holder;
    QElapsedTimer clock;
    qint64 lastUpdate = 0;
    int loopLevel = 0;  // the event loop level the command runs at
    bool closing = false;
    QEventLoop* waiting = nullptr;
    std::vector<QPointer<QAction>> actions;
    std::vector<QPointer<QWidget>> buttons;
    std::vector<QPointer<QWidget>> windows;
    std::vector<QPointer<QWidget>> closeLater;
};

Owner& O()
{
    static Owner owner;
    return owner;
}

LongWork::Impl* Top() { return O().stages.empty() ? nullptr : O().stages.back(); }

// The dialog shows the innermost stage: its text, "Отмена" while it may be cancelled.
void Refresh()
{
    Owner& o = O();
    LongWork::Impl* top = Top();
    if (!o.dialog || !top)
        return;
    QString label = top->text;
    if (top->cancellable && top->cancel && !top->cancelText.isEmpty())
        label += QLatin1Char('\n') + top->cancelText;
    if (o.closing)
        label += QLatin1Char('\n') + kClosingNote;
    if (o.dialog->labelText() != label)
        o.dialog->setLabelText(label);
    if (o.dialog->maximum() != top->total)
        o.dialog->setMaximum(top->total);
    auto* button = o.dialog->findChild<QPushButton*>();
    if (top->cancellable && !button) {
        o.dialog->setCancelButtonText(QStringLiteral("Отмена"));
        button = o.dialog->findChild<QPushButton*>();
    } else if (!top->cancellable && button) {
        o.dialog->setCancelButton(nullptr);
        button = nullptr;
    }
    if (button)
        button->setEnabled(!top->cancel);
}

// Wakes the wait, so that it takes what changed (the dialog shown, the work cancelled).
void Wake()
{
    if (O().waiting)
        O().waiting->quit();
}

void CancelTop()
{
    LongWork::Impl* top = Top();
    if (!top || !top->cancellable || top->cancel)
        return;
    top->cancel = true;
    Refresh();
    Wake();
}

void Show()
{
    Owner& o = O();
    if (o.dialog || o.stages.empty())
        return;
    QWidget* parent = nullptr;
    for (auto it = o.stages.rbegin(); it != o.stages.rend() && !parent; ++it)
        parent = (*it)->parent;
    if (!parent)
        parent = QApplication::activeWindow();
    o.dialog = std::make_unique<WorkDialog>(parent);
    o.dialog->cancel = &CancelTop;
    o.dialog->setWindowTitle(parent ? parent->windowTitle() : QString());
    o.dialog->setWindowModality(Qt::ApplicationModal);
    o.dialog->setAutoClose(false);
    o.dialog->setAutoReset(false);
    o.dialog->setMinimumDuration(0);
    o.dialog->setCancelButton(nullptr);
    o.dialog->setRange(0, 0);
    Refresh();
    o.dialog->show();
}

bool InDialog(const QWidget* w)
{
    const QWidget* dialog = O().dialog.get();
    return dialog && (w == dialog || dialog->isAncestorOf(w));
}

// Whether a close of w is put off: a window that was there when the job began, a child window
// of the MDI area, or the window inside one.
bool CloseIsHeld(QWidget* w)
{
    if (InDialog(w))
        return false;
    if (w->isWindow()) {
        const auto& windows = O().windows;
        return std::find(windows.begin(), windows.end(), w) != windows.end();
    }
    return qobject_cast<QMdiSubWindow*>(w) || qobject_cast<QMdiSubWindow*>(w->parentWidget());
}

bool CloseHolder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!CloseIsHeld(w))
        return false;
    event->ignore();
    Owner& o = O();
    if (std::find(o.closeLater.begin(), o.closeLater.end(), w) == o.closeLater.end())
        o.closeLater.emplace_back(w);
    // Stopped where the work may stop; waited for where it may not.
    for (LongWork::Impl* stage : o.stages)
        if (stage->cancellable)
            stage->cancel = true;
    o.closing = true;
    Show();
    Refresh();
    Wake();
    return true;
}

// Closes w once no job runs and the command that ran the last one has returned to the event
// loop it was started from (never inside a message box of the same command).
void CloseWhenIdle(const QPointer<QWidget>& w, int loopLevel)
{
    QTimer::singleShot(kCloseRetryMs, qApp, [w, loopLevel] {
        if (!w)
            return;
        if (LongWork::Running() || QThread::currentThread()->loopLevel() > loopLevel) {
            CloseWhenIdle(w, loopLevel);
            return;
        }
        w->close();
    });
}

// Every command of the windows off, for the life of the job.
void Lock()
{
    Owner& o = O();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip)
            o.windows.emplace_back(top);
        for (QAction* a : top->findChildren<QAction*>()) {
            if (a->isEnabled()) {
                a->setEnabled(false);
                o.actions.emplace_back(a);
            }
        }
        for (QWidget* b : top->findChildren<QPushButton*>()) {
            if (b->isEnabled()) {
                b->setEnabled(false);
                o.buttons.emplace_back(b);
            }
        }
        for (QWidget* b : top->findChildren<QToolButton*>()) {
            if (b->isEnabled()) {
                b->setEnabled(false);
                o.buttons.emplace_back(b);
            }
        }
    }
    o.holder = std::make_unique<CloseHolder>();
    qApp->installEventFilter(o.holder.get());
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void Unlock()
{
    Owner& o = O();
    QApplication::restoreOverrideCursor();
    o.holder.reset();
    for (auto it = o.buttons.rbegin(); it != o.buttons.rend(); ++it)
        if (*it)
            (*it)->setEnabled(true);
    for (auto it = o.actions.rbegin(); it != o.actions.rend(); ++it)
        if (*it)
            (*it)->setEnabled(true);
    o.buttons.clear();
    o.actions.clear();
    o.windows.clear();
    for (const QPointer<QWidget>& w : o.closeLater)
        CloseWhenIdle(w, o.loopLevel);
    o.closeLater.clear();
    o.closing = false;
}

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

}  // namespace

void LongWork::SetImmediate(bool on)
{
    immediate = on;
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
        o.loopLevel = std::max(QThread::currentThread()->loopLevel(), 1);
        Lock();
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
    o.dialog.reset();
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

void LongWork::CallBlocking(const std::function<void()>& call)
{
    if (!Running() || !OnGuiThread()) {
        call();
        return;
    }
    std::exception_ptr failure;
    std::thread worker;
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
}

}  // namespace ui
