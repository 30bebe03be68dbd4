// Copies of a curriculum into final grades and into other groups.
#include "import/curriculum_copy.h"
#include "platform/ui/long_work.h"

#include "refbook/list_view.h"
#include "refbook/refbook_fixture.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "data/log.h"
#include "platform/settings/program_folder.h"
#include "support/child_case.h"
#include "support/full_disk.h"
#include "support/progress_watch.h"
#include "support/session_end_case.h"

#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace {

// Runs the curriculum copies on a new database with scripted message boxes. SetUp lays down one
// group with two students and a curriculum, and a second group with neither. Tests of the copy
// into grades go through Open(), which shows the reference window on the source group, and read
// the result with Rows(); tests of the copy into other groups set app::CurGroupId and drive the
// dialog directly.
class CurriculumCopy : public refbook::test::DatabaseFixture {
protected:
    // Keys of the rows made in SetUp: group is the source "Б 31", other the empty "Б 32", student
    // is Абаев and second is Борисов, both in the source group.
    int group = 0, other = 0, student = 0, second = 0;

    void SetUp() override
    {
        OpenNew(1);
        ui::Dialogs::SetScripted(true);
        app::StartupComplete = true;
        for (const char* g : {"Б 31", "Б 32"})
            Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"), {dao::FieldValue(g), dao::FieldValue(g)});
        other = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
        // The two groups are inserted one after the other, so the first has the key just below the
        // last one. The students' keys are worked out the same way.
        group = other - 1;
        // typeDoc 0 ties both students to the curriculum of kind 0; the retraining test changes it
        // to 3 to reach a kind without rows.
        for (const char* name : {"Абаев", "Борисов"})
            Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IDG, typeDoc, REGNOM, regnomDoc) VALUES (?, ?, 0, '1', '1')"),
                 {dao::FieldValue(name), dao::FieldValue(group)});
        second = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
        student = second - 1;
        // Curriculum of kind 0: three rows in SORT order 3, 1, 2 (the copy follows SORT); one of kind 1.
        const struct {
            const char* naim;
            int sort;
            int kind;
        } rows[] = {{"Третья", 3, 0}, {"Первая", 1, 0}, {"Вторая", 2, 0}, {"Другой вид", 4, 1}};
        for (const auto& r : rows) {
            // The subject goes in first because the curriculum row below takes its key through
            // LastId; another insert into SPPRED between the two would link the wrong subject.
            Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"), {dao::FieldValue(r.naim), dao::FieldValue(r.naim)});
            Exec(QStringLiteral("INSERT INTO SPNAGR (IDG, IDD, NAIM, CH, SORT, VidDokum, OcPONagr, IDZ) VALUES (?, ?, ?, '72', ?, ?, 1, 0)"),
                 {dao::FieldValue(group), dao::FieldValue(LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"))),
                  dao::FieldValue(r.naim), dao::FieldValue(r.sort), dao::FieldValue(r.kind)});
        }
    }
    void TearDown() override
    {
        ui::LongWork::SetImmediate(false);
        // The window goes before the base class tears the database down. The options hook is
        // cleared as well, since the tests install lambdas holding references to their own locals,
        // which are gone by now.
        window.reset();
        import::CopyOptionsDialog() = nullptr;
        DatabaseFixture::TearDown();
    }
    // Both globals are set before the window is constructed. A second call replaces the window and
    // leaves references from an earlier call dangling.
    refbook::ReferenceWindow& Open(int kind, int family = 0)
    {
        app::CurSpravKind = kind;
        app::CurDocFamily = family;
        window = std::make_unique<refbook::ReferenceWindow>();
        window->show();
        window->Form_Activate();
        window->SelectFilter(0, window->Cm1[0]->findData(group));
        // The second filter can be without entries, depending on the window; it is set only where
        // it offers some.
        if (window->Cm1[1]->count() > 0)
            window->SelectFilter(1, window->Cm1[1]->findData(0));
        return *window;
    }
    // The student's rows of a family: "name/sort order" in SORT order.
    QString Rows(int id, int family)
    {
        // The result is the names alone, joined with commas. IDE settles the order of rows with
        // equal SORT, and a student without rows gives an empty string.
        auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT NAIM FROM EXAM WHERE ID=? AND VidDokum=? ORDER BY SORT, IDE"),
                                             dao::dbOpenSnapshot, {dao::FieldValue(id), dao::FieldValue(family)});
        QStringList out;
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).Value().toString();
        return out.join(QLatin1Char(','));
    }
    std::unique_ptr<refbook::ReferenceWindow> window;
};

