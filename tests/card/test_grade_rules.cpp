// Checks of final-grade, curriculum and discipline rows, and the sub-heading row offered after a
// section row, on a card without widgets over a database of the program's schema.
#include "card/grade_rules.h"

#include "card/field_tables.h"
#include "card/fake_card.h"
#include "platform/dao/database.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"
#include "support/full_disk.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using card::test::FakeCard;
using dao::FieldValue;
using ui::Answer;
using ui::Dialogs;

// Checks the questions that grade, curriculum and discipline rows raise before they are saved, and
// the sub-heading row offered after a section row. A test puts rows into a new database, fills a
// FakeCard, queues the answers, calls one rule and compares its result, the boxes shown and the
// focused row. The rules take part of their input from app globals such as CurDocFamily,
// CurGroupId and CurRecordId, so these are set before the call. Many cases share one database,
// which is why the loops clear dialogs and rows between them.
const QString kDuplicateGrade = QStringLiteral(
    "Такая дисциплина (строка) уже имеется в этом списке у данного студента. Вы хотите ввести еще одну строку с таким "
    "же наименованием?");
// The curriculum's question differs from this one by a single word and is spelled out in
// CurriculumChecks, so the two cannot share the constant.
const QString kEmptyGradeDiscipline = QStringLiteral(
    "Наименование дисциплины не заполнено. Если в этой строке необходима оценка, то такая строка будет распечатана в "
    "документах, но не будет видна в итоговой ведомости оценок. Продолжить?");
const QString kNoGrade = QStringLiteral("Оценка не была введена. Продолжить?");
const QString kDuplicateCurriculum = QStringLiteral(
    "Такая дисциплина (строка) уже имеется в учебном плане данной группы. Вы хотите ввести еще одну строку с таким же "
    "наименованием?");

// Joins the texts of the boxes in the order shown, so one comparison covers their number, order
// and wording. It is empty when nothing was shown.
QString Texts()
{
    QStringList out;
    for (const auto& box : Dialogs::Shown())
        out << box.text;
    return out.join(QStringLiteral(" | "));
}

class GradeRulesTest : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(1);
        // These globals outlive a test, so a value left by the one before would change which rows
        // count as duplicates.
        app::CurDocFamily = 0;
        app::CurRecordId = 0;
        app::CurGroupId = 0;
        // Discipline looks a row up by name, so the three names must not exist twice.
        Exec("DELETE * FROM SPPRED WHERE NAIM IN ('Раздел А', 'Математика', 'Физика')");
        section = AddDiscipline("Раздел А", true);
        math = AddDiscipline("Математика", false);
        physics = AddDiscipline("Физика", false);
    }
    // The flag goes to isNotPred, which marks a section or sub-heading rather than a subject. The
    // flag, besides a few fixed names, decides whether a sub-heading is offered after the row.
    int AddDiscipline(const QString& name, bool flagged)
    {
        Exec("INSERT INTO SPPRED (NAIM, NAIMKZ, isNotPred) VALUES (?, ?, ?)",
             {FieldValue(name), FieldValue(name), FieldValue(flagged)});
        return LastId("SPPRED", "IDD");
    }
    int Discipline(const QString& name)
    {
        // An absent name has to come out as key 0; SubheadingOffer relies on that to see whether
        // the sub-heading must be put back.
        return GetSqlValue("SELECT IDD FROM SPPRED WHERE NAIM=?", "IDD", {FieldValue(name)}).toLong();
    }
    int AddGrade(int student, int discipline, int sort, int family = 0)
    {
        Exec("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) VALUES (?, ?, ?, ?)",
             {FieldValue(student), FieldValue(discipline), FieldValue(sort), FieldValue(family)});
        return LastId("EXAM", "IDE");
    }
    int AddCurriculumRow(int group, int discipline, int sort, int docKind)
    {
        Exec("INSERT INTO SPNAGR (IDG, IDD, SORT, VidDokum) VALUES (?, ?, ?, ?)",
             {FieldValue(group), FieldValue(discipline), FieldValue(sort), FieldValue(docKind)});
        return LastId("SPNAGR", "IDN");
    }
    // A final-grade card of student 7 with a discipline (0 = none) and a grade chosen or not.
    FakeCard GradeCard(int discipline, bool graded = true)
    {
        FakeCard c(0, {{0, card::FieldTable(0, 0)}});
        c.SetList(0, 0, {{"Иванов", 7}}, 0);
        // Turns the key into the entry's position: section 0, math 1, physics 2. A key of 0
        // matches none of them and gives -1, nothing chosen.
        c.SetList(0, 1, {{"Раздел А(Раздел А)", section}, {"Математика(Математика)", math}, {"Физика(Физика)", physics}},
                  discipline == section ? 0 : discipline == math ? 1 : discipline == physics ? 2 : -1);
        c.SetList(0, 10, {{"отлично", 5}}, graded ? 0 : -1);
        return c;
    }
    // "discipline:sort" of a student's grades (or a group's curriculum) in SORT order.
    QString Rows(const QString& table, const QString& parent, int parentId)
    {
        QStringList out;
        auto rs = AppDatabase->OpenRecordset("SELECT SPPRED.NAIM, " + table + ".SORT FROM " + table +
                                                 " LEFT JOIN SPPRED ON SPPRED.IDD=" + table + ".IDD WHERE " + table +
                                                 "." + parent + "=? ORDER BY " + table + ".SORT",
                                             dao::dbOpenSnapshot, {FieldValue(parentId)});
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).Value().toString() + ":" + rs->Fields(1).Value().toString();
        return out.join(QStringLiteral(" "));
    }
    // Filled by SetUp before a test body builds its case table, so the cases can hold them as
    // plain numbers, with 0 left free for no discipline.
    int section = 0, math = 0, physics = 0;
};

}  // namespace

