// Placement of card pages in twips, from the field tables.
#include "card/card_layout.h"
#include "card/field_tables.h"

#include <gtest/gtest.h>

namespace {

using namespace card;

struct ExtentCase {
    const char* name;
    int kind;
    int page;
    int cardRow;
    int cardColumn;
    int firstOfColumn1;  // -1 when one column
};

TEST(CardLayout, ColumnsAndRowsOfThePages)
{
    const ExtentCase cases[] = {
        {"template set", 11, 0, 22, 1, 23},
        {"student page 0", 3, 0, 23, 1, 22},
        {"student page 2", 3, 2, 22, 1, 18},
        {"student page 3", 3, 3, 11, 0, -1},
        {"group (24 a column)", 4, 0, 25, 1, 22},
        {"organisation (24 a column)", 15, 0, 25, 1, -2},
        {"curriculum", 5, 0, 11, 0, -1},
        {"final grade", 0, 0, 12, 0, -1},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PageTable t = FieldTable(c.kind, c.page);
        const PageLayout l = LayoutPage(t, RowsPerColumn(c.kind));
        EXPECT_EQ(l.cardRow, c.cardRow);
        EXPECT_EQ(l.cardColumn, c.cardColumn);
        if (c.firstOfColumn1 >= 0) {
            EXPECT_EQ(l.fields[c.firstOfColumn1 - 1].column, 0);
            EXPECT_EQ(l.fields[c.firstOfColumn1].column, 1);
            EXPECT_EQ(l.fields[c.firstOfColumn1].row, 0);
            EXPECT_EQ(l.fields.back().column, 1);
        } else if (c.firstOfColumn1 == -1) {
            EXPECT_EQ(l.fields.back().column, 0);
        }
    }
    // The group card: two columns, 0-21 and 22-45, a frame 14 280 wide.
    const PageLayout group = LayoutPage(FieldTable(4, 0), 24);
    EXPECT_EQ(FrameWidth(group.cardColumn), 14280);
    // With 21 a column it would need a third.
    EXPECT_EQ(LayoutPage(FieldTable(4, 0), 21).cardColumn, 2);
}

TEST(CardLayout, PlacesOfSingleControls)
{
    // A file field of width 2 in column 0, row 0, and its button.
    const FieldDef file[] = {{"Шаблон", kFile, "Tmp1", 255, 2, 0, 0}};
    const PageLayout f = LayoutPage(file, 21);
    EXPECT_EQ(f.fields[0].input, (TwipRect{2500, 240, 3425, 315}));
    EXPECT_EQ(f.fields[0].extra, (TwipRect{5925, 240, 975, 315}));

    // A check box in column 1, row 3 (23 single rows fill column 0 first).
    std::vector<FieldDef> rows(27, FieldDef{"x", kText, "", 0, 2, 0, 0});
    rows[26] = {"box", kCheck, "", 0, 0, 0, 0};
    const PageLayout c = LayoutPage(rows, 21);
    EXPECT_EQ(c.fields[26].column, 1);
    EXPECT_EQ(c.fields[26].row, 3);
    EXPECT_EQ(c.fields[26].input.left, 9640);
    EXPECT_EQ(c.fields[26].input.top, 1400);

    // A 4-row box: 1395 high, its label 1365 and 30 lower; the next field 4 rows down.
    const FieldDef memo[] = {{"(рус.)", kMemo, "Naim", 0, 4, 0, 0}, {"next", kText, "", 0, 2, 0, 0}};
    const PageLayout m = LayoutPage(memo, 21);
    EXPECT_EQ(m.fields[0].input, (TwipRect{2500, 240, 4400, 1395}));
    EXPECT_EQ(m.fields[0].label, (TwipRect{120, 270, 2275, 1365}));
    EXPECT_EQ(m.fields[1].row, 4);

    // A heading: 6900 wide, no input; a year field: box and up-down fill the width.
    const FieldDef misc[] = {{"Заголовок:", kHeading, "", 0, 0, 0, 0}, {"Год", kYear, "DocYr", 30, 1, 0, 0}};
    const PageLayout h = LayoutPage(misc, 21);
    EXPECT_FALSE(h.fields[0].hasInput);
    EXPECT_EQ(h.fields[0].label, (TwipRect{120, 340, 6900, 255}));
    EXPECT_EQ(h.fields[1].input, (TwipRect{2500, 600, 1945, 330}));
    EXPECT_EQ(h.fields[1].extra, (TwipRect{4445, 600, 255, 315}));
}

TEST(CardLayout, LongCaptionsTakeTwoLinesExceptHeadingsAndMemos)
{
    const FieldDef rows[] = {{"long", kText, "", 0, 2, 0, 0},
                             {"short", kText, "", 0, 2, 0, 0},
                             {"long", kHeading, "", 0, 0, 0, 0},
                             {"long", kMemo, "", 0, 2, 0, 0}};
    const PageLayout l = LayoutPage(rows, 21, [](const char* c) { return std::string(c) == "long" ? 3000 : 1000; });
    EXPECT_TRUE(l.fields[0].twoLineLabel);
    EXPECT_EQ(l.fields[0].label, (TwipRect{120, 220, 2275, 435}));
    EXPECT_FALSE(l.fields[1].twoLineLabel);
    EXPECT_FALSE(l.fields[2].twoLineLabel);
    EXPECT_FALSE(l.fields[3].twoLineLabel);
}

}  // namespace