TEST_F(CurriculumCopy, OneStudentInsertThenAppendAddsNothingTwice)
{
    refbook::ReferenceWindow& w = Open(0);
    ASSERT_EQ(w.Спр->Count(), 2);
    // List rows are keyed by "R" and the student's key.
    w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(student)));
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    import::CopyFromCurriculum(w);
    // SORT values 3, 1, 2 come out as Первая, Вторая, Третья. The fourth curriculum row is of kind
    // 1 and stays out.
    EXPECT_EQ(Rows(student, 0), QStringLiteral("Первая,Вторая,Третья"));

    // A graded row stays; "Нет" appends only what is missing, twice changes nothing more.
    Exec(QStringLiteral("DELETE FROM EXAM WHERE NAIM='Вторая'"));
    // The first run puts the deleted Вторая back at the end, not at its old place; the second
    // finds the three names present and adds nothing.
    for (int run = 0; run < 2; ++run) {
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        // Now that the student has rows, a second question follows the first: "Нет" keeps them and
        // adds, "Да" clears them first.
        ui::Dialogs::QueueAnswer(ui::Answer::No);
        import::CopyFromCurriculum(w);
        EXPECT_EQ(Rows(student, 0), QStringLiteral("Первая,Третья,Вторая"));
    }
    // "Да" replaces the rows.
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    import::CopyFromCurriculum(w);
    EXPECT_EQ(Rows(student, 0), QStringLiteral("Первая,Вторая,Третья"));
}

TEST_F(CurriculumCopy, RetrainingWindowTakesTheStudentsOwnDocumentKind)
{
    // An old row in family 1 makes the copy ask its second question; the "Да" queued for it must
    // remove this row.
    Exec(QStringLiteral("INSERT INTO EXAM (ID, NAIM, VidDokum, SORT) VALUES (?, 'Старая', 1, 1)"), {dao::FieldValue(student)});
    refbook::ReferenceWindow& w = Open(0, 2);
    const int row = w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(student));
    ASSERT_GE(row, 0);
    w.Спр->SelectOnly(row);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    import::CopyFromCurriculum(w);
    // The window was opened with family 2, yet the rows land under VidDokum 1. Their subjects come
    // from the curriculum of kind 0, which is the student's typeDoc.
    EXPECT_EQ(Rows(student, 1), QStringLiteral("Первая,Вторая,Третья"));

    // A kind without curriculum rows deletes nothing.
    Exec(QStringLiteral("UPDATE SPSTUD SET typeDoc=3 WHERE ID=?"), {dao::FieldValue(student)});
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    import::CopyFromCurriculum(w);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("В учебном плане группы нет дисциплин для этого вида документа."));
    EXPECT_EQ(Rows(student, 1), QStringLiteral("Первая,Вторая,Третья"));
}

