#pragma once
// The progress dialog of long work: a modal QProgressDialog with the work's text and, when the
// work can stop cleanly, "Отмена". It appears once the work has run for half a second, so that
// short work flashes nothing; the status bar and the windows keep painting before and while it is
// up (the user's input waits until it is up).
#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace ui {

class Progress {
public:
    // total: the number of steps (rows), 0 when unknown (the bar then only shows that work goes
    // on); cancellable: whether "Отмена" is offered.
    Progress(const QString& text, int total, bool cancellable, QWidget* parent = nullptr);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Called before step `done` (0-based) of `total` (when above 0, it replaces the total given
    // first). False once the user pressed "Отмена": the work stops.
    bool Step(int done, int total = 0);
    // Step before one long call (a commit): the windows paint first when they have not for half
    // the usual time, so that the call's wait does not come on top of a whole interval.
    bool StepBeforeLongCall(int done, int total = 0);
    bool Cancelled() const { return cancelled_; }
    // The text of the next stage of the same work.
    void SetText(const QString& text);
    // Shows the dialog now, painted: for a stage that cannot report its steps (one long call).
    void ShowNow();
    // The dialog while it is shown, else nullptr.
    QProgressDialog* Dialog() const { return dialog_.get(); }

    // Tests: the dialog shows at the first step and every step updates it.
    static void SetImmediate(bool on);

private:
    void Show();
    bool StepAfter(qint64 interval, int done, int total);

    QString text_;
    int total_;
    bool cancellable_;
    QWidget* parent_;
    QElapsedTimer clock_;
    qint64 lastUpdate_ = 0;
    bool cancelled_ = false;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace ui
