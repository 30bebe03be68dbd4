// The blank register in the program: with the card's rules installed its add button records a new
// receipt with its blanks through the real card, offscreen, on the sample database.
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
#include <QDir>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "card/card_main_window.h"

namespace {

// Opens the blank register from the main window's menu, presses its add button and checks what the
// card left in the database. The card is modal, so a timer callback fills it in and presses OK
// while the button's handler is still running. Row counts of BLANK_DOC and BLANK taken beforehand
// are compared with those found afterwards. The set-up creates the database before the base
// fixture's own set-up, and the tear-down goes the opposite way.
class ReceiptRegisterTest : public card::test::CardMainWindowTest {
protected:
    // A database of its own for each case: receipts leave blanks behind.
    static void SetUpTestSuite() {}
    void SetUp() override
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
        CardMainWindowTest::SetUp();
    }
    void TearDown() override
    {
        CardMainWindowTest::TearDown();
        // The hooks are shared by the whole program, so an empty set goes back in and the next
        // test does not inherit these handlers.
        card::Hooks() = card::CardHooks{};
        CloseDatabase();
    }
    // Gives nullptr when the menu item is missing, no child window has the caption, or the child
    // holds another kind of widget, so a caller has to test the result.
    refbook::ReferenceWindow* OpenRegister()
    {
        QAction* a = main->Item(QStringLiteral("mnuReestr"));
        if (!a)
            return nullptr;
        a->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = main->FindChildByCaption(app::CatalogueWindowCaption(21));
        return sub ? dynamic_cast<refbook::ReferenceWindow*>(sub->widget()) : nullptr;
    }
    // Finds the list index by the stored value, so a test does not depend on the order of the
    // entries; -1 means no entry carries it.
    static int Position(const card::CardDialog& c, int row, qint64 data)
    {
        for (int i = 0; i < c.ListCount(0, row); ++i)
            if (c.ListItemData(0, row, i) == data)
                return i;
        return -1;
    }
    static int Count(const QString& sql, const dao::Params& params = {})
    {
        return GetSqlValue(sql, QStringLiteral("n"), params).toLong();
    }
};

}  // namespace

TEST_F(ReceiptRegisterTest, AddRecordsAReceiptWithItsBlanks)
{
    refbook::ReferenceWindow* w = OpenRegister();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->ToolbarButton(QStringLiteral("keyAdd"))->isEnabled());
    const int docs = Count("SELECT Count(*) AS n FROM BLANK_DOC");
    const int blanks = Count("SELECT Count(*) AS n FROM BLANK");

    bool seen = false;
    QString kindAfterLeaving;
    // Queued before the button is pressed, because the modal card holds up the code below until it
    // closes. If no card is up, seen stays false and the test fails.
    QTimer::singleShot(0, [&] {
        auto* c = dynamic_cast<card::CardDialog*>(QApplication::activeModalWidget());
        if (!c)
            return;
        seen = true;
        c->SetListIndex(0, 3, 0);
        c->SetListIndex(0, 4, Position(*c, 4, 5));  // Диплом ПК: series of 4
        card::Hooks().blankKindLeft(*c, 4);
        c->SetText(0, 1, QStringLiteral("Н-77"));
        c->SetText(0, 6, QStringLiteral("ПКТР"));
        // Both ends count: 0000101 to 0000120 gives 120 - 101 + 1 = 20 blanks.
        c->SetText(0, 7, QStringLiteral("0000101"));
        c->SetText(0, 8, QStringLiteral("0000120"));
        if (const char* dir = getenv("BLANKOR_CARD_SHOTS"))
            c->grab().save(QDir(QString::fromUtf8(dir)).filePath(QStringLiteral("register_new_receipt.png")));
        c->OkButton()->click();
    });
    w->Toolbar1_ButtonClick(QStringLiteral("keyAdd"));
    QApplication::processEvents();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(ui::Dialogs::Shown().empty()) << ui::Dialogs::Shown()[0].text.toStdString();

    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK_DOC"), docs + 1);
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK"), blanks + 20);
    const int receipt = GetSqlValue("SELECT Max(IDBD) AS m FROM BLANK_DOC", "m").toLong();
    // The numbers from 0000101 to 0000120 all begin with 00001, so the pattern covers the whole
    // range.
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK WHERE IDBD=? AND status=0 AND nomser LIKE 'ПКТР 00001*'",
                    {dao::FieldValue(receipt)}),
              20);
    EXPECT_EQ(GetSqlValue("SELECT tipDoc FROM BLANK_DOC WHERE IDBD=?", "tipDoc", {dao::FieldValue(receipt)}).toLong(), 1);
    EXPECT_EQ(GetSqlValue("SELECT vidDoc FROM BLANK_DOC WHERE IDBD=?", "vidDoc", {dao::FieldValue(receipt)}).toLong(), 5);
    // The list shows the new receipt.
    EXPECT_GE(w->Спр->Model()->FindKey("R" + QString::number(receipt)), 0);
}