TEST_F(CurriculumCopy, GroupCopyByFamilyAndModeAndAllOrNothing)
{
    // A row of family 3 lies outside the three families the group copy writes, so it has to
    // survive each copy below.
    Exec(QStringLiteral("INSERT INTO EXAM (ID, NAIM, VidDokum, SORT) VALUES (?, 'Справка', 3, 1)"), {dao::FieldValue(student)});
    refbook::ReferenceWindow& w = Open(5);
    import::CurriculumCopyOptions options{false, 0};
    bool asked = false;
    import::CopyOptionsDialog() = [&](QWidget*) {
        // The lambda holds asked and options by reference, so later changes to them take effect
        // without installing it again.
        asked = true;
        return std::optional(options);
    };
    import::CopyCurriculumToGroup(w, group, 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Копирование выполнено успешно."));
    // The options {false, 0} mean replacing, in families 0, 1 and 2 at once.
    for (int id : {student, second})
        for (int family : {0, 1, 2})
            EXPECT_EQ(Rows(id, family), QStringLiteral("Первая,Вторая,Третья")) << id << family;
    EXPECT_EQ(Rows(student, 3), QStringLiteral("Справка"));

    // Append into one family adds nothing new.
    options = {true, 2};
    // 2 students with 3 families of 3 subjects make 18 rows, and the one of family 3 makes 19.
    const int before = GetRecordCount(QStringLiteral("SELECT * FROM EXAM"));
    import::CopyCurriculumToGroup(w, group, 0);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM")), before);

    // A refused third insert leaves everything as it was.
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(),
                           "CREATE TRIGGER refuse BEFORE INSERT ON EXAM WHEN NEW.VidDokum = 2 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // With the copied rows gone, one row is left. The trigger lets families 0 and 1 through and
    // refuses family 2, so the copy fails after it may already have written rows; a count of 1
    // afterwards shows they were taken back.
    Exec(QStringLiteral("DELETE FROM EXAM WHERE VidDokum < 3"));
    options = {false, 0};
    import::CopyCurriculumToGroup(w, group, 0);
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(QStringLiteral("Не удалось записать данные. Ошибка: ")));
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM")), 1);

    // A group without students is refused before the options.
    asked = false;
    import::CopyCurriculumToGroup(w, other, 0);
    // The flag was reset just before, so it would show the options dialog being opened for a group
    // without students.
    EXPECT_FALSE(asked);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("В выбранной группе \"Б 32\" нет студентов. Копирование невозможно."));
}

// The group copy shows its progress; "Отмена" after the first student leaves no student a copied row.
TEST_F(CurriculumCopy, GroupCopyStoppedWithCancelWritesNothing)
{
    // TearDown switches this off again, so it does not reach the next test.
    ui::LongWork::SetImmediate(true);
    refbook::ReferenceWindow& w = Open(5);
    import::CopyOptionsDialog() = [](QWidget*) { return std::optional(import::CurriculumCopyOptions{false, 0}); };
    QString shown;
    QTimer watch;
    // The copy runs inside one call, so this timer gets its turn only when the copy lets events
    // through. It looks for the progress window then and presses its button.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QProgressDialog* progress : blankor::test::ShownProgressDialogs()) {
            if (progress->isVisible() && progress->value() >= 1) {  // the first student is copied by now
                // The label is read before the press, while the dialog is still up.
                shown = progress->labelText();
                blankor::test::PressCancel(progress);
            }
        }
    });
    watch.start(0);
    const int before = GetRecordCount(QStringLiteral("SELECT * FROM EXAM"));
    import::CopyCurriculumToGroup(w, group, 0);
    watch.stop();
    EXPECT_EQ(shown, QStringLiteral("Скопировать из учебного плана в итоговые оценки"));
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM")), before);
    // A cancelled copy may show no box at all, so the pointer is tested first; only the success
    // message is ruled out.
    EXPECT_TRUE(!ui::Dialogs::LastShown() || ui::Dialogs::LastShown()->text != QStringLiteral("Копирование выполнено успешно."));
}

