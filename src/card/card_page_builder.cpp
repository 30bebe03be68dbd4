/*
 * Creates the card's widgets and works out their positions, in twips where they are laid out fresh
 * and in pixels where they are moved afterwards. BuildButtons has to run first, because the sizing
 * and showing steps use its buttons without a null check. BuildPage then puts each page into its
 * slot, and SizeCard places the frames, the toolbar and the bottom buttons. LayOutFindCard and
 * PlaceNumberingButtons start from the positions SizeCard has set, so they come after it. ShowTab
 * later switches between built pages through ArrangePage. Pages and buttons live in the two
 * structures the caller passes in, which must outlive the builder.
 */
#include "card/card_page_builder.h"

#include "card/card_widgets.h"
#include "card/field_loader.h"
#include "platform/ui/twips.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QToolBar>

#include <exception>

namespace card {
namespace {

// One tab of the strip: caption and tooltip are read as UTF-8, while the key is read as Latin-1
// and kept as the tab's data.
struct TabDef {
    const char* caption;
    const char* key;
    const char* tooltip;
};
// The order is significant: ShowTab uses a tab's index directly as the slot in CardPages::byIndex,
// so a tab moved here would show another page.
constexpr TabDef kTabs[] = {
    {"Личные данные", "ToolRF", "Личные данные о студенте"},
    {"Документ", "Dopl", "Сведения о выдаваемом документе"},
    {"Академ. справка", "akadem", "Сведения об академической справке"},
    {"Переподготовка", "perep", "Сведения о переподготовке"},
    {"Свидетельство", "swid", "Сведения для свидетельства"},
    {"Мед. сертификат", "medSertif", "Сведения о медицинском сертификате"},
};

// Sizes of the buttons along the bottom (twips).
constexpr int kButtonWidth = 1215;
constexpr int kNumberingButtonWidth = 1600;
constexpr int kButtonHeight = 375;
// SizeCard puts the tab strip, or the single frame, at 370 from the top, right under the toolbar;
// the two values have to change together.
constexpr int kToolbarHeight = 370;

}  // namespace

// Gives a valid slot for whatever code it gets, so the array access in InSlotOf stays in range. A
// caller that must tell a wrong code from page 6 uses Find.
int CardPages::Index(int pageCode)
{
    switch (pageCode) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 5;
    }
}

PageControls* CardPages::Find(int pageCode) const
{
    // Index would send a code such as 1 or 7 to the last slot and return page 6 for it, so these
    // codes are turned away first.
    if (pageCode != 0 && (pageCode < 2 || pageCode > 6))
        return nullptr;
    return InSlotOf(pageCode);
}

CardPageBuilder::CardPageBuilder(QDialog& card, CardPages& pages, CardButtons& buttons)
    : card_(card), pages_(pages), buttons_(buttons)
{
}

void CardPageBuilder::BuildButtons()
{
    buttons_.toolbar = new QToolBar(&card_);
    buttons_.toolbar->setObjectName(QStringLiteral("Toolbar1"));
    buttons_.toolbar->setEnabled(false);  // enabled with the commands
    buttons_.tabs = new QTabBar(&card_);
    buttons_.tabs->setObjectName(QStringLiteral("TbS"));
    buttons_.tabs->setDrawBase(false);
    for (const TabDef& t : kTabs) {
        const int i = buttons_.tabs->addTab(QString::fromUtf8(t.caption));
        buttons_.tabs->setTabData(i, QString::fromLatin1(t.key));
        buttons_.tabs->setTabToolTip(i, QString::fromUtf8(t.tooltip));
    }
    buttons_.tabs->hide();

    auto make = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), &card_);
        b->setObjectName(QString::fromLatin1(name));
        // A push button in a QDialog is auto-default unless told otherwise and would take the
        // Enter key while it has the focus; with this off, Enter stays with OK, the default
        // button.
        b->setAutoDefault(false);
        return b;
    };
    buttons_.ok = make("Ok", "OK");
    buttons_.ok->setDefault(true);
    buttons_.ok->setEnabled(false);  // enabled with the commands
    buttons_.cancel = make("Cancel", "Отмена");
    buttons_.command1 = make("Command1", "Заполнить");
    buttons_.help = make("Комманда2", "Помощь");
    buttons_.med = make("Med", "Сертификат");
    buttons_.svid = make("svid", "Свидетельство");
    buttons_.dokPk = make("dokPK", "Документ ПК");
    for (QPushButton* b : {buttons_.command1, buttons_.med, buttons_.svid, buttons_.dokPk})
        b->hide();
}

