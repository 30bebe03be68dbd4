// The card's field tables: their sizes, that every bound field is a column of a new database, and
// that every list they name fills on the sample database.
#include "card/field_tables.h"
#include "refbook/combo_lists.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <QComboBox>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using card::FieldTable;
using card::PageTable;
using card::TableChoice;

// Checks the rows FieldTable gives for a card's kind and page, first as plain data and then
// against a database. The plain tests compare row counts, template names, the locking of a stored
// receipt and caption lookup, where TableChoice's first flag picks the template set and its second
// the stored form. The database tests walk kinds 0 to 22 over card::kPageCodes, and OpenNew has to
// run first because they work through AppDatabase.
struct CountCase {
    int kind;
    int page;
    int rows;
};

TEST(FieldTables, RowCountsPerKindAndPage)
{
    // A kind or page without a table gives an empty table, not an error, so the rows expecting 0
    // are part of the contract. Kind 3 shows it inside one kind: it has pages 0 and 2 to 6, but
    // nothing for page 1.
    const CountCase cases[] = {
        {0, 0, 11}, {1, 0, 12}, {2, 0, 5},
        {3, 0, 33}, {3, 2, 27}, {3, 3, 10}, {3, 4, 3}, {3, 5, 6}, {3, 6, 8},
        {4, 0, 46}, {5, 0, 10},
        {6, 0, 6}, {7, 0, 6}, {8, 0, 6}, {9, 0, 3}, {10, 0, 3}, {12, 0, 5}, {16, 0, 3}, {19, 0, 2},
        {11, 0, 31}, {15, 0, 36}, {17, 0, 2}, {18, 0, 6}, {21, 0, 13}, {22, 0, 3},
        // Pages a kind does not have, and kinds without a card.
        {0, 2, 0}, {4, 3, 0}, {13, 0, 0}, {14, 0, 0}, {20, 0, 0}, {23, 0, 0}, {3, 1, 0},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(int(FieldTable(c.kind, c.page).size()), c.rows) << "kind " << c.kind << " page " << c.page;
    // Kind 4 has 46 rows on its page: at 24 to a column they need two columns, at 21 they would
    // need three.
    EXPECT_EQ(card::RowsPerColumn(4), 24);
    EXPECT_EQ(card::RowsPerColumn(15), 24);
    EXPECT_EQ(card::RowsPerColumn(3), 21);
    EXPECT_EQ(card::RowsPerColumn(5), 21);
}

TEST(FieldTables, TemplateSetFollowsTheOfficeSuite)
{
    const PageTable word = FieldTable(11, 0, TableChoice{false, false});
    const PageTable office = FieldTable(11, 0, TableChoice{true, false});
    ASSERT_EQ(word.size(), office.size());
    // Counted so that the test cannot pass on a table where no row is of kind kFile and the prefix
    // checks never run.
    int templates = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const QString w = QString::fromUtf8(word[i].field);
        const QString o = QString::fromUtf8(office[i].field);
        if (word[i].kind == card::kFile) {
            ++templates;
            EXPECT_TRUE(w.startsWith(QLatin1String("Tmp"))) << i;
            EXPECT_EQ(o, QLatin1String("o") + w) << i;
        } else {
            EXPECT_EQ(w, o) << i;
        }
    }
    EXPECT_EQ(templates, 21);
    // The prefix checks say nothing of the order of the templates; this pins one position, row 22
    // holding Tmp21.
    EXPECT_STREQ(word[22].field, "Tmp21");
}

TEST(FieldTables, StoredReceiptLocksItsRanges)
{
    const PageTable fresh = FieldTable(21, 0, TableChoice{false, false});
    const PageTable stored = FieldTable(21, 0, TableChoice{false, true});
    ASSERT_EQ(fresh.size(), stored.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_STREQ(fresh[i].caption, stored[i].caption);
        EXPECT_EQ(fresh[i].readOnly, 0) << i;
        EXPECT_EQ(stored[i].readOnly, i >= 5 ? 1 : 0) << i;
        // Rows 5 to 12 are all locked, but rows 5 and 9 keep their param. Row 6, for instance,
        // goes from param 6 to 255, while row 5 changes in readOnly alone.
        const bool range = i == 6 || i == 7 || i == 8 || i == 10 || i == 11 || i == 12;
        EXPECT_EQ(stored[i].param, range ? 255 : fresh[i].param) << i;
    }
    // Had the fresh rows held 255 already, the comparison above would pass with nothing changed.
    EXPECT_EQ(fresh[6].param, 6);
    EXPECT_EQ(fresh[7].param, 7);
}