TEST(GradeTextRules, TrailingEmptyLines)
{
    // A text ends with an empty line when only blanks follow its last break; a tab is not a blank
    // here, so "a\tb\n\t" stays whole. The two functions are not mirror images: "  " has no break,
    // so the first says false, yet trimming empties it. In "  a\n \r\n" both breaks go and the
    // leading blanks stay.
    struct Case {
        const char* text;
        bool ends;
        const char* trimmed;
    } cases[] = {
        {"a\r\n  ", true, "a"},
        {"\n", true, ""},
        {"  ", false, ""},
        {"a\r", true, "a"},
        {"", false, ""},
        {"  a\n \r\n", true, "  a"},
        {"a \n b", false, "a \n b"},
        {"\r\n", true, ""},
        {"a\tb\n\t", false, "a\tb\n\t"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(card::EndsWithNewLine(text), c.ends) << c.text;
        EXPECT_EQ(card::TrimTrailingNewLines(text), QString::fromUtf8(c.trimmed)) << c.text;
    }
}

TEST_F(GradeRulesTest, FinalGradeChecks)
{
    // Student 7 has math in family 0 and physics in family 1, and student 8 has the section. A
    // duplicate needs the same student, family and discipline, so each of these rows can be missed
    // by changing one of the three.
    const int existing = AddGrade(7, math, 1, 0);
    AddGrade(7, physics, 2, 1);  // family 1 (retraining)
    AddGrade(8, section, 3, 0);  // another student

    // The opener's code is not the stored family: code 2 stands for family 1, so under it math is
    // free and physics is a duplicate. A stored row is left out of the search by its recordId, but
    // not when copy is set, since a copy becomes a new row beside the original. An empty
    // discipline is asked about before a missing grade, and the first No ends the check.
    struct Case {
        const char* name;
        int discipline;
        int family;          // CurDocFamily of the opener
        int recordId;
        bool copy;
        bool graded;
        std::vector<Answer> answers;
        bool result;
        const char* asked;   // questions in order, joined by " | "
        int focus;           // row focused, -1 none
    } cases[] = {
        {"same family asks, No stops", math, 0, 0, false, true, {Answer::No}, false, "dup", 1},
        {"same family asks, Yes saves", math, 0, 0, false, true, {Answer::Yes}, true, "dup", -1},
        {"family 1 of another window", math, 2, 0, false, true, {}, true, "", -1},
        {"family 1's own discipline", physics, 2, 0, false, true, {Answer::No}, false, "dup", 1},
        {"same discipline in family 1 is no duplicate in family 0", physics, 0, 0, false, true, {}, true, "", -1},
        {"the row itself", math, 0, existing, false, true, {}, true, "", -1},
        {"a copy of the row", math, 0, existing, true, true, {Answer::No}, false, "dup", 1},
        {"another student's discipline", section, 0, 0, false, true, {}, true, "", -1},
        {"empty discipline, No", 0, 0, 0, false, true, {Answer::No}, false, "empty", 1},
        {"empty discipline, Yes, then no grade, No", 0, 0, 0, false, false, {Answer::Yes, Answer::No}, false,
         "empty | grade", 10},
        {"empty discipline, Yes, no grade, Yes", 0, 0, 0, false, false, {Answer::Yes, Answer::Yes}, true,
         "empty | grade", -1},
        {"no grade only", section, 0, 0, false, false, {Answer::No}, false, "grade", 10},
    };
    for (const auto& c : cases) {
        // Without this the boxes of the case before would be counted in Texts().
        Dialogs::ClearScript();
        for (Answer a : c.answers)
            Dialogs::QueueAnswer(a);
        app::CurDocFamily = c.family;
        FakeCard card = GradeCard(c.discipline, c.graded);
        card.recordId = c.recordId;
        card.copy = c.copy;
        EXPECT_EQ(card::CheckFinalGradeRow(card), c.result) << c.name;
        QStringList expected;
        // The short words are replaced by the full questions and joined again as Texts() joins
        // them. Skipping empty parts makes an empty entry expect no box at all.
        for (const QString& part : QString::fromUtf8(c.asked).split(" | ", Qt::SkipEmptyParts))
            expected << (part == "dup" ? kDuplicateGrade : part == "empty" ? kEmptyGradeDiscipline : kNoGrade);
        EXPECT_EQ(Texts(), expected.join(" | ")) << c.name;
        for (const auto& box : Dialogs::Shown()) {
            EXPECT_EQ(box.icon, ui::Icon::Warning) << c.name;
            EXPECT_EQ(box.buttons, ui::Buttons::YesNo) << c.name;
            // With No as the default button, pressing Enter alone does not let the row through.
            EXPECT_EQ(box.defaultButton, Answer::No) << c.name;
        }
        // A No puts the focus on the row it concerns, 1 for the discipline and 10 for the grade.
        // When the check passes, the focus is left alone and stays at -1.
        EXPECT_EQ(card.focused.second, c.focus) << c.name;
    }
}

TEST_F(GradeRulesTest, FailingDuplicateQueryStopsTheSave)
{
    char* error = nullptr;
    // The renamed table makes the duplicate query fail. The rename goes straight to the SQLite
    // handle, and it is asserted because without it the test would check an ordinary save.
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), "ALTER TABLE EXAM RENAME TO EXAM_GONE", nullptr, nullptr, &error),
              SQLITE_OK);
    for (int kind : {0, 5}) {
        Dialogs::ClearScript();
        FakeCard card = kind == 0 ? GradeCard(math) : FakeCard(5, {{0, card::FieldTable(5, 0)}});
        if (kind == 5) {
            ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), "ALTER TABLE SPNAGR RENAME TO SPNAGR_GONE", nullptr, nullptr,
                                   &error),
                      SQLITE_OK);
            // Document kind and discipline are both chosen, since an empty discipline would bring
            // up its own question instead of reaching the query.
            card.SetList(0, 0, {{"Диплом", 0}}, 0);
            card.SetList(0, 2, {{"Математика", math}}, 0);
        }
        // A query that fails is not taken as "no duplicate found": the check returns false after a
        // single message, and the user is not asked to decide.
        EXPECT_FALSE(kind == 0 ? card::CheckFinalGradeRow(card) : card::CheckCurriculumRow(card)) << kind;
        ASSERT_EQ(Dialogs::Shown().size(), 1u) << kind;
        EXPECT_TRUE(Dialogs::Shown()[0].text.startsWith("Не удалось проверить, нет ли такой дисциплины в списке. Ошибка: "))
            << Dialogs::Shown()[0].text.toStdString();
        EXPECT_EQ(card.focused, std::make_pair(0, kind == 0 ? 1 : 2));
    }
}