// The table, the layout's places and the page's controls share one index: row i of the table is
// place i and control i. Rows are handled strictly in table order.
PageLayout CardPageBuilder::BuildPage(int pageCode, PageTable table, int rowsPerColumn,
                                      const FieldControlFactory& factory, const FieldLoader& loader)
{
    auto owned = std::make_unique<PageControls>();
    auto* frame = new QFrame(&card_);
    frame->setObjectName(QStringLiteral("Frame%1").arg(CardPages::Index(pageCode) + 1));
    // The other frames stay hidden until ShowTab picks one.
    frame->setVisible(pageCode == 0);
    owned->Reset(pageCode, table, frame);
    // The reference stays good after the move below, since moving a unique_ptr hands over the
    // ownership and leaves the object where it is.
    PageControls& page = *owned;
    // In its slot before the rows are filled: a row's rule may read a row above it.
    pages_.byIndex[std::size_t(CardPages::Index(pageCode))] = std::move(owned);

    // Captions are measured in the font the card has now, so the font must be set before its pages
    // are built. The lambda holds the metrics by reference and is used only while this call runs.
    const QFontMetrics metrics(card_.font());
    const CaptionMeasure measure = [&metrics](const char* caption) {
        return int(ui::PixelsToTwipsX(metrics.horizontalAdvance(QString::fromUtf8(caption))));
    };
    PageLayout layout = LayoutPage(table, rowsPerColumn, measure);
    for (int i = 0; i < int(table.size()); ++i) {
        const FieldDef& f = table[std::size_t(i)];
        const FieldPlace& place = layout.fields[std::size_t(i)];
        // The try covers a single row: if its control cannot be made, its load is skipped too, and
        // the loop goes on. The label is made outside the try, so the row still shows its caption.
        try {
            factory.CreateInput(page, i, f, place);
            loader.Load(page, i, f);
        } catch (const std::exception&) {
            // A field that cannot be loaded keeps its defaults.
        }
        factory.CreateLabel(page, i, f, place);
    }
    return layout;
}

// Runs for hidden pages as well as for the shown one, so limits and tab order are set whatever
// `shown` says. A page that was not built is passed over.
void CardPageBuilder::ArrangePage(int pageCode, bool shown)
{
    PageControls* pc = pages_.Find(pageCode);
    if (!pc)
        return;
    // The last control met so far. A row without an input leaves it unchanged, so with controls in
    // rows 0 and 2 only, the Tab key goes from row 0 straight to row 2.
    QWidget* previous = nullptr;
    for (int i = 0; i < int(pc->table.size()); ++i) {
        const FieldDef& f = pc->table[std::size_t(i)];
        QWidget* input = InputOf(*pc, i);
        if (input) {
            input->setVisible(shown);
            if (previous)
                QWidget::setTabOrder(previous, input);
            previous = input;
        }
        if (f.kind == kText || f.kind == kFile)
            if (CardLineEdit* t = ControlAt(pc->text1, i))
                t->SetLimit(f.param);
        if (f.kind == kMemo)
            if (CardTextEdit* t = ControlAt(pc->text2, i))
                t->SetLimit(f.param);
        // The year row has two controls: the limit goes to the box, and the up-down beside it is
        // tied to the box of the same row.
        if (f.kind == kYear) {
            if (CardLineEdit* t = ControlAt(pc->text3, i))
                t->SetLimit(f.param);
            if (YearUpDown* u = ControlAt(pc->upDn1, i)) {
                u->setVisible(shown);
                u->SetBuddy(ControlAt(pc->text3, i));
            }
        }
        if (f.kind == kFile)
            if (QPushButton* b = ControlAt(pc->cmd, i))
                b->setVisible(shown);
        if (QLabel* l = ControlAt(pc->label1, i))
            l->setVisible(shown);
    }
}

