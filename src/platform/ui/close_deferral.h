#pragma once
// The deferral of closes for the life of a job. A close of a window that was up when the job
// began, or of a child window of an MDI area, however it comes (the window manager's, the
// title bar's X, code's), is put off: the job is told (it stops where it offers "Отмена", and its
// dialog says the window will close), and the window closes once no job runs and the command
// that ran the job has returned to the event loop it was started from (never inside a message
// box of the same command).
//
// The end of the session (SIGTERM) meanwhile is taken the same way for every window: the job
// stops or ends, then the windows close and the program ends, as it does when its windows are
// closed.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace ui::work {

class CloseDeferral final : public QObject {
public:
    // exempt: the windows whose close is not put off (the job's dialog and what stands above
    // it); held: called after a close has been put off. loopLevel: the event loop level the
    // command runs at.
    CloseDeferral(std::function<bool(const QWidget*)> exempt, std::function<void()> held, int loopLevel);
    // The job has ended: what was put off is done once the command has returned.
    ~CloseDeferral() override;
    CloseDeferral(const CloseDeferral&) = delete;
    CloseDeferral& operator=(const CloseDeferral&) = delete;

    // Whether a close has been put off (or the session ends).
    bool Closing() const { return !held_.empty() || sessionEnds_; }

    // The session ends: taken as a close of every window.
    void EndSession();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Held(QWidget* w) const;

    std::function<bool(const QWidget*)> exempt_;
    std::function<void()> onHeld_;
    int loopLevel_ = 1;
    std::vector<QPointer<QWidget>> windows_;  // up when the job began
    std::vector<QPointer<QWidget>> held_;
    bool sessionEnds_ = false;
};

}  // namespace ui::work
