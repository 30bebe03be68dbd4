// Proposed numbers of the student card: the digit-run increment, the diploma's registration
// number and blank, the certificate numbers, held values skipped; the sex guess.
#include "card/numbering.h"
#include "platform/dao/jet_text.h"

#include "student_card_fixture.h"

using namespace card;
using card::test::StudentCardTest;
using dao::FieldValue;

namespace {

TEST(IncrementNumberSuffix, RaisesTheTrailingDigitRunAndWidensOnOverflow)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "1"},
        {"9", "10"},
        {"0041", "0042"},
        {"СПА 0041", "СПА 0042"},
        {"0099", "0100"},
        {"0999", "1000"},
        {"999", "1000"},
        {"А12Б", "А12Б"},
        {"12 ", "12 "},
        {"", ""},
        {"00 СПА 0000000", "00 СПА 0000001"},
        {"12345678901234567899", "12345678901234567900"},
        {"Д-99999999999999999999", "Д-100000000000000000000"},
        {"١٢", "١٢"},  // digits of other scripts end no run
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncrementNumberSuffix(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SexGuess, PatronymicThenSurnameThenFirstNameAndTheListEntryItSelects)
{
    const struct {
        const char *fam, *im, *otch;
        int guess;
    } cases[] = {
        {"Иванова", "Анна", "Петровна", 1},
        {"Иванов", "Иван", "Петрович", 0},
        {"Иванова", "Анна", "", 1},      // no patronymic: the surname
        {"  ", "Анна", "   ", 1},        // blanks only: the first name
        {"Петров", "Никита", "", 0},     // the surname decides before the first name
        {"   ", "  ", " ", 0},
        {"ИВАНОВА", "", "", 1},
        {"Smitha", "", "", 0},           // a Latin "a" is not the Cyrillic "А"
    };
    for (const auto& c : cases) {
        QString fam = QString::fromUtf8(c.fam), im = QString::fromUtf8(c.im), otch = QString::fromUtf8(c.otch);
        EXPECT_EQ(ОпределитьПол(fam, im, otch), c.guess) << c.fam << " " << c.im << " " << c.otch;
        EXPECT_EQ(fam, fam.trimmed());
    }
    EXPECT_EQ(SexListData(1), 0);   // "Женский"
    EXPECT_EQ(SexListData(0), -1);  // "Мужской"
}

using NumberingTest = StudentCardTest;

TEST_F(NumberingTest, CertificateNumberIsTheGreatestLeadingNumberPlusOneOverTheOthers)
{
    const int g = AddGroup("Б 31");
    AddStudent(g, "А", {{"REGNOMsvid", FieldValue("57")}});
    const int holder56 = AddStudent(g, "Б", {{"REGNOMsvid", FieldValue("56")}});
    AddStudent(g, "В", {{"REGNOMsvid", FieldValue::Null()}});
    const int holder57 = LastId("SPSTUD", "ID") - 2;
    EXPECT_EQ(NextRegNumber(kRegSvid, 0), "58");         // a new student
    EXPECT_EQ(NextRegNumber(kRegSvid, holder57), "57");  // editing the holder of 57
    EXPECT_EQ(NextRegNumber(kRegSvid, holder56), "58");

    // Leading numbers as Val reads them: leading zeros, blanks inside, text after the number.
    AddStudent(g, "Г", {{"REGNOMMED", FieldValue("0125")}});
    AddStudent(g, "Д", {{"REGNOMMED", FieldValue("9")}});
    AddStudent(g, "Е", {{"REGNOMMED", FieldValue("абв")}});
    EXPECT_EQ(NextRegNumber(kRegMed, 0), "126");
    AddStudent(g, "Ж", {{"REGNOMMED", FieldValue(" 1 30/к")}});
    EXPECT_EQ(NextRegNumber(kRegMed, 0), "131");
    AddStudent(g, "З", {{"REGNOMdoc", FieldValue("123456789012345678")}});
    EXPECT_EQ(NextRegNumber(kRegDoc, 0), "123456789012345679");  // exact past 15 digits
    // Val's fractions and exponents.
    const struct {
        const char* stored;
        const char* next;
    } vals[] = {{"12.5", "13,5"}, {"1E3", "1001"}, {"2 d2/к", "201"}, {"15E", "16"}, {"5e-1", "1,5"}, {"0.25", "1,25"}};
    for (const auto& v : vals) {
        Exec("DELETE FROM SPSTUD WHERE REGNOMsvid IS NOT NULL");
        AddStudent(g, "И", {{"REGNOMsvid", FieldValue(v.stored)}});
        EXPECT_EQ(NextRegNumber(kRegSvid, 0), QString::fromUtf8(v.next)) << v.stored;
        EXPECT_DOUBLE_EQ(dao::VbVal("0" + QString::fromUtf8(v.stored)) + 1,
                         QString::fromUtf8(v.next).replace(',', '.').toDouble())
            << v.stored;  // the same number as Val reads it
    }
}

