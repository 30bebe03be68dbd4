// The grade rows of a copied student, copied inside the save's transaction.
#include "card/copy_grades.h"

#include "student_card_fixture.h"

using namespace card;
using namespace card::test;
using dao::FieldValue;

namespace {

// Runs the grade copy against a real database and checks three things: the questions asked, the
// EXAM rows written and what the transaction leaves behind. SetUp gives the source student three
// rows and a second student one row. Save then plays the surrounding transaction and reports its
// outcome, and Rows turns a student's stored rows into text for comparison. Answers must be queued
// before Save, because the copy asks its questions while it runs.
class CopyGradesTest : public StudentCardTest {
protected:
    void SetUp() override
    {
        StudentCardTest::SetUp();
        group = AddGroup("Б 31");
        source = AddStudent(group, "Ахметова");
        // Three rows stored out of their order: SORT 30, 10, 20.
        const struct {
            int sort, idd;
            const char *naim, *naimKz, *ch, *chKz;
            int idb, ocpo;
        } rows[] = {
            {30, 103, "третья", "үшінші", "72", "72 сағ", 5, 3},
            {10, 101, "первая", "бірінші", "144", "144 сағ", 4, 0},
            {20, 102, "вторая", "екінші", "36", "36 сағ", 3, 2},
        };
        // IDZ, LINE, kursovaya and VidDokum are the same in all three rows; they read back as 7,
        // -1, 0 and 2 in the expected text.
        for (const auto& r : rows)
            Exec("INSERT INTO EXAM (SORT, ID, IDD, NAIM, NAIMKZ, CH, CHKZ, IDB, IDZ, LINE, kursovaya, OcPO, VidDokum) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 7, True, False, ?, 2)",
                 {FieldValue(r.sort), FieldValue(source), FieldValue(r.idd), FieldValue(r.naim), FieldValue(r.naimKz),
                  FieldValue(r.ch), FieldValue(r.chKz), FieldValue(r.idb), FieldValue(r.ocpo)});
        // A row of a different student, with discipline 999, would show up among the copied rows
        // if the copy did not select by student.
        other = AddStudent(group, "Белова");
        Exec("INSERT INTO EXAM (SORT, ID, IDD, IDB) VALUES (1, ?, 999, 1)", {FieldValue(other)});
    }
    // Runs the copy as the save does: in a transaction with the new student row, committed when the
    // copy goes on, rolled back when it is cancelled or fails.
    struct Outcome {
        bool goesOn = false;
        bool threw = false;
        int newStudent = 0;
    };
    Outcome Save()
    {
        Outcome o;
        AppDatabase->BeginTrans();
        // The student is inserted after BeginTrans, so a rollback removes the new student together
        // with any grade rows already copied.
        o.newStudent = AddStudent(group, "Ахметова");
        FakeCard card = StudentCard(source, true);
        try {
            o.goesOn = CopyStudentGrades(card, *AppDatabase, source, o.newStudent);
        } catch (const dao::DaoError&) {
            o.threw = true;
        }
        // goesOn stays false when the copy throws, because the assignment never completes.
        // Answering No to the first question still returns true, so the student is committed
        // without grades.
        if (o.goesOn && !o.threw)
            AppDatabase->CommitTrans();
        else
            AppDatabase->Rollback();
        return o;
    }
    QStringList Rows(int student)
    {
        QStringList out;
        auto rs = AppDatabase->OpenRecordset(
            "SELECT * FROM EXAM WHERE ID=? ORDER BY SORT", dao::dbOpenSnapshot, {FieldValue(student)});
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList r;
            // The order of the columns matters to the callers: IDB is at index 5, where the test
            // blanks it out.
            for (const char* c : {"IDD", "NAIM", "NAIMKZ", "CH", "CHKZ", "IDB", "IDZ", "LINE", "kursovaya", "OcPO",
                                  "VidDokum"})
                r << rs->Fields(QString::fromUtf8(c)).Value().toString();
            // The inserts do not set IDE, so its number is not compared; the text records only
            // whether SORT equals it. The source rows have SORT 10, 20 and 30, while a copied row
            // is expected to carry its own IDE.
            r << (rs->Fields("SORT").Value() == rs->Fields("IDE").Value() ? "sort=ide" : "sort!=ide");
            out << r.join('|');
        }
        return out;
    }
    int StudentCount() { return GetSqlValue("SELECT Count(ID) AS n FROM SPSTUD", "n").toLong(); }
    int group = 0, source = 0, other = 0;
};

const char kFirst[] =
    "У копируемого студента уже был заполнен список дисциплин и итоговых оценок. Копировать список дисциплин?";
const char kSecond[] = "Копировать дисциплины вместе с итоговыми отметками?";