TEST(FieldTables, KazakhPairsAndTwinCaptionsAsShown)
{
    const PageTable page2 = FieldTable(3, 2);
    EXPECT_STREQ(page2[11].caption, "(рус)");
    EXPECT_STREQ(page2[12].caption, "(каз)");
    EXPECT_EQ(card::IndexInNameArray(QStringLiteral("! Фамилия (рус.)"), FieldTable(3, 0)), 2);
    EXPECT_EQ(card::IndexInNameArray(QStringLiteral("Дубликат"), FieldTable(3, 6)), 3);
}

class FieldTablesOnDatabase : public refbook::test::DatabaseFixture {};

// The table of a kind's rows: the catalogue's table, BLANK for one blank; none for the find card.
QString TableOf(int kind)
{
    if (kind == card::kBlankKind)
        return QStringLiteral("BLANK");
    if (kind == card::kFindCardKind)
        return {};
    return app::CatalogueTableName(kind);
}

TEST_F(FieldTablesOnDatabase, EveryBoundFieldIsAColumnOfANewDatabase)
{
    OpenNew(1);
    for (int kind = 0; kind <= 22; ++kind) {
        const QString table = TableOf(kind);
        // An empty name is skipped before the lookup, because the assertion on the definition
        // would end the whole test.
        if (table.isEmpty())
            continue;
        const auto def = AppDatabase->GetTableDef(table);
        // An assertion rather than an expectation, since def is dereferenced in the loops below.
        ASSERT_TRUE(def) << table.toStdString();
        for (int page : card::kPageCodes) {
            // Both template sets must exist as columns: for kind 11 a template row asks for Tmp21
            // on the first pass and for oTmp21 on the second.
            for (bool office : {false, true}) {
                for (const card::FieldDef& f : FieldTable(kind, page, TableChoice{office, false})) {
                    const QString name = QString::fromUtf8(f.field);
                    if (name.isEmpty() || f.kind == card::kHeading || f.kind == card::kLabelOnly)
                        continue;
                    if (kind == card::kSpecialityCodeKind)  // code and naim are split from CodNP
                        continue;
                    EXPECT_TRUE(def->field(name)) << table.toStdString() << "." << name.toStdString();
                }
            }
        }
    }
    // Stands in for the kind skipped above, whose two field names are not columns themselves.
    ASSERT_TRUE(AppDatabase->GetTableDef(QStringLiteral("SPSHABLON"))->field(QStringLiteral("CodNP")));
}

TEST_F(FieldTablesOnDatabase, EveryListKindOfTheTablesFills)
{
    OpenNew(0);
    app::SearchSpravKind = 3;
    // A set, so a list named by several rows is filled once. The stored flag is varied here
    // because it changes param, which is the list number.
    QSet<int> lists;
    for (int kind = 0; kind <= 22; ++kind)
        for (int page : card::kPageCodes)
            for (bool stored : {false, true})
                for (const card::FieldDef& f : FieldTable(kind, page, TableChoice{false, stored}))
                    if ((f.kind == card::kList || f.kind == card::kUnitList) && f.param >= 0)
                        lists.insert(f.param);
    // A lower bound, so that the loop below cannot pass by having next to nothing to fill.
    EXPECT_GE(lists.size(), 25);
    for (int list : lists) {
        QComboBox combo;
        refbook::FillCombo(&combo, list);
        EXPECT_GT(combo.count(), 0) << "list " << list;
    }
}

}  // namespace

namespace {

TEST(IndexInNameArray, CaseOnlyFirstHitZeroWhenAbsent)
{
    const card::PageTable grade = card::FieldTable(0, 0);
    const card::PageTable student2 = card::FieldTable(3, 2);
    const card::PageTable student0 = card::FieldTable(3, 0);
    struct Case {
        const char* caption;
        card::PageTable page;
        int index;
        bool found;
    } cases[] = {
        {"Регистрационный номер", student2, 2, true},
        {"РЕГИСТРАЦИОННЫЙ НОМЕР", student2, 2, true},
        {"регистрационный номер", student2, 2, true},
        {"Регистрационный номер ", student2, 0, false},  // no blanks removed
        {"Студент", grade, 0, false},                    // "! " is part of the caption
        {"! студент", grade, 0, true},
        {"Итоговая оценка", grade, 10, true},
        {"(рус.)", grade, 5, true},                      // the first of two
        {"! Фамилия (рус.)", student0, 2, true},         // nominative before dative
        {"Нет такого", student0, 0, false},
        {"Тип документа", card::PageTable{}, 0, false},
    };
    for (const Case& c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        // Index 0 is both the answer for an absent caption and a real hit on row 0, so a caller
        // needs FindCaption to tell them apart. "! студент" gives 0 and is found; "Студент" gives
        // 0 and is not.
        EXPECT_EQ(card::IndexInNameArray(caption, c.page), c.index) << c.caption;
        EXPECT_EQ(card::FindCaption(caption, c.page).has_value(), c.found) << c.caption;
    }
}

}  // namespace