TEST_F(NumberingTest, EmptyColumnsStartAtOneAndTheBlankPattern)
{
    EXPECT_EQ(NextRegNumber(kRegMed, 0), "1");
    EXPECT_EQ(NextRegNumber(kNomMed, 0), "1");
    EXPECT_EQ(NextRegNumber(kRegDoc, 0), "1");
    EXPECT_EQ(NextDiplomaNumber(0, 1), "1");
    EXPECT_EQ(NextDiplomaNumber(0, 0), "00 СПА 0000001");
    const int g = AddGroup("П-11");
    AddStudent(g, "А", {{"REGNOM", FieldValue::Null()}, {"DIPL", FieldValue("  ")}});
    EXPECT_EQ(NextDiplomaNumber(g, 1), "1");
    EXPECT_EQ(NextDiplomaNumber(g, 0), "00 СПА 0000001");
    EXPECT_FALSE(TryNextRegNumber(7, 0));
}

TEST_F(NumberingTest, MedicalBlankIsTheGreatestTextWithoutBlanksRaisedByOne)
{
    const int g = AddGroup("П-11");
    AddStudent(g, "А", {{"NOMMED", FieldValue("АБ 012345")}});
    AddStudent(g, "Б", {{"NOMMED", FieldValue("АБ 001000")}});
    EXPECT_EQ(NextRegNumber(kNomMed, 0), "АБ012346");
}

TEST_F(NumberingTest, RegistrationNumberGoesByItsTrailingNumberAndTheBlankByText)
{
    const int g = AddGroup("П-11");
    for (int i = 1; i <= 10; ++i)
        AddStudent(g, QStringLiteral("С%1").arg(i),
                   {{"REGNOM", FieldValue(QString::number(i))}, {"DIPL", FieldValue(QStringLiteral("ЖБ 000000%1").arg(i % 10))}});
    EXPECT_EQ(NextDiplomaNumber(g, 1), "11");
    EXPECT_EQ(NextDiplomaNumber(g, 0), "ЖБ 0000010");  // "ЖБ 0000009" is the greatest text

    const int other = AddGroup("П-12");
    AddStudent(other, "Х", {{"REGNOM", FieldValue("Д-0099")}});
    EXPECT_EQ(NextDiplomaNumber(other, 1), "Д-0100");
    // A group without numbers takes the greatest of all students; no group does so at once.
    const int empty = AddGroup("П-13");
    EXPECT_EQ(NextDiplomaNumber(empty, 1), "Д-0100");
    EXPECT_EQ(NextDiplomaNumber(0, 1), "Д-0100");
    EXPECT_EQ(NextDiplomaNumber(empty, 0), "ЖБ 0000010");
}

