// Creating a database file's structure, and checking and upgrading existing files.
#include "data/check_db_structure.h"
#include "data/schema.h"

#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "support/scoped_mount.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <pthread.h>
#include <system_error>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

using dao::FieldValue;
using schema::Step;

// Returns a path inside a newly made temporary directory and creates nothing at that path. Callers
// depend on this: create mode refuses a file that already exists, and BadFiles uses the bare path
// as the case of an absent database.
QString NewPath()
{
    return QDir(blankor::test::NewTempDir(QStringLiteral("db"))).filePath(QStringLiteral("bkkaz.mdb"));
}

// A file built the way create mode builds one, from the given base steps.
void BuildFile(const QString& path, const std::vector<Step>& steps)
{
    // BuildFile bypasses CheckDbStructure on purpose, so that a test can pass steps that differ
    // from the schema and get a file that create mode would not produce.
    auto db = dao::Database::Create(path);
    db->BeginTrans();
    // Each table is created before its own indexes, because CREATE INDEX needs the table to exist.
    // The whole build is one transaction, so it reaches the disk with the single commit below.
    for (const Step& s : steps) {
        db->Execute(schema::CreateTableSql(s));
        for (const QString& i : schema::CreateIndexSql(s))
            db->Execute(i);
    }
    // INF holds a single row that the later checks read and stamp, so the file needs it. AddNew
    // followed directly by Update sets no field: the counter supplies the key and the other
    // columns keep their empty state. The guard covers step lists without an INF table.
    if (db->TableExists(QStringLiteral("INF"))) {
        auto rs = db->OpenRecordset(QStringLiteral("INF"));
        rs->AddNew();
        rs->Update();
    }
    db->CommitTrans();
    db->Close();
}

// Gives a file in its first stage: the base tables and the empty INF row, with no version in it
// and none of the later tables. EXPECT is used instead of ASSERT because a fatal gtest assertion
// needs a function that returns void.
QString CreatedFile()
{
    const QString path = NewPath();
    EXPECT_TRUE(CheckDbStructure(path, true));
    return path;
}

// Takes a created file through the second stage as well. The call with false adds the later
// tables, columns, lookup indexes and seed rows and stamps the version, which takes the file from
// 14 tables to 21. Tests that want a check with nothing left to add start from here.
QString CompleteFile()
{
    const QString path = CreatedFile();
    EXPECT_TRUE(CheckDbStructure(path, false));
    return path;
}

// Reads the whole file so that two states can be compared byte for byte. A file that cannot be
// opened gives an empty array, the same result as an empty file.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<ui::ShownBox> Shown()
{
    return ui::Dialogs::Shown();
}

// Returns the named field of the first row, so a query that yields several rows needs an ORDER BY
// to decide which one is meant. With no row at all the result is a default FieldValue instead of
// an error.
FieldValue Value(dao::Database& db, const QString& sql, const QString& field)
{
    auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
    if (rs->Eof())
        return FieldValue();
    return rs->Fields(field).Value();
}

// Count(*) yields one row even for an empty table, so Value finds a number there, 0 included. The
// alias n gives the computed column a name to fetch it by.
int Count(dao::Database& db, const QString& table)
{
    return Value(db, QStringLiteral("SELECT Count(*) AS n FROM ") + table, QStringLiteral("n")).toLong();
}

// The full text expected when another connection holds the file. It is compared whole, so a change
// of wording in the program has to be repeated here.
QString ExclusiveMessage(const QString& path)
{
    return "Для открытия базы данных: " + path +
           " требуется монопольный доступ. Закройте все программы, использующие эту базу данных, после чего "
           "запустите программу \"Бланкор Rovaduzar\" заново.";
}

class CheckDbStructureTest : public ::testing::Test {
protected:
    // The list of shown boxes outlives a single test, so it is emptied first; otherwise the checks
    // for exactly one box or none would count boxes from earlier tests.
    void SetUp() override { ui::Dialogs::ClearScript(); }
};

}  // namespace

// Looks at the first stage alone, before any checking call. The tables are compared as one joined
// string, which fixes their order as well as their names.
TEST_F(CheckDbStructureTest, CreateModeBuildsTheBaseTablesAndOneEmptyInfRow)
{
    const QString path = CreatedFile();
    EXPECT_TRUE(Shown().empty());
    auto db = dao::Database::Open(path);
    QStringList names;
    for (const auto& t : db->TableDefs())
        names << t.name.toUpper();
    EXPECT_EQ(names.join(' '), "EXAM INF SPBALL SPGRUP SPNAGR SPOTD SPPRED SPSTUD SPUCH SPFORM SPUR SPVDOC SPTPGR USERS");
    EXPECT_EQ(db->GetTableDef("SPSTUD")->fields.size(), 46u);
    EXPECT_EQ(db->GetTableDef("SPOTD")->fields.size(), 11u);
    // Fatal, because the loop below reads the fields of this row and would have nothing to read
    // without it.
    ASSERT_EQ(Count(*db, "INF"), 1);
    // Apart from its key, the row is empty: Null, and False in the Yes/No columns (which, as in
    // Jet, hold no Null).
    auto rs = db->OpenRecordset("INF", dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields("IDLU").Value().toLong(), 1);
    // Starts at 1 because field 0 is the counter key IDLU, already checked above to hold 1.
    for (int i = 1; i < rs->FieldCount(); ++i) {
        const FieldValue v = rs->Fields(i).Value();
        if (rs->Fields(i).Type() == dao::dbBoolean)
            EXPECT_FALSE(v.toBool()) << rs->Fields(i).Name().toStdString();
        else
            EXPECT_TRUE(v.isNull()) << rs->Fields(i).Name().toStdString();
    }
}

// The file holds seven bytes of plain text, so reading it back afterwards proves that the refusal
// came before anything was truncated or written.
TEST_F(CheckDbStructureTest, CreateModeRefusesAnExistingFile)
{
    const QString path = NewPath();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    EXPECT_FALSE(CheckDbStructure(path, true));
    ASSERT_EQ(Shown().size(), 1u);
    // The prefix ends with the space after 3010, so the number is matched whole, while the
    // engine's own description after it stays open.
    EXPECT_TRUE(Shown()[0].text.startsWith("Произошла непредвиденная ошибка при создании файла базы данных: 3010 "));
    EXPECT_EQ(Shown()[0].icon, ui::Icon::Error);
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray("keep me"));
}

