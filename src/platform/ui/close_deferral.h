#pragma once
// The deferral of closes for the life of a job. A close of a window that was up when the job
// began, or of a child window of an MDI area, however it comes (the window manager's, the
// title bar's X, code's), is put off: the job is told (it stops where it offers "Отмена", and its
// dialog says the window will close), and the window closes once no job runs and the command
// that ran the job has returned to the event loop it was started from (never inside a message
// box of the same command).
//
// The end of the session (SIGTERM, SIGINT, SIGHUP, and the window manager's close of a main window
// that a modal window blocks, which Qt would drop) is always taken, a job running or not, a
// message up or not: the job is cancelled as "Отмена" cancels it (and waited for where it offers
// none), every box of ui::Dialogs that is up takes its safe answer (and the boxes asked for later
// take it at once, unshown; dialogs.h), the modal windows close, then every window closes as when
// the user closes it, and the program ends. Nothing is written that the user did not confirm.
//
// While a close is put off, and until it is done, the messages of the work it cancelled are
// logged, not shown (ClosePending).
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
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

// The program takes the end of its session from here on (called once, on the GUI thread, before
// start-up): the event loop then ends with status 0 once what runs has stopped. When the program
// is still there `grace` after the end began (a job that does not stop), lastResort runs on a
// thread of its own (it ends what the program started outside, such as the office; it must be
// quick and touch nothing of the GUI thread's); then the GUI thread, as soon as it takes events,
// closes the program's files with closeFiles (its database; not while a call made off the GUI
// thread may be using them) and the process ends with status 0. A GUI thread that takes no events
// is waited for a little (and a close of the files under way until it is done); then the process
// ends all the same.
// Without it (tests) the end of the session is taken while a job runs, the windows close, and the
// session then goes on.
void TakeSessionEnd(std::chrono::milliseconds grace, void (*lastResort)(), void (*closeFiles)() = nullptr);

// Whether the end of the session has come: whatever runs stops, and the program ends.
bool SessionEnding();

// Whether a close the user gave is under way: put off while a job runs and not done yet (or the
// session ends). The work it cancelled tells why it stopped in the log, not in a message box.
bool ClosePending();

// The program's own close of its files at its end, for the life of the scope: the last resort of
// the end of the session waits for it rather than end the process under it.
class FilesClosing {
public:
    FilesClosing();
    ~FilesClosing();
    FilesClosing(const FilesClosing&) = delete;
    FilesClosing& operator=(const FilesClosing&) = delete;

private:
    bool locked_ = false;
};

}  // namespace ui::work
