// Deleting rows of the reference books: the question, the reference checks, the student with
// grades, the base grade kinds, blank receipts, and failures that keep the row.
#include "refbook/reference_delete.h"

#include "refbook/descriptors.h"
#include "refbook_fixture.h"

using namespace refbook;
using dao::FieldValue;

namespace {

// Runs DeleteRows against a real database with scripted answers in place of a user. A test inserts
// its rows, queues the answers in the order the boxes will ask for them, calls DeleteRows, and
// then checks the boxes shown, the outcome returned and the rows left in the tables. Answers have
// to be queued before the call, as the boxes come up inside it.
class DeleteTest : public test::DatabaseFixture {
protected:
    void SetUp() override { OpenNew(1); }

    // The request as the descriptor of this kind gives it. Kind 3 takes -1 as its second argument,
    // the other kinds 0. Tests of failures change fields of the returned copy, so the tables
    // themselves stay intact.
    static DeleteRequest Request(int kind)
    {
        return MakeDeleteRequest(kind, false, FillTableDescriptor(kind, kind == 3 ? -1 : 0, false));
    }
    // The table and key must be those the statement inserts into: the id is asked for afterwards
    // by these two names, not taken from the statement.
    int Insert(const QString& sql, const dao::Params& params, const QString& table, const QString& key)
    {
        Exec(sql, params);
        return LastId(table, key);
    }
    // The statement must name its count "n", the column the value is read from.
    int Count(const QString& sql, const dao::Params& params = {})
    {
        return GetSqlValue(sql, QStringLiteral("n"), params).toLong();
    }
    // Texts in the order the boxes were shown, which lets a test compare the whole conversation at
    // once.
    static QStringList Texts()
    {
        QStringList t;
        for (const auto& b : ui::Dialogs::Shown())
            t << b.text;
        return t;
    }
    int Discipline(const QString& name)
    {
        return Insert(QStringLiteral("INSERT INTO SPPRED (NAIM) VALUES (?)"), {FieldValue(name)}, "SPPRED", "IDD");
    }
    int Group() { return Insert(QStringLiteral("INSERT INTO SPGRUP (NAIM) VALUES ('П-11')"), {}, "SPGRUP", "IDG"); }
};

TEST_F(DeleteTest, DisciplineUsedByCurriculumIsKept)
{
    const int used = Discipline("Математика");
    Exec("INSERT INTO SPNAGR (IDG, IDD) VALUES (?, ?)", {FieldValue(Group()), FieldValue(used)});
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    // The index 4 differs from the count of rows given, so firstIndex below can only match it by
    // coming from the row.
    const auto out = DeleteRows(Request(2), {{used, "Математика", 4}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->deleted, 0);
    EXPECT_EQ(out->firstIndex, 4);
    // A lone row that is refused leaves nothing to go on with, so the second box has just OK and
    // one queued answer is enough.
    ASSERT_EQ(ui::Dialogs::Shown().size(), 2u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text, "Удалить выделенную строку?");
    EXPECT_EQ(ui::Dialogs::Shown()[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(ui::Dialogs::Shown()[0].defaultButton, ui::Answer::No);
    EXPECT_EQ(ui::Dialogs::Shown()[1].text,
              "Невозможно удалить строку \"Математика\", так как она используется в справочнике \"Учебный план\".");
    EXPECT_EQ(ui::Dialogs::Shown()[1].buttons, ui::Buttons::OK);
    EXPECT_EQ(ui::Dialogs::Shown()[1].icon, ui::Icon::Warning);
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM SPPRED WHERE IDD=?", {FieldValue(used)}), 1);
}

// The refused row doesn't end the run by itself: the answer to the second box decides whether the
// two free disciplines are deleted or all three stay.
TEST_F(DeleteTest, RefusalAmongSeveralRowsOffersToGoOn)
{
    for (const auto answer : {ui::Answer::No, ui::Answer::Yes}) {
        SCOPED_TRACE(answer == ui::Answer::No ? "No" : "Yes");
        // Empties the list of boxes from the pass before; without it the indexes and sizes checked
        // below would count those too.
        ui::Dialogs::ClearScript();
        const int used = Discipline("Физика");
        const int free1 = Discipline("Химия");
        const int free2 = Discipline("Биология");
        // This grade is what holds the first discipline; the other two get no references, so only
        // the answer can keep them.
        Exec("INSERT INTO EXAM (ID, IDD) VALUES (1, ?)", {FieldValue(used)});
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        ui::Dialogs::QueueAnswer(answer);
        // The refused row stands first, so both free rows are still ahead when the question is
        // put: No leaves 2 of them, Yes leaves 0.
        const auto out = DeleteRows(Request(2), {{used, "Физика", 1}, {free1, "Химия", 2}, {free2, "Биология", 3}});
        ASSERT_TRUE(out);
        EXPECT_EQ(Texts(), QStringList({"Удалить выделенные строки?",
                                        "Невозможно удалить строку \"Физика\", так как она используется в справочнике "
                                        "\"Итоговые оценки\".\r\n\r\nУдалить остальные выделенные строки?"}));
        EXPECT_EQ(ui::Dialogs::Shown()[1].buttons, ui::Buttons::YesNo);
        EXPECT_EQ(ui::Dialogs::Shown()[1].defaultButton, ui::Answer::No);
        // Counted by the ids of this pass, since the No pass leaves disciplines of the same names
        // behind.
        const int left = Count("SELECT Count(*) AS n FROM SPPRED WHERE IDD IN (?, ?)", {FieldValue(free1), FieldValue(free2)});
        EXPECT_EQ(out->deleted, answer == ui::Answer::Yes ? 2 : 0);
        EXPECT_EQ(left, answer == ui::Answer::Yes ? 0 : 2);
    }
}

// Grades don't forbid the deletion of a student as they do that of a discipline: they lead to a
// second question, and Yes takes the 3 grades along with the student.
TEST_F(DeleteTest, StudentWithGrades)
{
    for (const auto answer : {ui::Answer::No, ui::Answer::Yes}) {
        SCOPED_TRACE(answer == ui::Answer::No ? "No" : "Yes");
        ui::Dialogs::ClearScript();
        const int s = Insert("INSERT INTO SPSTUD (IDG, FAM) VALUES (1, 'Иванов')", {}, "SPSTUD", "ID");
        for (int i = 0; i < 3; ++i)
            Exec("INSERT INTO EXAM (ID, IDD) VALUES (?, ?)", {FieldValue(s), FieldValue(i + 1)});
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        ui::Dialogs::QueueAnswer(answer);
        const auto out = DeleteRows(Request(3), {{s, "Иванов", 1}});
        ASSERT_TRUE(out);
        ASSERT_EQ(ui::Dialogs::Shown().size(), 2u);
        // The question begins with a Latin "C".
        EXPECT_EQ(ui::Dialogs::Shown()[1].text,
                  QString("C") + "трока \"Иванов\" используется в справочнике \"Итоговые оценки\". Все равно удалить?");
        EXPECT_EQ(ui::Dialogs::Shown()[1].buttons, ui::Buttons::YesNo);
        EXPECT_EQ(ui::Dialogs::Shown()[1].defaultButton, ui::Answer::No);
        const bool yes = answer == ui::Answer::Yes;
        EXPECT_EQ(out->deleted, yes ? 1 : 0);
        // EXAM.ID holds the student's id, while IDD holds the discipline's, so this counts the
        // grades of this student alone.
        EXPECT_EQ(Count("SELECT Count(*) AS n FROM EXAM WHERE ID=?", {FieldValue(s)}), yes ? 0 : 3);
        EXPECT_EQ(Count("SELECT Count(*) AS n FROM SPSTUD WHERE ID=?", {FieldValue(s)}), yes ? 0 : 1);
    }
}

// With both questions answered Yes, the deletion fails at the student's own row. The 3 grades must
// then still be there, so nothing done to them before the failure may last.
TEST_F(DeleteTest, StudentAndGradesGoTogetherOrNotAtAll)
{
    const int s = Insert("INSERT INTO SPSTUD (IDG, FAM) VALUES (1, 'Петров')", {}, "SPSTUD", "ID");
    for (int i = 0; i < 3; ++i)
        Exec("INSERT INTO EXAM (ID, IDD) VALUES (?, ?)", {FieldValue(s), FieldValue(i + 1)});
    DeleteRequest r = Request(3);
    r.keyField = "NoSuchKey";  // the student's own DELETE fails
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    const auto out = DeleteRows(r, {{s, "Петров", 1}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->deleted, 0);
    // The question, the question about the grades, then the failure. The size is asserted first
    // because the third box is read by index.
    ASSERT_EQ(ui::Dialogs::Shown().size(), 3u);
    // Only the start is compared; the words after it are left open.
    EXPECT_TRUE(ui::Dialogs::Shown()[2].text.startsWith("Не удалось удалить строку \"Петров\". "))
        << ui::Dialogs::Shown()[2].text.toStdString();
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM EXAM WHERE ID=?", {FieldValue(s)}), 3);
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM SPSTUD WHERE ID=?", {FieldValue(s)}), 1);
}

TEST_F(DeleteTest, BaseGradeKindsAreKept)
{
    // Adds the Latin "x" as a kind of its own beside the Cyrillic "х". The other codes below
    // aren't inserted here: the new database has to hold them, or ASSERT_GT stops the test.
    Exec("INSERT INTO SPBALL (OCEN, NAIM) VALUES ('x', 'икс')");
    struct Case {
        QString code;
        bool kept;
    };
    // The look-alike Cyrillic and Latin letters are both kept, so a check for only one of them
    // would fail here. "2" and "о" show that not every kind the book holds is protected.
    for (const Case& c : {Case{"5", true}, Case{"4", true}, Case{"3", true}, Case{"+", true}, Case{"х", true},
                          Case{"x", true}, Case{"2", false}, Case{"о", false}}) {
        SCOPED_TRACE(c.code.toStdString());
        ui::Dialogs::ClearScript();
        const int id = GetSqlValue("SELECT IDB FROM SPBALL WHERE OCEN=?", "IDB", {FieldValue(c.code)}).toLong();
        const QString name = GetSqlValue("SELECT NAIM FROM SPBALL WHERE IDB=?", "NAIM", {FieldValue(id)}).toString();
        ASSERT_GT(id, 0);
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        // The row carries its id and name but not its code, so DeleteRows has to find out by
        // itself whether the kind is a base one.
        const auto out = DeleteRows(Request(6), {{id, name, 1}});
        ASSERT_TRUE(out);
        EXPECT_EQ(out->deleted, c.kept ? 0 : 1);
        EXPECT_EQ(Count("SELECT Count(*) AS n FROM SPBALL WHERE IDB=?", {FieldValue(id)}), c.kept ? 1 : 0);
        if (c.kept) {
            EXPECT_EQ(ui::Dialogs::LastShown()->text,
                      "Невозможно удалить строку \"" + name + "\", так как она является базовой.");
        }
    }
}

// One blank of status 1 and two of status 0. The receipt can't go, but the second Yes removes the
// two of status 0, so the tables change although no row of the list is deleted.
TEST_F(DeleteTest, ReceiptWithIssuedBlanks)
{
    const int r = Insert("INSERT INTO BLANK_DOC (idt, tipDoc) VALUES (1, 1)", {}, "BLANK_DOC", "IDBD");
    Exec("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, '0000001', 1)", {FieldValue(r)});
    Exec("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, '0000002', 0)", {FieldValue(r)});
    Exec("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, '0000003', 0)", {FieldValue(r)});
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    const auto out = DeleteRows(Request(21), {{r, "01.01.2026", 1}});
    ASSERT_TRUE(out);
    // value(1) gives an empty string if there was no second box, so the comparison fails instead
    // of reading past the end.
    EXPECT_EQ(Texts().value(1), "Невозможно удалить выбранный документ прихода, так как он содержит номера выданных либо "
                                "списанных бланков. Удалить номера бланков со статусом \"Не выдан\"?");
    EXPECT_EQ(out->deleted, 0);
    // Tells the caller that data changed; deleted is 0 here and would by itself look as if nothing
    // had happened.
    EXPECT_TRUE(out->changed);
    // Read together with the next count: 3 - 2 = 1 blank is left, and that one has status 1.
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK WHERE IDBD=?", {FieldValue(r)}), 1);
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK WHERE IDBD=? AND status=1", {FieldValue(r)}), 1);
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK_DOC WHERE IDBD=?", {FieldValue(r)}), 1);
}

// With no blank of status 1 the first question is the only one, and the receipt's blanks are
// deleted along with it.
TEST_F(DeleteTest, ReceiptWithoutIssuedBlanksGoesWithThem)
{
    const int r = Insert("INSERT INTO BLANK_DOC (idt, tipDoc) VALUES (1, 1)", {}, "BLANK_DOC", "IDBD");
    Exec("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, '0000002', 0)", {FieldValue(r)});
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    const auto out = DeleteRows(Request(21), {{r, "01.01.2026", 1}});
    ASSERT_TRUE(out);
    EXPECT_EQ(Texts().size(), 1);
    EXPECT_EQ(out->deleted, 1);
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK WHERE IDBD=?", {FieldValue(r)}), 0);
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK_DOC WHERE IDBD=?", {FieldValue(r)}), 0);
}

TEST_F(DeleteTest, RowsProtectedByTheirReferences)
{
    const int shop = Insert("INSERT INTO SPTPGR (NAIM) VALUES ('Атамұра')", {}, "SPTPGR", "IDT");
    Exec("INSERT INTO BLANK_DOC (idt, tipDoc) VALUES (?, 1)", {FieldValue(shop)});
    const int entered = Insert("INSERT INTO SPUCH (NAIM) VALUES ('Школа №1')", {}, "SPUCH", "IDZ");
    Exec("INSERT INTO SPSTUD (FAM, PosOUDok) VALUES ('Сидоров', ?)", {FieldValue(entered)});
    // The two schools are each held by a different field of SPSTUD, PosOUDok or ZavOUDok, so
    // leaving either out of the check would let one of them be deleted.
    const int finished = Insert("INSERT INTO SPUCH (NAIM) VALUES ('Школа №2')", {}, "SPUCH", "IDZ");
    Exec("INSERT INTO SPSTUD (FAM, ZavOUDok) VALUES ('Сидорова', ?)", {FieldValue(finished)});
    // A group with students, and one with a curriculum but no students.
    const int withStudents = Insert("INSERT INTO SPGRUP (NAIM) VALUES ('П-21')", {}, "SPGRUP", "IDG");
    Exec("INSERT INTO SPSTUD (FAM, IDG) VALUES ('Петров', ?)", {FieldValue(withStudents)});
    // Has no students, so the refusal can only come from the curriculum and must name that book.
    const int withCurriculum = Insert("INSERT INTO SPGRUP (NAIM) VALUES ('П-31')", {}, "SPGRUP", "IDG");
    Exec("INSERT INTO SPNAGR (IDG, IDD) VALUES (?, ?)", {FieldValue(withCurriculum), FieldValue(Discipline("Химия"))});
    struct Case {
        int kind;
        int id;
        QString text;
        QString book;
        QString table;
        QString key;
    };
    // Each case gives the book the refusal must name, and the table and key under which the row
    // must still be found.
    for (const Case& c : {Case{11, shop, "Атамұра", "Реестр бланков", "SPTPGR", "IDT"},
                          Case{7, entered, "Школа №1", "Студенты", "SPUCH", "IDZ"},
                          Case{7, finished, "Школа №2", "Студенты", "SPUCH", "IDZ"},
                          Case{4, withStudents, "П-21", "Студенты", "SPGRUP", "IDG"},
                          Case{4, withCurriculum, "П-31", "Учебный план", "SPGRUP", "IDG"}}) {
        SCOPED_TRACE(c.text.toStdString());
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        const auto out = DeleteRows(Request(c.kind), {{c.id, c.text, 1}});
        ASSERT_TRUE(out);
        EXPECT_EQ(out->deleted, 0);
        EXPECT_EQ(ui::Dialogs::LastShown()->text, "Невозможно удалить строку \"" + c.text +
                                                      "\", так как она используется в справочнике \"" + c.book + "\".");
        EXPECT_EQ(Count("SELECT Count(*) AS n FROM " + c.table + " WHERE " + c.key + "=?", {FieldValue(c.id)}), 1);
    }
}

// A count that can't be read is not taken as zero references. The discipline has none, so nothing
// but the failed check keeps it.
TEST_F(DeleteTest, UnreadableReferenceCountRefuses)
{
    const int d = Discipline("Астрономия");
    DeleteRequest r = Request(2);
    // Table and field are replaced together, one of each, so the two lists stay equal in length.
    r.referringTables = QStringList{"NoSuchTable"};
    r.referringFields = QStringList{"IDD"};
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    const auto out = DeleteRows(r, {{d, "Астрономия", 1}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->deleted, 0);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, "Невозможно удалить строку \"Астрономия\", так как не удалось проверить, "
                                              "используется ли она в других справочниках.");
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM SPPRED WHERE IDD=?", {FieldValue(d)}), 1);
}

// Only the table to delete from is wrong and the reference checks stay as they were, so the
// failure comes from the DELETE itself.
TEST_F(DeleteTest, FailedDeleteIsNotCountedAndNamesTheRow)
{
    const int a = Discipline("Астрономия");
    const int b = Discipline("Геометрия");
    DeleteRequest r = Request(2);
    r.table = "NoSuchTable";
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    // Answers the failure box, which offers to go on because a second row is waiting. No ends the
    // run there, hence two boxes in all and none about the second row.
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    const auto out = DeleteRows(r, {{a, "Астрономия", 1}, {b, "Геометрия", 2}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->deleted, 0);
    ASSERT_EQ(Texts().size(), 2);
    // Start and end are compared, the text between them is left open.
    EXPECT_TRUE(Texts()[1].startsWith("Не удалось удалить строку \"Астрономия\". "));
    EXPECT_TRUE(Texts()[1].endsWith("\r\n\r\nУдалить остальные выделенные строки?"));
}

TEST_F(DeleteTest, NoChangesNothing)
{
    const int d = Discipline("Астрономия");
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    // A No to the first question gives an empty result, unlike a refused row, which gives an
    // outcome with deleted at 0.
    EXPECT_FALSE(DeleteRows(Request(2), {{d, "Астрономия", 1}}));
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM SPPRED WHERE IDD=?", {FieldValue(d)}), 1);
}

}  // namespace
