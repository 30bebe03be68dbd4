// The generic checks of a card page: each message with the field it names and focuses, and the
// uniqueness of names over the table's other rows.
#include "card/page_check.h"
#include "card/field_tables.h"
#include "card_db_fixture.h"
#include "fake_card.h"

using card::test::FakeCard;

namespace {

using namespace card;

// Row positions matter here: the tests address the heading as row 0, the Russian name as row 1 and
// the Kazakh name as row 2, so inserting a row shifts the expected labels and focus pairs.
const FieldDef kDiscipline[] = {
    {"Наименование дисциплины:", kHeading, "", 0, 2, 0, 0},
    {"! (рус.)", kText, "NAIM", 0, 2, 2, 0},
    {"(каз.)", kText, "NAIMKZ", 0, 2, 2, 0},
};

// For the check to reach the list in row 1, the name in row 0 has to be filled first; a blank name
// would be refused before it.
const FieldDef kGroup[] = {
    {"! Наименование", kText, "NAIM", 100, 2, 2, 0},
    {"! Специальность", kList, "IDO", 1, 2, 1, 0},
    {"Примечание", kMemo, "PRIKAZNOM", 0, 2, 1, 0},
};

// These two rows depend on each other: a registration number in row 1 makes the document type in
// row 0 obligatory.
const FieldDef kStudentDocument[] = {
    {"Тип документа", kList, "typeDoc", 0, 2, 0, 0},
    {"Регистрационный номер", kText, "REGNOM", 0, 2, 0, 0},
};

// A final-grade page as far as the hours: rows 7 heading, 8 Russian unit list, 9 Kazakh text.
const FieldDef kGrade[] = {
    {"! Студент", kList, "ID", 0, 2, 0, 0},      {"Дисциплина", kList, "IDD", 0, 2, 0, 0},
    {"Тип", kList, "OcPO", 0, 2, 0, 0},          {"x3", kText, "", 0, 2, 0, 0},
    {"x4", kText, "", 0, 2, 0, 0},               {"x5", kText, "", 0, 2, 0, 0},
    {"x6", kText, "", 0, 2, 0, 0},               {"Количество часов, час.:", kHeading, "", 0, 2, 0, 0},
    {"(рус.)", kUnitList, "CH", 0, 2, 0, 0},     {"(каз.)", kText, "CHKZ", 0, 2, 0, 0},
};

// Cards are built in memory as FakeCard, while the names they are compared with are real SPPRED
// rows, so a uniqueness test has to insert its rows before it checks a card.
class PageCheck : public card::test::CardDatabase {
protected:
    // An id of 0 stands for a row not stored yet. With copy set, the id names the source row,
    // whose own name then counts as taken.
    FakeCard Discipline(int id, bool copy, const QString& ru, const QString& kz)
    {
        FakeCard c(2, {{0, PageTable(kDiscipline)}});
        c.recordId = id;
        c.copy = copy;
        c.SetText(0, 1, ru);
        c.SetText(0, 2, kz);
        return c;
    }
    // Returns the key of the inserted row, so that a test can open a card on that row and have it
    // left out of the comparison.
    int AddDiscipline(const QString& ru, const QString& kz)
    {
        Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"), {ru, kz});
        return LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    }
};

TEST(FieldLabel, SubLabelsTakeTheirHeading)
{
    const PageTable page(kDiscipline);
    EXPECT_EQ(FieldLabel(page, 1), QStringLiteral("! (рус.)"));  // "! (рус.)" stands as it is
    // The heading need not be the row directly above: row 2 takes its caption from row 0, past row
    // 1.
    EXPECT_EQ(FieldLabel(page, 2), QStringLiteral("Наименование дисциплины: (каз.)"));
    EXPECT_EQ(FieldLabel(PageTable(kGrade), 8), QStringLiteral("Количество часов, час.: (рус.)"));
}

// Two rows of a page with one caption (the student's surname in the nominative and in the dative)
// are each named with the heading above it; a caption of its own stands as it is.
TEST(FieldLabel, ACaptionTwoRowsShareTakesTheirHeading)
{
    // This is the program's own student table, not a local one, so the row numbers below follow
    // its order. Rows 2 and 10 share one caption, rows 6 and 14 another; row 0 shares its caption
    // with no row and stays bare.
    const PageTable page = FieldTable(kStudentKind, 0);
    EXPECT_EQ(FieldLabel(page, 2), QStringLiteral("ФИО в именительном падеже на русском языке: ! Фамилия (рус.)"));
    EXPECT_EQ(FieldLabel(page, 6), QStringLiteral("ФИО в именительном падеже на казахском языке: ! Фамилия (каз.)"));
    EXPECT_EQ(FieldLabel(page, 10), QStringLiteral("ФИО в дательном падеже на русском языке: ! Фамилия (рус.)"));
    EXPECT_EQ(FieldLabel(page, 14), QStringLiteral("ФИО в дательном падеже на казахском языке: ! Фамилия (каз.)"));
    EXPECT_EQ(FieldLabel(page, 0), QStringLiteral("! Группа"));
}

// CheckCardPage returns true when it refuses the page. It stops at the first refusal, hence
// exactly one message per case.
TEST_F(PageCheck, EachRefusalNamesAndFocusesItsField)
{
    struct Case {
        const char* name;
        // A function instead of a ready card, so that the card is built inside the loop, after the
        // dialog script has been cleared.
        std::function<FakeCard()> make;
        int page;
        QString message;
        std::pair<int, int> focus;
    };
    const std::vector<Case> cases = {
        {"registration number without document type",
         [] {
             // The table sits under page 2, which shows that the focus pair carries the page
             // number and not just the row.
             FakeCard c(3, {{2, PageTable(kStudentDocument)}});
             // The list has an entry but no index is passed, unlike the group case below, so the
             // type counts as unfilled.
             c.SetList(2, 0, {{"Диплом", 0}});
             c.SetText(2, 1, QStringLiteral("123"));
             return c;
         },
         2, QStringLiteral("Значение поля \"Тип документа\" должно быть обязательно заполнено."), {2, 0}},
        {"required text of blanks",
         [this] { return Discipline(0, false, QStringLiteral("   "), QStringLiteral("Б")); }, 0,
         QStringLiteral("Необходимо обязательно заполнить поле \"! (рус.)\"."), {0, 1}},
        {"required list with a typed text that is no entry",
         [] {
             FakeCard c(4, {{0, PageTable(kGroup)}});
             c.SetText(0, 0, QStringLiteral("Группа 1"));
             c.SetList(0, 1, {{"Лечебное дело", 5}}, 0);
             // Text and index disagree on purpose: the row shows text, yet the index set next is
             // -1. The refusal shows that a required list goes by the chosen entry, not by what is
             // typed.
             c.SetText(0, 1, QStringLiteral("Лечебн"));  // typed over the entry
             c.SetListIndex(0, 1, -1);
             c.SetText(0, 2, QStringLiteral("x"));
             return c;
         },
         0, QStringLiteral("Необходимо обязательно выбрать строку в списке \"! Специальность\"."), {0, 1}},
        {"hours over 50 characters",
         [] {
             FakeCard c(0, {{0, PageTable(kGrade)}});
             // One character over the limit; a text of exactly 50 passes in the hours test below.
             // The message names the heading alone, without "(рус.)".
             c.SetText(0, 8, QString(51, QLatin1Char('1')));
             return c;
         },
         0, QStringLiteral("Значение поля \"Количество часов, час.:\" не должно содержать более 50 символов."), {0, 8}},
        {"the student's Kazakh surname in the dative, whose caption the nominative's has too",
         [] {
             FakeCard c(kStudentKind, {{0, FieldTable(kStudentKind, 0)}});
             c.SetList(0, 0, {{"Б 31", 1}}, 0);
             c.SetText(0, 0, QStringLiteral("Б 31"));
             // Three of the four surname rows are filled, so row 14 is the first one found empty,
             // and its message must carry the heading to be told from row 6.
             for (int row : {2, 6, 10})
                 c.SetText(0, row, QStringLiteral("Абаев"));
             return c;
         },
         0,
         QStringLiteral("Необходимо обязательно заполнить поле \"ФИО в дательном падеже на казахском языке: ! Фамилия "
                        "(каз.)\"."),
         {0, 14}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ui::Dialogs::ClearScript();
        FakeCard c = tc.make();
        EXPECT_TRUE(CheckCardPage(c, tc.page));
        // An assertion rather than an expectation, because the lines after it read element 0.
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0], tc.message);
        EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
        EXPECT_EQ(c.focused, tc.focus);
    }
}

