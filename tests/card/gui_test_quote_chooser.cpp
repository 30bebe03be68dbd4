// The quotation-mark chooser: preselection of the last mark, OK, double click and cancelling.
#include "card/quote_chooser.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using card::QuoteChooserDialog;

// The blocks depend on their order: card::LastSymbolIndex outlives each dialog and carries the
// choice of one to the next.
TEST(QuoteChooserDialog, LastChoiceIsOfferedAndCancelChoosesNothing)
{
    card::LastSymbolIndex = 0;
    {
        QuoteChooserDialog first;
        EXPECT_EQ(first.windowTitle(), QStringLiteral("Вставка кавычек"));
        ASSERT_EQ(first.List1->count(), 4);
        EXPECT_EQ(first.List1->item(2)->text(), QStringLiteral("\u201E"));
        EXPECT_EQ(first.List1->currentRow(), 0);
        // Cleared before each closing that is checked, so that true afterwards can only come from
        // the dialog.
        card::SkipActivateFocus = false;
        first.OKButton->click();
        EXPECT_TRUE(first.Confirmed());
        EXPECT_EQ(first.SymbolChoice(), QStringLiteral("«"));
        EXPECT_TRUE(card::SkipActivateFocus);
    }
    {
        QuoteChooserDialog second;
        second.List1->setCurrentRow(2);
        // Emits the list's signal directly, so no mouse events or visible window are needed.
        emit second.List1->itemDoubleClicked(second.List1->item(2));
        EXPECT_TRUE(second.Confirmed());
        EXPECT_EQ(second.SymbolChoice(), QStringLiteral("„"));
    }
    {
        QuoteChooserDialog third;
        // Row 2 comes from the double click in the previous dialog.
        EXPECT_EQ(third.List1->currentRow(), 2);
        card::SkipActivateFocus = false;
        third.CancelButton->click();
        EXPECT_FALSE(third.Confirmed());
        EXPECT_TRUE(third.SymbolChoice().isEmpty());
        EXPECT_TRUE(card::SkipActivateFocus);
    }
    {
        QuoteChooserDialog closed;
        // QDialog turns close() into a rejection only while it is visible.
        closed.show();
        card::SkipActivateFocus = false;
        closed.close();
        EXPECT_FALSE(closed.Confirmed());
        EXPECT_TRUE(card::SkipActivateFocus);
    }
    // Neither cancelling nor closing changed the remembered row.
    EXPECT_EQ(card::LastSymbolIndex, 2);
}

}  // namespace
