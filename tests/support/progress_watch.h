#pragma once
// Watches the progress dialogs of long work as the user sees them: every dialog is shown at its
// first step (ui::Progress::SetImmediate), its texts are kept, and "Отмена" is pressed once the
// dialog has reached a given value.
#include "platform/ui/progress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QStringList>
#include <QTimer>

namespace blankor::test {

class ProgressWatch {
public:
    // cancelAt: press "Отмена" once a shown dialog's value reaches it; -1 never.
    explicit ProgressWatch(int cancelAt = -1) : cancelAt_(cancelAt)
    {
        ui::Progress::SetImmediate(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(0);
    }
    ~ProgressWatch() { ui::Progress::SetImmediate(false); }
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
            if (!cancelled_ && cancelAt_ >= 0 && dialog->value() >= cancelAt_) {
                cancelled_ = true;
                dialog->cancel();
            }
        }
    }

    int cancelAt_;
    QTimer timer_;
    QStringList texts_;
    bool offeredCancel_ = false;
    bool cancelled_ = false;
};

}  // namespace blankor::test