// The students of the group cannot be read (another program has changed the table under the
// window while the options were being chosen): the user is told why, and nothing is copied.
TEST_F(CurriculumCopy, GroupCopyWhoseStudentsCannotBeReadSaysWhyAndWritesNothing)
{
    refbook::ReferenceWindow& w = Open(5);
    // ASSERT_EQ needs a function returning void and leaves just this lambda, so a failed rename is
    // reported while the test goes on.
    const auto rename = [](const char* sql) {
        ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
    };
    import::CopyOptionsDialog() = [&rename](QWidget*) {
        // Renaming here, inside the options step, lets the check for students before it pass on
        // the intact table; the later reading of the list is what fails.
        rename("ALTER TABLE SPSTUD RENAME COLUMN typeDoc TO typeDocAway");
        return std::optional(import::CurriculumCopyOptions{false, 0});
    };
    const int before = GetRecordCount(QStringLiteral("SELECT * FROM EXAM"));
    // Drops the boxes recorded so far, so that the count of one below covers this copy alone.
    ui::Dialogs::ClearScript();
    import::CopyCurriculumToGroup(w, group, 0);
    // The column gets its name back before the next ASSERT, which could leave the test early.
    rename("ALTER TABLE SPSTUD RENAME COLUMN typeDocAway TO typeDoc");
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    // The column gone, the query takes its name for a parameter: the data layer's own words.
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              QStringLiteral("Не удалось прочитать список студентов группы. Ошибка: 3061 Слишком мало параметров. Требуется 1."));
    EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM")), before);
}

// The copy into other groups shows its progress; "Отмена" after a group was copied takes every
// copied row back and closes the choice.
TEST_F(CurriculumCopy, OtherGroupsCopyStoppedWithCancelWritesNothing)
{
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 33', 'Б 33')"));
    // The dialogs take the source group from this global, so it is set before one is constructed.
    app::CurGroupId = group;
    const int before = GetRecordCount(QStringLiteral("SELECT * FROM SPNAGR"));
    import::CopyTargetGroupsDialog dialog;
    // The source group is listed too: Б 31, Б 32 and Б 33.
    ASSERT_EQ(dialog.Отд->topLevelItemCount(), 3);
    dialog.Command2_Click(0);
    {
        blankor::test::ProgressWatch watch(2);  // two of the three groups are done: one target at least
        dialog.Command1_Click();
        EXPECT_TRUE(watch.Cancelled());
        EXPECT_TRUE(watch.OfferedCancel());
        EXPECT_EQ(watch.Texts(), QStringList{QStringLiteral("Скопировать в группы")});
    }
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPNAGR")), before);
    // Level 0 shows that the cancelled copy left no transaction open, which later writes would
    // otherwise fall into.
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A disk that fills up part-way through the copy into other groups: no group keeps a copied row
// (none written one by one after the database gave up the transaction), and the user is told.
TEST_F(CurriculumCopy, OtherGroupsCopyOnAFullDiskWritesNothing)
{
    AppDatabase->BeginTrans();
    // With the 4 rows of SetUp the source has 304, so two target groups ask for 608 rows with
    // mostly long names. That gives the copy enough to write for the disk to run full part-way.
    for (int i = 0; i < 300; ++i)
        Exec(QStringLiteral("INSERT INTO SPNAGR (IDG, NAIM, SORT, VidDokum) VALUES (?, ?, ?, 0)"),
             {dao::FieldValue(group), dao::FieldValue(QStringLiteral("Дисциплина %1 ").arg(i) + QString(100, QChar(u'д'))),
              dao::FieldValue(10 + i)});
    AppDatabase->CommitTrans();
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 33', 'Б 33')"));
    app::CurGroupId = group;
    const int before = GetRecordCount(QStringLiteral("SELECT * FROM SPNAGR"));
    // SQLite keeps the highest AUTOINCREMENT key given out in sqlite_sequence. A rollback restores
    // it, but rows inserted and then deleted would leave it raised, so comparing it shows more
    // than the row count does.
    const QString sequence =
        GetSqlValue(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name='SPNAGR'"), QStringLiteral("seq")).toString();
    import::CopyTargetGroupsDialog dialog;
    dialog.Command2_Click(0);
    // The limit comes after the preparations, so that those writes and the dialog's own loading
    // are not what hits it.
    ASSERT_TRUE(blankor::test::FillDiskAfter(*AppDatabase, 3));
    dialog.Command1_Click();
    // Exactly one box: the failure is not repeated for each row or group.
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              QStringLiteral("Не удалось записать данные. Ошибка: 3035 Недостаточно места на диске или превышены системные ресурсы."));
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPNAGR")), before);
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name='SPNAGR'"), QStringLiteral("seq")).toString(),
              sequence);
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
}

