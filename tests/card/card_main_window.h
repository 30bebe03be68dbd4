#pragma once
// The program's main window over the sample database, with the reference windows and the record
// card registered, for tests that drive the card as a user does from a list.
#include "card/card_openers.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

namespace card::test {

class CardMainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
    }
    void SetUp() override
    {
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        shell::Openers() = shell::WindowOpeners{};
        refbook::RegisterReferenceWindowOpeners();
        card::RegisterCardOpeners();
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1100, 720);
        main->show();
    }
    void TearDown() override
    {
        main->UnLoadAll();
        QApplication::processEvents();
        delete main;
        QApplication::processEvents();
        shell::Openers() = shell::WindowOpeners{};
    }
    // The reference window a menu item opens (nullptr when the item is missing or disabled).
    refbook::ReferenceWindow* Open(const char* menuItem, int kind)
    {
        QAction* a = main->Item(QString::fromLatin1(menuItem));
        if (!a || !a->isEnabled())
            return nullptr;
        a->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = main->FindChildByCaption(app::CatalogueWindowCaption(kind));
        return sub ? dynamic_cast<refbook::ReferenceWindow*>(sub->widget()) : nullptr;
    }

    shell::MainWindow* main = nullptr;
};

}  // namespace card::test
