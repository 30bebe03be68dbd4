#pragma once
// Toolbar helpers: buttons found by key (the action's objectName), separators, and drop-down
// buttons whose menu items carry keys of their own. Buttons have no caption, only a tooltip.
#include <QIcon>
#include <QString>

class QAction;
class QMenu;
class QToolBar;

namespace ui {

QAction* AddToolButton(QToolBar* bar, const QString& key, const QIcon& icon, const QString& tooltip);
// A separator; its key may be empty.
QAction* AddToolSeparator(QToolBar* bar, const QString& key = {});
// A button with an arrow that opens its menu; clicking the button itself opens the menu too.
// The button is as enabled as the program makes it: its menu (which Qt keeps its button's action
// in step with) is no widget of the window, so that a window disabled for a while (a job's lock
// of the commands) and enabled again turns no disabled button on.
QAction* AddDropDownButton(QToolBar* bar, const QString& key, const QIcon& icon, const QString& tooltip);
// An item of a drop-down button's menu.
QAction* AddButtonMenuItem(QAction* dropDown, const QString& key, const QString& text);

// The button (or separator) of that key, the first from the left; nullptr when none.
QAction* ToolButtonByKey(QToolBar* bar, const QString& key);
// The item of a drop-down button's menu with that key; nullptr when none.
QAction* ButtonMenuItemByKey(QAction* dropDown, const QString& key);
QMenu* ButtonMenu(QAction* dropDown);

// The key of a button or menu item (its objectName).
QString KeyOf(const QAction* action);

}  // namespace ui
