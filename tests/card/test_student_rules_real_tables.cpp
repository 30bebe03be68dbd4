// The student rules over the card's own field tables: every caption they look for hits the row of
// the intended column.
#include "card/autofill.h"
#include "card/field_tables.h"
#include "card/student_rules.h"

#include "student_card_fixture.h"

using namespace card;
using namespace card::test;
using dao::FieldValue;

namespace {

// Runs the rules over the tables FieldTable returns and checks the results by database column,
// while the rules themselves look for captions. A caption that hits the wrong row thus shows up as
// a wrong text in the expected column. RowOfColumn makes the link: it compares column names
// without regard to letter case and returns -1 when the page has none. Set and At pass its result
// straight to the card, so the column must exist on the page they are given.
int RowOfColumn(PageTable page, const char* column)
{
    for (std::size_t i = 0; i < page.size(); ++i)
        if (QString::fromUtf8(page[i].field).compare(QString::fromUtf8(column), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

class RealTablesTest : public StudentCardTest {
protected:
    // Gives the card the full field table of every page code in place of the fixture's default
    // pages.
    FakeCard RealStudentCard(int recordId = 0)
    {
        std::map<int, PageTable> pages;
        for (int p : kPageCodes)
            pages[p] = FieldTable(kStudentKind, p);
        return StudentCard(recordId, false, pages);
    }
    QString At(const FakeCard& c, int page, const char* column) { return c.Text(page, RowOfColumn(c.Page(page), column)); }
    void Set(FakeCard& c, int page, const char* column, const QString& text)
    {
        c.SetText(page, RowOfColumn(c.Page(page), column), text);
    }
};

TEST_F(RealTablesTest, ButtonsFillTheIntendedColumns)
{
    const int g = AddGroup("Б 31", true);
    // Each number is one below the expected result: 41 gives 42, and "КБ 0000041" gives "КБ
    // 0000042" with its leading zeros kept. The certificate "МС 000070" comes back as "МС000071",
    // without the space.
    AddStudent(g, "Старый", {{"REGNOM", FieldValue("41")}, {"DIPL", FieldValue("КБ 0000041")},
                             {"REGNOMMED", FieldValue("70")}, {"NOMMED", FieldValue("МС 000070")},
                             {"regnomSvid", FieldValue("15")}, {"regnomDoc", FieldValue("7")}});
    FakeCard c = RealStudentCard();
    c.openerGroupId = g;
    ChooseGroup(c, g);
    // The name parts and the group must be on the card before the fill, which derives the dative
    // forms and the qualification from them.
    Set(c, 0, "FAM", "Иванова");
    Set(c, 0, "IM", "Дарья");
    Set(c, 0, "OTCH", "Петровна");
    FillCardFromReferences(c);
    MedClick(c);
    SvidClick(c);
    DokPkClick(c);
    const struct {
        int page;
        const char* column;
        const char* text;
    } expected[] = {
        {0, "FAMD", "Ивановой"}, {0, "IMD", "Дарье"},        {0, "OTCHD", "Петровне"},
        {0, "FAMDKZ", ""},       {2, "kvalStud", "Квалификация Б 31"}, {2, "kvalStudKZ", ""},
        {2, "DIPL", "КБ 0000042"}, {2, "REGNOM", "42"},      {6, "REGNOMMED", "71"},
        {6, "NOMMED", "МС000071"}, {5, "regnomSvid", "16"}, {4, "regnomDoc", "8"},
        {4, "regnomUd", "8"},
    };
    // A column that the page does not have is passed over. The Kazakh columns in the list are
    // expected to stay empty.
    for (const auto& e : expected)
        if (RowOfColumn(c.Page(e.page), e.column) >= 0) {
            EXPECT_EQ(At(c, e.page, e.column), QString::fromUtf8(e.text)) << e.column;
        }
    EXPECT_TRUE(ui::Dialogs::Shown().empty());

    // The sex list.
    const int pol = RowOfColumn(c.Page(0), "pol");
    ASSERT_GE(pol, 0);
    // The entries have to be in the list before the entry rule runs, because the guess is made by
    // selecting one of them.
    c.SetList(0, pol, {{"Женский", 0}, {"Мужской", -1}});
    SexListEntered(c, pol);
    EXPECT_EQ(c.Text(0, pol), "Женский");
}

TEST_F(RealTablesTest, TheCheckTestsTheFourColumnsInOrder)
{
    const int g = AddGroup("Б 31");
    AddStudent(g, "Ахметова", {{"REGNOM", FieldValue("1")}, {"REGNOMMED", FieldValue("2")},
                               {"regnomSvid", FieldValue("3")}, {"regnomDoc", FieldValue("4")}});
    FakeCard c = RealStudentCard();
    // The numbers differ from each other, so a caption that led to another column would find no
    // clash and one of the four questions would be missing.
    Set(c, 2, "REGNOM", "1");
    Set(c, 6, "REGNOMMED", "2");
    Set(c, 5, "regnomSvid", "3");
    Set(c, 4, "regnomDoc", "4");
    for (int i = 0; i < 4; ++i)
        ui::Dialogs::QueueAnswer(ui::Answer::Cancel);
    EXPECT_TRUE(CheckStudentRegNumbers(c));
    const QStringList t = Texts();
    ASSERT_EQ(t.size(), 4);
    EXPECT_TRUE(t[0].startsWith("Такой регистрационный номер диплома"));
    EXPECT_TRUE(t[1].startsWith("Такой регистрационный номер медицинского сертификата"));
    EXPECT_TRUE(t[2].startsWith("Такой регистрационный номер свидетельства"));
    EXPECT_TRUE(t[3].startsWith("Такой регистрационный номер документа переподготовки"));
}

TEST_F(RealTablesTest, GroupFillWritesTheSixColumns)
{
    // Six different values, so that two swapped columns cannot pass unnoticed.
    Exec("INSERT INTO SPOTD (MEMO, MEMOKZ, KVAL, KVALKZ, NormTime, NormTimeKZ) VALUES ('м', 'мк', 'к', 'кк', 'н', 'нк')");
    const int ido = LastId("SPOTD", "IDO");
    FakeCard c(kGroupKind, {{0, FieldTable(kGroupKind, 0)}});
    const int speciality = RowOfColumn(c.Page(0), "IDO");
    ASSERT_GE(speciality, 0);
    // The selected entry carries the new row's IDO as its data, and the fill finds the SPOTD row
    // by it.
    c.SetList(0, speciality, {{"Спец", ido}}, 0);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    FillCardFromReferences(c);
    const std::pair<const char*, const char*> expected[] = {{"Spec", "м"}, {"SpecKZ", "мк"}, {"KVAL", "к"},
                                                            {"KVALKZ", "кк"}, {"NormTime", "н"}, {"NormTimeKZ", "нк"}};
    for (const auto& [column, text] : expected) {
        ASSERT_GE(RowOfColumn(c.Page(0), column), 0) << column;
        EXPECT_EQ(At(c, 0, column), QString::fromUtf8(text)) << column;
    }
}

}  // namespace
