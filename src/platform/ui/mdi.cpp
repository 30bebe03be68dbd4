/*
 * Finds MDI child windows by caption with a linear scan in creation order, so of two windows with
 * equal captions the older one is returned, and a null area gives an empty list and thus no match.
 */
#include "platform/ui/mdi.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace ui {

QString SubWindowCaption(const QMdiSubWindow* sub)
{
    if (!sub)
        return {};
    QString title = sub->windowTitle();
    if (title.isEmpty() && sub->widget())
        title = sub->widget()->windowTitle();
    return title;
}

QList<QMdiSubWindow*> SubWindowsInLoadOrder(const QMdiArea* area)
{
    if (!area)
        return {};
    return area->subWindowList(QMdiArea::CreationOrder);
}

QMdiSubWindow* FindSubWindowByCaption(const QMdiArea* area, const QString& caption)
{
    for (QMdiSubWindow* sub : SubWindowsInLoadOrder(area))
        if (SubWindowCaption(sub) == caption)
            return sub;
    return nullptr;
}

QMdiSubWindow* SubWindowOf(QWidget* widget)
{
    // Starts at the widget itself; a null widget skips the loop.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return nullptr;
}

}  // namespace ui
