#include "platform/ui/work_dialog.h"

#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QWindow>

namespace ui::work {

QString CaptionFor(const QWidget* anchor)
{
    // The main window's title may carry its maximised child window's ("… - [Студенты]"): the
    // work is the program's, under the program's caption.
    const QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window || qobject_cast<const QMainWindow*>(window))
        return kProgramTitle;
    const QString caption = window->windowTitle();
    return caption.isEmpty() ? kProgramTitle : caption;
}

WorkDialog::WorkDialog(QWidget* anchor) : QProgressDialog(nullptr), anchor_(anchor)
{
    // QProgressDialog resets and hides itself on "Отмена": here the work stops first. (Either
    // way it may have connected them.)
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, [this] {
        if (cancel)
            cancel();
    });
    setWindowModality(Qt::NonModal);
    setWindowTitle(CaptionFor(anchor));
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setCancelButton(nullptr);
    setRange(0, 0);
}

void WorkDialog::reject()
{
    if (cancel)
        cancel();
}

void WorkDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (cancel)
        cancel();
}

void WorkDialog::ShowAbove()
{
    // Above a modal window that is up (a job started from inside one), so that the modal window
    // does not block the dialog's "Отмена"; else above the job's own window.
    QWidget* over = QApplication::activeModalWidget();
    if (!over && anchor_)
        over = anchor_->window();
    if (!over)
        over = QApplication::activeWindow();
    anchor_ = nullptr;
    if (over == this)
        over = nullptr;
    if (over) {
        winId();
        if (QWindow* mine = windowHandle())
            mine->setTransientParent(over->window()->windowHandle());
        resize(sizeHint());
        const QRect area = over->window()->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

}  // namespace ui::work