TEST_F(CheckDbStructureTest, NewFileGetsEveryColumnTypeSizeAndAttribute)
{
    const QString path = CompleteFile();
    EXPECT_TRUE(Shown().empty());
    auto db = dao::Database::Open(path);
    const auto tables = db->TableDefs();
    // The 14 tables of create mode plus 7 that the checking call adds.
    ASSERT_EQ(tables.size(), 21u);

    // Literal expectations, written out by hand so that they do not depend on the schema module.
    // The attributes are DAO's field flags: 1 for fixed length, 2 for variable length, and 16 for
    // a counter, so the counter keys IDE and idbl carry 1 + 16 = 17. A memo column reports size 0.
    struct Case {
        const char* table;
        const char* column;
        int type, size, attributes;
    } cases[] = {
        {"EXAM", "IDE", dao::dbLong, 4, 17},       {"EXAM", "NAIMKZ", dao::dbMemo, 0, 2},
        {"EXAM", "CHKZ", dao::dbText, 50, 2},      {"EXAM", "LINE", dao::dbBoolean, 1, 1},
        {"EXAM", "OcPO", dao::dbLong, 4, 1},       {"EXAM", "auto", dao::dbLong, 4, 1},
        {"INF", "ASEC", dao::dbInteger, 2, 1},     {"INF", "GORODMEDKZ", dao::dbText, 255, 2},
        {"INF", "level2", dao::dbLong, 4, 1},      {"USERS", "ROLE", dao::dbByte, 1, 1},
        {"USERS", "PSSW", dao::dbText, 15, 2},     {"SPGRUP", "IDOKZ", dao::dbLong, 4, 1},
        {"SPGRUP", "DatGAK", dao::dbDate, 8, 1},   {"SPGRUP", "PRGAKMed", dao::dbText, 50, 2},
        {"SPGRUP", "frdo", dao::dbBoolean, 1, 1},  {"SPSTUD", "OtlKZ", dao::dbBoolean, 1, 1},
        {"SPSTUD", "NOMMEDKZ", dao::dbText, 13, 2}, {"SPSTUD", "StranaKZKZ", dao::dbText, 255, 2},
        {"SPSTUD", "seriaprilsvidKZ", dao::dbText, 255, 2}, {"SPSTUD", "gragd", dao::dbLong, 4, 1},
        {"SPSTUD", "datesvid", dao::dbDate, 8, 1}, {"SPSTUD", "nomDocDop", dao::dbText, 255, 2},
        {"SPOTD", "NAIMKZ", dao::dbText, 255, 2},  {"SPFORM", "NAIM2KZ", dao::dbText, 255, 2},
        {"BLANK", "nomser", dao::dbText, 250, 2},  {"BLANK", "idbl", dao::dbLong, 4, 17},
        {"SPSHABLON", "CodNP", dao::dbText, 255, 2}, {"SPMED", "level2", dao::dbLong, 4, 1},
        {"REZVISP", "NaimKZ", dao::dbMemo, 0, 2},
    };
    for (const auto& c : cases) {
        const auto def = db->GetTableDef(c.table);
        // Both lookups are fatal when they find nothing, since the pointers are dereferenced right
        // after.
        ASSERT_TRUE(def) << c.table;
        const dao::FieldDef* f = def->field(c.column);
        ASSERT_TRUE(f) << c.table << "." << c.column;
        EXPECT_EQ(f->type, c.type) << c.table << "." << c.column;
        EXPECT_EQ(f->size, c.size) << c.table << "." << c.column;
        EXPECT_EQ(f->attributes, c.attributes) << c.table << "." << c.column;
    }

    // Every table holds exactly the schema's columns, in the schema's order.
    for (const auto& t : tables) {
        // Each column becomes one string such as "IDE:4/4/17" in form, name first and then type,
        // size and attributes. Comparing the lists finds extra, absent and reordered columns at
        // once. Names are put in upper case because their case is not part of the rule.
        QStringList expected, actual;
        for (const auto& c : schema::AllColumns(t.name))
            expected << QString("%1:%2/%3/%4").arg(c.name.toUpper()).arg(c.type).arg(c.size).arg(c.attributes);
        for (const auto& f : t.fields)
            actual << QString("%1:%2/%3/%4").arg(f.name.toUpper()).arg(f.type).arg(f.size).arg(f.attributes);
        EXPECT_EQ(actual, expected) << t.name.toStdString();
    }

    // One primary key per base table except INF; none on INF and on the later tables. Besides
    // it, exactly the indexes of the keys that lists filter and join on.
    for (const auto& t : tables) {
        // True for a table that has columns in the schema and appears among the base steps under a
        // name equal apart from case. INF is a base table too but is left out, since it has no
        // primary key.
        const bool base = t.name.toUpper() != "INF" && schema::AllColumns(t.name).size() &&
                          std::any_of(schema::BaseSteps().begin(), schema::BaseSteps().end(),
                                      [&](const Step& s) { return s.table.compare(t.name, Qt::CaseInsensitive) == 0; });
        // The lookup indexes are compared as sorted "name:fields" strings, because the order in
        // which the database lists them does not matter. The primary key is skipped here and
        // examined separately below.
        QStringList expected, actual;
        for (const auto& i : schema::LookupIndexes())
            if (i.table.compare(t.name, Qt::CaseInsensitive) == 0)
                expected << i.index.name + ":" + i.index.fields.toUpper();
        for (const auto& i : t.indexes) {
            if (i.primary)
                continue;
            // A unique lookup index would reject legitimate repeats, such as many students with
            // the same group key.
            EXPECT_FALSE(i.unique) << t.name.toStdString();
            actual << i.name + ":" + i.fields.toUpper();
        }
        expected.sort();
        actual.sort();
        EXPECT_EQ(actual, expected) << t.name.toStdString();
        const auto primary = std::find_if(t.indexes.begin(), t.indexes.end(), [](const auto& i) { return i.primary; });
        if (!base) {
            EXPECT_EQ(primary, t.indexes.end()) << t.name.toStdString();
            continue;
        }
        ASSERT_NE(primary, t.indexes.end()) << t.name.toStdString();
        // The other indexes already match the expected list, so a total of one more than that list
        // means exactly one primary key. find_if alone would stop at the first and miss a second.
        EXPECT_EQ(t.indexes.size(), size_t(expected.size()) + 1) << t.name.toStdString();
        EXPECT_EQ(primary->name, "PrimaryKey");
        // The plus sign marks ascending order, as in DAO's index field lists. For EXAM, whose
        // first column is IDE, the expected text is "+IDE".
        EXPECT_EQ(primary->fields.toUpper(), "+" + t.fields.front().name.toUpper());
    }
    EXPECT_EQ(schema::LookupIndexes().size(), 10u);

    // SPOTD.NAIM is appended after IDSH.
    const auto spotd = db->GetTableDef("SPOTD");
    // Guards the subtraction on the next line: size() is unsigned, so with fewer than three fields
    // the index would wrap round to a huge number. The third column from the end is IDSH because
    // NAIM and its twin NAIMKZ follow it.
    ASSERT_GE(spotd->fields.size(), 3u);
    EXPECT_EQ(spotd->fields[spotd->fields.size() - 3].name.toUpper(), "IDSH");

    // Seed rows: NAMETABLE and SPMED come filled, SPTPGR and SPSHABLON stay empty. The two texts
    // read below, one of them from the last SPMED row, show that the Kazakh letters survive
    // storage and that the rows carry the expected keys.
    EXPECT_EQ(Count(*db, "NAMETABLE"), 9);
    EXPECT_EQ(Count(*db, "SPMED"), 35);
    EXPECT_EQ(Count(*db, "SPTPGR"), 0);
    EXPECT_EQ(Count(*db, "SPSHABLON"), 0);
    EXPECT_EQ(Value(*db, "SELECT namePole FROM NAMETABLE WHERE IDNT = 4", "namePole").toString(), "Фамилия (каз.)");
    EXPECT_EQ(Value(*db, "SELECT NAIMKZ FROM SPMED WHERE IDM = 35", "NAIMKZ").toString(),
              "Жазатайым оқиғалардан және төтенше");
    // IDT was Null in the created row and the check fills in 6. A value already there is kept, as
    // the upgrade test shows with 2. The version stamped alongside is 1.5.0.
    EXPECT_EQ(Value(*db, "SELECT IDT FROM INF", "IDT").toLong(), 6);
    EXPECT_EQ(Value(*db, "SELECT appMajor FROM INF", "appMajor").toLong(), 1);
    EXPECT_EQ(Value(*db, "SELECT appMinor FROM INF", "appMinor").toLong(), 5);
    EXPECT_EQ(Value(*db, "SELECT appRevision FROM INF", "appRevision").toLong(), 0);
}

