#include "platform/ui/progress.h"

#include <QApplication>
#include <QProgressDialog>

namespace ui {

namespace {

constexpr qint64 kShowAfterMs = 500;
constexpr qint64 kUpdateEveryMs = 100;
bool immediate = false;

}  // namespace

void Progress::SetImmediate(bool on)
{
    immediate = on;
}

Progress::Progress(const QString& text, int total, bool cancellable, QWidget* parent)
    : text_(text), total_(std::max(total, 0)), cancellable_(cancellable), parent_(parent)
{
    clock_.start();
}

Progress::~Progress() = default;

void Progress::Show()
{
    QWidget* parent = parent_ ? parent_ : QApplication::activeWindow();
    dialog_ = std::make_unique<QProgressDialog>(text_, cancellable_ ? QStringLiteral("Отмена") : QString(), 0, total_, parent);
    dialog_->setWindowTitle(parent ? parent->windowTitle() : QString());
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // Shown at once: a modal progress takes the user's input (and Cancel) only while it is shown.
    dialog_->setMinimumDuration(0);
    dialog_->show();
}

void Progress::SetText(const QString& text)
{
    text_ = text;
    if (dialog_)
        dialog_->setLabelText(text);
}

void Progress::ShowNow()
{
    if (!dialog_)
        Show();
    lastUpdate_ = clock_.elapsed();
    // Twice: the first pass lays the dialog out and maps it, the second paints it.
    QApplication::processEvents();
    QApplication::processEvents();
    cancelled_ = cancelled_ || (cancellable_ && dialog_->wasCanceled());
}

bool Progress::Step(int done, int total)
{
    return StepAfter(kUpdateEveryMs, done, total);
}

bool Progress::StepBeforeLongCall(int done, int total)
{
    return StepAfter(kUpdateEveryMs / 2, done, total);
}

bool Progress::StepAfter(qint64 interval, int done, int total)
{
    if (cancelled_)
        return false;
    if (total > 0)
        total_ = total;
    const qint64 now = clock_.elapsed();
    if (!immediate && now - lastUpdate_ < interval)
        return true;
    // A dialog shown already (ShowNow) is kept up to date from the start.
    if (!immediate && now < kShowAfterMs && !dialog_) {
        // Not shown yet: the windows keep painting; the user's input waits until the dialog is up
        // (or the work is done), so that nothing is started in the middle of this work.
        lastUpdate_ = now;
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    }
    lastUpdate_ = now;
    if (!dialog_)
        Show();
    if (dialog_->maximum() != total_)
        dialog_->setMaximum(total_);
    dialog_->setValue(total_ > 0 ? std::min(done, total_) : 0);
    // The modal dialog handles the events (the status bar and the windows paint, "Отмена" is taken).
    QApplication::processEvents();
    cancelled_ = cancellable_ && dialog_->wasCanceled();
    return !cancelled_;
}

}  // namespace ui