TEST_F(CopyGradesTest, AnswersDecideWhatIsCopied)
{
    // The order follows the source's SORT (10, 20, 30), not the order of insertion, which was 103,
    // 101, 102.
    const QStringList withGrades{"101|первая|бірінші|144|144 сағ|4|7|-1|0|0|2|sort=ide",
                                 "102|вторая|екінші|36|36 сағ|3|7|-1|0|2|2|sort=ide",
                                 "103|третья|үшінші|72|72 сағ|5|7|-1|0|3|2|sort=ide"};
    QStringList withoutGrades;
    for (QString r : withGrades) {
        QStringList parts = r.split('|');
        parts[5] = "";
        withoutGrades << parts.join('|');
    }
    // Only Yes to the first question leads to the second. No there goes on with no rows, and
    // Cancel at either question stops the save.
    const struct {
        const char* name;
        std::vector<ui::Answer> answers;
        int questions;
        bool goesOn;
        QStringList copied;
    } cases[] = {
        {"Yes, Yes", {ui::Answer::Yes, ui::Answer::Yes}, 2, true, withGrades},
        {"Yes, No", {ui::Answer::Yes, ui::Answer::No}, 2, true, withoutGrades},
        {"No", {ui::Answer::No}, 1, true, {}},
        {"Cancel", {ui::Answer::Cancel}, 1, false, {}},
        {"Yes, Cancel", {ui::Answer::Yes, ui::Answer::Cancel}, 2, false, {}},
    };
    for (const auto& tc : cases) {
        ui::Dialogs::ClearScript();
        // Counted afresh for each case, because the three cases that go on commit their student
        // and raise the total for the next.
        const int studentsBefore = StudentCount();
        for (ui::Answer a : tc.answers)
            ui::Dialogs::QueueAnswer(a);
        const Outcome o = Save();
        EXPECT_EQ(o.goesOn, tc.goesOn) << tc.name;
        EXPECT_FALSE(o.threw) << tc.name;
        // Must stop the test on a mismatch, since the loop below indexes Shown() up to this count.
        ASSERT_EQ(int(ui::Dialogs::Shown().size()), tc.questions) << tc.name;
        for (int i = 0; i < tc.questions; ++i) {
            const ui::ShownBox& box = ui::Dialogs::Shown()[size_t(i)];
            EXPECT_EQ(box.text, i == 0 ? kFirst : kSecond) << tc.name;
            EXPECT_EQ(box.buttons, ui::Buttons::YesNoCancel);
            EXPECT_EQ(box.icon, ui::Icon::Question);
            EXPECT_EQ(box.defaultButton, ui::Answer::No);
        }
        EXPECT_EQ(Rows(o.newStudent), tc.copied) << tc.name;
        EXPECT_EQ(StudentCount(), studentsBefore + (tc.goesOn ? 1 : 0)) << tc.name;
    }
    // After five saves, three of them committed, the rows of both existing students must still be
    // there in the same number.
    EXPECT_EQ(Rows(other).size(), 1);
    EXPECT_EQ(Rows(source).size(), 3);
}

TEST_F(CopyGradesTest, StudentWithoutGradesIsNotAsked)
{
    // No answer is queued, as a source without EXAM rows must let the save go on without a
    // question.
    const int empty = AddStudent(group, "Пустов");
    FakeCard card = StudentCard(empty, true);
    EXPECT_TRUE(CopyStudentGrades(card, *AppDatabase, empty, empty + 1));
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST_F(CopyGradesTest, AFailingInsertRollsBackTheWholeSave)
{
    // The third copied row (discipline 103) collides with a row the new student will already hold.
    Exec("CREATE UNIQUE INDEX StudentDiscipline ON EXAM (ID, IDD)");
    // The colliding row has to exist before Save creates the student, so the ID is predicted here
    // and confirmed by the ASSERT after the save.
    const int next = LastId("SPSTUD", "ID") + 1;
    Exec("INSERT INTO EXAM (SORT, ID, IDD) VALUES (1, ?, 103)", {FieldValue(next)});
    // Counted after the colliding row is planted, so that row belongs to the expected total; the
    // copies of 101 and 102 must not.
    const int examBefore = GetSqlValue("SELECT Count(IDE) AS n FROM EXAM", "n").toLong();
    const int studentsBefore = StudentCount();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    const Outcome o = Save();
    ASSERT_EQ(o.newStudent, next);
    EXPECT_TRUE(o.threw);
    EXPECT_EQ(GetSqlValue("SELECT Count(IDE) AS n FROM EXAM", "n").toLong(), examBefore);
    EXPECT_EQ(StudentCount(), studentsBefore);
}

}  // namespace
