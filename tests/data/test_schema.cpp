// The schema as data and the Jet DDL built from it.
#include "data/schema.h"

#include "platform/dao/database.h"

#include <gtest/gtest.h>

namespace {

QStringList TableNames(const std::vector<schema::Step>& steps)
{
    QStringList out;
    for (const auto& s : steps)
        out << s.table;
    return out;
}

// The reference points into the container that BaseSteps() hands out, so that container has to
// outlive the call. An unknown name throws, which fails the test instead of comparing against a
// step of another table.
const schema::Step& BaseStep(const QString& table)
{
    for (const auto& s : schema::BaseSteps())
        if (s.table == table)
            return s;
    throw std::runtime_error("no step");
}

}  // namespace

TEST(Schema, StepGroupsInTheirOrder)
{
    EXPECT_EQ(TableNames(schema::BaseSteps()).join(' '),
              "EXAM INF SPBALL SPGRUP SPNAGR SPOTD SPPRED SPSTUD SPUCH SPFORM SPUR SPVDOC SPTPGR USERS");
    EXPECT_EQ(TableNames(schema::LaterSteps()).join(' '), "NAMETABLE SPMED REZVISP NAPRAV BLANK_DOC BLANK");
    // INF appears twice: a table may take more than one step in a group, so the position
    // identifies a step and the table name alone does not.
    EXPECT_EQ(TableNames(schema::AddedSteps()).join(' '),
              "SPFORM INF SPTPGR SPSTUD SPGRUP INF SPPRED SPNAGR EXAM SPOTD");
    EXPECT_EQ(TableNames(schema::UsedColumnSteps()).join(' '), "SPGRUP SPSTUD SPNAGR EXAM SPMED INF");
    EXPECT_EQ(schema::ShablonStep().table, "SPSHABLON");
    EXPECT_EQ(schema::ResizedStep().table, "SPOTD");
}

