// The student card's check of its four registration numbers before a save, and the sex guessed
// when "Пол" of a new student is entered.
#include "card/student_rules.h"

#include "card/numbering.h"
#include "student_card_fixture.h"

using namespace card;
using namespace card::test;
using dao::FieldValue;

namespace {

// Runs the student card's rules over a FakeCard and test rows in SPSTUD, with the user's answers
// queued before the call and the shown boxes read back after it. The fixture gives one student all
// four numbers in the first group and another student the next diploma number in the second, so
// clashes and suggestions are predictable. A test fills the card, queues an answer for each
// question it expects, calls the rule, then compares the result, the boxes and the fields. Loops
// that show a box per round clear the dialog script first, because the boxes are counted from
// zero.
class RegNumberCheckTest : public StudentCardTest {
protected:
    void SetUp() override
    {
        StudentCardTest::SetUp();
        g1 = AddGroup("Б 31");
        g2 = AddGroup("Б 32");
        // regnomDoc is not a plain number: the suggestion expected after "3/к" is "4", so the
        // count goes by the leading digits.
        holder = AddStudent(g1, "Ахметова", {{"IM", FieldValue("Динара")}, {"OTCH", FieldValue("Сериковна")},
                                             {"REGNOM", FieldValue("17")}, {"REGNOMMED", FieldValue("40")},
                                             {"regnomSvid", FieldValue("8")}, {"regnomDoc", FieldValue("3/к")}});
        // Holds 17 + 1 from the other group, so a suggestion that starts from Б 31 has to step
        // over 18 and arrive at 19.
        AddStudent(g2, "Белова", {{"IM", FieldValue("Ольга")}, {"REGNOM", FieldValue("18")}});
    }
    // Joins every field of every SPSTUD row into one string. The order by ID is fixed, so two
    // snapshots differ only when the stored data do; other tables are not covered.
    QString Snapshot()
    {
        QString s;
        auto rs = AppDatabase->OpenRecordset("SELECT * FROM SPSTUD ORDER BY ID", dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            for (int i = 0; i < rs->FieldCount(); ++i)
                s += rs->Fields(i).Value().toString() + QLatin1Char('|');
        return s;
    }
    // The caller's first part ends with the opening quote of the student's name, and this function
    // closes it. The name must be given as the box shows it, without gaps for a missing first name
    // or patronymic.
    static QString Question(const char* first, const QString& name, const QString& group, const QString& next)
    {
        return QString::fromUtf8(first) + name + "\" в группе \"" + group +
               "\". Рекомендуем Вам исправить номер, следующий регистрационный номер по порядку: " + next +
               ". \"Да\" - вписать этот номер, \"Нет\" - исправить вручную, \"Отмена\" - сохранить повторяющийся номер.";
    }
    int g1 = 0, g2 = 0, holder = 0;
};

TEST_F(RegNumberCheckTest, EachAnswerToADiplomaNumberClash)
{
    const QString before = Snapshot();
    // Yes replaces the number and lets the save go on, No stops it and leaves the typed 17 for
    // correction, Cancel goes on with the duplicate 17.
    const struct {
        ui::Answer answer;
        bool goesOn;
        const char* fieldAfter;
        bool focused;
    } cases[] = {
        {ui::Answer::Yes, true, "19", false},
        {ui::Answer::No, false, "17", true},
        {ui::Answer::Cancel, true, "17", false},
    };
    for (const auto& c : cases) {
        ui::Dialogs::ClearScript();
        FakeCard card = StudentCard();
        // The count starts from the highest number in this group, 17, but a candidate is tested
        // against students of all groups. That is why 18 is passed over.
        card.openerGroupId = g1;
        // The diploma number is on page 2. The focus can go to the field only while its page is
        // the one shown.
        card.shownPage = 2;
        SetTextOf(card, 2, "Регистрационный номер", "17");
        ui::Dialogs::QueueAnswer(c.answer);
        EXPECT_EQ(CheckStudentRegNumbers(card), c.goesOn);
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        const ui::ShownBox box = ui::Dialogs::Shown()[0];
        EXPECT_EQ(box.text, Question("Такой регистрационный номер диплома имеется у студента \"",
                                     "Ахметова Динара Сериковна", "Б 31", "19"));  // 18 is Белова's
        EXPECT_EQ(box.buttons, ui::Buttons::YesNoCancel);
        EXPECT_EQ(box.icon, ui::Icon::Question);
        EXPECT_EQ(box.defaultButton, ui::Answer::Yes);
        EXPECT_EQ(TextOf(card, 2, "Регистрационный номер"), c.fieldAfter);
        const std::pair<int, int> field{2, card.Row(2, "Регистрационный номер")};
        EXPECT_EQ(card.focused == field, c.focused);
        EXPECT_EQ(Snapshot(), before);  // the check writes nothing
    }
}

TEST_F(RegNumberCheckTest, NoLeavesTheFocusAloneWhenTheFieldsPageIsHidden)
{
    FakeCard card = StudentCard();
    // The clashing number is on page 6 while page 0 is shown. The answer No must still stop the
    // save, but the focus keeps its initial pair of -1.
    card.shownPage = 0;
    SetTextOf(card, 6, "Регистрационный номер сертификата", "40");
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_FALSE(CheckStudentRegNumbers(card));
    EXPECT_EQ(card.focused, (std::pair<int, int>{-1, -1}));
}

TEST_F(RegNumberCheckTest, TheStudentHimselfIsLeftOutAndHisCopyIsNot)
{
    // The card is opened on the holder's own record, so all four numbers match his stored row. His
    // ID is left out of the search, otherwise an unchanged student could not be saved without
    // questions.
    FakeCard own = StudentCard(holder);
    SetTextOf(own, 2, "Регистрационный номер", "17");
    SetTextOf(own, 6, "Регистрационный номер сертификата", "40");
    SetTextOf(own, 5, "Регистрационный номер свидетельства", "8");
    SetTextOf(own, 4, "Регистрационный номер документа", "3/к");
    EXPECT_TRUE(CheckStudentRegNumbers(own));
    EXPECT_TRUE(ui::Dialogs::Shown().empty());

    // A copy carries the ID of its source but will become a new row, so here the source counts as
    // another student and its number clashes.
    FakeCard copy = StudentCard(holder, true);
    SetTextOf(copy, 4, "Регистрационный номер документа", "3/К");  // compared as the database does
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    EXPECT_TRUE(CheckStudentRegNumbers(copy));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              Question("Такой регистрационный номер документа переподготовки имеется у студента \"",
                       "Ахметова Динара Сериковна", "Б 31", "4"));
    EXPECT_EQ(TextOf(copy, 4, "Регистрационный номер документа"), "4");
}

TEST_F(RegNumberCheckTest, ClashesComeInTheFieldOrderAndNoEndsTheCheck)
{
    // The fields are filled in the order 4, 5, 6, 2, while the questions are expected for pages 2,
    // 5, 4. The order therefore comes from the check and not from the card.
    const auto card = [&] {
        FakeCard c = StudentCard();
        c.openerGroupId = g1;
        SetTextOf(c, 4, "Регистрационный номер документа", "3/к");
        SetTextOf(c, 5, "Регистрационный номер свидетельства", "8");
        SetTextOf(c, 6, "Регистрационный номер сертификата", " 40 ");  // as typed: no clash with "40"
        SetTextOf(c, 2, "Регистрационный номер", "17");
        return c;
    };
    FakeCard all = card();
    // Cancel accepts one duplicate and moves on to the next field, so each of the three clashes
    // uses up one answer.
    for (int i = 0; i < 3; ++i)
        ui::Dialogs::QueueAnswer(ui::Answer::Cancel);
    EXPECT_TRUE(CheckStudentRegNumbers(all));
    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith("Такой регистрационный номер диплома"));
    EXPECT_TRUE(texts[1].startsWith("Такой регистрационный номер свидетельства имеется у студента \"Ахметова"));
    EXPECT_EQ(texts[1], Question("Такой регистрационный номер свидетельства имеется у студента \"",
                                 "Ахметова Динара Сериковна", "Б 31", "9"));
    EXPECT_TRUE(texts[2].startsWith("Такой регистрационный номер документа переподготовки"));

