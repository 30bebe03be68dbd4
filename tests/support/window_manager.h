#pragma once
// What the window manager does to the program's windows, as it reaches them: through the window
// system's events, not through a call of the program's own. Needs Qt6::GuiPrivate.
#include <QWidget>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

namespace blankor::test {

// The window manager's close of w's window (WM_DELETE_WINDOW, the title bar's X). It arrives with
// the window system's next events, as the user's does; true when it was posted.
inline bool CloseFromWindowManager(QWidget* w)
{
    QWindow* window = w ? w->window()->windowHandle() : nullptr;
    if (!window)
        return false;
    QWindowSystemInterface::handleCloseEvent(window);
    return true;
}

}  // namespace blankor::test
