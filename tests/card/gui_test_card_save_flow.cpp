// The whole round from a reference-book window: the card opens on the selected row, the user edits
// and presses OK, the row is stored and the window reloads with the saved row selected.
#include "card/card_dialog.h"
#include "card/card_openers.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "refbook/list_model.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "card/card_main_window.h"

namespace {

// Carries a row through its whole life: a toolbar command of a reference window opens the modal
// card, the card is edited and confirmed, and the test then reads the database and the window's
// selection. EditInCard joins the two sides by queueing its work on a zero timer before running
// the command, since the command does not return while the card is open. Rows are recognised by
// list keys made of "R" and the record's id, so ID 3 is "R3".
class SaveFlowTest : public card::test::CardMainWindowTest {
protected:
    // Runs the command; the card it shows gets the edit and its OK.
    static void EditInCard(const std::function<void()>& command, const std::function<void(card::CardDialog&)>& edit)
    {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto* card = dynamic_cast<card::CardDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                edit(*card);
                card->OkButton()->click();
                if (card->isVisible())
                    card->reject();  // a refused save must not hang the test
            }
        });
        command();
        // Lets the timer fire here even if the command showed no card. Its lambda holds references
        // to shown and edit, which must not outlive this call.
        QApplication::processEvents();
        EXPECT_TRUE(shown);
    }
};

TEST_F(SaveFlowTest, StudentEditedInTheCardIsStoredAndReselected)
{
    refbook::ReferenceWindow* w = Open("mnuSpravStud", 3);
    ASSERT_TRUE(w);
    const int group = GetSqlValue(QStringLiteral("SELECT IDG FROM SPSTUD WHERE ID=3"), QStringLiteral("IDG")).toLong();
    // The list shows what its filter lets through, so the filter is moved to the student's own
    // group. Otherwise FindKey could give -1 for a student who exists.
    for (int i = 0; i < w->Cm1[0]->count(); ++i)
        if (w->Cm1[0]->itemData(i).toLongLong() == group && i != w->Cm1[0]->currentIndex())
            w->SelectFilter(0, i);
    QApplication::processEvents();
    const int row = w->Спр->Model()->FindKey(QStringLiteral("R3"));
    ASSERT_GE(row, 0);
    w->Спр->SelectOnly(row);
    EditInCard([w] { w->Toolbar1_ButtonClick(QStringLiteral("keyEdit")); },
               [](card::CardDialog& c) { c.SetText(0, 20, QStringLiteral("с. Новое")); });
    EXPECT_TRUE(ui::Dialogs::Shown().empty()) << ui::Dialogs::Shown()[0].text.toStdString();
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT M_R FROM SPSTUD WHERE ID=3"), QStringLiteral("M_R")).toString(),
              QStringLiteral("с. Новое"));
    // This field was not edited, so saving the card must leave its stored value alone.
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT pol FROM SPSTUD WHERE ID=3"), QStringLiteral("pol")).toString(),
              QStringLiteral("-1"));
    ASSERT_GE(w->Спр->SelectedRow(), 0);
    EXPECT_EQ(w->Спр->Key(w->Спр->SelectedRow()), QStringLiteral("R3"));
}

TEST_F(SaveFlowTest, NewDisciplineAppearsSelected)
{
    refbook::ReferenceWindow* w = Open("mnuSpravPredm", 2);
    ASSERT_TRUE(w);
    const int before = w->Спр->Count();
    EditInCard([w] { w->Toolbar1_ButtonClick(QStringLiteral("keyAdd")); },
               [](card::CardDialog& c) {
                   c.SetText(0, 1, QStringLiteral("Астрономия новая"));
                   c.SetText(0, 2, QStringLiteral("Жаңа астрономия"));
                   c.SetListIndex(0, 4, 0);
               });
    EXPECT_TRUE(ui::Dialogs::Shown().empty()) << ui::Dialogs::Shown()[0].text.toStdString();
    EXPECT_EQ(w->Спр->Count(), before + 1);
    // The highest IDD is taken as the row just added. With id 57 the selected key must be "R57".
    const int id = GetSqlValue(QStringLiteral("SELECT Max(IDD) AS m FROM SPPRED"), QStringLiteral("m")).toLong();
    ASSERT_GE(w->Спр->SelectedRow(), 0);
    EXPECT_EQ(w->Спр->Key(w->Спр->SelectedRow()), QStringLiteral("R%1").arg(id));
}

}  // namespace
