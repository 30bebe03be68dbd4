/*
 * Checks what LayoutToolbar gives for a window kind, a family and a template title: which buttons
 * and menu items are visible, and their texts, tooltips, widths and enabled state. Shown and
 * ShownItems flatten visibility into strings of 1 and 0, and Bits brings the spaced expectations
 * to the same form, so one comparison covers a whole toolbar or menu. The tests share nothing but
 * the constant title.
 */
#include "refbook/toolbar_layout.h"

#include <gtest/gtest.h>

using namespace refbook;

namespace {

// One character per position: 1 shown, 0 hidden (blanks only group the positions).
QString Shown(const ToolbarState& t)
{
    // Hidden buttons still take a place, so the string is as long as the button list: adding,
    // removing or moving a button shifts the positions and the tables below must follow.
    QString s;
    for (const auto& b : t.buttons)
        s += b.visible ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// A button with no menu entries gives an empty string, which is not equal to "0", one hidden
// entry.
QString ShownItems(const ToolbarButton& b)
{
    QString s;
    for (const auto& i : b.menu)
        s += i.visible ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Only blanks are dropped and nothing is padded: "00 11" becomes "0011", so an expectation must
// spell out every position.
QString Bits(const char* grouped)
{
    return QString::fromLatin1(grouped).remove(QLatin1Char(' '));
}

// Passed in as the third argument and expected back as the text of the keyAk menu item.
const QString kTemplate4 = QStringLiteral("Титул академической справки");

}  // namespace

TEST(ToolbarLayout, ButtonsPerWindow)
{
    struct Case {
        int kind;
        int family;
        const char* shown;  // positions 1..29
    };
    const Case cases[] = {
        {0, 0, "1111 1 1 1 1 1 1 000 1 1 111 1 11111 11 1 1 0"},
        {0, 2, "1111 1 1 1 1 1 1 000 1 1 111 1 11111 11 1 1 0"},
        {0, 4, "1111 1 1 1 1 1 1 000 1 1 111 1 11111 11 1 1 0"},
        {3, -1, "1111 1 1 0 1 0 1 000 1 1 000 1 00000 00 0 1 0"},
        {5, 0, "1111 1 1 0 1 1 0 1 0 0 1 1 111 0 00000 11 0 0 0"},
        {21, 0, "1101 0 0 0 1 0 0 0 0 1 1 1 000 0 00000 00 0 0 0"},
        {12, 0, "1111 0 0 0 1 0 0 000 0 1 000 0 00000 00 0 0 0"},
        {17, 0, "1111 0 0 0 1 0 0 000 0 1 000 0 00000 00 0 0 0"},
        {19, 0, "1111 0 0 0 1 0 0 000 0 1 000 0 00000 00 0 0 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(LayoutToolbar(c.kind, c.family, kTemplate4)), Bits(c.shown)) << c.kind << "/" << c.family;
    // These kinds share one layout; it differs from that of 12, 17 and 19 above in showing
    // positions 5 and 6.
    for (int kind : {1, 2, 4, 6, 7, 8, 9, 10, 11, 16})
        EXPECT_EQ(Shown(LayoutToolbar(kind, 0, kTemplate4)), Bits("1111 1 1 0 1 0 0 000 0 1 000 0 00000 00 0 0 0"))
            << kind;
}

TEST(ToolbarLayout, PrintMenuPerWindow)
{
    struct Case {
        int kind;
        int family;
        const char* items;  // PrintV items 1..28
    };
    // For kind 0 the family picks the items: 2 leaves 6-8 and 16-19, 3 leaves 9, 10, 16-18 and 22,
    // 4 leaves 3, 4, 16-18 and 21.
    const Case cases[] = {
        {0, 0, "111111111111111 1 1 1 1 0 0 0 0 0 0 000"},
        {0, 1, "111111111111111 1 1 1 1 0 0 0 0 0 0 000"},
        {0, 2, "00000 111 0000000 1 1 1 1 0 0 0 0 0 0 000"},
        {0, 3, "00000000 11 00000 1 1 1 0 0 0 1 0 0 0 000"},
        {0, 4, "00 11 00000000000 1 1 1 0 0 1 0 0 0 0 000"},
        {3, -1, "111111111111111 1 1 0 0 0 0 0 0 0 0 000"},
        // A family the menus do not open keeps the definition, template-import item hidden.
        {0, 7, "111 00 111 111 0000 1 1 0 0 0 0 0 0 0 0 000"},
    };
    for (const auto& c : cases) {
        const ToolbarState t = LayoutToolbar(c.kind, c.family, kTemplate4);
        EXPECT_EQ(ShownItems(*t.Button(QStringLiteral("PrintV"))), Bits(c.items)) << c.kind << "/" << c.family;
    }
}

TEST(ToolbarLayout, TextsTooltipsAndWidths)
{
    auto item = [](const ToolbarState& t, const char* key) {
        return t.Button(QStringLiteral("PrintV"))->Item(QString::fromLatin1(key))->text;
    };
    // The plain auto return type yields a copy, so the text does not depend on the state passed
    // in, often a temporary.
    auto tip = [](const ToolbarState& t, const char* key) { return t.Button(QString::fromLatin1(key))->tooltip; };
    auto width = [](const ToolbarState& t) { return t.Button(QStringLiteral("keyli"))->width; };

    const ToolbarState f0 = LayoutToolbar(0, 0, kTemplate4);
    EXPECT_EQ(item(f0, "keyBook"), "Книга выданных документов");
    EXPECT_EQ(tip(f0, "keyBook"), "Книга выданных документов");
    EXPECT_EQ(width(f0), 6200);
    const ToolbarState f2 = LayoutToolbar(0, 2, kTemplate4);
    EXPECT_EQ(item(f2, "keyBook"), "Книга выданных документов переподготовки");
    EXPECT_EQ(tip(f2, "keyBook"), "Книга выданных документов переподготовки");
    // Families 0 and 2 show the same buttons in ButtonsPerWindow yet differ in width here, so the
    // width cannot be derived from visibility alone.
    EXPECT_EQ(width(f2), 2980);
    EXPECT_EQ(tip(LayoutToolbar(0, 3, kTemplate4), "keyBook"), "Книга выданных свидетельств");
    const ToolbarState f4 = LayoutToolbar(0, 4, kTemplate4);
    EXPECT_EQ(tip(f4, "keyBook"), "Книга выданных академических справок");
    EXPECT_EQ(item(f4, "keyAk"), "Титул академической справки");
    EXPECT_EQ(tip(LayoutToolbar(0, 7, kTemplate4), "keyBook"), "Книги выдаваемых документов");

    // A different title proves that the item text comes from the argument, and for kind 3 as well
    // as kind 0.
    EXPECT_EQ(item(LayoutToolbar(3, -1, QStringLiteral("Шаблон 4")), "keyAk"), "Шаблон 4");
    const ToolbarState plan = LayoutToolbar(5, 0, kTemplate4);
    EXPECT_EQ(tip(plan, "keyCopyTo"), "Скопировать в группы");
    EXPECT_EQ(width(plan), 6200);
    EXPECT_EQ(tip(LayoutToolbar(0, 0, kTemplate4), "keyCopyTo"), "Скопировать из учебного плана");

    const ToolbarState reg = LayoutToolbar(21, 0, kTemplate4);
    const ToolbarButton* p3 = reg.Button(QStringLiteral("PrintV3"));
    EXPECT_TRUE(p3->visible);
    // Visibility and enabling are separate: the button is on the toolbar but greyed, with both of
    // its menu entries hidden.
    EXPECT_FALSE(p3->enabled);
    EXPECT_EQ(p3->tooltip, "Печать отчета об использовании бланков");
    EXPECT_EQ(ShownItems(*p3), "00");
    EXPECT_EQ(width(reg), 2980);

    // The books button's own menu is the same wherever it is shown.
    for (const auto& [k, f] : {std::pair{0, 0}, std::pair{0, 3}, std::pair{3, -1}})
        EXPECT_EQ(ShownItems(*LayoutToolbar(k, f, kTemplate4).Button(QStringLiteral("keyBook"))), "111011");
}
