#pragma once
// The page builder of the record card: makes the card's toolbar, tab strip and buttons, builds
// each page from its field table (the layout's places, the factory's controls, the loader's
// values), arranges a page for showing, and sizes and places the card as its kind wants. It
// decides where things stand; what they hold is the dialog's.
#include "card/card_fields.h"
#include "card/card_layout.h"
#include "card/field_control_factory.h"

#include <array>
#include <memory>

class QDialog;
class QPushButton;
class QTabBar;
class QToolBar;

namespace card {

class FieldLoader;

// The pages of one card by page code (0 on every card, 2..6 on the student card).
struct CardPages {
    std::array<std::unique_ptr<PageControls>, 6> byIndex;

    // Slot of a page code: 0 -> 0, 2..5 -> 1..4, any other -> 5 (page 6).
    static int Index(int pageCode);
    // The page of a code 0 or 2..6; nullptr for other codes and pages not built.
    PageControls* Find(int pageCode) const;
    // The page in the slot of any code (a code other than 0, 2, 3, 4, 5 gives page 6).
    PageControls* InSlotOf(int pageCode) const { return byIndex[std::size_t(Index(pageCode))].get(); }
};

// The card's controls outside its pages.
struct CardButtons {
    QToolBar* toolbar = nullptr;   // "Toolbar1", disabled until the commands are connected
    QTabBar* tabs = nullptr;       // "TbS", the student card's pages
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* command1 = nullptr;  // "Заполнить"
    QPushButton* help = nullptr;      // "Помощь" (Комманда2)
    QPushButton* med = nullptr;       // "Сертификат"
    QPushButton* svid = nullptr;      // "Свидетельство"
    QPushButton* dokPk = nullptr;     // "Документ ПК"
};

class CardPageBuilder {
public:
    CardPageBuilder(QDialog& card, CardPages& pages, CardButtons& buttons);

    // Makes the toolbar, the tab strip (hidden) and the buttons, unconnected.
    void BuildButtons();

    // Builds a page into its slot: a frame, and for each row in order its controls (made by the
    // factory, filled by the loader) and its label. A row whose value cannot be loaded keeps its
    // defaults. Returns the page's layout (its last row and column).
    PageLayout BuildPage(int pageCode, PageTable table, int rowsPerColumn, const FieldControlFactory& factory,
                         const FieldLoader& loader);

    // Shows or hides a page's controls and chains their tab order in row order.
    void ArrangePage(int pageCode, bool shown);

    // Sizes the card to its largest page (maxRow, maxColumn), with the tab strip above the pages
    // when `tabbed`; places the toolbar and the buttons along the bottom; centres the card.
    void SizeCard(bool tabbed, int maxRow, int maxColumn);

    // The find card: its text list widened at the top, no toolbar, the buttons moved up.
    void LayOutFindCard();

    // The student card's "Сертификат", "Документ ПК" and "Свидетельство" under the last column.
    void PlaceNumberingButtons();

    // Texts show their beginning; a caption cut by its label gets it whole as the tooltip.
    void ShowStartOfTexts();

    // The student card: shows the page of tab `tab` and, beside "Заполнить", its numbering button.
    void ShowTab(int tab);

private:
    QDialog& card_;
    CardPages& pages_;
    CardButtons& buttons_;
};

}  // namespace card