// Checks behaviour that SQLite would not give by default: text that looks like a number, Yes/No
// values and the sort order.
TEST_F(CheckDbStructureTest, StoredValuesKeepTheirForm)
{
    auto db = dao::Database::Open(CompleteFile());
    db->Execute("INSERT INTO SPSTUD (REGNOM, Otl, FAM) VALUES (?, ?, ?)",
                {FieldValue("00123"), FieldValue(true), FieldValue("Ёлкин")});
    // The leading zeros prove that REGNOM is held as text; a numeric conversion anywhere on the
    // way would give 123.
    EXPECT_EQ(Value(*db, "SELECT REGNOM FROM SPSTUD", "REGNOM"), FieldValue("00123"));
    // Jet represents True as -1, and expressions may calculate with it. Multiplying by 1 forces
    // the number out, while the next line reads the same field as a plain Boolean.
    EXPECT_EQ(Value(*db, "SELECT Otl * 1 AS v FROM SPSTUD", "v").toLong(), -1);
    EXPECT_TRUE(Value(*db, "SELECT Otl FROM SPSTUD", "Otl").toBool());

    const char* words[] = {"кит", "Бақыт", "ель", "йод", "із", "Азат", "жук", "ёж", "игра", "Әлем", "Zoo", "12"};
    for (const char* w : words)
        db->Execute("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue(w)});
    QStringList order;
    auto rs = db->OpenRecordset("SELECT NAIM FROM SPPRED ORDER BY NAIM", dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        order << rs->Fields(0).Value().toString();
    // Digits come first, then Latin, then Cyrillic, without regard to case. The letter ё sorts
    // together with е: "ёж" precedes "ель" because ж precedes л, whereas a separate ё after е
    // would put them the other way round. The Kazakh letters stand beside their Russian relatives,
    // Ә by А and і by и, not after я as their code points would place them.
    EXPECT_EQ(order.join(' '), "12 Zoo Азат Әлем Бақыт ёж ель жук игра із йод кит");
}

// The cases rule out comparing the parts from left to right, since 0.1006.0 counts as newer than
// 1.5.0. They fit one weighted number, for instance major times 1000000 plus minor times 1000 plus
// revision: 1006000 is above 1005000, while 1.4.999 gives 1004999 and is below it. A version with
// Null parts counts as older here.
TEST_F(CheckDbStructureTest, VersionRule)
{
    struct Case {
        FieldValue major, minor, revision;
        bool newer;
    } cases[] = {
        {1, 5, 0, false},
        {1, 5, 1, true},
        {2, 0, 0, true},
        {0, 1006, 0, true},
        {1, 4, 999, false},
        {FieldValue::Null(), FieldValue::Null(), FieldValue::Null(), false},
        {1, FieldValue::Null(), 9, false},
    };
    for (const auto& c : cases) {
        const QString path = CreatedFile();
        {
            // The inner block closes this connection before the check runs. CheckDbStructure needs
            // exclusive access, so a connection still open would make it refuse the file.
            auto db = dao::Database::Open(path);
            db->Execute("UPDATE INF SET appMajor = ?, appMinor = ?, appRevision = ?", {c.major, c.minor, c.revision});
        }
        // Drops the box that a newer version in the previous round may have left, so the counts
        // below belong to this case alone.
        ui::Dialogs::ClearScript();
        EXPECT_TRUE(CheckDbStructure(path, false));
        const std::string label = (c.major.toString() + "." + c.minor.toString() + "." + c.revision.toString()).toStdString();
        if (c.newer) {
            ASSERT_EQ(Shown().size(), 1u) << label;
            EXPECT_EQ(Shown()[0].text, "Версия базы данных новее, чем версия программы. Для работы с этой базой "
                                       "рекомендуется обновить программу.");
            EXPECT_EQ(Shown()[0].icon, ui::Icon::Information);
        } else {
            EXPECT_TRUE(Shown().empty()) << label;
        }
        auto db = dao::Database::Open(path);
        auto rs = db->OpenRecordset("INF", dao::dbOpenSnapshot);
        // A newer file keeps its own three numbers; any other is overwritten with 1.5.0, including
        // parts that were Null. The comparison goes through toString, so the stored and the
        // expected value need not share a numeric type.
        const FieldValue expectMajor = c.newer ? c.major : FieldValue(1);
        const FieldValue expectMinor = c.newer ? c.minor : FieldValue(5);
        const FieldValue expectRevision = c.newer ? c.revision : FieldValue(0);
        EXPECT_EQ(rs->Fields("appMajor").Value().toString(), expectMajor.toString()) << label;
        EXPECT_EQ(rs->Fields("appMinor").Value().toString(), expectMinor.toString()) << label;
        EXPECT_EQ(rs->Fields("appRevision").Value().toString(), expectRevision.toString()) << label;
        // The newer file is upgraded all the same.
        EXPECT_TRUE(db->TableExists("BLANK")) << label;
    }
}

// Each case introduces one deviation into a copy of the base steps, builds a file from it and
// expects one exact message. A column the schema does not know is the exception: it is tolerated
// and the file passes.
TEST_F(CheckDbStructureTest, BaseTablesAreCheckedStrictly)
{
    using Mutation = std::function<void(std::vector<Step>&)>;
    // Returns a reference into the caller's steps, so that a case can change the column in place.
    // A name that is not found throws, because a mutation that changed nothing would leave a
    // correct file and hide the mistake in the case.
    auto column = [](std::vector<Step>& steps, const char* table, const char* name) -> schema::Column& {
        for (auto& s : steps)
            if (s.table == table)
                for (auto& c : s.columns)
                    if (c.name == name)
                        return c;
        throw std::runtime_error("no column");
    };
    auto step = [](std::vector<Step>& steps, const char* table) -> Step& {
        for (auto& s : steps)
            if (s.table == table)
                return s;
        throw std::runtime_error("no table");
    };
    struct Case {
        const char* what;
        Mutation mutate;
        const char* message;  // empty: the file passes
    } cases[] = {
        {"table missing", [&](auto& st) { st.erase(st.begin() + 13); },
         "Обнаружены ошибки в структуре файла базы данных! Отсутствует таблица: USERS. Продолжение работы с этим файлом невозможно."},
        {"column missing",
         [&](auto& st) {
             auto& cols = step(st, "SPSTUD").columns;
             // Removes the ninth column entry, which is REGNOM, the name that the expected message
             // gives. A twin does not have an entry of its own: it is a flag on its column, which
             // is why the next case clears the flag to lose NAIMKZ.
             cols.erase(cols.begin() + 8);
         },
         "Обнаружены ошибки в структуре файла базы данных! В таблице: SPSTUD отсутствует поле: REGNOM. Продолжение работы с этим файлом невозможно."},
        {"twin missing", [&](auto& st) { column(st, "SPBALL", "NAIM").twin = false; },
         "Обнаружены ошибки в структуре файла базы данных! В таблице: SPBALL отсутствует поле: NAIMKZ. Продолжение работы с этим файлом невозможно."},
        {"type differs", [&](auto& st) { column(st, "EXAM", "LINE") = {"LINE", dao::dbLong, 4, 1, false}; },
         "Тип данных поля LINE таблицы EXAM не соответствует формату. Продолжение работы невозможно."},
        {"text size differs", [&](auto& st) { column(st, "SPBALL", "OCEN").size = 2; },
         "Размер поля OCEN таблицы SPBALL не соответствует формату. Продолжение работы невозможно."},
        {"key is no counter", [&](auto& st) { column(st, "SPUR", "IDX").attributes = 1; },
         "Параметры поля IDX таблицы SPUR не соответствуют формату. Продолжение работы невозможно."},
        {"index missing", [&](auto& st) { step(st, "SPUCH").indexes.clear(); },
         "Обнаружены ошибки в структуре файла базы данных! В таблице: SPUCH отсутствует индекс: PrimaryKey. Продолжение работы с этим файлом невозможно."},
        {"index on another column", [&](auto& st) { step(st, "SPVDOC").indexes[0].fields = "+NAIM"; },
         "Параметры индекса PrimaryKey таблицы SPVDOC не соответствует формату. Продолжение работы невозможно."},
        {"unknown extra column", [&](auto& st) { step(st, "SPFORM").columns.push_back({"EXTRA", dao::dbText, 10, 2, false}); },
         ""},
    };
    for (const auto& c : cases) {
        // A fresh copy for each round; the mutations must not pile up or reach the shared list of
        // the schema.
        std::vector<Step> steps = schema::BaseSteps();
        c.mutate(steps);
        const QString path = NewPath();
        BuildFile(path, steps);
        ui::Dialogs::ClearScript();
        const QString message = QString::fromUtf8(c.message);
        // An empty message doubles as the expectation that the check succeeds, so the result and
        // the text cannot contradict each other within a case.
        EXPECT_EQ(CheckDbStructure(path, false), message.isEmpty()) << c.what;
        if (message.isEmpty()) {
            EXPECT_TRUE(Shown().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(Shown().size(), 1u) << c.what;
        EXPECT_EQ(Shown()[0].text, message) << c.what;
        EXPECT_EQ(Shown()[0].icon, ui::Icon::Error) << c.what;
        // The log says it too.
        {
            // The log is not cleared between rounds, so it is searched for the message instead of
            // being compared whole. The messages differ from case to case, so an earlier round
            // cannot satisfy a later one.
            QFile log(platform::ProgramPath(QStringLiteral("logger")));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.what;
            EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(message)) << c.what;
        }
        // Nothing of the later stages ran.
        auto db = dao::Database::Open(path);
        // NAMETABLE is made after the base tables have been checked, so its absence shows that the
        // check stopped at the error.
        EXPECT_FALSE(db->TableExists("NAMETABLE")) << c.what;
    }
}

// Columns that the old file lacks are added and filled, some of them from existing data, while
// columns and tables it already has keep their contents. SORT fixes the row order in which the
// results are compared.
TEST_F(CheckDbStructureTest, OldFileIsUpgradedWithItsDataConverted)
{
    const QString path = CreatedFile();
    {
        auto db = dao::Database::Open(path);
        // An older version: EXAM and SPNAGR already had kursovaya, EXAM also VidDokum.
        db->AppendField("EXAM", {"kursovaya", dao::dbBoolean, 1, 1});
        db->AppendField("EXAM", {"VidDokum", dao::dbLong, 4, 1});
        db->AppendField("SPNAGR", {"kursovaya", dao::dbBoolean, 1, 1});
        db->Execute("INSERT INTO EXAM (SORT, ID, kursovaya, VidDokum) VALUES (1, 1, True, 3)");
        db->Execute("INSERT INTO EXAM (SORT, ID, kursovaya, VidDokum) VALUES (2, 1, False, 2)");
        db->Execute("INSERT INTO SPNAGR (SORT, IDG, kursovaya) VALUES (1, 1, True)");
        db->Execute("INSERT INTO SPNAGR (SORT, IDG, kursovaya) VALUES (2, 1, False)");
        db->Execute("INSERT INTO SPSTUD (FAM) VALUES (?)", {FieldValue("Иванов")});
        db->Execute("INSERT INTO SPSTUD (FAM) VALUES (?)", {FieldValue("Петров")});
        // 1.2.0 lies below the program's 1.5.0, so the version is stamped anew. IDT is set to 2 to
        // show that a value already present is not replaced by the default 6.
        db->Execute("UPDATE INF SET IDT = 2, appMajor = 1, appMinor = 2, appRevision = 0");
        // A NAMETABLE of its own, with other columns and one row.
        db->Execute("CREATE TABLE NAMETABLE ([IDNT] COUNTER, [caption] STRING(20));");
        db->Execute("INSERT INTO NAMETABLE (caption) VALUES (?)", {FieldValue("своя")});
    }
    ASSERT_TRUE(CheckDbStructure(path, false));
    EXPECT_TRUE(Shown().empty());
    auto db = dao::Database::Open(path);

    // OcPO and OcPONagr are derived from kursovaya: True becomes 2 and False becomes 1, hence "2
    // 1". EXAM keeps its own VidDokum values 3 and 2, while SPNAGR, which had no such column, gets
    // 0. PCodSpec is multiplied by 1 to show True as -1. IIf turns Null into a visible word, since
    // an empty string would otherwise look the same.
    struct Case {
        const char* sql;
        const char* expected;  // the values of column v, row after row
    } cases[] = {
        {"SELECT OcPO AS v FROM EXAM ORDER BY SORT", "2 1"},
        {"SELECT VidDokum AS v FROM EXAM ORDER BY SORT", "3 2"},
        {"SELECT IzCHOr AS v FROM EXAM ORDER BY SORT", "0 0"},
        {"SELECT OcPONagr AS v FROM SPNAGR ORDER BY SORT", "2 1"},
        {"SELECT VidDokum AS v FROM SPNAGR ORDER BY SORT", "0 0"},
        {"SELECT gragd AS v FROM SPSTUD ORDER BY ID", "185 185"},
        {"SELECT PCodSpec * 1 AS v FROM SPSTUD ORDER BY ID", "-1 -1"},
        {"SELECT IIf(IsNull(typeDoc), \"null\", typeDoc) AS v FROM SPSTUD ORDER BY ID", "null null"},
        {"SELECT IIf(IsNull(REGNOMF), \"null\", REGNOMF) AS v FROM SPSTUD ORDER BY ID", "null null"},
        {"SELECT TopPronter AS v FROM INF", "0"},
        {"SELECT IDT AS v FROM INF", "2"},
        {"SELECT appMinor AS v FROM INF", "5"},
        {"SELECT caption AS v FROM NAMETABLE", "своя"},
        {"SELECT Count(*) AS v FROM SPMED", "35"},
    };
    for (const auto& c : cases) {
        // The values of all rows are joined by spaces, so one comparison covers the number of
        // rows, their order and their contents.
        QStringList values;
        auto rs = db->OpenRecordset(c.sql, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            values << rs->Fields("v").Value().toString();
        EXPECT_EQ(values.join(' '), QString::fromUtf8(c.expected)) << c.sql;
    }
    // An existing NAMETABLE is accepted whatever its columns are: it gains neither namePole nor
    // the nine seed rows, so the single caption is still all it holds.
    EXPECT_FALSE(db->GetTableDef("NAMETABLE")->field("namePole"));
}

// Starts from a file whose SPOTD.NAIM and its twin are Text 50. The check has to widen both to 255
// and carry the values over, with surrounding spaces removed.
TEST_F(CheckDbStructureTest, ShortSpecialityNameIsRebuiltWithItsValuesTrimmed)
{
    std::vector<Step> steps = schema::BaseSteps();
    // Appends the short column to SPOTD before the file is built. The last member of the entry is
    // the twin flag, so NAIMKZ is created with the same size.
    for (auto& s : steps)
        if (s.table == "SPOTD")
            s.columns.push_back({"NAIM", dao::dbText, 50, 2, true});
    const QString path = NewPath();
    BuildFile(path, steps);
    {
        auto db = dao::Database::Open(path);
        // Spaces on both sides of one name and in front of the other show that both ends are
        // trimmed and that the twin gets the same treatment.
        db->Execute("INSERT INTO SPOTD (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue("  Швея  "), FieldValue(" Тігінші")});
        db->Execute("INSERT INTO SPOTD (NAIM) VALUES (?)", {FieldValue("Повар")});
    }
    ASSERT_TRUE(CheckDbStructure(path, false));
    auto db = dao::Database::Open(path);
    const auto def = db->GetTableDef("SPOTD");
    ASSERT_TRUE(def->field("NAIM"));
    EXPECT_EQ(def->field("NAIM")->size, 255);
    EXPECT_EQ(def->field("NAIMKZ")->size, 255);
    // NAIM2 and NAIMKZ2 are working names of the rebuild; neither may remain once the values have
    // been moved.
    EXPECT_FALSE(def->field("NAIM2"));
    EXPECT_FALSE(def->field("NAIMKZ2"));
    // The rebuilt columns stand at the end of the table, NAIM before its twin, which is also their
    // place in a new file.
    EXPECT_EQ(def->fields[def->fields.size() - 2].name.toUpper(), "NAIM");
    EXPECT_EQ(def->fields.back().name.toUpper(), "NAIMKZ");
    // Value reads the first row, and ordering by the counter IDO makes that the row inserted
    // first.
    EXPECT_EQ(Value(*db, "SELECT NAIM FROM SPOTD ORDER BY IDO", "NAIM"), FieldValue("Швея"));
    EXPECT_EQ(Value(*db, "SELECT NAIMKZ FROM SPOTD ORDER BY IDO", "NAIMKZ"), FieldValue("Тігінші"));
    EXPECT_EQ(Value(*db, "SELECT NAIM FROM SPOTD WHERE IDO = 2", "NAIM"), FieldValue("Повар"));
}

TEST_F(CheckDbStructureTest, FailedRebuildLeavesTheNamesWhereTheyWere)
{
    // A name longer than 255 characters in an old memo column cannot go into Text 255.
    std::vector<Step> steps = schema::BaseSteps();
    // A memo column takes the 300 characters that the Text 255 column of the rebuild cannot hold,
    // so the conversion is bound to fail on that row.
    for (auto& s : steps)
        if (s.table == "SPOTD")
            s.columns.push_back({"NAIM", dao::dbMemo, 0, 2, true});
    const QString path = NewPath();
    BuildFile(path, steps);
    const QString longName = QString(300, QChar(u'я'));
    {
        auto db = dao::Database::Open(path);
        // The first name would fit and the second would not, so the failure comes with a
        // convertible row beside it. Both are read back below to show that no part of the
        // conversion stays behind.
        db->Execute("INSERT INTO SPOTD (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue("Швея"), FieldValue("Тігінші")});
        db->Execute("INSERT INTO SPOTD (NAIM) VALUES (?)", {FieldValue(longName)});
    }
    EXPECT_FALSE(CheckDbStructure(path, false));
    ASSERT_EQ(Shown().size(), 1u);
    // Number 3163 is DAO's code for data too large for its field. The start and the end of the
    // message are fixed, and the engine's description between them is left open.
    EXPECT_TRUE(Shown()[0].text.startsWith("Не удалось изменить размер текстового поля в таблице SPOTD. Ошибка: 3163 "));
    EXPECT_TRUE(Shown()[0].text.endsWith(" Закройте другие программы, использующие базу данных и отройте программу в монопольном режиме."));
    // Unlike the structural errors, this message is shown without an icon.
    EXPECT_EQ(Shown()[0].icon, ui::Icon::None);

    auto db = dao::Database::Open(path);
    const auto def = db->GetTableDef("SPOTD");
    ASSERT_TRUE(def->field("NAIM"));
    // Still a memo column with no NAIM2 beside it, so the change of structure was undone together
    // with the data.
    EXPECT_EQ(def->field("NAIM")->type, dao::dbMemo);
    EXPECT_FALSE(def->field("NAIM2"));
    EXPECT_EQ(Value(*db, "SELECT NAIM FROM SPOTD WHERE IDO = 1", "NAIM"), FieldValue("Швея"));
    EXPECT_EQ(Value(*db, "SELECT NAIM FROM SPOTD WHERE IDO = 2", "NAIM"), FieldValue(longName));
    // The version is not stamped on a failed check.
    EXPECT_TRUE(Value(*db, "SELECT appMajor FROM INF", "appMajor").isNull());
}

// Three causes of refusal, each with its own message: no file, a file that is not a database, and
// a file in use. The last part then shows that the refusal leaves no lasting effect.
TEST_F(CheckDbStructureTest, BadFiles)
{
    // No file.
    const QString missing = NewPath();
    EXPECT_FALSE(CheckDbStructure(missing, false));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, "Файл базы данных " + missing + " не найден!");
    EXPECT_EQ(Shown()[0].icon, ui::Icon::Error);
    // SQLite can create a database merely by opening an absent path, so the check must not leave
    // an empty file behind.
    EXPECT_FALSE(QFile::exists(missing));

    // Not a database.
    const QString text = NewPath();
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Это не база данных, а текст.\n");
    }
    ui::Dialogs::ClearScript();
    EXPECT_FALSE(CheckDbStructure(text, false));
    // The engine's number and description are passed on in the message, and the path appears
    // twice: once from the program's sentence and once from the engine's.
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, "Не удалось открыть файл базы данных " + text +
                                   ". Ошибка: 3343 Нераспознаваемый формат базы данных '" + text + "'.");
    EXPECT_EQ(Shown()[0].icon, ui::Icon::Error);
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), "Это не база данных, а текст.\n");
    }

    // Held by another program: refused, and the other connection still sees an unchanged file.
    const QString busy = CreatedFile();
    // The second argument asks for exclusive access. The connection stays open across the check so
    // that the check finds the file taken.
    auto other = dao::Database::Open(busy, true);
    ui::Dialogs::ClearScript();
    EXPECT_FALSE(CheckDbStructure(busy, false));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, ExclusiveMessage(busy));
    EXPECT_FALSE(other->TableExists("NAMETABLE"));
    // Closed explicitly, because the second check below depends on the file being free while this
    // variable is still in scope.
    other->Close();

    // Once the other connection is gone the same file passes, and is closed again afterwards.
    ui::Dialogs::ClearScript();
    EXPECT_TRUE(CheckDbStructure(busy, false));
    // Opening exclusively would throw if the check had kept a connection of its own, so this
    // proves that it let go of the file.
    EXPECT_NO_THROW(dao::Database::Open(busy, true)->Close());
}

