// The fill buttons of the student and study-group cards over a fake card.
#include "card/autofill.h"

#include "student_card_fixture.h"

using namespace card;
using namespace card::test;
using dao::FieldValue;

namespace {

// Presses the fill buttons of a student or study-group card and checks which fields change, over a
// fake card and a database made anew for each test. SetUp adds two groups with a few numbered
// students, and the handlers propose the next numbers from those rows. The student tests set the
// opener's group and the chosen group separately, because the buttons differ in which one they
// follow. Fields are addressed by page and caption, with a heading where a caption repeats, and
// after a press the texts, the modified flag and the dialogs shown are compared. Answers to
// questions must be queued before the press.
enum Button { kFill, kMed, kSvidButton, kDokPk };

class AutofillTest : public StudentCardTest {
protected:
    void SetUp() override
    {
        StudentCardTest::SetUp();
        // Only the first group has a retraining period, which the retraining button needs. The
        // groups' names reappear in the expected qualifications, as "Квалификация Б 31".
        g1 = AddGroup("Б 31", true);
        g2 = AddGroup("Б 32", false);
        // These are the numbers the proposals continue from: 41 leads to 42, 70 to 71, 15 to 16
        // and 7 to 8.
        AddStudent(g1, "Старый", {{"REGNOM", FieldValue("41")}, {"DIPL", FieldValue("КБ 0000041")},
                                  {"REGNOMMED", FieldValue("70")}, {"NOMMED", FieldValue("МС 000070")},
                                  {"regnomSvid", FieldValue("15")}, {"regnomDoc", FieldValue("7")}});
        // A much greater number in the other group shows that the fill button numbers within one
        // group: a card of Б 31 gets 42, not 501.
        AddStudent(g2, "Другой", {{"REGNOM", FieldValue("500")}, {"DIPL", FieldValue("КБ 0000500")}});
    }
    static void Press(Button b, FakeCard& c)
    {
        switch (b) {
        case kFill: FillCardFromReferences(c); break;
        case kMed: MedClick(c); break;
        case kSvidButton: SvidClick(c); break;
        case kDokPk: DokPkClick(c); break;
        }
    }
    // Row ids known only once SetUp has inserted the groups; the case table refers to them as 1
    // and 2.
    int g1 = 0, g2 = 0;
};

// Address of a field: page and caption; a caption after a heading is written "heading|caption".
struct Field {
    int page;
    const char* caption;
};
// Without a bar the caption's own row on the page is taken. With one, the caption is sought after
// the heading: "Имя (рус.)" stands twice on page 0, and the heading decides between the nominative
// field and the dative one. A heading or caption that is not found gives -1.
int RowOf(const FakeCard& c, Field f)
{
    const QString s = QString::fromUtf8(f.caption);
    const qsizetype bar = s.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return c.Row(f.page, s);
    return FindCaptionAfter(s.left(bar), s.mid(bar + 1), c.Page(f.page)).value_or(-1);
}

const Field kFam{0, "ФИО в именительном падеже на русском языке:|! Фамилия (рус.)"};
const Field kIm{0, "ФИО в именительном падеже на русском языке:|Имя (рус.)"};
const Field kOtch{0, "ФИО в именительном падеже на русском языке:|Отчество (рус.)"};
const Field kFamD{0, "ФИО в дательном падеже на русском языке:|! Фамилия (рус.)"};
const Field kImD{0, "ФИО в дательном падеже на русском языке:|Имя (рус.)"};
const Field kOtchD{0, "ФИО в дательном падеже на русском языке:|Отчество (рус.)"};
const Field kKval{2, "Квалификация (если пусто - печатается из групп):|(рус.)"};
const Field kDipl{2, "Код, серия, номер бланка"};
const Field kRegNom{2, "Регистрационный номер"};
const Field kDoc{4, "Регистрационный номер документа"};
const Field kUd{4, "Регистрационный номер удостоверения"};
const Field kSvid{5, "Регистрационный номер свидетельства"};
const Field kRegMed{6, "Регистрационный номер сертификата"};
const Field kNomMed{6, "Серия и номер бланка сертификата"};

TEST_F(AutofillTest, ButtonsFillEmptyFieldsOnly)
{
    // Every case checks all fourteen fields, so a button that writes into a field of another
    // button is caught too.
    const Field all[] = {kFam, kIm, kOtch, kFamD, kImD, kOtchD, kKval, kDipl, kRegNom, kDoc, kUd, kSvid, kRegMed, kNomMed};
    const auto Q = [](const char* s) { return QString::fromUtf8(s); };
    struct Case {
        const char* name;
        Button button;
        // 1 stands for Б 31, 2 for Б 32 and 0 for no opener's group.
        int openerGroup;
        int chosenGroup;  // 0: the opener's
        std::vector<std::pair<Field, const char*>> before;
        std::vector<std::pair<Field, const char*>> after;  // fields not named stay as before
    };
    // A proposal is the greatest number plus one with its leading zeros kept: "КБ 0000041" gives
    // "КБ 0000042", while "МС 000070" gives "МС000071" without the space. Filled fields stay, even
    // "Иванову!", and the empty ones beside them are still filled. The retraining button differs:
    // it looks only at the document number, and when that is empty it writes the same number into
    // both fields, replacing "старый".
    const Case cases[] = {
        {"new student in Б 31", kFill, 1, 0,
         {{kFam, "Иванова"}, {kIm, "Дарья"}, {kOtch, "Петровна"}},
         {{kKval, "Квалификация Б 31"}, {kDipl, "КБ 0000042"}, {kRegNom, "42"}, {kFamD, "Ивановой"},
          {kImD, "Дарье"}, {kOtchD, "Петровне"}}},
        {"filled numbers stay, empty datives are filled", kFill, 1, 0,
         {{kFam, "Иванов"}, {kIm, "Игорь"}, {kFamD, "Иванову!"}, {kDipl, "свой"}, {kRegNom, " 7 "}, {kKval, "своя"}},
         {{kImD, "Игорю"}}},
        {"the opener's group numbers, not the chosen one", kFill, 1, 2, {}, {{kKval, "Квалификация Б 31"},
         {kDipl, "КБ 0000042"}, {kRegNom, "42"}}},
        {"no opener's group: the chosen group", kFill, 0, 2, {}, {{kKval, "Квалификация Б 32"},
         {kDipl, "КБ 0000501"}, {kRegNom, "501"}}},
        {"a field of blanks counts as empty", kFill, 1, 0, {{kRegNom, "   "}}, {{kKval, "Квалификация Б 31"},
         {kDipl, "КБ 0000042"}, {kRegNom, "42"}}},
        {"certificate: both fields", kMed, 1, 0, {}, {{kRegMed, "71"}, {kNomMed, "МС000071"}}},
        {"certificate: registration number filled", kMed, 1, 0, {{kRegMed, "5"}}, {{kNomMed, "МС000071"}}},
        {"certificate of the certificate page", kSvidButton, 1, 0, {}, {{kSvid, "16"}}},
        {"certificate number filled", kSvidButton, 1, 0, {{kSvid, "x"}}, {}},
        {"retraining: both numbers the same, the second overwritten", kDokPk, 0, 1, {{kUd, "старый"}},
         {{kDoc, "8"}, {kUd, "8"}}},
        {"retraining number filled: nothing", kDokPk, 0, 1, {{kDoc, "3"}, {kUd, ""}}, {}},
    };
    for (const Case& tc : cases) {
        ui::Dialogs::ClearScript();
        FakeCard c = StudentCard();
        c.openerGroupId = tc.openerGroup == 1 ? g1 : tc.openerGroup == 2 ? g2 : 0;
        // A case that names no chosen group gets the opener's, as for a card opened from that
        // group.
        ChooseGroup(c, tc.chosenGroup == 2 ? g2 : tc.chosenGroup == 1 ? g1 : c.openerGroupId);
        // Keyed by page and row, so the texts before and after for one field meet in the same
        // entry.
        std::map<std::pair<int, int>, QString> expected;
        for (const Field& f : all)
            expected[{f.page, RowOf(c, f)}] = QString();
        for (const auto& [f, text] : tc.before) {
            c.SetText(f.page, RowOf(c, f), Q(text));
            expected[{f.page, RowOf(c, f)}] = Q(text);
        }
        // Laid over the earlier texts, so this has to come second: in the case of blanks "   " is
        // replaced by "42", and fields not named here keep their text from before.
        for (const auto& [f, text] : tc.after)
            expected[{f.page, RowOf(c, f)}] = Q(text);
        Press(tc.button, c);
        for (const Field& f : all)
            EXPECT_EQ(c.Text(f.page, RowOf(c, f)), (expected[{f.page, RowOf(c, f)}])) << tc.name << ": " << f.caption;
        // The card counts as modified only if the button wrote something. With the certificate
        // number already "x" nothing is written, and the flag must stay false.
        EXPECT_EQ(c.modified, !tc.after.empty()) << tc.name;
        EXPECT_TRUE(ui::Dialogs::Shown().empty()) << tc.name;
    }
}

TEST_F(AutofillTest, ButtonsDoNothingOnOtherCards)
{
    for (Button b : {kFill, kMed, kSvidButton, kDokPk}) {
        FakeCard c = StudentCard();
        // Only the kind is changed. The pages and the opener's group are those with which the
        // buttons would otherwise find numbers to propose, so empty fields show that the kind
        // alone stops them.
        c.kind = 0;
        c.openerGroupId = g1;
        Press(b, c);
        EXPECT_EQ(TextOf(c, 2, "Регистрационный номер"), "");
        EXPECT_EQ(TextOf(c, 6, "Регистрационный номер сертификата"), "");
        EXPECT_EQ(TextOf(c, 4, "Регистрационный номер документа"), "");
        // Checked after each button, so it covers a write to any field that sets the flag.
        EXPECT_FALSE(c.modified);
    }
}

TEST_F(AutofillTest, RetrainingNumbersNeedThePeriodOfTheChosenGroup)
{
    FakeCard c = StudentCard();
    c.openerGroupId = g1;  // has a period, but the card's group decides
    // Б 32 has no period. Had the opener's Б 31 been used, the button would have written 8 and
    // shown no message.
    ChooseGroup(c, g2);
    DokPkClick(c);
    // The messages are indexed below, so their count must be right first.
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text, "Сначала укажите период переподготовки у группы \"Б 32\".");
    EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
    EXPECT_EQ(ui::Dialogs::Shown()[0].buttons, ui::Buttons::OK);
    EXPECT_EQ(TextOf(c, 4, "Регистрационный номер документа"), "");
    EXPECT_EQ(TextOf(c, 4, "Регистрационный номер удостоверения"), "");
    EXPECT_FALSE(c.modified);
}

