#pragma once
// The reference windows as the running program has them: the catalogues built, start-up done,
// the menu's openers registered; and a window opened by its menu item, as the user opens it.
#include "platform/ui/dialogs.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>

namespace blankor::test {

inline void PrepareReferenceWindows()
{
    ui::Dialogs::ClearScript();
    app::BuildAllCatalogues();
    app::StartupComplete = true;
    app::ComboAutoComplete = true;
    app::UseOpenOffice = false;
    shell::Openers() = shell::WindowOpeners{};
    refbook::RegisterReferenceWindowOpeners();
}

// The window the menu item opens, found by its caption; null when there is no such item or window.
inline refbook::ReferenceWindow* OpenFromMenu(shell::MainWindow& main, const char* menuItem, const QString& caption)
{
    QAction* a = main.Item(QString::fromLatin1(menuItem));
    if (!a)
        return nullptr;
    a->trigger();
    QApplication::processEvents();
    QMdiSubWindow* sub = main.FindChildByCaption(caption);
    return sub ? dynamic_cast<refbook::ReferenceWindow*>(sub->widget()) : nullptr;
}

// The main window a test made goes as the program's close has it: its windows unloaded, then the
// window itself, the events either leaves behind handled.
inline void CloseMainWindow(shell::MainWindow*& main)
{
    if (!main)
        return;
    main->UnLoadAll();
    QApplication::processEvents();
    delete main;
    main = nullptr;
    QApplication::processEvents();
}

}  // namespace blankor::test