TEST_F(GradeRulesTest, CurriculumChecks)
{
    // Group 3 has math under document kind 0 and physics under kind 4, and group 4 has the section
    // under kind 0. The cases differ from a stored row in the group or the kind alone.
    const int existing = AddCurriculumRow(3, math, 1, 0);
    AddCurriculumRow(3, physics, 2, 4);
    AddCurriculumRow(4, section, 3, 0);

    struct Case {
        const char* name;
        int group;  // CurGroupId
        int docKind;
        int discipline;
        int recordId;
        std::vector<Answer> answers;
        bool result;
        bool asked;
    } cases[] = {
        {"same curriculum, No", 3, 0, math, 0, {Answer::No}, false, true},
        {"same curriculum, Yes", 3, 0, math, 0, {Answer::Yes}, true, true},
        {"another document kind", 3, 4, math, 0, {}, true, false},
        {"the other kind's own discipline", 3, 4, physics, 0, {Answer::No}, false, true},
        {"another group", 4, 0, math, 0, {}, true, false},
        {"the row itself", 3, 0, math, existing, {}, true, false},
    };
    for (const auto& c : cases) {
        Dialogs::ClearScript();
        for (Answer a : c.answers)
            Dialogs::QueueAnswer(a);
        app::CurGroupId = c.group;
        FakeCard card(5, {{0, card::FieldTable(5, 0)}});
        card.recordId = c.recordId;
        // Kind 4 is entry number 1 of the list. Physics under it is found only if the search uses
        // the key 4 and not the position 1.
        card.SetList(0, 0, {{"Диплом", 0}, {"Свидетельство", 4}}, c.docKind == 0 ? 0 : 1);
        card.SetList(0, 2, {{"Математика", math}, {"Физика", physics}}, c.discipline == math ? 0 : 1);
        EXPECT_EQ(card::CheckCurriculumRow(card), c.result) << c.name;
        EXPECT_EQ(Texts(), c.asked ? kDuplicateCurriculum : QString()) << c.name;
        EXPECT_EQ(card.focused.second, c.result ? -1 : 2) << c.name;
    }

    // No discipline: its own wording, and the save goes on after Yes.
    Dialogs::ClearScript();
    Dialogs::QueueAnswer(Answer::Yes);
    FakeCard card(5, {{0, card::FieldTable(5, 0)}});
    // Row 2 is never filled, and a list without entries counts as no discipline. One Yes is
    // enough, so no question about a duplicate follows.
    card.SetList(0, 0, {{"Диплом", 0}}, 0);
    EXPECT_TRUE(card::CheckCurriculumRow(card));
    EXPECT_EQ(Texts(), QStringLiteral("Наименование дисциплины не заполнено. Если в этой строке будет необходима "
                                      "оценка, то такая строка будет распечатана в документах, но не будет видна в "
                                      "итоговой ведомости оценок. Продолжить?"));
}