// Complements VersionRule, where newer files still lacked the later tables and were upgraded. Here
// the structure is complete and the stamp 1.6.0 is above 1.5.0, so nothing remains to be written
// and the bytes must stay equal.
TEST_F(CheckDbStructureTest, NewerFileIsLeftAsItIs)
{
    const QString path = CompleteFile();
    {
        auto db = dao::Database::Open(path);
        db->Execute("UPDATE INF SET appMajor = 1, appMinor = 6, appRevision = 0");
    }
    // Taken after the block above has closed its connection, so the changed version is already in
    // the file.
    const QByteArray before = Bytes(path);
    ui::Dialogs::ClearScript();
    EXPECT_TRUE(CheckDbStructure(path, false));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].icon, ui::Icon::Information);
    EXPECT_EQ(Bytes(path), before);
}

namespace {

// Overwrites one page in the middle of the file (pages of 4096 bytes) with garbage.
void DamagePage(const QString& path, int page)
{
    // ReadWrite keeps the existing contents, whereas WriteOnly alone would truncate the file.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The page must lie within the file with something after it. For page 30 the file has to
    // exceed 31 * 4096 = 126976 bytes, and the write starts at 122880.
    ASSERT_GT(f.size(), qint64(page + 1) * 4096);
    ASSERT_TRUE(f.seek(qint64(page) * 4096));
    QByteArray junk(4096, '\0');
    // A fixed pattern makes the damage the same on each run: the bytes begin 11, 48, 85. As 37 is
    // odd, all 256 byte values occur before the pattern repeats.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 37 + 11) & 0xff);
    f.write(junk);
}

}  // namespace

