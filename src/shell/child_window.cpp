/*
 * Resolves an MDI sub-window, or the widget inside one, to its ChildWindow interface or its
 * caption.
 */
#include "shell/child_window.h"

#include "platform/ui/mdi.h"

#include <QMdiSubWindow>
#include <QWidget>

namespace shell {

ChildWindow* AsChildWindow(QWidget* window)
{
    if (!window)
        return nullptr;
    // ChildWindow is no QObject, so this needs dynamic_cast; a sub-window that itself inherits it
    // wins over its content.
    if (auto* child = dynamic_cast<ChildWindow*>(window))
        return child;
    // An empty sub-window's null widget() casts to nullptr.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window))
        return dynamic_cast<ChildWindow*>(sub->widget());
    return nullptr;
}

QString WindowCaptionOf(QWidget* window)
{
    if (!window)
        return {};
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window))
        return ui::SubWindowCaption(sub);
    if (QMdiSubWindow* sub = ui::SubWindowOf(window))
        return ui::SubWindowCaption(sub);
    // Reached only when no sub-window was found.
    return window->windowTitle();
}

}  // namespace shell
