// An import killed in the middle leaves all of its rows or none, in a file that opens cleanly. The
// import runs in a child process (this program, filtered to the helper case) killed at each point.
#include "import/grade_sheet.h"
#include "import/import_engine.h"

#include "refbook/combo_lists.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"
#include "support/kill_point.h"

#include <gtest/gtest.h>

namespace {

using import::ImportListRow;

// The parent test and the killed child both run on this fixture. The parent makes a new database.
// The child opens the file whose path the parent hands over in an environment variable, so both
// work on the same data.
class ImportKill : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        if (!blankor::test::BeginKillChild()) {
            OpenNew(1);
            // The grade rows in the helper name this group, and their layout asks only for
            // students and disciplines to be added, so the group is put in beforehand.
            Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31')"));
            refbook::EnsureBaseGrades();
            return;
        }
        app::BuildAllCatalogues();
        AppDatabase = dao::Database::Open(qEnvironmentVariable("BLANKOR_IMPORT_KILL_DB"), true);
    }
    int Count(const char* table)
    {
        return GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM ") + QLatin1String(table), QStringLiteral("n")).toLong();
    }
};

// The child: "reference…" imports 3000 disciplines, "grades…" a grade sheet of 1000 new students
// with three new disciplines each; "…-rows" holds halfway through the rows, "…-commit" as the
// pass commits, "…-done" after it.
TEST_F(ImportKill, Helper)
{
    if (!blankor::test::IsKillChild())
        GTEST_SKIP() << "runs only as the child of ImportKill.AllOrNothing";
    const QString stage = blankor::test::KillStage();
    // 1500 is half of the 3000 reference rows. The grade pass adds 3 + 1000 + 3000 = 4003 rows, so
    // the same number stops it partway too.
    if (stage.endsWith("-rows"))
        blankor::test::HoldAtRowChange(*AppDatabase, 1500);
    if (stage.endsWith("-commit"))
        blankor::test::HoldAtCommit(AppDatabase->Handle(), 1);
    import::PassResult result;
    if (stage.startsWith("reference")) {
        import::ImportContext ctx;
        ctx.code = 2;
        ctx.set = import::BuildImportColumnSet(2);
        ctx.fieldTypes = import::TargetFieldTypes(*AppDatabase, import::ImportTableOf(2), ctx.set);
        QVector<ImportListRow> rows;
        for (int i = 1; i <= 3000; ++i) {
            ImportListRow r;
            r.sheetRow = i + 1;
            // The number in the name keeps the 3000 disciplines distinct, which lets the parent
            // count one new row for each.
            r.cells = QStringList{QStringLiteral("Дисциплина %1").arg(i), QStringLiteral("Пән %1").arg(i), QString()};
            rows.push_back(r);
        }
        result = import::ImportRowsPass(*AppDatabase, ctx, rows, {});
        EXPECT_EQ(result.count, 3000);
    } else {
        import::ImportContext ctx;
        ctx.code = 100;
        ctx.set = import::BuildImportColumnSet(100);
        // These columns are appended in the order of the last three cells of each row below: "5"
        // for Физика, "4" for Химия, "3" for Право.
        for (const char* d : {"Физика", "Химия", "Право"})
            ctx.set.Append(import::ImportColumn{d, 2, 4, "idb", "ocen", "SPBALL", 0, 0}, QStringLiteral("72"));
        QVector<ImportListRow> rows;
        for (int i = 1; i <= 1000; ++i) {
            ImportListRow r;
            r.sheetRow = i + 1;
            r.cells = QStringList{"Б 31", QStringLiteral("Студент%1").arg(i), "Иван", "", "5", "4", "3"};
            rows.push_back(r);
        }
        import::GradeSheetLayout layout;
        layout.addStudents = layout.addDisciplines = true;
        result = import::GradeSheetPass(*AppDatabase, ctx, rows, layout, false, {});
        // The pass counts grades, not sheet rows: 1000 students with 3 disciplines each give 3000.
        EXPECT_EQ(result.count, 3000);
    }
    EXPECT_FALSE(result.failed) << result.error.toStdString();
    // In a "…-done" stage nothing held the pass, so the child waits here and is killed after its
    // commit.
    blankor::test::HoldForKill();
}

TEST_F(ImportKill, AllOrNothing)
{
    const QString path = AppDatabase->Name();
    const QString mark = blankor::test::NewTempDir("mark") + "/holding";
    // The counts are taken before the first child runs, so rows already in the new database do not
    // matter.
    const int disciplines = Count("SPPRED"), students = Count("SPSTUD"), grades = Count("EXAM");
    const struct {
        const char* stage;
        int disciplines, students, grades;  // added
    } cases[] = {
        {"reference-rows", 0, 0, 0},  {"reference-commit", 0, 0, 0}, {"reference-done", 3000, 0, 0},
        {"grades-rows", 0, 0, 0},     {"grades-commit", 0, 0, 0},    {"grades-done", 3, 1000, 3000},
    };
    // The six stages share one file, so the expected totals add up. The 3000 disciplines of
    // "reference-done" are still expected in "grades-rows", and "grades-done" brings them to 3003.
    int added[3] = {0, 0, 0};
    for (const auto& c : cases) {
        // The parent closes the file before the child opens it, and reopens it after the kill so
        // that the counts show what the file holds.
        CloseDatabase();
        ASSERT_TRUE(blankor::test::RunChildAndKill("ImportKill.Helper", c.stage, mark, {{"BLANKOR_IMPORT_KILL_DB", path}}));
        AppDatabase = dao::Database::Open(path, true);
        ASSERT_TRUE(AppDatabase) << c.stage;
        EXPECT_EQ(blankor::test::IntegrityCheck(AppDatabase->Handle()), "ok") << c.stage;
        added[0] += c.disciplines;
        added[1] += c.students;
        added[2] += c.grades;
        EXPECT_EQ(Count("SPPRED"), disciplines + added[0]) << c.stage;
        EXPECT_EQ(Count("SPSTUD"), students + added[1]) << c.stage;
        EXPECT_EQ(Count("EXAM"), grades + added[2]) << c.stage;
    }
}

}  // namespace