// Files that cannot be worked with are refused when they are opened, with the cause's own number
// and never as a matter of exclusive access: a damaged page (3343), a file on a read-only file
// system (3027, also for the superuser). The file stays as it was.
TEST_F(CheckDbStructureTest, DamagedAndReadOnlyFilesAreRefusedWithTheirCause)
{
    // A separate file system is used because permission bits do not stop the superuser, while a
    // read-only mount does.
    blankor::test::ScopedTmpfs readOnlyDisk(8 * 1024 * 1024);
    BLANKOR_REQUIRE_MOUNT(readOnlyDisk);
    struct Case {
        const char* name;
        int number;
        const char* description;
    } cases[] = {
        {"damaged page", 3343, "Нераспознаваемый формат базы данных '%1'."},
        {"read-only file system", 3027, "Не удается обновить. База данных или объект доступны только для чтения."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = CompleteFile();
        {
            auto db = dao::Database::Open(path);
            // The 400 rows make the file long enough for page 30 to exist and lie inside it. A
            // single transaction spares a disk write for each row.
            db->BeginTrans();
            for (int i = 0; i < 400; ++i)
                db->Execute("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)",
                            {FieldValue(QString("Дисциплина %1").arg(i)), FieldValue(QString("Пән %1").arg(i))});
            db->CommitTrans();
        }
        if (c.number == 3343) {
            DamagePage(path, 30);
        } else {
            const QString mounted = readOnlyDisk.file("bkkaz.mdb");
            // The copy has to be made while the mount is still writable; only then is it switched
            // to read-only. From here on path means the copy, so the checks below serve both
            // cases.
            ASSERT_TRUE(QFile::copy(path, mounted));
            ASSERT_TRUE(readOnlyDisk.RemountReadOnly());
            path = mounted;
        }
        const QByteArray before = Bytes(path);
        // Opens the file directly first, to show that the number comes from the database layer
        // itself and is then merely reported by CheckDbStructure.
        try {
            dao::Database::Open(path, true);
            ADD_FAILURE() << "opened";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), c.number);
        }
        ui::Dialogs::ClearScript();
        EXPECT_FALSE(CheckDbStructure(path, false));
        ASSERT_EQ(Shown().size(), 1u);
        // The first description names the file and takes the path in place of %1; the second has
        // no placeholder and stays as written. The whole text is compared, so the message about
        // exclusive access cannot appear instead.
        EXPECT_EQ(Shown()[0].text, "Не удалось открыть файл базы данных " + path + ". Ошибка: " +
                                       QString::number(c.number) + " " + QString(c.description).arg(path));
        EXPECT_EQ(Bytes(path), before);
    }
    // Read-only use of a read-only file stays possible.
    EXPECT_NO_THROW(dao::Database::Open(readOnlyDisk.file("bkkaz.mdb"), false, true)->Close());
}