TEST_F(GradeRulesTest, TrailingEmptyLinesOfTheTextFields)
{
    // Here both answers let the save go on: Yes keeps the text as typed and No cuts the empty
    // lines off its end. The question's opening depends on the kind, and in the curriculum on the
    // language of the field as well.
    struct Case {
        int kind;
        int row;
        Answer answer;
        const char* text;
        const char* after;
        const char* questionStart;
    } cases[] = {
        {0, 5, Answer::No, "Итоги\r\n  ", "Итоги", "Дополнительный текст наименования дисциплины содержит"},
        {0, 6, Answer::Yes, "Қорытынды\n", "Қорытынды\n", "Дополнительный текст наименования дисциплины содержит"},
        {5, 5, Answer::No, "\n", "", "Дополнительный текст наименования дисциплины на русском языке"},
        {5, 6, Answer::No, "a\r", "a", "Дополнительный текст наименования дисциплины на казахском языке"},
        {2, 1, Answer::No, "История\r\n\r\n", "История", "Наименование дисциплины содержит в конце пустую строку"},
        {2, 1, Answer::Yes, "История\r\n", "История\r\n", "Наименование дисциплины содержит в конце пустую строку"},
    };
    for (const auto& c : cases) {
        Dialogs::ClearScript();
        Dialogs::QueueAnswer(c.answer);
        const card::PageTable page = c.kind == 0   ? card::FieldTable(0, 0)
                                     : c.kind == 5 ? card::FieldTable(5, 0)
                                                   : card::FieldTable(2, 0);
        // No grades are stored in this test, and both a discipline and a grade are chosen, so the
        // only box that can come up is the one about empty lines.
        FakeCard card = c.kind == 0 ? GradeCard(physics) : FakeCard(c.kind, {{0, page}});
        if (c.kind == 0)
            app::CurDocFamily = 0;
        if (c.kind == 5) {
            card.SetList(0, 0, {{"Диплом", 0}}, 0);
            card.SetList(0, 2, {{"Физика", physics}}, 0);
        }
        card.SetText(0, c.row, QString::fromUtf8(c.text));
        // Fills the other of the two text rows, 6 when the case uses 5. The single box expected
        // below then belongs to the case's own row.
        card.SetText(0, c.row == 5 ? 6 : 5, "  ");  // blanks alone ask nothing
        const bool ok = c.kind == 0 ? card::CheckFinalGradeRow(card)
                        : c.kind == 5 ? card::CheckCurriculumRow(card)
                                      : card::CheckDisciplineRow(card);
        EXPECT_TRUE(ok) << c.text;
        // After No the field on the card itself must hold the shortened text, because that is what
        // the save goes on to write; "\n" leaves it empty.
        EXPECT_EQ(card.Text(0, c.row), QString::fromUtf8(c.after)) << c.text;
        ASSERT_EQ(Dialogs::Shown().size(), 1u) << c.text;
        EXPECT_TRUE(Dialogs::Shown()[0].text.startsWith(QString::fromUtf8(c.questionStart))) << c.text;
        EXPECT_TRUE(Dialogs::Shown()[0].text.endsWith(
            "Если пустые строки нужны - нажмите \"Да\", если пустые строки не нужны и требуется их сейчас "
            "автоматически удалить - нажмите \"Нет\"?"));
        // The default is the answer that removes the empty lines, not one that stops the save as
        // in the other questions.
        EXPECT_EQ(Dialogs::Shown()[0].defaultButton, Answer::No);
    }
}