// Example without tabs, last row 9 and last column 0: the frame is 7140 by 3940, the card 7230 by
// 5220 outside and 7170 by 4830 inside. The buttons start at 4410 and end at 4785, which leaves 45
// twips below them.
void CardPageBuilder::SizeCard(bool tabbed, int maxRow, int maxColumn)
{
    const int fw = FrameWidth(maxColumn);
    const int fh = FrameHeight(maxRow);
    int cardWidth = 0;
    int cardHeight = 0;
    int buttonsTop = 0;
    if (tabbed) {
        // This is the frame height plus 300, the nominal tab row. The frame therefore ends 100
        // twips above the buttons with tabs (fh + 670 against fh + 770), just as it does without
        // them (fh + 370 against fh + 470).
        const int tbsHeight = (maxRow + 1) * kRowPitch + 640;
        // The tabs stand above the pages; a tab row taller than its 300 twips pushes the pages down.
        const int tabRow = std::max(300, int(ui::PixelsToTwipsY(buttons_.tabs->sizeHint().height())));
        SetGeometryTwips(buttons_.tabs, {0, 370, fw + 20, tabRow});
        buttons_.tabs->show();
        // Added alike to the frames' top, the buttons' top and the card's height, so that the gaps
        // between them hold. A tab row of 420 moves them by 120.
        const int extra = tabRow - 300;
        cardWidth = fw + 20 + 90;
        cardHeight = tbsHeight + 1280 + extra;
        for (auto& p : pages_.byIndex)
            if (p)
                SetGeometryTwips(p->frame, {10, 670 + extra, fw, fh});
        buttonsTop = tbsHeight + 470 + extra;
    } else {
        buttons_.tabs->hide();
        if (PageControls* p = pages_.Find(0))
            SetGeometryTwips(p->frame, {0, 370, fw, fh});
        cardWidth = fw + 90;
        cardHeight = fh + 1280;
        buttonsTop = fh + 470;
    }
    // The outer size less the borders and the caption bar.
    const int clientWidth = cardWidth - 60;
    const int clientHeight = cardHeight - 390;
    SetGeometryTwips(buttons_.toolbar, {0, 0, clientWidth, kToolbarHeight});
    SetGeometryTwips(buttons_.command1, {120, buttonsTop, kButtonWidth, kButtonHeight});
    // The right-hand buttons are counted from the right edge, 120 apart. With a client width of
    // 7170, Cancel starts at 5835, OK at 4500 and Help at 3165.
    SetGeometryTwips(buttons_.cancel, {clientWidth - 120 - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight});
    SetGeometryTwips(buttons_.ok, {clientWidth - 240 - 2 * kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight});
    SetGeometryTwips(buttons_.help, {clientWidth - 360 - 3 * kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight});
    card_.setFixedSize(ui::TwipsToPixelsX(clientWidth), ui::TwipsToPixelsY(clientHeight));
    // Without a primary screen the card stays where it is. The free area may not begin at 0, for
    // instance beside a docked task bar, so its origin is added to the centred offset.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        card_.move(area.x() + (area.width() - card_.width()) / 2, area.y() + (area.height() - card_.height()) / 2);
    }
}

// Works by shifting what SizeCard has placed, so it must follow it and run once per sizing; a
// second run would shift the buttons again.
void CardPageBuilder::LayOutFindCard()
{
    PageControls* pc = pages_.Find(0);
    if (!pc)
        return;
    if (QComboBox* c = ControlAt(pc->cm1, 0)) {
        c->setEditText(QString());
        SetGeometryTwips(c, {700, 250, 6300, kControlHeight});
    }
    // Only the horizontal position changes; the negative value puts the label's left edge outside
    // the frame and makes room for the widened list.
    if (QLabel* l = ControlAt(pc->label1, 0))
        l->move(ui::TwipsToPixelsX(-1650), l->y());
    QToolBar* toolbar = buttons_.toolbar;
    QPushButton* ok = buttons_.ok;
    pc->frame->move(pc->frame->x(), toolbar->y());
    // The room the other cards leave under their buttons.
    const int bottomGap = std::max(0, card_.height() - (ok->y() + ok->height()));
    // The frame moves up to the toolbar's place, but the buttons rise by 200 twips less than the
    // toolbar's height, so the space between frame and buttons grows by 200.
    const int okTop = ok->y() - toolbar->height() + ui::TwipsToPixelsY(200);
    // OK is the first button moved, which is why the new top and the gap below were worked out
    // from its old position beforehand.
    for (QPushButton* b : {ok, buttons_.help, buttons_.command1, buttons_.cancel})
        b->move(b->x(), okTop);
    toolbar->hide();
    // Without its toolbar the card is shorter, but never so short that it cuts its buttons off.
    card_.setFixedSize(card_.width(),
                       std::max(card_.height() - ui::TwipsToPixelsY(400), okTop + ok->height() + bottomGap));
}