TEST_F(CurriculumCopy, OtherGroupsSkipTheSourceAndAskBeforeAdding)
{
    app::CurGroupId = group;
    auto tickAll = [](import::CopyTargetGroupsDialog& d) { d.Command2_Click(0); };
    {
        import::CopyTargetGroupsDialog dialog;
        ASSERT_EQ(dialog.Отд->topLevelItemCount(), 2);
        tickAll(dialog);
        dialog.Command1_Click();
    }
    // The copy takes the whole curriculum, the three rows of kind 0 and the one of kind 1.
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPNAGR WHERE IDG=?"), {dao::FieldValue(other)}), 4);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPNAGR WHERE IDG=?"), {dao::FieldValue(group)}), 4);
    // Copied rows get their own key as SORT instead of the source's 1 to 4.
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPNAGR WHERE IDG=? AND SORT=IDN"), {dao::FieldValue(other)}), 4);

    // Again: the question names the group and defaults to "Нет"; "Да" doubles.
    for (ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        import::CopyTargetGroupsDialog dialog;
        tickAll(dialog);
        ui::Dialogs::QueueAnswer(answer);
        dialog.Command1_Click();
        // The question is the last box shown after either answer, so no success message follows
        // it. The box is copied out because the next round shows another.
        const ui::ShownBox box = *ui::Dialogs::LastShown();
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Учебный план для группы Б 32(Б 32) уже был введен.")));
        EXPECT_EQ(box.defaultButton, ui::Answer::No);
    }
    // "Нет" leaves the 4 rows and "Да" adds 4 more. Had "Нет" copied as well, there would be 12.
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPNAGR WHERE IDG=?"), {dao::FieldValue(other)}), 8);
}

// The student of the one-student copy is the one selected when the command is given: the list
// read anew under the question (its selection on another row) changes nothing of whom it copies to.
TEST_F(CurriculumCopy, TheStudentIsTheOneSelectedWhenTheCommandIsGiven)
{
    refbook::ReferenceWindow& w = Open(0);
    w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(student)));
    // Real message boxes are needed here: their event loop is what lets the timer below run while
    // the question is open.
    ui::Dialogs::SetScripted(false);
    QTimer look;
    bool moved = false;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QMessageBox* box = blankor::test::MessageUp();
        if (!box)
            return;
        // The selection moves to the second student under the first question only, and before the
        // button is pressed, so the copy continues with a changed list.
        if (box->text() == QStringLiteral("Скопировать перечень дисциплин из учебного плана?")) {
            w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(second)));
            moved = true;
        }
        box->button(QMessageBox::Yes)->click();
    });
    look.start(10);
    import::CopyFromCurriculum(w);
    look.stop();
    ui::Dialogs::SetScripted(true);
    // Without this check the test would pass even if the question never appeared under the
    // expected text.
    EXPECT_TRUE(moved);
    EXPECT_EQ(Rows(student, 0), QStringLiteral("Первая,Вторая,Третья"));
    EXPECT_EQ(Rows(second, 0), QString());
}

