// The card's opener in the program: the reference-book windows and the main menu open the real
// card on the sample database, which shows the row's stored values.
#include "card/card_dialog.h"
#include "card/card_openers.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include "card/card_main_window.h"

namespace {

class CardOpenersTest : public card::test::CardMainWindowTest {
protected:
    // Runs the action; the card it shows is read and closed. The card's caption, or "" when none showed.
    static QString CardCaptionOf(const std::function<void()>& action, QString* nameText = nullptr, int nameRow = 0)
    {
        QString caption;
        // Looked at once the card is the modal window (a card may read the database on a thread
        // of its own before it shows, the windows' events going on meanwhile).
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (auto* card = dynamic_cast<card::CardDialog*>(QApplication::activeModalWidget())) {
                look.stop();
                caption = card->windowTitle();
                if (nameText)
                    *nameText = card->Text(0, nameRow);
                card->reject();
            }
        });
        look.start();
        action();
        look.stop();
        QApplication::processEvents();
        return caption;
    }

};

TEST_F(CardOpenersTest, ReferenceWindowsOpenTheCardOnTheirRows)
{
    struct Case {
        const char* menu;
        int kind;
        const char* nameColumn;
    } cases[] = {{"mnuSpravStud", 3, "FAM"}, {"mnuSpravGr", 4, "NAIM"}, {"mnuSpravPredm", 2, "NAIM"},
                 {"mnuSprOU", 7, "Naim"}, {"mnuMED", 16, "NAIM"}, {"mnuSprTpgr", 11, "NAIM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        refbook::ReferenceWindow* w = Open(c.menu, c.kind);
        ASSERT_TRUE(w);
        for (const char* key : {"keyAdd", "keyEdit", "keyCopy"})
            EXPECT_TRUE(w->ToolbarButton(QString::fromLatin1(key))->isEnabled()) << key;
        ASSERT_GT(w->Спр->Count(), 0);
        w->Спр->SelectOnly(0);
        const int id = int(KeyToId(dao::FieldValue(w->Спр->Key(0))).toLong());
        QString shown;
        const int nameRow = app::CatalogueNameFieldIndex(c.kind);
        const QString caption = CardCaptionOf([w] { w->Toolbar1_ButtonClick(QStringLiteral("keyEdit")); }, &shown, nameRow);
        EXPECT_TRUE(caption.startsWith(app::CatalogueItemCaption(c.kind) + QStringLiteral(": "))) << caption.toStdString();
        EXPECT_FALSE(caption.endsWith(QStringLiteral("Новый")));
        if (c.nameColumn) {
            const QString stored = GetSqlValue(QStringLiteral("SELECT %1 AS v FROM %2 WHERE %3=?")
                                                   .arg(QString::fromLatin1(c.nameColumn), app::CatalogueTableName(c.kind),
                                                        app::CatalogueKeyField(c.kind)),
                                               QStringLiteral("v"), {dao::FieldValue(id)})
                                       .toString();
            EXPECT_EQ(shown, stored);
        }
        const QString fresh = CardCaptionOf([w] { w->Toolbar1_ButtonClick(QStringLiteral("keyAdd")); });
        EXPECT_EQ(fresh, app::CatalogueItemCaption(c.kind) + QStringLiteral(": Новый"));
    }
}

TEST_F(CardOpenersTest, MainMenuOpensTheOrganisationCard)
{
    QAction* organisation = main->Item(QStringLiteral("frmSpravMe"));
    ASSERT_TRUE(organisation);
    EXPECT_TRUE(organisation->isEnabled());
    const QString caption = CardCaptionOf([organisation] { organisation->trigger(); });
    EXPECT_TRUE(caption.startsWith(app::CatalogueItemCaption(15) + QStringLiteral(": "))) << caption.toStdString();
}

}  // namespace