    ui::Dialogs::ClearScript();
    FakeCard stop = card();
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    // The same three clashes are on the card, but No to the first one returns at once and the
    // other two are not asked about.
    EXPECT_FALSE(CheckStudentRegNumbers(stop));
    EXPECT_EQ(ui::Dialogs::Shown().size(), 1u);
}

TEST_F(RegNumberCheckTest, BlanksOnlyAreTestedInTheDiplomaNumberOnly)
{
    // Both columns hold the same two blanks as the card, so both would match if compared. Just the
    // diploma number asks; the certificate number counts as empty and is skipped.
    AddStudent(g2, "Пробел", {{"REGNOM", FieldValue("  ")}, {"REGNOMMED", FieldValue("  ")}});
    FakeCard c = StudentCard();
    SetTextOf(c, 2, "Регистрационный номер", "  ");
    SetTextOf(c, 6, "Регистрационный номер сертификата", "  ");
    ui::Dialogs::QueueAnswer(ui::Answer::Cancel);
    EXPECT_TRUE(CheckStudentRegNumbers(c));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_TRUE(ui::Dialogs::Shown()[0].text.startsWith("Такой регистрационный номер диплома имеется у студента \"Пробел\""));
}

TEST_F(RegNumberCheckTest, QuotesInANumberAreComparedNotParsed)
{
    // The stored value and the typed one differ in letter case and contain a double quote. The
    // clash is found only if the quote reaches the query as part of the value and case is ignored.
    AddStudent(g2, "Кавычкин", {{"REGNOMMED", FieldValue("12\"А")}});
    FakeCard c = StudentCard();
    SetTextOf(c, 6, "Регистрационный номер сертификата", "12\"а");
    ui::Dialogs::QueueAnswer(ui::Answer::Cancel);
    EXPECT_TRUE(CheckStudentRegNumbers(c));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    // The suggestion 41 follows Ахметова's 40 in the other group, not the 12 of the clashing
    // number.
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              Question("Такой регистрационный номер медицинского сертификата имеется у студента \"", "Кавычкин", "Б 32",
                       "41"));
    EXPECT_EQ(TextOf(c, 6, "Регистрационный номер сертификата"), "12\"а");
}