TEST_F(GradeRulesTest, NoteGradeRowKeys)
{
    const int grade = AddGrade(7, math, 1);
    const int row = AddCurriculumRow(3, math, 1, 0);
    // A new row, recordId 0, hands its own key to CurRecordId. A stored one leaves the global as
    // it was, even at 999, which is not the key of the row read. The parent is noted in both
    // cases: the student's ID for a grade, the group's IDG for a curriculum row.
    struct Case {
        int kind;
        int recordId;
        int expectedRecordId;
        int parent;
    } cases[] = {
        {0, 0, grade, 7}, {0, grade, grade, 7}, {5, 0, row, 3}, {5, 999, 999, 3},
    };
    for (const auto& c : cases) {
        // The 555 has to be overwritten; were it 0, a call that did nothing would be harder to
        // tell from one that read an empty key.
        app::CurRecordId = c.recordId == 0 ? 555 : c.recordId;  // a new row: the student's key
        FakeCard card(c.kind, {});
        card.recordId = c.recordId;
        auto rs = AppDatabase->OpenRecordset(c.kind == 0 ? QString("SELECT * FROM EXAM WHERE IDE=%1").arg(grade)
                                                         : QString("SELECT * FROM SPNAGR WHERE IDN=%1").arg(row),
                                             dao::dbOpenDynaset);
        // The row is put in edit mode, as it would be in the middle of a save, and the edit is
        // then dropped so that nothing is written.
        rs->Edit();
        card::NoteGradeRowKeys(card, *rs);
        rs->CancelUpdate();
        EXPECT_EQ(app::CurRecordId, c.expectedRecordId) << c.kind << " " << c.recordId;
        EXPECT_EQ(card::NotedParentId(), c.parent);
    }
}

namespace {

// "discipline:sort/family" of a student's grades or a group's curriculum, in SORT order.
QString Listing(const QString& table, const QString& parent, int parentId)
{
    // The left join keeps rows whose discipline is missing. A Null order prints as nothing and
    // sorts first, as in "Раздел А:/0". A name that itself ends in a colon gives two in a row, as
    // in "в том числе::11/0".
    QStringList out;
    auto rs = AppDatabase->OpenRecordset("SELECT SPPRED.NAIM, " + table + ".SORT, " + table + ".VidDokum FROM " + table +
                                             " LEFT JOIN SPPRED ON SPPRED.IDD=" + table + ".IDD WHERE " + table + "." +
                                             parent + "=? ORDER BY " + table + ".SORT",
                                         dao::dbOpenSnapshot, {FieldValue(parentId)});
    for (; !rs->Eof(); rs->MoveNext())
        out << rs->Fields(0).Value().toString() + ":" + rs->Fields(1).Value().toString() + "/" +
                   rs->Fields(2).Value().toString();
    return out.join(QStringLiteral(" "));
}

}  // namespace

