// The student rules inside the card's save: the number check before the transaction, the grade
// copy inside it.
#include "card/card_save.h"
#include "card/student_rules.h"

#include "shell/app_state.h"
#include "student_card_fixture.h"

using namespace card;
using namespace card::test;
using dao::FieldValue;

namespace {

// Saves student cards through SaveCard and then reads the outcome, the boxes and the SPSTUD and
// EXAM tables. SetUp puts the rules into fresh hooks, because the hooks are shared by the whole
// program. Card() prepares both the card and the application's globals, and has to be called
// before each save: a successful save leaves the new student's ID in CurRecordId. A refused save
// must return Stay, change no table and keep state.modified set.
class StudentSaveTest : public StudentCardTest {
protected:
    void SetUp() override
    {
        StudentCardTest::SetUp();
        Hooks() = CardHooks{};
        InstallCardRules();
        group = AddGroup("Б 31");
        holder = AddStudent(group, "Ахметова", {{"REGNOM", FieldValue("17")}});
        // SORT runs against the order of insertion: IDD 100, 101, 102 get SORT 3, 2, 1. Ordered by
        // SORT, 102 comes first, so a copy that lost the order would be noticed.
        for (int i = 0; i < 3; ++i)
            Exec("INSERT INTO EXAM (SORT, ID, IDD, IDB) VALUES (?, ?, ?, 4)",
                 {FieldValue(3 - i), FieldValue(holder), FieldValue(100 + i)});
        app::DialogResult = false;
    }
    FakeCard Card(int recordId, bool copy, const QString& regnom)
    {
        FakeCard c = StudentCard(recordId, copy);
        ChooseGroup(c, group);
        c.openerGroupId = group;
        c.shownPage = 2;
        for (int row = 0; row < int(c.Page(0).size()); ++row)  // both surnames are required
            if (QString::fromUtf8(c.Page(0)[size_t(row)].caption) == "! Фамилия (рус.)")
                c.SetText(0, row, "Новиков");
        c.SetList(2, c.Row(2, "Тип документа"), {{"Диплом", 0}}, 0);
        SetTextOf(c, 2, "Регистрационный номер", regnom);
        // The record ID and the copy flag are given twice, to the card and to the globals, and the
        // two must agree.
        app::CurRecordId = recordId;
        app::CopyRecordFlag = copy;
        state.modified = true;
        return c;
    }
    int Students() { return GetSqlValue("SELECT Count(ID) AS n FROM SPSTUD", "n").toLong(); }
    int Grades() { return GetSqlValue("SELECT Count(IDE) AS n FROM EXAM", "n").toLong(); }
    CardSaveState state;
    int group = 0, holder = 0;
};

TEST_F(StudentSaveTest, ClashAnswersDecideWhatIsStored)
{
    const struct {
        ui::Answer answer;
        SaveOutcome outcome;
        const char* stored;  // REGNOM of the new student; "" when none is stored
    } cases[] = {
        {ui::Answer::No, SaveOutcome::Stay, ""},
        {ui::Answer::Yes, SaveOutcome::Saved, "18"},
        {ui::Answer::Cancel, SaveOutcome::Saved, "17"},
    };
    for (const auto& tc : cases) {
        ui::Dialogs::ClearScript();
        const int before = Students();
        FakeCard c = Card(0, false, "17");
        ui::Dialogs::QueueAnswer(tc.answer);
        EXPECT_EQ(SaveCard(c, state), tc.outcome);
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_TRUE(ui::Dialogs::Shown()[0].text.startsWith("Такой регистрационный номер диплома имеется у студента"))
            << ui::Dialogs::Shown()[0].text.toStdString();
        // An empty string stands for a refused save, where the number of students must not change.
        if (*tc.stored) {
            EXPECT_EQ(Students(), before + 1);
            EXPECT_EQ(Column(app::CurRecordId, "REGNOM"), tc.stored);
            // Takes the stored student away again, so that the next round finds 17 held by
            // Ахметова alone and 18 free.
            Exec("DELETE FROM SPSTUD WHERE ID=?", {FieldValue(app::CurRecordId)});
        } else {
            EXPECT_EQ(Students(), before);
            EXPECT_TRUE(state.modified);
        }
    }
}

TEST_F(StudentSaveTest, CopiedStudentTakesHisGradeListInTheSameTransaction)
{
    // Cancel in the second question: nothing at all is stored.
    FakeCard cancelled = Card(holder, true, "21");
    // Nobody holds 21, so neither answer goes to a question about a number; both belong to the
    // copying itself.
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Cancel);
    EXPECT_EQ(SaveCard(cancelled, state), SaveOutcome::Stay);
    EXPECT_EQ(Students(), 1);
    EXPECT_EQ(Grades(), 3);

    ui::Dialogs::ClearScript();
    FakeCard copy = Card(holder, true, "21");
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    EXPECT_EQ(SaveCard(copy, state), SaveOutcome::Saved);
    const int newStudent = app::CurRecordId;
    ASSERT_NE(newStudent, holder);
    EXPECT_EQ(GetSqlValue("SELECT Count(IDE) AS n FROM EXAM WHERE ID=? AND IDB=4", "n", {FieldValue(newStudent)}).toLong(),
              3);
    EXPECT_EQ(GetSqlValue("SELECT TOP 1 IDD AS d FROM EXAM WHERE ID=? ORDER BY SORT", "d", {FieldValue(newStudent)})
                  .toLong(),
              102);  // the source row with the smallest SORT comes first

    // A copy whose grade row cannot be stored: the save-error message, nothing stored.
    ui::Dialogs::ClearScript();
    // Forbids the same discipline twice for one student, which lets the grade copy be made to
    // fail.
    Exec("CREATE UNIQUE INDEX StudentDiscipline ON EXAM (ID, IDD)");
    // Foretells the ID the next student will get. The row stored for it with IDD 101 collides with
    // the second of the three copied grades.
    const int next = LastId("SPSTUD", "ID") + 1;
    Exec("INSERT INTO EXAM (SORT, ID, IDD) VALUES (1, ?, 101)", {FieldValue(next)});
    const int grades = Grades();
    const int students = Students();
    FakeCard failing = Card(holder, true, "22");
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    // Unlike Cancel, No in the second question lets the save go on, and it fails only in the
    // database.
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_EQ(SaveCard(failing, state), SaveOutcome::Stay);
    ASSERT_EQ(ui::Dialogs::Shown().size(), 3u);
    EXPECT_TRUE(ui::Dialogs::Shown()[2].text.startsWith("Возникла ошибка при сохранении данных."));
    // The counts were taken after the colliding row was added. Equal counts show that the new
    // student and any grades already copied were rolled back together.
    EXPECT_EQ(Grades(), grades);
    EXPECT_EQ(Students(), students);
    EXPECT_TRUE(state.modified);
}

}  // namespace
