/*
 * Holds the main window's private state and the helpers that build its menus and act on them by
 * name. The Add functions enter each new action in one name-to-action table, and the setters look
 * it up there, so callers need only the name. Commands reach their handlers through a triggered
 * action or through the two keyed tables of functions, and all three routes drop the command while
 * long work runs.
 */
#pragma once
// Inside of the main window, shared by its source files.
#include "platform/ui/long_work.h"
#include "shell/child_window.h"
#include "shell/main_window.h"

#include <QAction>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QMdiArea;
class QMenu;
class QMenuBar;
class QToolBar;

namespace ui {
class StatusPanels;
}

namespace shell {

// The Text of a control (line edit, text edit, editable combo box, spin box) and its setting.
bool ControlTextOf(QWidget* control, QString* text);
bool SetControlTextOf(QWidget* control, const QString& text);
// Shows a database file in the file manager: through FileManagerOpener() when one is set (tests),
// else through the desktop's file manager.
void ShowInFileManagerHook(const QString& path);
std::function<void(const QString&)>& FileManagerOpener();

struct MainWindow::Impl {
    // Must be set before AddItem gets a handler: it is the context object of that connection, and
    // Qt makes no connection with a null one.
    MainWindow* w = nullptr;
    QMdiArea* mdi = nullptr;
    QToolBar* tb = nullptr;
    std::unique_ptr<ui::StatusPanels> panels;
    QLabel* dbPanel = nullptr;
    // Adding a name twice keeps only the later action reachable. The table does not own the
    // actions, so an entry has to go when its action is deleted.
    QHash<QString, QAction*> items;      // menu items, menus (their menu action) and toolbar buttons
    QHash<QString, std::function<void()>> toolbarCommands;
    QHash<QString, std::function<void()>> bookMenuCommands;
    QMenu* windowMenu = nullptr;
    QList<QAction*> windowListActions;
    QAction* dbPanelAction = nullptr;

    QAction* Item(const QString& name) const { return items.value(name, nullptr); }

    // An unknown name is ignored without notice here and in the two setters below, so a misspelt
    // one simply has no effect.
    void SetVisible(const QString& name, bool v)
    {
        if (QAction* a = Item(name))
            a->setVisible(v);
    }
    void SetEnabled(const QString& name, bool v)
    {
        if (QAction* a = Item(name))
            a->setEnabled(v);
    }
    void SetCaption(const QString& name, const QString& text)
    {
        if (QAction* a = Item(name))
            a->setText(text);
    }

    // The table gets the menu's own action, so SetVisible, SetEnabled and SetCaption work on a
    // whole menu as they do on a single entry.
    QMenu* AddMenu(QMenuBar* bar, const QString& name, const QString& caption)
    {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        items.insert(name, m->menuAction());
        return m;
    }
    QMenu* AddSubMenu(QMenu* parent, const QString& name, const QString& caption)
    {
        QMenu* m = parent->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        items.insert(name, m->menuAction());
        return m;
    }
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, std::function<void()> handler,
                     const QKeySequence& shortcut = {})
    {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        if (!shortcut.isEmpty())
            a->setShortcut(shortcut);
        // An empty handler leaves the entry unconnected. With w as context the connection ends
        // when the window is destroyed.
        if (handler)
            QObject::connect(a, &QAction::triggered, w, [h = std::move(handler)] {
                // Pressed by code while long work runs (its items are off then): not taken.
                if (!ui::LongWork::Running())
                    h();
            });
        items.insert(name, a);
        return a;
    }
    QAction* AddSeparator(QMenu* menu, const QString& name)
    {
        QAction* a = menu->addSeparator();
        a->setObjectName(name);
        items.insert(name, a);
        return a;
    }

    void Build();
    void BuildToolbar();
    void RebuildWindowList();
    void UpdateOpenerAvailability();
    void EnableDataCommands(bool state);
    QWidget* ActiveControl() const;
    ChildWindow* ActiveChildWindow() const { return AsChildWindow(w->ActiveChild()); }
    // The function runs from its place in the table, so a handler must not change bookMenuCommands
    // while it runs.
    void RunBookMenu(const QString& key)
    {
        if (ui::LongWork::Running())
            return;
        const auto it = bookMenuCommands.constFind(key);
        // An unknown key does nothing, and an empty function is skipped because calling one would
        // throw.
        if (it != bookMenuCommands.constEnd() && it.value())
            it.value()();
    }
    void RunToolbar(const QString& key)
    {
        if (ui::LongWork::Running())
            return;
        const auto it = toolbarCommands.constFind(key);
        if (it != toolbarCommands.constEnd() && it.value())
            it.value()();
    }
};

}  // namespace shell