TEST_F(GradeRulesTest, SubheadingOffer)
{
    const QString kTotal = "ВСЕГО часов теоретического обучения:";
    const QString kSub = "в том числе:";
    const QString kClassroom = "в том числе аудиторных часов:";
    const QString kPractice = "Учебная и производственные практики";
    // Added without the flag on purpose: this name gets an offer all the same, where an ordinary
    // unflagged subject does not.
    AddDiscipline(kPractice, false);

    struct Row {
        const char* discipline;
        int sort;  // 0 = no order
        int family;
    };
    // The sub-heading takes the order after the saved row, and later rows move up only if that
    // order is taken. With 10, 11, 12 it gets 11 and the others become 12 and 13; with 10 and 20
    // it gets 11 and 20 stays. Rows of other families move along, but a sub-heading of theirs does
    // not count as this list's. If the sub-heading is not among the disciplines, or not flagged
    // there, the question is followed by a notice and the list stays as it was.
    struct Case {
        const char* name;
        int kind;                 // 0 final grades of student 7, 5 curriculum of group 3
        std::vector<Row> rows;
        int saved;                // index of the row saved through the card
        std::vector<Answer> answers;
        const char* after;        // listing afterwards
        const char* shown;        // "q" question, "i" information, "e" error, joined by spaces
        const char* prepare = ""; // SQL run first
        bool fullDisk = false;    // the file cannot grow by more than a few pages
    } cases[] = {
        {"section then 11, 12: Yes",
         0, {{"Раздел А", 10, 0}, {"Математика", 11, 0}, {"Физика", 12, 0}}, 0, {Answer::Yes},
         "Раздел А:10/0 в том числе::11/0 Математика:12/0 Физика:13/0", "q"},
        {"again: the sub-heading is there",
         0, {{"Раздел А", 10, 0}, {"в том числе:", 11, 0}, {"Математика", 12, 0}}, 0, {},
         "Раздел А:10/0 в том числе::11/0 Математика:12/0", ""},
        {"No leaves the list",
         0, {{"Раздел А", 10, 0}, {"Математика", 11, 0}}, 0, {Answer::No}, "Раздел А:10/0 Математика:11/0", "q"},
        {"room only when the next order is taken",
         0, {{"Раздел А", 10, 0}, {"Математика", 20, 0}}, 0, {Answer::Yes},
         "Раздел А:10/0 в том числе::11/0 Математика:20/0", "q"},
        {"last row",
         0, {{"Математика", 5, 0}, {"Раздел А", 10, 0}}, 1, {Answer::Yes},
         "Математика:5/0 Раздел А:10/0 в том числе::11/0", "q"},
        {"total gets the classroom sub-heading",
         0, {{"ВСЕГО часов теоретического обучения:", 1, 0}, {"Физика", 2, 0}}, 0, {Answer::Yes},
         "ВСЕГО часов теоретического обучения::1/0 в том числе аудиторных часов::2/0 Физика:3/0", "q"},
        {"the sub-heading itself offers nothing",
         0, {{"в том числе:", 1, 0}, {"Физика", 2, 0}}, 0, {}, "в том числе::1/0 Физика:2/0", ""},
        {"an ordinary discipline offers nothing",
         0, {{"Математика", 1, 0}, {"Физика", 2, 0}}, 0, {}, "Математика:1/0 Физика:2/0", ""},
        {"practice offers although not flagged",
         0, {{"Учебная и производственные практики", 1, 0}}, 0, {Answer::Yes},
         "Учебная и производственные практики:1/0 в том числе::2/0", "q"},
        {"sub-heading missing from the disciplines",
         0, {{"Раздел А", 1, 0}, {"Физика", 2, 0}}, 0, {Answer::Yes}, "Раздел А:1/0 Физика:2/0", "q i",
         "DELETE * FROM SPPRED WHERE NAIM='в том числе:'"},
        {"sub-heading not flagged",
         0, {{"Раздел А", 1, 0}, {"Физика", 2, 0}}, 0, {Answer::Yes}, "Раздел А:1/0 Физика:2/0", "q i",
         "UPDATE SPPRED SET isNotPred=False WHERE NAIM='в том числе:'"},
        {"a row without an order",
         0, {{"Раздел А", 0, 0}, {"Физика", 2, 0}}, 0, {}, "Раздел А:/0 Физика:2/0", ""},
        {"a sub-heading of another family is not this list's",
         0, {{"Раздел А", 10, 0}, {"в том числе:", 11, 1}, {"Физика", 12, 0}}, 0, {Answer::Yes},
         "Раздел А:10/0 в том числе::11/0 в том числе::12/1 Физика:13/0", "q"},
        {"curriculum: the saved row's document kind",
         5, {{"Раздел А", 10, 4}, {"в том числе:", 11, 0}, {"Математика", 12, 4}}, 0, {Answer::Yes},
         "Раздел А:10/4 в том числе::11/4 в том числе::12/0 Математика:13/4", "q"},
        {"the insertion fails: nothing moved",
         0, {{"Раздел А", 10, 0}, {"Математика", 11, 0}, {"Физика", 12, 0}}, 0, {Answer::Yes},
         "Раздел А:10/0 Математика:11/0 Физика:12/0", "q e",
         "CREATE TRIGGER refuse_new BEFORE INSERT ON EXAM BEGIN SELECT RAISE(ABORT, 'refused'); END"},
        {"the disk fills up while the rows move: nothing moved, one error",
         0, {{"Раздел А", 10, 0}, {"Математика", 11, 0}, {"Физика", 12, 0}}, 0, {Answer::Yes},
         "Раздел А:10/0 Математика:11/0 Физика:12/0", "q e",
         "CREATE TABLE pad (b BLOB); CREATE TRIGGER grow AFTER UPDATE ON EXAM BEGIN INSERT INTO pad VALUES "
         "(zeroblob(100000)); END", true},
    };
    for (const auto& c : cases) {
        Exec("DELETE * FROM EXAM");
        Exec("DELETE * FROM SPNAGR");
        // Statements beginning with CREATE wait until the case's rows are in, since refuse_new
        // would refuse those rows too. The others change the disciplines and run first, in the
        // database layer's own SQL dialect.
        const bool trigger = QString(c.prepare).startsWith("CREATE");
        if (*c.prepare && !trigger)
            Exec(c.prepare);
        const bool exam = c.kind == 0;
        int savedKey = 0;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const Row& r = c.rows[i];
            // Order 0 in a case is stored as Null. A row without an order has no place to put a
            // sub-heading after, so nothing is offered.
            const FieldValue sort = r.sort ? FieldValue(r.sort) : FieldValue::Null();
            const int idd = Discipline(QString::fromUtf8(r.discipline));
            Exec(exam ? "INSERT INTO EXAM (ID, IDD, SORT, VidDokum) VALUES (7, ?, ?, ?)"
                      : "INSERT INTO SPNAGR (IDG, IDD, SORT, VidDokum) VALUES (3, ?, ?, ?)",
                 {FieldValue(idd), sort, FieldValue(r.family)});
            // Read at once, because the next insert would make LastId answer with a different row.
            if (int(i) == c.saved)
                savedKey = exam ? LastId("EXAM", "IDE") : LastId("SPNAGR", "IDN");
        }
        if (trigger) {
            ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), c.prepare, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // Limited only after the pad table and its trigger exist, because creating them needs
        // pages as well. From then on a moved row adds a blob of 100000 bytes, more than the few
        // pages left.
        if (c.fullDisk) {
            ASSERT_TRUE(blankor::test::FillDiskAfter(*AppDatabase, 3));
        }
        const QString savedName = QString::fromUtf8(c.rows[c.saved].discipline);
        FakeCard card(c.kind, {{0, exam ? card::FieldTable(0, 0)
                                        : card::FieldTable(5, 0)}});
        // The caption ends in a blank, while the question expected below has none after "(kz)":
        // the rule must trim it before quoting.
        card.SetList(0, exam ? 1 : 2, {{savedName + "(kz) ", Discipline(savedName)}}, 0);
        app::CurDocFamily = exam ? 1 : 2;  // final grades of family 0; a curriculum window's own code
        app::CurRecordId = savedKey;
        // Takes the place of NoteGradeRowKeys, which did not run because the rows were inserted
        // without a save.
        card::SetNotedParentId(exam ? 7 : 3);
        Dialogs::ClearScript();
        for (Answer a : c.answers)
            Dialogs::QueueAnswer(a);

        card::OfferSubheaderRow(card);

        EXPECT_EQ(Listing(exam ? "EXAM" : "SPNAGR", exam ? "ID" : "IDG", exam ? 7 : 3), QString::fromUtf8(c.after))
            << c.name;
        // An icon other than question or information counts as "e", so an unexpected warning would
        // show up in the comparison too.
        QStringList kinds;
        for (const auto& box : Dialogs::Shown())
            kinds << (box.icon == ui::Icon::Question ? "q" : box.icon == ui::Icon::Information ? "i" : "e");
        EXPECT_EQ(kinds.join(' '), QString::fromUtf8(c.shown)) << c.name << ": " << Texts().toStdString();
        // The emptiness test comes first because kinds[0] must not be read when no box was shown.
        if (!Dialogs::Shown().empty() && kinds[0] == "q") {
            const QString sub = savedName == kTotal ? kClassroom : kSub;
            EXPECT_EQ(Dialogs::Shown()[0].text,
                      "Добавить после строки \"" + savedName + "(kz)\" строку \"" + sub + "\"?") << c.name;
            EXPECT_EQ(Dialogs::Shown()[0].buttons, ui::Buttons::YesNo);
            // Yes is the default here, unlike in the checks before a save: the row is already
            // stored, and the offer only adds to it.
            EXPECT_EQ(Dialogs::Shown()[0].defaultButton, Answer::Yes);
        }
        if (kinds.size() > 1 && kinds[1] == "i") {
            EXPECT_EQ(Dialogs::Shown()[1].text, "Строка \"в том числе:\" не добавлена, так как такой предмет не найден "
                                                "в справочнике дисциплин.");
        }
        if (kinds.size() > 1 && kinds[1] == "e") {
            EXPECT_TRUE(Dialogs::Shown()[1].text.startsWith("Не удалось добавить строку. Ошибка: "));
        }
        // The inserted row has a newer key, but the global must go on naming the row the user
        // saved.
        EXPECT_EQ(app::CurRecordId, savedKey) << c.name;
        // Covers the refused insertion and the full disk as well: after a failure no transaction
        // may stay open for the next case.
        EXPECT_EQ(AppDatabase->TransactionLevel(), 0) << c.name;
        // Undo what the case changed in the disciplines.
        sqlite3_exec(AppDatabase->Handle(),
                     "PRAGMA max_page_count = 1073741823; DROP TRIGGER IF EXISTS refuse_new; DROP TRIGGER IF EXISTS grow; "
                     "DROP TABLE IF EXISTS pad",
                     nullptr, nullptr, nullptr);
        // The disciplines are not cleared at the top of the loop, so a case that deleted the
        // sub-heading or took its flag away would spoil the ones after it. A deleted one is added
        // again, and the flag is set in any case.
        if (!Discipline(kSub))
            AddDiscipline(kSub, true);
        Exec("UPDATE SPPRED SET isNotPred=True WHERE NAIM='в том числе:'");
    }
}

