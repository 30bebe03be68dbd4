/*
 * Checks how the default template for a printed document is chosen. Two tests call the pure
 * helpers directly: one puts the laser suffix into a file name, the other maps a document to a
 * numbered template column. The database test then runs the whole lookup, which takes the shop and
 * printer from INF, prefers the shop's own SPTPGR name and otherwise uses a built-in one.
 */
#include "print_fixture.h"

#include "print/default_template.h"

namespace print::test {
namespace {

TEST(LaserTemplateName, Cases)
{
    // The suffix goes before the extension, whose letter case is kept. A name without an extension
    // or already carrying the suffix stays as it is, and the dot in the folder "v.1" does not
    // count as an extension.
    const std::pair<QString, QString> cases[] = {
        {"Титул.DOT", "Титул Лазерный.DOT"},
        {"Приложение dot.dot", "Приложение dot Лазерный.dot"},
        {"Титул", "Титул"},
        {"", ""},
        {"Титул Лазерный.dot", "Титул Лазерный.dot"},
        {"/home/u/Шаблоны/Титул.ott", "/home/u/Шаблоны/Титул Лазерный.ott"},
        {"/home/u/v.1/Титул", "/home/u/v.1/Титул"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(LaserTemplateName(in), out) << in.toStdString();
}

TEST(TemplateColumn, LeftOpenCases)
{
    // Zero means no column: indexes 3 and 15 yield an empty template name in the lookup below,
    // even with a shop set.
    EXPECT_EQ(TemplateColumn(3, false, 0), 0);
    EXPECT_EQ(TemplateColumn(15, false, 0), 0);
    EXPECT_EQ(TemplateColumn(0, true, 3), 12);
    EXPECT_EQ(TemplateColumn(0, true, 4), 20);
    EXPECT_EQ(TemplateColumn(1, false, 4), 21);
    // Column 15 is Tmp15, so the honours case with docType 1 below expects "НПО с отличием.dot".
    EXPECT_EQ(TemplateColumn(0, true, 1), 15);
    EXPECT_EQ(TemplateColumn(0, true, 2), 18);
}

using DefaultTemplate = PrintFixture;

TEST_F(DefaultTemplate, FromThePrintShopAndBuilt)
{
    Exec("DELETE FROM SPTPGR");
    // Tmp3 already holds a laser name, so the printer 1 case shows that the suffix is not doubled.
    Exec("INSERT INTO SPTPGR (NAIM, Tmp1, Tmp2, Tmp15, oTmp1, Tmp3) VALUES ('Т', 'Титул диплома о ТПО.dot', "
         "'С отличием.dot', 'НПО с отличием.dot', 'Титул.ott', 'Приложение Лазерный.dot')");
    const int shop = LastId("SPTPGR", "IDT");
    struct Case {
        int shop, printer, index;
        bool honours;
        int docType;
        bool oo;
        const char* expected;
    } cases[] = {
        {shop, 0, 0, false, 0, false, "Титул диплома о ТПО.dot"},
        {shop, 1, 0, false, 0, false, "Титул диплома о ТПО Лазерный.dot"},
        {shop, 0, 0, true, 0, false, "С отличием.dot"},
        {shop, 0, 0, true, 1, false, "НПО с отличием.dot"},
        {shop, 0, 0, false, 0, true, "Титул.ott"},
        {shop, 1, 1, false, 0, false, "Приложение Лазерный.dot"},
        // Empty shop columns fall back.
        {shop, 0, 4, false, 0, false, "Медицинский сертификат.dot"},
        {0, 0, 4, false, 0, false, "Медицинский сертификат.dot"},
        {0, 1, 4, false, 0, true, "Медицинский сертификат Лазерный.ott"},
        {0, 0, 5, false, 0, false, "Титул диплома ПК.dot"},
        {0, 0, 8, false, 0, false, "Свидетельство о профессиональном обучении.dot"},
        {0, 0, 10, false, 0, true, "Приложение академической справки.ott"},
        {0, 1, 13, false, 0, true, "Свидетельство об обучении Лазерный.ott"},
        {0, 0, 1, false, 4, false, "Приложение к свидетельству об основном среднем образовании РК.dot"},
        {0, 0, 0, true, 3, false, "Титул аттестата об общем среднем образовании.dot"},
        {0, 0, 3, false, 0, false, ""},
        {shop, 0, 15, false, 0, false, ""},
    };
    for (const Case& c : cases) {
        // GetDefaultTemplate has no shop or printer parameter, so INF must be set before each
        // call.
        Exec("UPDATE INF SET IDT = ?, TopPronter = ?", {c.shop, c.printer});
        EXPECT_EQ(GetDefaultTemplate(c.index, c.honours, c.docType, c.oo), QString::fromUtf8(c.expected))
            << "index " << c.index << " shop " << c.shop << " printer " << c.printer;
    }
    // A full path stays a full path, its laser variant too.
    Exec("UPDATE SPTPGR SET Tmp4 = '/srv/шаблоны/Справка.dot'");
    Exec("UPDATE INF SET IDT = ?, TopPronter = 1", {shop});
    EXPECT_EQ(GetDefaultTemplate(2, false, 0, false), "/srv/шаблоны/Справка Лазерный.dot");
}

}  // namespace
}  // namespace print::test