// An upgrade that cannot be written (the disk fills up while the new tables and columns are saved)
// is a failure with its real cause, and the file stays as it was, at whichever point the space
// runs out.
TEST_F(CheckDbStructureTest, UpgradeOnAFullDiskFailsAndLeavesTheFileUnchanged)
{
    // Different amounts of free space make the write fail at different moments, from no room at
    // all up to 44 KB, which is still too little for the upgrade. Each round mounts a disk of its
    // own, so the rounds do not affect one another.
    for (const long long spare : {0LL, 8LL * 1024, 16LL * 1024, 24LL * 1024, 32LL * 1024, 40LL * 1024, 44LL * 1024}) {
        SCOPED_TRACE(spare);
        blankor::test::ScopedTmpfs disk(4 * 1024 * 1024);
        BLANKOR_REQUIRE_MOUNT(disk);
        const QString path = disk.file(QStringLiteral("bkkaz.mdb"));
        // A file fresh from create mode lacks the later tables and columns, so the check has to
        // write. It is copied before the disk is filled, while there is still room for it.
        ASSERT_TRUE(QFile::copy(CreatedFile(), path));
        ASSERT_TRUE(disk.FillLeaving(spare));
        const QByteArray before = Bytes(path);
        ui::Dialogs::ClearScript();
        EXPECT_FALSE(CheckDbStructure(path, false));
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_TRUE(Shown()[0].text.contains(QStringLiteral("Ошибка: 3035 Недостаточно места на диске")))
            << Shown()[0].text.toStdString();
        EXPECT_EQ(Bytes(path), before);
        // SQLite keeps its rollback journal under this name. A journal left behind would mean a
        // transaction still waiting to be undone at the next open.
        EXPECT_FALSE(QFile::exists(path + "-journal"));
        // The log names SQLite's own code and message behind the number.
        const QString log = QString::fromUtf8(Bytes(platform::ProgramPath("logger")));
        EXPECT_TRUE(log.contains(QStringLiteral("3035 Недостаточно места на диске или превышены системные ресурсы. "
                                                "[SQLite 13: database or disk is full]")))
            << log.right(400).toStdString();
        // Removed so that the next round finds the error in the log only if it was written during
        // that round.
        QFile::remove(platform::ProgramPath("logger"));
    }
}

