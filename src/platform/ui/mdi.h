#pragma once
// MDI helpers: child windows are found by their caption and listed in the order they were loaded.
#include <QList>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace ui {

// The caption of a child window: the sub-window's title, else its widget's title.
QString SubWindowCaption(const QMdiSubWindow* sub);
// The child windows in the order they were loaded (first loaded first).
QList<QMdiSubWindow*> SubWindowsInLoadOrder(const QMdiArea* area);
// The first loaded child window whose caption equals the text exactly; nullptr when none.
QMdiSubWindow* FindSubWindowByCaption(const QMdiArea* area, const QString& caption);
// The sub-window that holds the widget (the widget itself when it is one), or nullptr.
QMdiSubWindow* SubWindowOf(QWidget* widget);

}  // namespace ui