TEST_F(RegNumberCheckTest, AFailingQueryStopsTheSaveWithAMessage)
{
    // Without the column the query for this number fails. The check must then return false, since
    // it could not find out whether the number is taken, and the warning names the field by its
    // caption.
    AppDatabase->DeleteField("SPSTUD", "regnomSvid");
    FakeCard c = StudentCard();
    SetTextOf(c, 5, "Регистрационный номер свидетельства", "8");
    EXPECT_FALSE(CheckStudentRegNumbers(c));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
    EXPECT_TRUE(ui::Dialogs::Shown()[0].text.contains("Регистрационный номер свидетельства"));
}

TEST_F(RegNumberCheckTest, SuggestionGroupIsTheOpenersThenTheChosenThenAll)
{
    AddStudent(g2, "Второй", {{"REGNOM", FieldValue("300")}});
    // With an opener group the count starts at 17 and gives 19, even though the other group is
    // chosen on the card. Without it, the 300 added to Б 32 is the highest number and gives 301.
    const struct {
        int opener, chosen;
        const char* next;
    } cases[] = {{1, 2, "19"}, {0, 2, "301"}, {0, 0, "301"}};
    for (const auto& tc : cases) {
        ui::Dialogs::ClearScript();
        FakeCard c = StudentCard();
        c.openerGroupId = tc.opener == 1 ? g1 : 0;
        if (tc.chosen)
            ChooseGroup(c, g2);
        SetTextOf(c, 2, "Регистрационный номер", "17");
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        EXPECT_TRUE(CheckStudentRegNumbers(c));
        EXPECT_EQ(TextOf(c, 2, "Регистрационный номер"), tc.next) << tc.opener << tc.chosen;
    }
}