TEST_F(PageCheck, HoursAskForTheMarkAtEverySave)
{
    // Row 0 stays unset throughout although its caption begins with "!", and the page still
    // passes: the caption's mark alone does not make a row required.
    FakeCard c(0, {{0, PageTable(kGrade)}});
    // Blanks count as not filled, just like row 9, which is never set.
    c.SetText(0, 8, QStringLiteral("   "));
    // Answers are used in row order: Yes goes to row 8 and No to row 9.
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_FALSE(CheckCardPage(c, 0));
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], QStringLiteral("Не заполнено количество часов. Проставить символ \"х\" в графу \"(рус.)\"?"));
    EXPECT_EQ(Texts()[1], QStringLiteral("Не заполнено количество часов. Проставить символ \"х\" в графу \"(каз.)\"?"));
    // Both answers go on to save: the end of the session stops the save instead.
    EXPECT_EQ(ui::Dialogs::Shown()[0].safeAnswer, ui::Answer::Cancel);
    // The mark is the Cyrillic letter U+0445, not the Latin "x" that looks the same; a comparison
    // with the Latin one would fail.
    EXPECT_EQ(c.Text(0, 8), QStringLiteral("\u0445"));
    EXPECT_EQ(c.Text(0, 9), QString());
    ui::Dialogs::ClearScript();
    // One answer is enough now: row 8 holds the mark from the first run, while No left row 9
    // empty.
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_FALSE(CheckCardPage(c, 0));
    EXPECT_EQ(Texts().size(), 1u);  // the Kazakh field asks again
    c.SetText(0, 8, QString(50, QLatin1Char('1')));
    c.SetText(0, 9, QStringLiteral("1"));
    // No answer is queued, since with both rows filled no question may appear.
    ui::Dialogs::ClearScript();
    EXPECT_FALSE(CheckCardPage(c, 0));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(PageCheck, UniqueNamesOverTheOtherRows)
{
    const int own = AddDiscipline(QStringLiteral("Химия"), QStringLiteral("Химия kz"));
    // The quotes in the stored name test that the comparison finds a value containing the quote
    // character instead of failing on it.
    AddDiscipline(QStringLiteral("Физика \"общая\""), QStringLiteral("Физика kz"));
    struct Case {
        const char* name;
        int id;
        bool copy;
        QString ru;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"own name unchanged", own, false, QStringLiteral("Химия"), false},
        {"copy of it", own, true, QStringLiteral("Химия"), true},
        {"new row in other letter case", 0, false, QStringLiteral("хИМИЯ"), true},
        {"another row's name with a quote", own, false, QStringLiteral("Физика \"общая\""), true},
        {"new name with a quote", 0, false, QStringLiteral("Био \"логия\""), false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ui::Dialogs::ClearScript();
        // The Kazakh name is the same in each case and matches no stored row, so the Russian name
        // alone decides the outcome.
        FakeCard c = Discipline(tc.id, tc.copy, tc.ru, QStringLiteral("Новая kz"));
        EXPECT_EQ(CheckCardPage(c, 0), tc.refused);
        if (tc.refused) {
            ASSERT_EQ(Texts().size(), 1u);
            // The value appears in the message with its inner quotes as typed, not doubled.
            EXPECT_EQ(Texts()[0], QStringLiteral("Значение \"") + tc.ru.trimmed() +
                                      QStringLiteral("\" поля \"! (рус.)\" уже имеется в другой строке справочника. "
                                                     "Измените введенное значение."));
            EXPECT_EQ(c.focused, std::make_pair(0, 1));
        } else {
            EXPECT_TRUE(Texts().empty());
        }
    }
}

TEST_F(PageCheck, AFailingCheckQueryRefuses)
{
    // The column does not exist, so the uniqueness query fails. The value is then refused, not
    // taken as unique, and the focus goes to its row.
    static const FieldDef broken[] = {{"! Наименование", kText, "NO_SUCH_COLUMN", 0, 2, 2, 0}};
    FakeCard c(2, {{0, PageTable(broken)}});
    c.SetText(0, 0, QStringLiteral("Химия"));
    EXPECT_TRUE(CheckCardPage(c, 0));
    ASSERT_EQ(Texts().size(), 1u);
    // Just the beginning is compared, because the error text that follows comes from the failed
    // query.
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("Возникла ошибка при сохранении данных. Проверьте, изменились ли "
                                                     "данные в справочнике. Ошибка: ")))
        << Texts()[0].toStdString();
    EXPECT_EQ(c.focused, std::make_pair(0, 0));
}

}  // namespace