TEST_F(AutofillTest, ProposalsSkipTheEditedStudentAndNumbersTooLongForTheColumn)
{
    // Editing the holder of the greatest certificate number leaves his own number out.
    const int holder = AddStudent(g1, "Держатель", {{"REGNOMMED", FieldValue("900")}});
    // The card carries the holder's record id, so his 900 is passed over and the greatest number
    // left is 70, hence 71.
    FakeCard c = StudentCard(holder);
    MedClick(c);
    EXPECT_EQ(TextOf(c, 6, "Регистрационный номер сертификата"), "71");
    // NOMMED holds 13 characters: a blank number that would grow past it is not written.
    AddStudent(g1, "Длинный", {{"NOMMED", FieldValue("ЯЯЯ9999999999")}});
    // A new card has no record of its own to leave out, so 900 now counts and the proposal is 901.
    FakeCard d = StudentCard();
    MedClick(d);
    EXPECT_EQ(TextOf(d, 6, "Регистрационный номер сертификата"), "901");
    // "ЯЯЯ9999999999" is 3 letters and 10 digits; the next number needs 11 digits, 14 characters
    // in all. The registration number is still written, so the two fields are filled
    // independently.
    EXPECT_EQ(TextOf(d, 6, "Серия и номер бланка сертификата"), "");
}

