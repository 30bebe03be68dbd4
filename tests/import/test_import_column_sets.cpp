/*
 * Pins down the column sets that drive the import, each chosen by a numeric code that also chooses
 * the target table. One test fixes the size of each set and the codes that have none, and another
 * looks up its field names in the schema. The rest check how a header cell is matched to a caption
 * and sample the key, sort, lookup and width settings. The settings are parallel lists, where
 * index i describes the same column in each, so a column added to a set must be added to all its
 * lists and to the count expected here.
 */
#include "data/schema.h"
#include "import/import_column_sets.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ImportColumnSets, EveryCodeHasItsColumnsAndTable)
{
    const struct {
        int code;
        const char* table;
        int columns;
    } cases[] = {
        {0, "EXAM", 9},    {1, "SPOTD", 8},   {2, "SPPRED", 3},   {3, "SPSTUD", 55},  {4, "SPGRUP", 30},
        {5, "SPNAGR", 8},  {6, "SPBALL", 4},  {7, "SPUCH", 4},    {8, "SPFORM", 4},   {9, "SPUR", 2},
        {10, "SPVDOC", 2}, {11, "SPTPGR", 22}, {16, "SPMED", 2},  {100, "EXAM", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const import::ImportColumnSet set = import::BuildImportColumnSet(c.code);
        EXPECT_EQ(set.size(), c.columns);
        EXPECT_EQ(import::ImportTableOf(c.code), QString::fromLatin1(c.table));
        for (const auto* v : {&set.ImportAlignments, &set.ImportKeyFlags, &set.ImportSortKinds})
            EXPECT_EQ(v->size(), c.columns);
        // One comparison covers both length and content: the list must hold exactly as many
        // entries as the set has columns, each the text "0".
        EXPECT_EQ(set.ImportHours, QVector<QString>(c.columns, QStringLiteral("0")));
    }
    for (int code : {12, 13, 14, 15, 17, 18, 21, 101})
        EXPECT_FALSE(import::HasImportColumnSet(code)) << code;
}

// Every target and lookup names a column that a complete database file has, so no import can fail
// on a misspelt field.
TEST(ImportColumnSets, FieldsAndLookupsAreColumnsOfTheSchema)
{
    // Names are put in upper case here and at each lookup, so a difference in letter case alone
    // does not fail the test.
    auto columnsOf = [](const QString& table) {
        std::set<QString> names;
        for (const schema::Column& c : schema::AllColumns(table.toUpper()))
            names.insert(c.name.toUpper());
        return names;
    };
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 100}) {
        const import::ImportColumnSet set = import::BuildImportColumnSet(code);
        const auto target = columnsOf(import::ImportTableOf(code));
        for (int i = 0; i < set.size(); ++i) {
            SCOPED_TRACE(set.ImportCaptions[i].toStdString());
            // A column may have no target field or no lookup table, which an empty string marks;
            // such entries are skipped.
            if (!set.ImportFields[i].isEmpty()) {
                EXPECT_TRUE(target.count(set.ImportFields[i].toUpper()));
            }
            if (!set.ImportLookupTables[i].isEmpty()) {
                EXPECT_TRUE(columnsOf(set.ImportLookupTables[i]).count(set.ImportLookupFields[i].toUpper()));
            }
        }
    }
}

TEST(ImportColumnSets, HeaderCellsMatchCaptionsIgnoringCaseOnly)
{
    const struct {
        int code;
        const char* header;
        int position;  // counted from 1; 0 none
    } cases[] = {
        {3, "УЧЕБНАЯ ГРУППА", 1},
        {3, "Фамилия в дательном падеже  (каз.)", 12},
        {3, "Фамилия в дательном падеже (каз.)", 0},
        {3, "Доверенное лицо (получатель сертификата)  (рус.)", 51},
        {11, "Шаблон титула диплома CПО", 20},  // Latin C
        {11, "Шаблон титула диплома СПО", 0},   // Cyrillic С
        {11, "Шаблон приложения диплома CПО", 22},
        {2, "наименование (каз.)", 2},
        {2, "Наименование (каз.) ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const import::ImportColumnSet set = import::BuildImportColumnSet(c.code);
        // The table counts from 1 and the function from 0, so position 12 expects index 11, and 0
        // expects -1, the answer for no match. One space fewer inside a caption or one more at its
        // end is already no match.
        EXPECT_EQ(import::FindImportCaption(set, QString::fromUtf8(c.header)), c.position - 1);
    }
}

TEST(ImportColumnSets, KeysSortsAndLookupsOfTheStudentsAndGroups)
{
    const import::ImportColumnSet students = import::BuildImportColumnSet(3);
    EXPECT_EQ(students.ImportKeyFlags[0], import::kKeyRequired);
    EXPECT_EQ(students.ImportLookupTables[0], "SPGRUP");
    // These indexes count from 0, so 14 is the fifteenth column, the one header positions and the
    // engine tests' rows call 15.
    EXPECT_EQ(students.ImportSortKinds[14], import::kSortDate);   // Дата рождения
    EXPECT_EQ(students.ImportSortKinds[18], import::kSortNumber); // Год окончания
    EXPECT_EQ(students.ImportSortKinds[1], import::kSortText);    // Пол

    const import::ImportColumnSet groups = import::BuildImportColumnSet(4);
    EXPECT_EQ(groups.ImportKeyFlags[4], import::kKeyRequired);
    EXPECT_EQ(groups.ImportLookupTables[4], "SPOTD");
    const import::ImportColumnSet disciplines = import::BuildImportColumnSet(2);
    EXPECT_EQ(disciplines.ImportKeyFlags[0], import::kKeyUnique);
    EXPECT_EQ(disciplines.ImportKeyFlags[1], import::kKeyUnique);
    EXPECT_DOUBLE_EQ(disciplines.ImportWidthDivisors[0], 1.5);
}

}  // namespace