// Takes top and height from the OK button, so SizeCard must have placed it already.
void CardPageBuilder::PlaceNumberingButtons()
{
    const PageControls* p0 = pages_.Find(0);
    // The last row of page 0 gives the left edge. If the page is not built, has no rows, or that
    // row has no control, the edge falls back to 2500 twips.
    QWidget* last = p0 && !p0->table.empty() ? FieldControl(*p0, int(p0->table.size()) - 1) : nullptr;
    int left = ui::TwipsToPixelsX(kLabelWidth);
    // The control's position is relative to its parent while the buttons are children of the card,
    // so the parent's offset is added.
    if (last && last->parentWidget())
        left = last->parentWidget()->x() + last->x();
    const int top = buttons_.ok->y();
    const int w = ui::TwipsToPixelsX(kNumberingButtonWidth);
    const int h = buttons_.ok->height();
    QPushButton* med = buttons_.med;
    QPushButton* dokPk = buttons_.dokPk;
    med->setGeometry(left, top, w, h);
    dokPk->setGeometry(med->x() + med->width() + ui::TwipsToPixelsX(50), top, w, h);
    buttons_.svid->setGeometry(dokPk->x() + dokPk->width() + ui::TwipsToPixelsX(50), top, w, h);
}

// Putting the cursor at 0 scrolls a long text back to its beginning. A list that is not editable
// has no line edit, hence the second test for the combo boxes.
void CardPageBuilder::ShowStartOfTexts()
{
    for (auto& p : pages_.byIndex) {
        if (!p)
            continue;
        for (CardLineEdit* t : p->text1)
            if (t)
                t->setCursorPosition(0);
        for (CardLineEdit* t : p->text3)
            if (t)
                t->setCursorPosition(0);
        for (QComboBox* c : p->cm1)
            if (c && c->lineEdit())
                c->lineEdit()->setCursorPosition(0);
        for (QComboBox* c : p->cm2)
            if (c && c->lineEdit())
                c->lineEdit()->setCursorPosition(0);
        // A caption cut by its label is shown whole as the label's tooltip.
        for (QLabel* l : p->label1) {
            if (!l)
                continue;
            const QFontMetrics m(l->font());
            // The number of text lines that fit: a wrapped label 40 pixels high with a spacing of
            // 16 holds 2. The inner limit keeps a zero spacing from dividing by zero, the outer
            // one counts at least one line.
            const int lines = l->wordWrap() ? std::max(1, l->height() / std::max(1, m.lineSpacing())) : 1;
            // A tenth of the room is held back, as wrapped words rarely fill a line exactly. Two
            // lines of 150 pixels count as 270, so a caption of 280 gets the tooltip.
            if (m.horizontalAdvance(l->text()) > l->width() * lines * 9 / 10)
                l->setToolTip(l->text());
        }
    }
}

// The numbering buttons are hidden before the range check, so an index such as -1 leaves the pages
// as they are but shows no numbering button.
void CardPageBuilder::ShowTab(int tab)
{
    buttons_.med->hide();
    buttons_.svid->hide();
    buttons_.dokPk->hide();
    if (tab < 0 || tab >= 6)
        return;
    for (int k = 0; k < 6; ++k)
        if (PageControls* pc = pages_.byIndex[std::size_t(k)].get())
            pc->frame->setVisible(k == tab);
    // Relies on kPageCodes listing the codes in slot order, so that code k belongs to the frame
    // switched just above.
    for (int k = 0; k < 6; ++k)
        ArrangePage(kPageCodes[k], k == tab);
    // Tabs 3, 4 and 5 hold the pages with codes 4, 5 and 6; the other tabs have no numbering
    // button.
    QPushButton* button = tab == 3 ? buttons_.dokPk : tab == 4 ? buttons_.svid : tab == 5 ? buttons_.med : nullptr;
    if (button) {
        QPushButton* command1 = buttons_.command1;
        // Replaces the position from PlaceNumberingButtons but keeps the size it gave.
        button->move(command1->x() + command1->width() + ui::TwipsToPixelsX(50), command1->y());
        button->show();
    }
}

}  // namespace card