TEST(Schema, CreateTableStatements)
{
    struct Case {
        const char* table;
        const char* expected;
    } cases[] = {
        {"SPBALL",
         "CREATE TABLE SPBALL ([IDB] COUNTER, [OCEN] STRING(1), [OCENKZ] STRING(1), [NAIM] STRING(100), "
         "[NAIMKZ] STRING(100));"},
        {"USERS",
         "CREATE TABLE USERS ([IDU] COUNTER, [NAIM] STRING(50), [ROLE] BYTE, [PSSW] STRING(15), [MEMO] MEMO);"},
        {"EXAM",
         "CREATE TABLE EXAM ([IDE] COUNTER, [SORT] INTEGER, [ID] INTEGER, [IDD] INTEGER, [NAIM] MEMO, "
         "[NAIMKZ] MEMO, [CH] STRING(50), [CHKZ] STRING(50), [IDB] INTEGER, [IDZ] INTEGER, [LINE] BIT);"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(schema::CreateTableSql(BaseStep(c.table)), QString::fromUtf8(c.expected)) << c.table;

    // Twins of reference and flag columns keep their own type.
    EXPECT_TRUE(schema::CreateTableSql(BaseStep("SPGRUP")).contains("[IDO] INTEGER, [IDOKZ] INTEGER, "));
    // A twin stands directly behind its original under the same name plus KZ. It repeats the type:
    // BIT stays BIT and INTEGER stays INTEGER, with no fallback to a text column.
    EXPECT_TRUE(schema::CreateTableSql(BaseStep("SPSTUD")).contains("[Otl] BIT, [OtlKZ] BIT, "));
    EXPECT_TRUE(schema::CreateTableSql(BaseStep("INF")).endsWith("[AREF] BIT, [ASEC] SMALLINT);"));
    EXPECT_TRUE(schema::CreateTableSql(BaseStep("SPGRUP")).contains("[Dat] DATETIME, [DatGAK] DATETIME, "));
    // A step without columns gives an empty string, not a CREATE TABLE with empty brackets.
    EXPECT_EQ(schema::CreateTableSql(schema::Step{"EMPTY", {}, {}}), QString());
}

TEST(Schema, IndexStatements)
{
    EXPECT_EQ(schema::CreateIndexSql(BaseStep("EXAM")), QStringList{"CREATE INDEX PrimaryKey ON EXAM (IDE) WITH PRIMARY;"});
    EXPECT_EQ(schema::CreateIndexSql(BaseStep("SPSTUD")), QStringList{"CREATE INDEX PrimaryKey ON SPSTUD (ID) WITH PRIMARY;"});
    EXPECT_TRUE(schema::CreateIndexSql(BaseStep("INF")).isEmpty());
    // INF is the one base table without an index; each of the others yields exactly one statement.
    for (const auto& s : schema::BaseSteps())
        EXPECT_EQ(schema::CreateIndexSql(s).size(), s.table == "INF" ? 0 : 1) << s.table.toStdString();

    // The field list is split at the semicolons. "+IDG" loses its plus sign, " -SORT" becomes a
    // DESC field, and the empty parts after it are dropped. The blank in front of "-SORT"
    // survives, hence the two spaces in "(IDG,  SORT DESC)". The second index, " ; ", has no field
    // left and gives no statement.
    schema::Step other{"T", {}, {{"ByGroup", "+IDG; -SORT;;"}, {"Blank", " ; "}}};
    EXPECT_EQ(schema::CreateIndexSql(other), QStringList{"CREATE INDEX ByGroup ON T (IDG,  SORT DESC);"});
}

TEST(Schema, StudentsGetThirtySevenAddedColumnsWithEighteenTwins)
{
    const auto& steps = schema::AddedSteps();
    // Index 3 rests on the order checked in StepGroupsInTheirOrder. The ASSERT on the table name
    // stops the test when a step is inserted before this one.
    const auto& spstud = steps[3];
    ASSERT_EQ(spstud.table, "SPSTUD");
    int twins = 0;
    QStringList twinNames;
    // A twin is a flag on its column, not an entry of its own, so the 37 entries stand for 37 + 18
    // = 55 column names.
    for (const auto& c : spstud.columns)
        if (c.twin) {
            ++twins;
            twinNames << c.twinName();
        }
    EXPECT_EQ(spstud.columns.size(), 37u);
    EXPECT_EQ(twins, 18);
    // The suffix is added without a look at the name: StranaKZ already ends in KZ and still gets a
    // second one.
    EXPECT_TRUE(twinNames.contains("StranaKZKZ"));
    EXPECT_TRUE(twinNames.contains("seriaprilsvidKZ"));
}

TEST(Schema, ColumnsPerTableOfACompleteFile)
{
    struct Case {
        const char* table;
        std::size_t columns;
    } cases[] = {
        {"EXAM", 16},  {"INF", 30},     {"SPBALL", 5},   {"SPGRUP", 42},   {"SPNAGR", 13},  {"SPOTD", 15},
        {"SPPRED", 4}, {"SPSTUD", 114}, {"SPUCH", 6},    {"SPFORM", 5},    {"SPUR", 3},     {"SPVDOC", 3},
        {"SPTPGR", 44}, {"USERS", 5},   {"NAMETABLE", 4}, {"SPMED", 4},     {"REZVISP", 3},  {"NAPRAV", 3},
        {"BLANK_DOC", 7}, {"BLANK", 7}, {"SPSHABLON", 2},
    };
    // AllColumns counts twins separately and gathers the columns of the later steps too. SPBALL
    // has 5 with its two KZ columns; EXAM has 11 in its CREATE TABLE statement but 16 here.
    for (const auto& c : cases)
        EXPECT_EQ(schema::AllColumns(c.table).size(), c.columns) << c.table;
}

TEST(Schema, DefaultRows)
{
    const auto names = schema::NameTableDefaultRows();
    // The values lie flat, three to a row: a text and two numbers. 27 values make 9 rows, and the
    // last row starts at index 24, written below as 26 - 2.
    ASSERT_EQ(names.size(), 27u);
    EXPECT_EQ(names[0].toString(), "Фамилия (рус.)");
    EXPECT_EQ(names[1].toLong(), 3);
    EXPECT_EQ(names[26 - 2].toString(), "Отчество");
    EXPECT_EQ(names[25].toLong(), 0);
    EXPECT_EQ(names[26].toLong(), 3);

    const auto med = schema::MedDefaultRows();
    // Flat again, but in pairs of a Russian and a Kazakh name: 70 values are 35 pairs, the last at
    // 68 and 69.
    ASSERT_EQ(med.size(), 70u);
    EXPECT_EQ(med[0].toString(), "Организация сестринского дела");
    EXPECT_EQ(med[1].toString(), "Мейірбике ісі ұйымдастыру");
    EXPECT_EQ(med[68].toString(), "Скорая и неотложная помощь");
    EXPECT_EQ(med[69].toString(), "Жазатайым оқиғалардан және төтенше");
}