// The end of the session (SIGTERM) under either question of the one-student copy of a graded
// student: the grades stay as they were, and the log says which answer the question took. Each
// case runs in a child process of this program that runs the command as the program does.
TEST_F(CurriculumCopy, ASessionsEndUnderItsQuestionsLeavesTheGradesAsTheyWere)
{
    const struct {
        // name picks the case in the child, endUnder is the text of the box the session ends
        // under, pressYes the text of a box to be answered "Да" before it, and logged the words
        // expected in the log. The first case ends under the first question, so it has nothing to
        // press.
        const char* name;
        const char* endUnder;
        const char* pressYes;
        // The second question must close with "Отмена" and not "Нет", because "Нет" there means
        // adding the missing subjects.
        const char* logged;
    } cases[] = {
        {"the copy asked", "Скопировать перечень дисциплин из учебного плана?", "",
         "на вопрос \"Скопировать перечень дисциплин из учебного плана?\" принят ответ \"Нет\""},
        {"clear or add asked", "Список дисциплин с оценками у данного студента не пуст",
         "Скопировать перечень дисциплин из учебного плана?", "принят ответ \"Отмена\""},
    };
    // Its presence makes this same test act as the child, and its value names the case to run.
    const char* const variable = "BLANKOR_CURRICULUM_SESSION_CASE";
    // The student's rows of the documents family, each with its grade.
    const auto graded = [this] {
        // Each row reads "name=grade key", so a changed grade shows up as well as a lost or added
        // row.
        auto rs = AppDatabase->OpenRecordset(
            QStringLiteral("SELECT NAIM, IDB FROM EXAM WHERE ID=? AND VidDokum=0 ORDER BY SORT, IDE"), dao::dbOpenSnapshot,
            {dao::FieldValue(student)});
        QStringList out;
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).Value().toString() + QLatin1Char('=') + rs->Fields(1).Value().toString();
        return out.join(QLatin1Char(','));
    };
    if (qEnvironmentVariableIsSet(variable)) {
        for (const auto& c : cases) {
            if (qEnvironmentVariable(variable) != QString::fromUtf8(c.name))
                continue;
            // A grade key that exists in SPBALL. The three rows share SORT 0, so IDE keeps them in
            // the order of insertion.
            const int grade = GetSqlValue(QStringLiteral("SELECT Min(IDB) AS b FROM SPBALL"), QStringLiteral("b")).toLong();
            for (const char* naim : {"Первая", "Вторая", "Третья"})
                Exec(QStringLiteral("INSERT INTO EXAM (ID, NAIM, VidDokum, IDB, SORT) VALUES (?, ?, 0, ?, 0)"),
                     {dao::FieldValue(student), dao::FieldValue(naim), dao::FieldValue(grade)});
            refbook::ReferenceWindow& w = Open(0);
            w.Спр->SelectOnly(w.Спр->Model()->FindKey(QStringLiteral("R%1").arg(student)));
            const QString before = graded();
            const int status = blankor::test::RunAsTheProgram(
                [&] {
                    // Armed before the copy, because the call below does not return until its
                    // questions are closed.
                    blankor::test::EndTheSessionUnder(QString::fromUtf8(c.endUnder), QString::fromUtf8(c.pressYes));
                    import::CopyFromCurriculum(w);
                },
                &WriteLog);
            // The child reports through three lines: how the loop ended, the state of the grades
            // and whether the answer was logged. The parent compares them in this order.
            blankor::test::NoteLine(QStringLiteral("loop ended %1").arg(status));
            blankor::test::NoteLine(graded() == before ? QStringLiteral("grades as they were")
                                                       : QStringLiteral("grades: ") + before + QStringLiteral(" -> ") + graded());
            blankor::test::NoteLine(
                blankor::test::LinesWith(platform::ProgramPath(QStringLiteral("logger")), QString::fromUtf8(c.logged)).isEmpty()
                    ? QStringLiteral("not logged")
                    : QStringLiteral("logged"));
        }
        // Ends the child here; going on would make it start children of its own.
        return;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString notes =
            QDir(blankor::test::NewTempDir(QStringLiteral("session"))).filePath(QStringLiteral("notes.txt"));
        // The filter repeats this test's full name as text, so renaming the test means changing it
        // here too.
        EXPECT_EQ(blankor::test::RunCaseInChild(
                      QStringLiteral("CurriculumCopy.ASessionsEndUnderItsQuestionsLeavesTheGradesAsTheyWere"),
                      {{QString::fromLatin1(variable), QString::fromUtf8(c.name)},
                       {QString::fromLatin1(blankor::test::kSessionNotes), notes}},
                      notes, 120000),
                  (QStringList{QStringLiteral("loop ended 0"), QStringLiteral("grades as they were"),
                               QStringLiteral("logged")}));
    }
}

}  // namespace