TEST_F(GradeRulesTest, SubheadingUnderTheTotalCarriesGradeX)
{
    const int total = Discipline("ВСЕГО часов теоретического обучения:");
    // The two letters look alike but are different characters, and the grade has to be found
    // whichever one the table holds.
    for (const char* letter : {"х", "x"}) {  // Cyrillic, then Latin
        Exec("DELETE * FROM EXAM");
        // The condition names both letters, so the second pass also finds the row that the first
        // pass rewrote.
        Exec("UPDATE SPBALL SET NAIM=?, OCEN=? WHERE OCEN IN ('x', 'х')", {FieldValue(letter), FieldValue(letter)});
        const int gradeX = GetSqlValue("SELECT IDB FROM SPBALL WHERE OCEN=?", "IDB", {FieldValue(letter)}).toLong();
        ASSERT_GT(gradeX, 0);
        Exec("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) VALUES (7, ?, 4, 2)", {FieldValue(total)});
        app::CurRecordId = LastId("EXAM", "IDE");
        app::CurDocFamily = 3;
        card::SetNotedParentId(7);
        FakeCard card(0, {{0, card::FieldTable(0, 0)}});
        card.SetList(0, 1, {{"ВСЕГО часов теоретического обучения:(kz)", total}}, 0);
        Dialogs::ClearScript();
        // No answer is queued, yet a row at order 5 is expected, so the offer has to count as
        // accepted without one.
        card::OfferSubheaderRow(card);
        EXPECT_EQ(GetSqlValue("SELECT IDB FROM EXAM WHERE SORT=5", "IDB").toLong(), gradeX) << letter;
        // The saved row has order 4 and family 2, and the sub-heading follows it at order 5 with
        // the same family.
        EXPECT_EQ(Listing("EXAM", "ID", 7), "ВСЕГО часов теоретического обучения::4/2 в том числе аудиторных часов::5/2");
    }
    // Without such a grade the row has none.
    Exec("DELETE * FROM EXAM");
    // Renames the grade so that neither letter is left to find; the sub-heading's IDB is then
    // expected to be Null, not a key of 0.
    Exec("UPDATE SPBALL SET NAIM='y', OCEN='y' WHERE OCEN IN ('x', 'х')");
    Exec("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) VALUES (7, ?, 4, 0)", {FieldValue(total)});
    app::CurRecordId = LastId("EXAM", "IDE");
    app::CurDocFamily = 0;
    FakeCard card(0, {{0, card::FieldTable(0, 0)}});
    card.SetList(0, 1, {{"ВСЕГО", total}}, 0);
    card::OfferSubheaderRow(card);
    EXPECT_TRUE(GetSqlValue("SELECT IDB FROM EXAM WHERE SORT=5", "IDB").isNull());
}
