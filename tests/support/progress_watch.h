#pragma once
// Watches the progress dialogs of long work as the user sees them: every dialog is shown at its
// first step (ui::LongWork::SetImmediate), its texts are kept, and "Отмена" is pressed once the
// dialog has reached a given value.
#include "platform/ui/long_work.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

namespace blankor::test {

// The progress dialogs of long work on screen: windows of their own (no window holds them).
inline QList<QProgressDialog*> ShownProgressDialogs()
{
    QList<QProgressDialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
            shown << d;
    return shown;
}

// Presses the dialog's "Отмена" as the user does; false when it offers none that may be pressed.
inline bool PressCancel(QProgressDialog* dialog)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && b->isEnabled() && b->text() == QStringLiteral("Отмена")) {
            b->click();
            return true;
        }
    }
    return false;
}

// Does `act` with every progress dialog of long work as it shows, while its work runs: what the
// user or the program does in the middle of long work. Dialogs show at once meanwhile.
class WhenProgressShows final : public QObject {
public:
    explicit WhenProgressShows(std::function<void(QProgressDialog*)> act) : act_(std::move(act))
    {
        ui::LongWork::SetImmediate(true);
        qApp->installEventFilter(this);
    }
    ~WhenProgressShows() override { ui::LongWork::SetImmediate(false); }
    int Shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched)) {
                ++shown_;
                act_(dialog);
            }
        return false;
    }

private:
    std::function<void(QProgressDialog*)> act_;
    int shown_ = 0;
};

class ProgressWatch {
public:
    // cancelAt: press "Отмена" once a shown dialog's value reaches it; -1 never.
    explicit ProgressWatch(int cancelAt = -1) : cancelAt_(cancelAt)
    {
        ui::LongWork::SetImmediate(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(0);
    }
    ~ProgressWatch() { ui::LongWork::SetImmediate(false); }
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

    // The texts the shown dialogs carried, each once, in order.
    const QStringList& Texts() const { return texts_; }
    // Whether a shown dialog offered "Отмена".
    bool OfferedCancel() const { return offeredCancel_; }
    bool Cancelled() const { return cancelled_; }

private:
    void Look()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (!texts_.contains(dialog->labelText()))
                texts_ << dialog->labelText();
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->text() == QStringLiteral("Отмена"))
                    offeredCancel_ = true;
            if (!cancelled_ && cancelAt_ >= 0 && dialog->value() >= cancelAt_)
                cancelled_ = PressCancel(dialog);
        }
    }

    int cancelAt_;
    QTimer timer_;
    QStringList texts_;
    bool offeredCancel_ = false;
    bool cancelled_ = false;
};

}  // namespace blankor::test
