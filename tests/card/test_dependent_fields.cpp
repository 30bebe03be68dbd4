// Dependent fields of the group card (speciality fill) and of a new blank receipt (widths of the
// series and number boxes), on a card without widgets.
#include "card/dependent_fields.h"

#include "card/fake_card.h"
#include "card/field_tables.h"

#include <gtest/gtest.h>

namespace {

using card::test::FakeCard;

// A new receipt whose boxes start with the limits of its field table, as the page builder sets them.
FakeCard NewReceipt()
{
    FakeCard c(21, {{0, card::FieldTable(21, 0)}});
    const card::PageTable page = c.Page(0);
    for (int row = 0; row < int(page.size()); ++row)
        c.SetMaxLength(0, row, page[row].param);
    std::vector<FakeCard::Entry> kinds;
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13})
        kinds.push_back({QString::number(k), k});
    c.SetList(0, 4, kinds);
    return c;
}

int Position(int kind)
{
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13};
    for (int i = 0; i < 10; ++i)
        if (order[i] == kind)
            return i;
    return -1;
}

QString Limits(const FakeCard& c)
{
    QStringList out;
    for (int row : {6, 7, 8, 10, 11, 12})
        out << QString::number(c.MaxLength(0, row));
    return out.join(' ');
}

}  // namespace

TEST(DependentFields, BlankWidths)
{
    struct Step {
        int kind;   // chosen before the list loses the focus; -1 none
        int row;    // the row that lost the focus
        const char* limits;  // series, first, last of the title, then of the supplement
    };
    struct Case {
        const char* name;
        int recordId;
        std::vector<Step> steps;
    } cases[] = {
        {"Удостоверение, then Аттестат keeps 2", 0, {{6, 4, "2 7 7 2 7 7"}, {12, 4, "2 7 7 2 7 7"}}},
        {"Аттестат first keeps the table's 6", 0, {{12, 4, "6 7 7 6 7 7"}, {13, 4, "6 7 7 6 7 7"}}},
        {"every loss of focus applies the kind", 0, {{2, 4, "3 7 7 3 7 7"}, {5, 4, "4 7 7 4 7 7"}, {0, 4, "6 7 7 6 7 7"}}},
        {"nothing chosen", 0, {{-1, 4, "6 7 7 6 7 7"}}},
        {"another list lost the focus", 0, {{6, 3, "6 7 7 6 7 7"}}},
        {"a stored receipt keeps its boxes", 9, {{6, 4, "255 255 255 255 255 255"}}},
    };
    for (const auto& c : cases) {
        FakeCard card = NewReceipt();
        card.recordId = c.recordId;
        if (c.recordId) {  // the stored receipt's limits
            card.pages[0] = card::FieldTable(21, 0, {false, true});
            for (int row : {6, 7, 8, 10, 11, 12})
                card.SetMaxLength(0, row, card.Page(0)[row].param);
        }
        for (const Step& s : c.steps) {
            card.SetListIndex(0, 4, s.kind < 0 ? -1 : Position(s.kind));
            card::BlankKindLeft(card, s.row);
            EXPECT_EQ(Limits(card), QString::fromUtf8(s.limits)) << c.name << " kind " << s.kind;
        }
    }
}

TEST(DependentFields, SpecialityChosenRunsTheGroupFill)
{
    int fills = 0;
    const auto saved = card::Hooks().fillButton;
    card::Hooks().fillButton = [&](card::CardFields&) { ++fills; };
    struct Case {
        const char* name;
        int kind;
        bool loading;
        int row;      // the list clicked
        int index;    // its choice
        int expected;
    } cases[] = {
        {"speciality chosen", 4, false, 3, 1, 1},
        {"speciality emptied", 4, false, 3, -1, 0},
        {"the medical speciality", 4, false, 36, 0, 0},
        {"while the card loads", 4, true, 3, 0, 0},
        {"a student card", 3, false, 3, 0, 0},
    };
    for (const auto& c : cases) {
        fills = 0;
        FakeCard card(c.kind, {{0, card::FieldTable(4, 0)}});
        card.loading = c.loading;
        card.SetList(0, c.row, {{"Бухгалтерский учет", 1}, {"Лечебное дело", 2}}, c.index);
        card::SpecialityChosen(card, c.row);
        EXPECT_EQ(fills, c.expected) << c.name;
    }
    // Without the fill installed nothing happens.
    card::Hooks().fillButton = nullptr;
    FakeCard card(4, {{0, card::FieldTable(4, 0)}});
    card.SetList(0, 3, {{"Бухгалтерский учет", 1}}, 0);
    card::SpecialityChosen(card, 3);
    card::Hooks().fillButton = saved;
}

TEST(DependentFields, RulesAreInstalled)
{
    card::InstallCardRules();
    const card::CardHooks& h = card::Hooks();
    EXPECT_TRUE(h.checkFinalGradeRow && h.checkCurriculumRow && h.checkDisciplineRow && h.noteGradeRowKeys &&
                h.offerSubheaderRow);
    EXPECT_TRUE(h.validateBlankBatch && h.setBatchPart && h.createBatchBlanks);
    EXPECT_TRUE(h.specialityChosen && h.blankKindLeft);
}
