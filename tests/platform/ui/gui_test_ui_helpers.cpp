/*
 * Runs the toolbar, status bar and MDI helpers on real Qt widgets. Buttons and their menu items
 * are created with keys and looked up again by them, the toolbar being one scope and each button's
 * menu another. A window with two drop-down buttons is then disabled and enabled to see that each
 * button returns to its own state. Child windows are added in a known order, so a lookup by
 * caption can be checked against a position in the list.
 */
#include "platform/ui/mdi.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/toolbar.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

TEST(UiHelpers, ToolbarButtonsAndDropDownItemsAreFoundByKey)
{
    QToolBar bar;
    QAction* add = ui::AddToolButton(&bar, QStringLiteral("keyAdd"), QIcon(), QStringLiteral("Добавить"));
    ui::AddToolSeparator(&bar);
    QAction* book = ui::AddDropDownButton(&bar, QStringLiteral("keyBook"), QIcon(), QStringLiteral("Книга регистрации"));
    // This item repeats its button's key on purpose: the two lookups below must tell the button
    // from the item.
    QAction* same = ui::AddButtonMenuItem(book, QStringLiteral("keyBook"), QStringLiteral("Книга документов"));
    QAction* med = ui::AddButtonMenuItem(book, QStringLiteral("keyBookMed"), QStringLiteral("Книга сертификатов"));
    EXPECT_EQ(ui::ToolButtonByKey(&bar, QStringLiteral("keyAdd")), add);
    EXPECT_EQ(add->toolTip(), QStringLiteral("Добавить"));
    EXPECT_EQ(ui::ToolButtonByKey(&bar, QStringLiteral("keyBook")), book);
    EXPECT_EQ(ui::ButtonMenuItemByKey(book, QStringLiteral("keyBook")), same);
    EXPECT_EQ(ui::ButtonMenuItemByKey(book, QStringLiteral("keyBookMed")), med);
    EXPECT_EQ(ui::ButtonMenuItemByKey(book, QStringLiteral("none")), nullptr);
    // A toolbar lookup does not descend into menus, so an item's key finds nothing here.
    EXPECT_EQ(ui::ToolButtonByKey(&bar, QStringLiteral("keyBookMed")), nullptr);
    EXPECT_EQ(ui::KeyOf(med), QStringLiteral("keyBookMed"));
}

// A window is disabled and enabled again (as a job's lock of the commands does): a drop-down
// button the program turned off stays off, one it left on stays on, and both keep their menus.
TEST(UiHelpers, ADropDownButtonKeepsItsStateWhenItsWindowIsDisabledForAWhile)
{
    QMainWindow w;
    auto* bar = w.addToolBar(QStringLiteral("bar"));
    QAction* off = ui::AddDropDownButton(bar, QStringLiteral("PrintV3"), QIcon(), QStringLiteral("Печать"));
    ui::AddButtonMenuItem(off, QStringLiteral("keyPrintAct"), QStringLiteral("Акт о списании бланков"));
    QAction* on = ui::AddDropDownButton(bar, QStringLiteral("keyBook"), QIcon(), QStringLiteral("Книга регистрации"));
    off->setEnabled(false);
    w.show();
    // The second round starts from what the first restored, so a state lost on the way back shows
    // up.
    for (int round = 0; round < 2; ++round) {
        w.setEnabled(false);
        w.setEnabled(true);
        EXPECT_FALSE(off->isEnabled());
        // Qt hands a window's enabling down to its child widgets, so the button is checked apart
        // from its action.
        EXPECT_FALSE(bar->widgetForAction(off)->isEnabled());
        EXPECT_TRUE(on->isEnabled());
        EXPECT_TRUE(bar->widgetForAction(on)->isEnabled());
    }
    ASSERT_NE(ui::ButtonMenu(off), nullptr);
    EXPECT_EQ(ui::ButtonMenuItemByKey(off, QStringLiteral("keyPrintAct"))->text(), QStringLiteral("Акт о списании бланков"));
    // Enabled by the program, it is on.
    off->setEnabled(true);
    w.setEnabled(false);
    w.setEnabled(true);
    EXPECT_TRUE(bar->widgetForAction(off)->isEnabled());
}

TEST(UiHelpers, StatusPanelsAndChildWindowsByCaption)
{
    QMainWindow w;
    ui::StatusPanels panels(w.statusBar());
    panels.SetText(QStringLiteral("Готово"));
    EXPECT_EQ(panels.Text(), QStringLiteral("Готово"));
    EXPECT_FALSE(panels.Panel(2)->text().isEmpty());
    EXPECT_FALSE(panels.Panel(3)->text().isEmpty());
    EXPECT_EQ(panels.Panel(4), nullptr);

    auto* area = new QMdiArea(&w);
    w.setCentralWidget(area);
    w.show();
    // The repeated caption makes the lookup below ambiguous: the first window loaded, subs[0],
    // must win over subs[2].
    for (const char* caption : {"Студенты", "Дисциплины", "Студенты"}) {
        auto* child = new QWidget;
        child->setWindowTitle(QString::fromUtf8(caption));
        area->addSubWindow(child)->show();
    }
    const QList<QMdiSubWindow*> subs = ui::SubWindowsInLoadOrder(area);
    ASSERT_EQ(subs.size(), 3);
    EXPECT_EQ(ui::FindSubWindowByCaption(area, QStringLiteral("Студенты")), subs[0]);
    // Captions are matched with case: a small first letter finds nothing.
    EXPECT_EQ(ui::FindSubWindowByCaption(area, QStringLiteral("студенты")), nullptr);
    EXPECT_EQ(ui::SubWindowCaption(subs[1]), QStringLiteral("Дисциплины"));
    EXPECT_EQ(ui::SubWindowOf(subs[1]->widget()), subs[1]);
}
