#pragma once
// The lock of the program's commands for the life of a job: the windows that are up when it
// begins take no input (Qt disables them and everything in them; a widget that was disabled
// before or is disabled meanwhile stays so when they are enabled again), and the commands of
// their menus and toolbars are off, also for code that would press them. A close of a window
// still reaches it (the deferral of closes decides).
#include <QPointer>
#include <QWidget>

#include <vector>

class QAction;

namespace ui::work {

class CommandLock {
public:
    CommandLock();
    ~CommandLock();
    CommandLock(const CommandLock&) = delete;
    CommandLock& operator=(const CommandLock&) = delete;

    // Whether w is in a window that the lock disabled.
    bool Locks(const QWidget* w) const;

private:
    struct Command {
        QPointer<QAction> action;
        bool wanted = false;  // the state it takes when the lock ends
    };
    void Watch(QAction* action);

    std::vector<QPointer<QWidget>> windows_;
    std::vector<QPointer<QWidget>> focus_;  // each window's focus widget, which it takes again
    QPointer<QWidget> active_;              // the one that had the keyboard
    QPointer<QWidget> activeWindow_;        // and its window
    std::vector<Command> commands_;
    QObject watcher_;  // the watches of the commands end with the lock
    bool setting_ = false;
};

}  // namespace ui::work
