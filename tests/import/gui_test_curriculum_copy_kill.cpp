// A curriculum copy killed in the middle leaves all of it or nothing, in a file that opens
// cleanly. The copy runs in a child process (this program, filtered to the helper case) killed at
// each point.
#include "import/curriculum_copy.h"

#include "refbook/refbook_fixture.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "support/kill_point.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kStudents = 300, kGroups = 30, kSubjects = 10;

class CurriculumCopyKill : public refbook::test::DatabaseFixture {
protected:
    // The source group "Б 0" with its students and a curriculum of kind 0; groups "Б 1".."Б 30"
    // without one; the first student already holds a grade row of family 0.
    void SetUp() override
    {
        ui::Dialogs::SetScripted(true);
        app::StartupComplete = true;
        if (blankor::test::BeginKillChild()) {
            app::BuildAllCatalogues();
            AppDatabase = dao::Database::Open(qEnvironmentVariable("BLANKOR_COPY_KILL_DB"), true);
            return;
        }
        OpenNew(1);
        AppDatabase->BeginTrans();
        for (int g = 0; g <= kGroups; ++g)
            Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"),
                 {dao::FieldValue(QStringLiteral("Б %1").arg(g)), dao::FieldValue(QStringLiteral("Б %1").arg(g))});
        const int group = GetSqlValue(QStringLiteral("SELECT IDG FROM SPGRUP WHERE NAIM='Б 0'"), QStringLiteral("IDG")).toLong();
        for (int i = 1; i <= kStudents; ++i)
            Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IDG, typeDoc) VALUES (?, ?, 0)"),
                 {dao::FieldValue(QStringLiteral("Студент%1").arg(i)), dao::FieldValue(group)});
        for (int i = 1; i <= kSubjects; ++i) {
            Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"),
                 {dao::FieldValue(QStringLiteral("Дисциплина %1").arg(i)), dao::FieldValue(QStringLiteral("Пән %1").arg(i))});
            Exec(QStringLiteral("INSERT INTO SPNAGR (IDG, IDD, NAIM, CH, SORT, VidDokum, OcPONagr, IDZ) VALUES (?, ?, ?, '72', ?, 0, 1, 0)"),
                 {dao::FieldValue(group), dao::FieldValue(LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"))),
                  dao::FieldValue(QStringLiteral("Дисциплина %1").arg(i)), dao::FieldValue(i)});
        }
        Exec(QStringLiteral("INSERT INTO EXAM (ID, NAIM, VidDokum, SORT) VALUES (?, 'Старая', 0, 1)"),
             {dao::FieldValue(LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID")))});
        AppDatabase->CommitTrans();
    }
    int Count(const QString& sql) { return GetRecordCount(sql); }
};

// The child: "students…" copies the curriculum into the final grades of every student of the group
// (the table cleared first), "groups…" into the curricula of all other groups; "…-rows" holds in
// the middle of the rows, "…-commit" as the copy commits, "…-done" after it.
TEST_F(CurriculumCopyKill, Helper)
{
    if (!blankor::test::IsKillChild())
        GTEST_SKIP() << "runs only as the child of CurriculumCopyKill.AllOrNothing";
    const QString stage = blankor::test::KillStage();
    if (stage.endsWith("-rows"))
        blankor::test::HoldAtRowChange(*AppDatabase, stage.startsWith("students") ? 4000 : 150);
    if (stage.endsWith("-commit"))
        blankor::test::HoldAtCommit(AppDatabase->Handle(), 1);
    const int group = GetSqlValue(QStringLiteral("SELECT IDG FROM SPGRUP WHERE NAIM='Б 0'"), QStringLiteral("IDG")).toLong();
    if (stage.startsWith("students")) {
        app::CurSpravKind = 5;
        app::CurDocFamily = 0;
        refbook::ReferenceWindow window;
        import::CopyOptionsDialog() = [](QWidget*) { return std::optional(import::CurriculumCopyOptions{false, 0}); };
        import::CopyCurriculumToGroup(window, group, 0);
        EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Копирование выполнено успешно."));
    } else {
        app::CurGroupId = group;
        import::CopyTargetGroupsDialog dialog;
        dialog.Command2_Click(0);
        dialog.Command1_Click();
    }
    blankor::test::HoldForKill();
}

TEST_F(CurriculumCopyKill, AllOrNothing)
{
    const QString path = AppDatabase->Name();
    const QString mark = blankor::test::NewTempDir("mark") + "/holding";
    const int curriculum = Count(QStringLiteral("SELECT * FROM SPNAGR"));
    const struct {
        const char* stage;
        int grades;      // EXAM rows after the kill
        int curricula;   // SPNAGR rows added
    } cases[] = {
        {"students-rows", 1, 0},   {"students-commit", 1, 0}, {"students-done", kStudents * 3 * kSubjects, 0},
        {"groups-rows", 0, 0},     {"groups-commit", 0, 0},   {"groups-done", 0, kGroups * kSubjects},
    };
    for (const auto& c : cases) {
        CloseDatabase();
        ASSERT_TRUE(blankor::test::RunChildAndKill("CurriculumCopyKill.Helper", c.stage, mark, {{"BLANKOR_COPY_KILL_DB", path}}));
        AppDatabase = dao::Database::Open(path, true);
        ASSERT_TRUE(AppDatabase) << c.stage;
        EXPECT_EQ(blankor::test::IntegrityCheck(AppDatabase->Handle()), "ok") << c.stage;
        if (QString(c.stage).startsWith("students")) {
            EXPECT_EQ(Count(QStringLiteral("SELECT * FROM EXAM")), c.grades) << c.stage;
            EXPECT_EQ(Count(QStringLiteral("SELECT * FROM EXAM WHERE NAIM='Старая'")), c.grades == 1 ? 1 : 0) << c.stage;
        } else {
            EXPECT_EQ(Count(QStringLiteral("SELECT * FROM SPNAGR")), curriculum + c.curricula) << c.stage;
        }
    }
}

}  // namespace