namespace {

// The indexes of a table other than its primary key, as "name:fields".
QStringList LookupIndexesOf(dao::Database& db, const QString& table)
{
    QStringList out;
    const auto def = db.GetTableDef(table);
    for (const auto& i : def->indexes)
        if (!i.primary)
            out << i.name + ":" + i.fields.toUpper();
    // Sorted, because callers compare the list with an expected one and the order in which the
    // indexes were created does not matter.
    out.sort();
    return out;
}

// Rows of the keys the indexes cover, as text.
QStringList Rows(dao::Database& db, const QString& sql)
{
    QStringList out;
    auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        // One string per row with its fields separated by a bar, so a list comparison shows a
        // changed value, a lost row or a different order.
        QStringList row;
        for (int i = 0; i < rs->FieldCount(); ++i)
            row << rs->Fields(i).Value().toString();
        out << row.join('|');
    }
    return out;
}

}  // namespace

// The check gives a file the indexes of the keys that lists filter and join on: an older file
// made without them gets them with its rows unchanged, a file that has them, or an index of its
// own over such a key, passes as it is.
TEST_F(CheckDbStructureTest, FilesGetTheIndexesOfTheKeysListsFilterOn)
{
    // Entries have the form table:name:fields. ListOrder covers four columns, and the separators
    // inside its field list are semicolons, so splitting at the colons stays unambiguous.
    const QStringList students = {"SPSTUD:ListOrder:+IDG;+FAM;+IM;+OTCH", "SPSTUD:REGNOM:+REGNOM"};
    const QStringList groups = {"SPGRUP:Dat:+Dat", "SPGRUP:DatMed:+DatMed"};
    const QStringList all = QStringList{"SPSTUD:IDG:+IDG", "EXAM:ID:+ID", "EXAM:IDD:+IDD", "SPNAGR:IDD:+IDD",
                                        "SPNAGR:IDG:+IDG", "BLANK:IDBD:+IDBD"} +
                            students + groups;
    struct Case {
        const char* what;
        std::function<QString()> make;
        QStringList expected;  // table:name:fields
    } cases[] = {
        {"older file without them", [] { return CreatedFile(); }, all},
        {"file that has them", [] { return CompleteFile(); }, all},
        {"file with an index of its own on a key",
         [] {
             const QString path = CreatedFile();
             // The temporary connection lasts until the end of this statement and is then closed,
             // so the check can have the file to itself. ByGroup covers IDG, so the expected list
             // holds it in place of the usual IDG index: a key counts as indexed whatever the name
             // of its index.
             dao::Database::Open(path)->Execute("CREATE INDEX ByGroup ON SPSTUD (IDG);");
             return path;
         },
         QStringList{"SPSTUD:ByGroup:+IDG", "EXAM:ID:+ID", "EXAM:IDD:+IDD", "SPNAGR:IDD:+IDD", "SPNAGR:IDG:+IDG",
                     "BLANK:IDBD:+IDBD"} +
             students + groups},
    };
    const QStringList keys = {
        "SELECT ID, IDG, FAM FROM SPSTUD ORDER BY ID",
        "SELECT IDE, ID, IDD, SORT FROM EXAM ORDER BY IDE",
        "SELECT IDN, IDG, IDD, SORT FROM SPNAGR ORDER BY IDN",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.make();
        QStringList before;
        {
            auto db = dao::Database::Open(path);
            db->BeginTrans();
            // Group keys come from s % 3 + 1, so student 1 goes to group 2 and student 3 to group
            // 1, ten students in each of three groups. With four EXAM rows per student that makes
            // 120, giving the new indexes repeated keys to cover.
            for (int s = 1; s <= 30; ++s) {
                db->Execute("INSERT INTO SPSTUD (IDG, FAM) VALUES (?, ?)", {FieldValue(s % 3 + 1), FieldValue(QString("Студент %1").arg(s))});
                for (int d = 1; d <= 4; ++d)
                    db->Execute("INSERT INTO EXAM (ID, IDD, SORT) VALUES (?, ?, ?)", {FieldValue(s), FieldValue(d), FieldValue(d)});
            }
            for (int d = 1; d <= 4; ++d)
                db->Execute("INSERT INTO SPNAGR (IDG, IDD, SORT) VALUES (?, ?, ?)", {FieldValue(d % 3 + 1), FieldValue(d), FieldValue(d)});
            db->CommitTrans();
            // Read before the check and again after it with the same queries. Each is ordered by
            // the counter key, so a new index cannot change the order in which the rows arrive.
            for (const QString& sql : keys)
                before << Rows(*db, sql);
        }
        ui::Dialogs::ClearScript();
        ASSERT_TRUE(CheckDbStructure(path, false));
        EXPECT_TRUE(Shown().empty());
        // The check of a file that has them leaves them as they are.
        ASSERT_TRUE(CheckDbStructure(path, false));
        auto db = dao::Database::Open(path);
        QStringList after;
        for (const QString& sql : keys)
            after << Rows(*db, sql);
        EXPECT_EQ(after, before);
        for (const char* table : {"SPSTUD", "EXAM", "SPNAGR", "BLANK", "SPGRUP"}) {
            QStringList expected;
            // section(':', 0, 0) picks the table and section(':', 1) keeps the rest, so
            // "SPGRUP:Dat:+Dat" contributes "DAT:+DAT" to SPGRUP. The actual entries are put in
            // upper case as well, which leaves letter case out of the comparison.
            for (const QString& e : c.expected)
                if (e.section(':', 0, 0) == table)
                    expected << e.section(':', 1).toUpper();
            expected.sort();
            QStringList actual = LookupIndexesOf(*db, table);
            for (QString& a : actual)
                a = a.toUpper();
            EXPECT_EQ(actual, expected) << table;
        }
    }
}

