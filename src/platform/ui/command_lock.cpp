/*
 * Holds the program's windows and actions off while the object lives. The constructor notes each
 * action's state, then the focus widgets, before it turns anything off; the destructor undoes it
 * from those notes. In between, setting_ tells the lock's own changes to an action from the
 * program's.
 */
#include "platform/ui/command_lock.h"

#include <QAction>
#include <QApplication>

#include <algorithm>

namespace ui::work {

namespace {

bool Lockable(const QWidget* top)
{
    return top->isVisible() && top->isEnabled() && top->windowType() != Qt::Popup &&
           top->windowType() != Qt::ToolTip;
}

}  // namespace

CommandLock::CommandLock()
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops)
        for (QAction* a : top->findChildren<QAction*>())
            Watch(a);
    // A disabled widget loses the focus: each window gives it back to the same widget after.
    active_ = QApplication::focusWidget();
    activeWindow_ = QApplication::activeWindow();
    // The list is filled before any window is disabled: disabling a parent can disable its child
    // windows too, and Lockable would then pass them over.
    for (QWidget* top : tops)
        if (Lockable(top))
            windows_.emplace_back(top);
    for (const QPointer<QWidget>& top : windows_) {
        focus_.emplace_back(top->focusWidget());
        top->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

// A command off for the lock; what the program says of it meanwhile is what it is once the
// lock ends (and off until then).
void CommandLock::Watch(QAction* action)
{
    const auto known = std::find_if(commands_.begin(), commands_.end(),
                                    [action](const Command& c) { return c.action == action; });
    // An action of a child window is found from its parent as well; a second entry would record
    // the lock's own "off" as its state.
    if (known != commands_.end())
        return;
    commands_.push_back({action, action->isEnabled()});
    const size_t index = commands_.size() - 1;
    // Captures the index, as commands_ may reallocate while it grows. When the program enables a
    // held action, wanted becomes true and the action goes off again; setting_ keeps that inner
    // signal from clearing wanted.
    QObject::connect(action, &QAction::enabledChanged, &watcher_, [this, index](bool on) {
        if (setting_)
            return;
        Command& c = commands_[index];
        c.wanted = on;
        if (on && c.action) {
            setting_ = true;
            c.action->setEnabled(false);
            setting_ = false;
        }
    });
    if (action->isEnabled()) {
        setting_ = true;
        action->setEnabled(false);
        setting_ = false;
    }
}

CommandLock::~CommandLock()
{
    QApplication::restoreOverrideCursor();
    // The watches are still connected; without this they would turn each action off again as it is
    // enabled.
    setting_ = true;
    for (const QPointer<QWidget>& w : windows_)
        if (w)
            w->setEnabled(true);
    for (const QPointer<QWidget>& w : focus_)
        if (w && w != active_ && w->isEnabled() && w->isVisible() && !w->hasFocus())
            w->setFocus(Qt::OtherFocusReason);
    // The window that was active is again once the work's dialog has gone.
    QWidget* now = QApplication::activeWindow();
    if (activeWindow_ && activeWindow_->isVisible() && (!now || !now->isVisible()))
        activeWindow_->activateWindow();
    if (active_ && active_->isEnabled() && active_->isVisible() && !active_->hasFocus())
        active_->setFocus(Qt::OtherFocusReason);
    for (auto it = commands_.rbegin(); it != commands_.rend(); ++it)
        if (it->action && it->wanted)
            it->action->setEnabled(true);
}

bool CommandLock::Locks(const QWidget* w) const
{
    if (!w)
        return false;
    const QWidget* top = w->window();
    // Climbs from window to parent window, so a dialog standing over a locked window counts as
    // locked too.
    while (top) {
        if (std::find(windows_.begin(), windows_.end(), top) != windows_.end())
            return true;
        const QWidget* parent = top->parentWidget();
        top = parent ? parent->window() : nullptr;
    }
    return false;
}

}  // namespace ui::work
