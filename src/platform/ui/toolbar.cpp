#include "platform/ui/toolbar.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

namespace ui {

QAction* AddToolButton(QToolBar* bar, const QString& key, const QIcon& icon, const QString& tooltip)
{
    QAction* a = bar->addAction(icon, tooltip);
    a->setObjectName(key);
    a->setToolTip(tooltip);
    return a;
}

QAction* AddToolSeparator(QToolBar* bar, const QString& key)
{
    QAction* a = bar->addSeparator();
    a->setObjectName(key);
    return a;
}

namespace {

// The menu of a drop-down button, kept by its toolbar. Qt enables and disables a menu's action with
// the menu, and a menu that is a child of the window with the window: a menu without a parent
// widget leaves the button as the program set it.
class ButtonMenuOwner : public QObject {
public:
    ButtonMenuOwner(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {}
    ~ButtonMenuOwner() override { delete menu_.data(); }
    ButtonMenuOwner(const ButtonMenuOwner&) = delete;
    ButtonMenuOwner& operator=(const ButtonMenuOwner&) = delete;

private:
    QPointer<QMenu> menu_;
};

}  // namespace

QAction* AddDropDownButton(QToolBar* bar, const QString& key, const QIcon& icon, const QString& tooltip)
{
    QAction* a = AddToolButton(bar, key, icon, tooltip);
    auto* menu = new QMenu;
    new ButtonMenuOwner(menu, bar);
    menu->setObjectName(key + QStringLiteral("Menu"));
    a->setMenu(menu);
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    return a;
}

QAction* AddButtonMenuItem(QAction* dropDown, const QString& key, const QString& text)
{
    QMenu* menu = dropDown ? dropDown->menu() : nullptr;
    if (!menu)
        return nullptr;
    QAction* a = menu->addAction(text);
    a->setObjectName(key);
    return a;
}

QAction* ToolButtonByKey(QToolBar* bar, const QString& key)
{
    if (!bar)
        return nullptr;
    for (QAction* a : bar->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

QAction* ButtonMenuItemByKey(QAction* dropDown, const QString& key)
{
    QMenu* menu = ButtonMenu(dropDown);
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

QMenu* ButtonMenu(QAction* dropDown)
{
    return dropDown ? dropDown->menu() : nullptr;
}

QString KeyOf(const QAction* action)
{
    return action ? action->objectName() : QString();
}

}  // namespace ui
