/*
 * Checks the catalogue tables that give each kind of record its table, key fields, captions and
 * filter, and the lookups that go back from a caption or table name. BuildAllCatalogues fills
 * parallel arrays indexed by kind; every test calls it first, so each can also run alone. The
 * expected rows are written out in full here, so a change to the catalogue must be made in both
 * places.
 */
#include "shell/catalogue.h"

#include <gtest/gtest.h>

namespace {

// One kind as spread over the parallel arrays; kind is the index into each of them, and an empty
// string stands for a value that the kind lacks.
struct Row {
    int kind;
    const char* table;
    const char* key;
    const char* detail;
    int filter;
    int nameField;
    const char* item;
    const char* window;
};

// Kinds 13, 14 and 20 have no table but keep their rows, since dropping one would shift the number
// of every kind after it.
const Row kExpected[] = {
    {0, "EXAM", "ID", "IDE", 4, 0, "Итоговая оценка", "Итоговые оценки"},
    {1, "SPOTD", "IDO", "", 0, 1, "Специальность/профессия", "Специальности/профессии"},
    {2, "SPPRED", "IDD", "", 0, 1, "Дисциплина", "Дисциплины"},
    {3, "SPSTUD", "ID", "", 4, 2, "Студент", "Студенты"},
    {4, "SPGRUP", "IDG", "", 0, 1, "Учебная группа", "Учебные группы"},
    {5, "SPNAGR", "IDN", "", 4, 1, "Учебный план", "Учебный план"},
    {6, "SPBALL", "IDB", "", 0, 1, "Вид оценки", "Виды оценок"},
    {7, "SPUCH", "IDZ", "", 0, 1, "Образовательная организация", "Образовательные организации"},
    {8, "SPFORM", "IDF", "", 0, 1, "Форма обучения", "Формы обучения"},
    {9, "SPUR", "IDX", "", 0, 1, "Уровень подготовки", "Уровни подготовки"},
    {10, "SPVDOC", "IDV", "", 0, 1, "Вид документа", "Виды документов"},
    {11, "SPTPGR", "IDT", "", 0, 0, "Типография", "Типографии"},
    {12, "USERS", "IDU", "", 0, 0, "Пользователь", "Пользователи"},
    {13, "", "", "", 0, 1, "", ""},
    {14, "", "", "", 0, 1, "", ""},
    {15, "INF", "IDLU", "", 0, 1, "Параметры организации", "Параметры организации"},
    {16, "SPMED", "IDM", "", 0, 1, "Медицинская специальность", "Медицинские специальности"},
    {17, "spshablon", "IDSH", "", 0, 0, "Код специальности", "Коды специальностей"},
    {18, "nameTable", "IDNT", "", 0, 0, "Поиск", "Поиск"},
    {19, "REZVISP", "IDRVI", "", 0, 1, "Результат вступительных испытаний", "Результаты вступительных испытаний"},
    {20, "", "", "", 0, 0, "", ""},
    {21, "BLANK_DOC", "IDBD", "", 243, 1, "Реестр бланков", "Реестр бланков"},
};

}  // namespace

TEST(Catalogue, EveryKindHasItsRow)
{
    app::BuildAllCatalogues();
    // Asserted before the loop, which indexes the arrays directly and without a range check.
    ASSERT_EQ(app::TableName.size(), 22u);
    for (const Row& r : kExpected) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(app::TableName[r.kind], QString::fromUtf8(r.table));
        EXPECT_EQ(app::KeyField[r.kind], QString::fromUtf8(r.key));
        EXPECT_EQ(app::DetailKeyField[r.kind], QString::fromUtf8(r.detail));
        EXPECT_EQ(app::FilterListKind[r.kind], r.filter);
        EXPECT_EQ(app::NameFieldIndex[r.kind], r.nameField);
        EXPECT_EQ(app::ItemCaption[r.kind], QString::fromUtf8(r.item));
        EXPECT_EQ(app::WindowCaption[r.kind], QString::fromUtf8(r.window));
    }
    // Kinds outside the catalogue read as empty.
    EXPECT_EQ(app::CatalogueTableName(22), QString());
    EXPECT_EQ(app::CatalogueWindowCaption(103), QString());
    EXPECT_EQ(app::CatalogueFilterListKind(-1), 0);
}