// An open that fails for a cause that is neither a lock nor the file (the check of the pages cannot
// start its thread: no room for its stack) is shown with that cause's own words, not as a matter of
// exclusive access; the file stays as it was.
TEST_F(CheckDbStructureTest, AnOpenThatFailsForAnotherCauseNamesIt)
{
    // A complete file needs no upgrade, so the failure below can only come from opening it.
    const QString path = CompleteFile();
    const QByteArray before = Bytes(path);
    pthread_attr_t usual, huge;
    // The usual attributes are saved first, because the change below applies to the whole process
    // and has to be undone.
    ASSERT_EQ(pthread_getattr_default_np(&usual), 0);
    ASSERT_EQ(pthread_attr_init(&huge), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t(1) << 47), 0);  // more than the address space
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    ui::Dialogs::ClearScript();
    // The result is stored and not asserted yet: a fatal assertion here would leave the test with
    // the huge stack size still in force for later threads.
    const bool opened = CheckDbStructure(path, false);
    pthread_setattr_default_np(&usual);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&usual);
    EXPECT_FALSE(opened);
    ASSERT_EQ(Shown().size(), 1u);
    // EAGAIN is what pthread_create returns when it lacks the resources for a thread. The words
    // are taken from the C++ library at run time, since they can vary with the system and its
    // language. Number 3000 stands in front of them because the cause has no DAO number of its
    // own.
    const QString words = QString::fromLocal8Bit(std::generic_category().message(EAGAIN).c_str());
    EXPECT_EQ(Shown()[0].text, "Не удалось открыть файл базы данных " + path + ". Ошибка: 3000 " + words);
    EXPECT_EQ(Shown()[0].icon, ui::Icon::Error);
    EXPECT_EQ(Bytes(path), before);
}

// The check of a file reads and writes the organisation's row a column at a time: the version it
// compares and stamps, the print shop it fills in, the column an older file gets; a text of
// megabytes there is neither copied out of the file nor converted on the way (one of 300 MB held
// the open for more than a minute, then for eleven seconds; two megabytes are enough to tell, a
// single copy or conversion of them being over the byte counters' allowance). A file that holds
// the program's version already is not written at all.
TEST_F(CheckDbStructureTest, TheVersionStampReadsNoOtherValueOfTheRow)
{
    const QString big(1024 * 1024, QChar(u'я'));  // 2 MB as stored, a long text to the recordsets
    const struct {
        const char* name;
        std::function<QString()> make;
        const char* change;  // what the file holds besides the text
        long printShop;      // INF.IDT after the check
    } cases[] = {
        {"a file of an earlier version", [] { return CompleteFile(); },
         "UPDATE INF SET NAIM = ?, IDT = 2, appMajor = 1, appMinor = 4, appRevision = 7", 2},
        {"a file whose print shop is empty", [] { return CompleteFile(); },
         "UPDATE INF SET NAIM = ?, IDT = Null, appMajor = 1, appMinor = 4, appRevision = 7", 6},
        {"a file of the first version, without the later columns",
         [] {
             const QString path = NewPath();
             BuildFile(path, schema::BaseSteps());
             return path;
         },
         "UPDATE INF SET NAIM = ?", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make();
        {
            // Storing the text converts it too, so this happens before the counters are read, and
            // the connection is closed before the check.
            auto db = dao::Database::Open(path);
            db->Execute(QString::fromUtf8(c.change), {FieldValue(big)});
        }
        // The counters are running totals, so their values from before the check are kept and only
        // the differences are judged.
        const std::int64_t converted = dao::testing::TextBytesConverted();
        const std::int64_t copied = dao::testing::LongTextBytesCopied();
        ui::Dialogs::ClearScript();
        ASSERT_TRUE(CheckDbStructure(path, false));
        EXPECT_TRUE(Shown().empty());
        // One pass over the text costs 2097152 bytes, twice the limit of 1048576, so even a single
        // conversion or copy is detected while the small values of the row have ample room.
        EXPECT_LT(dao::testing::TextBytesConverted() - converted, 1024 * 1024);
        EXPECT_LT(dao::testing::LongTextBytesCopied() - copied, 1024 * 1024);
        {
            auto db = dao::Database::Open(path);
            // Len and Right are worked out inside the query, which verifies the long text by its
            // length and its last three letters without fetching it whole.
            auto rs = db->OpenRecordset("SELECT appMajor, appMinor, appRevision, IDT, TopPronter, Len(NAIM) AS n, "
                                        "Right(NAIM, 3) AS tail FROM INF",
                                        dao::dbOpenSnapshot);
            EXPECT_EQ(rs->Fields("appMajor").Value().toLong(), 1);
            EXPECT_EQ(rs->Fields("appMinor").Value().toLong(), 5);
            EXPECT_EQ(rs->Fields("appRevision").Value().toLong(), 0);
            EXPECT_EQ(rs->Fields("IDT").Value().toLong(), c.printShop);
            EXPECT_EQ(rs->Fields("TopPronter").Value().toString(), QStringLiteral("0"));
            // size() counts UTF-16 units and я takes one, so both sides are 1048576 characters
            // although the text occupies twice as many bytes.
            EXPECT_EQ(rs->Fields("n").Value().toLong(), big.size());
            EXPECT_EQ(rs->Fields("tail").Value().toString(), QStringLiteral("яяя"));
            // The end right after the first row confirms that the stamp changed the existing row
            // and did not add another.
            rs->MoveNext();
            EXPECT_TRUE(rs->Eof());
        }
        // After the first check the file holds version 1.5.0 and lacks nothing, so the second must
        // leave every byte as it is, even for the file that began without the later columns.
        const QByteArray stamped = Bytes(path);
        ASSERT_TRUE(CheckDbStructure(path, false));
        EXPECT_EQ(Bytes(path), stamped);
    }
}