TEST_F(NumberingTest, ProposalHeldByAnotherStudentIsSkipped)
{
    const int b31 = AddGroup("Б 31");
    const int b32 = AddGroup("Б 32");
    AddStudent(b31, "А", {{"REGNOM", FieldValue("17972")}, {"DIPL", FieldValue("КБ 0000005")}});
    AddStudent(b32, "Б", {{"REGNOM", FieldValue("17973")}, {"DIPL", FieldValue("КБ 0000006")}});
    const int c = AddStudent(b32, "В", {{"REGNOM", FieldValue("17974")}, {"DIPL", FieldValue("кб 0000007")}});
    EXPECT_EQ(NextDiplomaNumber(b31, 1), "17975");
    EXPECT_EQ(NextDiplomaNumber(b31, 0), "КБ 0000008");  // compared as the database does: case ignored
    // The edited student's own number is no obstacle.
    EXPECT_EQ(NextDiplomaNumber(b31, 1, c), "17974");

    AddStudent(b32, "Г", {{"NOMMED", FieldValue("АБ 012345")}, {"REGNOMMED", FieldValue("АБ012346")}});
    AddStudent(b32, "Д", {{"NOMMED", FieldValue("АБ 0123 ")}});
    EXPECT_EQ(NextRegNumber(kNomMed, 0), "АБ012346");  // REGNOMMED does not count for NOMMED
    AddStudent(b32, "Е", {{"NOMMED", FieldValue("АБ012346")}});
    EXPECT_EQ(NextRegNumber(kNomMed, 0), "АБ012347");
}

TEST_F(NumberingTest, GroupQualification)
{
    const int g = AddGroup("П-11");
    EXPECT_EQ(GetGroupQualification(g), "Квалификация П-11");
    EXPECT_EQ(GetGroupQualification(0), "");
    EXPECT_EQ(GetGroupQualification(g + 100), "");
}

// With the blank register in use the blank's number is the register's to give at the print: the
// card proposes none, not the next number of the students' (here a free honours blank of another
// kind, then a written-off one). The registration number is proposed as before.
TEST_F(NumberingTest, WithTheRegisterTheCardProposesNoBlankNumber)
{
    const int g = AddGroup("П-11");
    AddStudent(g, "А", {{"REGNOM", FieldValue("17")}, {"DIPL", FieldValue("ЖБ 0000009")}});
    Exec("INSERT INTO BLANK_DOC (idt, tipDoc, vidDoc) VALUES (1, 1, 1)");
    const int honours = GetSqlValue("SELECT Max(IDBD) AS m FROM BLANK_DOC", "m").toLong();
    Exec("INSERT INTO BLANK_DOC (idt, tipDoc, vidDoc) VALUES (1, 1, 0)");
    const int plain = GetSqlValue("SELECT Max(IDBD) AS m FROM BLANK_DOC", "m").toLong();
    const struct {
        const char* name;
        int receipt;
        int status;
    } cases[] = {{"a free honours blank", honours, 0}, {"a written-off blank", plain, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM BLANK");
        Exec("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, 'ЖБ 0000010', ?)", {c.receipt, c.status});
        Exec("UPDATE INF SET reestr = True");
        EXPECT_EQ(TryNextDiplomaNumber(g, 0), std::optional<QString>(QString()));
        EXPECT_EQ(NextDiplomaNumber(g, 0), "");
        EXPECT_EQ(NextDiplomaNumber(0, 0), "");
        EXPECT_EQ(NextDiplomaNumber(g, 1), "18");
        Exec("UPDATE INF SET reestr = False");
        EXPECT_EQ(NextDiplomaNumber(g, 0), "ЖБ 0000010");
    }
}

TEST_F(NumberingTest, FailingQueryIsToldApartFromAnEmptyColumn)
{
    Exec("DROP TABLE SPSTUD");
    EXPECT_FALSE(TryNextRegNumber(kRegMed, 0));
    EXPECT_FALSE(TryNextRegNumber(kNomMed, 0));
    EXPECT_FALSE(TryNextDiplomaNumber(5, 1));
    EXPECT_FALSE(TryNextDiplomaNumber(5, 0));
    EXPECT_EQ(NextDiplomaNumber(5, 1), "1");
}

}  // namespace
