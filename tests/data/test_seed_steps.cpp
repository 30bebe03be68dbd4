/*
 * Checks the rows that fill a new database against fixed counts and against the schema. A step
 * carries a table, its column names and one flat list of values, so the value of row r and column
 * c lies at r * width + c; the tests index and walk the list that way. SeedSteps(false) gives the
 * full set and SeedSteps(true) the shorter vocabulary set. The last test joins the seed data to
 * schema::AllColumns, so a change to a column's name, type or size there can fail here.
 */
#include "data/schema.h"
#include "data/seed_steps.h"
#include "platform/dao/database.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(SeedSteps, RowsPerStepOfTheFullSet) {
    const std::vector<SeedStep> steps = SeedSteps(false);
    // SPPRED, SPNAGR and EXAM are filled by several steps, so the list is compared by position and
    // not looked up by table.
    const std::vector<std::pair<QString, int>> expected = {
        {"SPBALL", 12}, {"SPFORM", 4},  {"SPUR", 2},    {"SPVDOC", 6},   {"USERS", 3},
        {"SPPRED", 80}, {"SPPRED", 94}, {"SPTPGR", 1},  {"REZVISP", 2},  {"SPMED", 0},
        {"SPUCH", 3},   {"INF", 1},     {"SPOTD", 7},   {"SPGRUP", 7},   {"SPSTUD", 9},
        {"SPNAGR", 101}, {"SPNAGR", 149}, {"EXAM", 101}, {"EXAM", 109},  {"EXAM", 86},
        {"BLANK", 18},  {"BLANK_DOC", 6},
    };
    ASSERT_EQ(steps.size(), expected.size());
    int total = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].table.toStdString());
        EXPECT_EQ(steps[i].number, int(i) + 1);
        EXPECT_EQ(steps[i].table, expected[i].first);
        EXPECT_EQ(steps[i].rowCount(), expected[i].second);
        // The guard keeps the remainder below from dividing by zero when a step names no columns.
        if (!steps[i].columns.isEmpty()) {
            EXPECT_EQ(steps[i].values.size() % steps[i].columns.size(), 0u);
        }
        total += steps[i].rowCount();
    }
    EXPECT_EQ(total, 801);
    // The steps need not name the whole table: SPTPGR is seeded with 43 of its 44 columns and INF
    // with 23 of 30.
    EXPECT_EQ(steps[7].columns.size(), 43);
    EXPECT_EQ(steps[11].columns.size(), 23);
    EXPECT_EQ(steps[12].columns.size(), 14);
    EXPECT_EQ(steps[13].columns.size(), 40);
}

TEST(SeedSteps, VocabularyOnlyStopsAtStepTenWithTheServiceRows) {
    const std::vector<SeedStep> steps = SeedSteps(true);
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(steps[5].rowCount(), 12);
    // Row 6, column 1 of a three-column step, which is index 19.
    EXPECT_EQ(steps[5].values[6 * 3 + 1].toString(), "аудиториялық сағат, соның ішінде:");
    EXPECT_EQ(steps[5].values[2 * 3 + 2].toLong(), 0);  // the graduation-work row is no heading here
    // The second SPPRED step stays in the list with no rows, so the steps behind it keep their
    // numbers.
    EXPECT_EQ(steps[6].rowCount(), 0);
}

// Every value that is written lands in a column of the schema, and every text fits its column.
TEST(SeedSteps, EveryWrittenValueFitsTheSchema) {
    for (const SeedStep& step : SeedSteps(false)) {
        std::map<QString, schema::Column> columns;
        // Keys are upper-cased here and at the lookup because the schema mixes cases, as in "Otl",
        // while Jet ignores case in column names.
        for (const schema::Column& c : schema::AllColumns(step.table)) columns[c.name.toUpper()] = c;
        ASSERT_FALSE(columns.empty()) << step.table.toStdString();
        const int width = int(step.columns.size());
        for (size_t i = 0; i < step.values.size(); ++i) {
            const dao::FieldValue& v = step.values[i];
            // Empty values leave before the lookup, so a column name has to exist in the schema
            // only where something is written to it.
            if (v.isEmpty() || (v.isText() && v.toString().isEmpty())) continue;
            const QString name = step.columns[int(i) % width];
            SCOPED_TRACE((step.table + "." + name).toStdString());
            auto it = columns.find(name.toUpper());
            // An ASSERT, because the iterator is dereferenced next.
            ASSERT_NE(it, columns.end());
            const schema::Column& c = it->second;
            if (v.isText()) {
                EXPECT_TRUE(c.type == dao::dbText || c.type == dao::dbMemo);
                if (c.type == dao::dbText) {
                    // Only dbText has a length limit to compare with; a memo passes at any length.
                    EXPECT_LE(v.toString().size(), c.size);
                }
            } else if (v.isDate()) {
                EXPECT_EQ(c.type, dao::dbDate);
            } else {
                EXPECT_TRUE(c.type == dao::dbLong || c.type == dao::dbInteger || c.type == dao::dbByte ||
                            c.type == dao::dbBoolean);
            }
        }
    }
}

}  // namespace