TEST_F(AutofillTest, GroupFillAsksThenOverwritesTheSixFields)
{
    // Six different values, so that a swapped language or field shows up in the comparison.
    Exec("INSERT INTO SPOTD (MEMO, MEMOKZ, KVAL, KVALKZ, NormTime, NormTimeKZ) VALUES ('Сестринское дело', "
         "'Мейірбике ісі', 'Медсестра', 'Мейірбике', '2 г. 10 мес.', '2 ж. 10 ай')");
    const int ido = LastId("SPOTD", "IDO");
    const std::map<int, PageTable> pages{{0, kGroupPage0}};
    const char* const headings[] = {"! Наименование специальности (уточненное):", "! Квалификация (уточненная):",
                                    "Нормативный срок обучения по очной форме:"};
    // Reads the six fields heading by heading, Russian before Kazakh, which is the order of the
    // expected lists below. The heading is needed because the two captions repeat under each of
    // the three.
    const auto fields = [&](const FakeCard& c) {
        QStringList out;
        for (const char* h : headings)
            for (const char* cap : {"(рус.)", "(каз.)"})
                out << c.Text(0, FindCaptionAfter(QString::fromUtf8(h), QString::fromUtf8(cap), c.Page(0)).value());
        return out;
    };
    // chosen is an index into the two-entry list: -1 for none, 0 for the speciality with a row in
    // SPOTD, 1 for an id that has none. All six fields start as "было", so both overwriting and
    // emptying can be seen.
    const auto card = [&](int chosen) {
        FakeCard c(4, pages);
        c.SetList(0, c.Row(0, "! Специальность"), {{"Сестринское дело", ido}, {"Пропавшая", ido + 50}}, chosen);
        for (const char* h : headings)
            for (const char* cap : {"(рус.)", "(каз.)"})
                c.SetText(0, FindCaptionAfter(QString::fromUtf8(h), QString::fromUtf8(cap), c.Page(0)).value(), "было");
        return c;
    };
    const QStringList before{"было", "было", "было", "было", "было", "было"};

    FakeCard none = card(-1);  // no speciality chosen: nothing asked
    FillCardFromReferences(none);
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    EXPECT_EQ(fields(none), before);

    FakeCard no = card(0);
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    FillCardFromReferences(no);
    // Exactly one question so far, which also confirms that the card without a speciality asked
    // nothing.
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              "Вписать полное наименование специальности, квалификацию и нормативный срок обучения из справочника "
              "специальностей? В документы эти данные будут вписываться из этого окна, то есть из справочника групп, "
              "так как здесь можно ввести разные наименования специальностей, разные квалификации и срок обучения для "
              "разных групп.");
    EXPECT_EQ(ui::Dialogs::Shown()[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Question);
    EXPECT_EQ(fields(no), before);
    // Answering No must leave the card unmodified as well as its texts unchanged.
    EXPECT_FALSE(no.modified);

    FakeCard yes = card(0);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    FillCardFromReferences(yes);
    // Unlike the student card's fill, this one replaces fields that already hold text, which is
    // why it asks first.
    EXPECT_EQ(fields(yes), (QStringList{"Сестринское дело", "Мейірбике ісі", "Медсестра", "Мейірбике", "2 г. 10 мес.",
                                        "2 ж. 10 ай"}));
    EXPECT_TRUE(yes.modified);

    FakeCard gone = card(1);  // a speciality without its SPOTD row empties the six fields
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    FillCardFromReferences(gone);
    EXPECT_EQ(fields(gone), (QStringList{"", "", "", "", "", ""}));
}

}  // namespace