TEST_F(RegNumberCheckTest, SampleGroupIsNotOfferedANumberAnotherStudentHolds)
{
    // Works on a freshly opened database in place of the fixture's rows, so g1, g2 and holder mean
    // nothing in this test.
    CloseDatabase();
    OpenNew(0);
    const int b31 = GetSqlValue("SELECT IDG FROM SPGRUP WHERE NAIM='Б 31'", "IDG").toLong();
    ASSERT_GT(b31, 0);
    const QString next = NextDiplomaNumber(b31, 1);
    // Together with the last line this asks for 17974 or more, and the count in between asks that
    // no student of any group holds it.
    EXPECT_NE(next, "17973");
    EXPECT_EQ(GetSqlValue("SELECT Count(ID) AS n FROM SPSTUD WHERE REGNOM=?", "n", {FieldValue(next)}).toLong(), 0);
    EXPECT_GT(next.toLongLong(), 17972);
}

TEST_F(RegNumberCheckTest, SexOfANewStudentIsGuessedWhenItsListIsEnteredEmpty)
{
    const auto card = [&](int recordId, bool copy, int index) {
        FakeCard c = StudentCard(recordId, copy);
        SetTextOf(c, 0, "! Фамилия (рус.)", "Иванова");
        SetTextOf(c, 0, "Имя (рус.)", "Анна");
        c.SetListIndex(0, c.Row(0, "Пол"), index);
        return c;
    };
    // Index -1 means nothing is selected yet. The patronymic outweighs the name: Анна with
    // Петрович gives "Мужской", and without a patronymic the female name decides. An existing
    // selection is kept even when the name contradicts it, and a record ID other than 0 gets no
    // guess.
    const struct {
        int recordId;
        bool copy;
        int index;
        const char* otch;
        const char* after;
    } cases[] = {
        {0, false, -1, "", "Женский"},
        {0, false, -1, "Петрович", "Мужской"},
        {0, false, 0, "Петрович", "Женский"},  // the builder's first entry: nothing changes
        {0, false, 1, "", "Мужской"},
        {5, false, -1, "", ""},                // an edited student
        {5, true, -1, "", ""},                 // a copy
    };
    for (const auto& tc : cases) {
        FakeCard c = card(tc.recordId, tc.copy, tc.index);
        SetTextOf(c, 0, "Отчество (рус.)", QString::fromUtf8(tc.otch));
        SexListEntered(c, c.Row(0, "Пол"));
        EXPECT_EQ(TextOf(c, 0, "Пол"), QString::fromUtf8(tc.after)) << tc.recordId << tc.copy << tc.index << tc.otch;
    }
}

TEST(StudentRulesInstall, EveryStudentHookIsFilled)
{
    CardHooks hooks;
    InstallStudentRules(hooks);
    // A single empty hook makes the whole expression false. The call below it also shows that one
    // of the hooks leads to a working rule.
    EXPECT_TRUE(hooks.nextDiplomaNumber && hooks.declineEnding && hooks.fillButton && hooks.certificateButton &&
                hooks.svidButton && hooks.dokPkButton && hooks.sexListEntered && hooks.checkStudentRegNumbers &&
                hooks.copyStudentGrades);
    EXPECT_EQ(hooks.declineEnding("Иванов", 0), "Иванову");
}

}  // namespace