TEST(Catalogue, LooksUpKindsAndKeyFields)
{
    app::BuildAllCatalogues();
    // Captions must match whole and in case: "студенты" is not found, nor is a longer caption that
    // merely begins with that of kind 0.
    EXPECT_EQ(app::KindOfWindowCaption(QStringLiteral("Учебный план")), 5);
    EXPECT_EQ(app::KindOfWindowCaption(QStringLiteral("Студенты")), 3);
    EXPECT_EQ(app::KindOfWindowCaption(QStringLiteral("студенты")), -1);
    EXPECT_EQ(app::KindOfWindowCaption(QStringLiteral("Итоговые оценки документов")), -1);
    // Table names are matched without regard to case: the catalogue holds "spshablon" and
    // "nameTable". An unknown or empty name gives an empty key field.
    EXPECT_EQ(app::KeyFieldOfTable(QStringLiteral("SPSHABLON")), QStringLiteral("IDSH"));
    EXPECT_EQ(app::KeyFieldOfTable(QStringLiteral("nametable")), QStringLiteral("IDNT"));
    EXPECT_EQ(app::KeyFieldOfTable(QStringLiteral("NAPRAV")), QString());
    EXPECT_EQ(app::KeyFieldOfTable(QString()), QString());
}

TEST(Catalogue, FinalGradesWindowsAreKnownByTheirFamilysCaption)
{
    app::BuildAllCatalogues();
    // Families 1 and 4 share one caption, so a caption tells that a window shows final grades but
    // not always of which family.
    const struct {
        int family;
        const char* caption;
    } cases[] = {{0, "Итоговые оценки документов"},
                 {2, "Итоговые оценки переподготовки"},
                 {3, "Итоговые оценки свидетельств"},
                 {4, "Итоговые оценки академических справок"},
                 {1, "Итоговые оценки академических справок"}};
    for (const auto& c : cases) {
        EXPECT_EQ(app::FinalGradesWindowCaption(c.family), QString::fromUtf8(c.caption));
        EXPECT_TRUE(app::IsFinalGradesWindowCaption(QString::fromUtf8(c.caption)));
    }
    // Near misses: the plain caption of kind 0, a trailing space and a small first letter must all
    // be turned down, so the comparison is exact.
    for (const char* other : {"Итоговые оценки", "Итоговые оценки документов ", "итоговые оценки документов", "Студенты",
                              "Книга регистрации выданных документов", ""})
        EXPECT_FALSE(app::IsFinalGradesWindowCaption(QString::fromUtf8(other))) << other;
}

TEST(Catalogue, TemplateNamesAndRoles)
{
    app::BuildAllCatalogues();
    const char* names[] = {"Титул диплома", "Титул диплома с отличием", "Приложение к диплому",
                           "Титул академической справки", "Медицинский сертификат",
                           "Приложение академической справки", "Титул диплома ПК", "Приложение к диплому ПК",
                           "Удостоверение", "Титул свидетельства", "Приложение к свидетельству"};
    // Template numbers start at 1 while the array starts at 0: number 1 is names[0] and number 11
    // is names[10].
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(app::DocTemplateName(i), QString::fromUtf8(names[i - 1])) << i;
    for (int i : {0, 12, 15, 16})
        EXPECT_EQ(app::DocTemplateName(i), QString()) << i;
    // Compares order and count as well as the names, so a role that is added or moved fails here.
    EXPECT_EQ(app::RoleNames, (std::vector<QString>{QStringLiteral("Администратор"), QStringLiteral("Оператор"),
                                                    QStringLiteral("Пользователь")}));
}
