// The placeholder registry over the sample database: the values a template receives.
#include "print/placeholders.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "print/output.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using print::Placeholders;
using print::PrintData;
using print::PrintRequest;

class PlaceholdersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
    }
    static PrintData Read(int student, int kind, const QString& blank = {})
    {
        PrintRequest r;
        r.studentId = student;
        r.kindIndex = kind;
        r.blankNumber = blank;
        r.supplementBlankNumber = QStringLiteral("ТКП 0000009");
        return Placeholders::Read(*AppDatabase, r);
    }
    static QString Get(const PrintData& d, const char* placeholder)
    {
        auto v = Placeholders::Resolve(d, QString::fromUtf8(placeholder));
        return v ? *v : QStringLiteral("<unknown>");
    }
    void Exec(const QString& sql, const dao::Params& p = {}) { AppDatabase->Execute(sql, p); }
};

TEST_F(PlaceholdersTest, ColumnsComputedValuesAndFormats)
{
    Exec(QStringLiteral("UPDATE SPSTUD SET FAMKZ = ?, IMKZ = ?, OTCHKZ = ?, kvalStud = Null, datagakstud = Null, "
                        "prgakstud = Null WHERE ID = 3"),
         {"Жұмабеков", "Арман", "Нұрланұлы"});
    Exec(QStringLiteral("UPDATE SPGRUP SET DatGAK = ?, PRGAK = ?, KVAL = ?, KVALKZ = ? WHERE IDG IN (SELECT IDG FROM SPSTUD WHERE ID = 3)"),
         {QDate(2018, 6, 25), "№ 7", "Техник", "Техник KZ"});
    const PrintData d = Read(3, 0, QStringLiteral("ТКБ 4000001"));
    struct Case {
        const char* placeholder;
        QString expected;
    } cases[] = {
        {"{SPSTUD.FAM}", QStringLiteral("Жумабеков")},
        {"{SPSTUD.FAMKZ}", QStringLiteral("Жұмабеков")},
        {"{ФИО}", QStringLiteral("Жумабеков Арман Нурланович")},
        {"{ФИО_КЗ}", QStringLiteral("Жұмабеков Арман Нұрланұлы")},
        {"{ФИО_ДАТ}", QStringLiteral("Жумабекову Арману Нурлановичу")},
        {"{SPSTUD.D_R}", QStringLiteral("21.07.1998")},
        {"{SPSTUD.D_R|ДД}", QStringLiteral("21")},
        {"{SPSTUD.D_R|ГГГГ}", QStringLiteral("1998")},
        {"{SPSTUD.D_R|месяц}", QStringLiteral("июля")},
        {"{SPSTUD.D_R|ай}", QStringLiteral("шілде")},
        {"{ДАТА_ГАК|месяц}", QStringLiteral("июня")},
        {"{ДАТА_ГАК|ай}", QStringLiteral("маусым")},
        {"{ПРОТОКОЛ_ГАК}", QStringLiteral("№ 7")},
        {"{КВАЛИФИКАЦИЯ}", QStringLiteral("Техник")},
        {"{КВАЛИФИКАЦИЯ_КЗ}", QStringLiteral("Техник KZ")},
        {"{SPSTUD.kvalStud}", QString()},          // Null
        {"{SPSTUD.isForm}", QStringLiteral("Да")},  // Boolean
        {"{SPSTUD.Otl}", QString()},
        {"{РЕГ_НОМЕР}", QStringLiteral("17910")},
        {"{БЛАНК}", QStringLiteral("ТКБ 4000001")},
        {"{БЛАНК_СЕРИЯ}", QStringLiteral("ТКБ")},
        {"{БЛАНК_НОМЕР}", QStringLiteral("4000001")},
        {"{БЛАНК_ПРИЛОЖЕНИЯ}", QStringLiteral("ТКП 0000009")},
        {"{С_ОТЛИЧИЕМ}", QString()},
        {"{SPSTUD.FAM|ДД}", QString()},            // a date format on a text
        {"{НЕТ_ТАКОГО}", QStringLiteral("<unknown>")},
        {"{SPSTUD.NOPE}", QStringLiteral("<unknown>")},
        {"{SPSTUD.D_R|год}", QStringLiteral("<unknown>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(d, c.placeholder).toStdString(), c.expected.toStdString()) << c.placeholder;
    EXPECT_EQ(Get(d, "{SPGRUP.NAIM}"), GetSqlValue(QStringLiteral("SELECT NAIM FROM SPGRUP WHERE IDG IN (SELECT IDG FROM SPSTUD WHERE ID = 3)"), "NAIM").toString());
    EXPECT_FALSE(Get(d, "{INF.FIORUK}").startsWith(QLatin1Char('<')));
}

TEST_F(PlaceholdersTest, FallbacksPreferTheStudentsOwnValues)
{
    Exec(QStringLiteral("UPDATE SPSTUD SET kvalStud = ?, kvalStudKZ = ?, datagakstud = ?, prgakstud = ? WHERE ID = 3"),
         {"Оператор", "Оператор KZ", QDate(2018, 5, 2), "№ 3-с"});
    Exec(QStringLiteral("UPDATE SPGRUP SET Spec = Null, SpecKZ = Null WHERE IDG IN (SELECT IDG FROM SPSTUD WHERE ID = 3)"));
    const PrintData d = Read(3, 0);
    EXPECT_EQ(Get(d, "{КВАЛИФИКАЦИЯ}"), QStringLiteral("Оператор"));
    EXPECT_EQ(Get(d, "{КВАЛИФИКАЦИЯ_КЗ}"), QStringLiteral("Оператор KZ"));
    EXPECT_EQ(Get(d, "{ДАТА_ГАК}"), QStringLiteral("02.05.2018"));
    EXPECT_EQ(Get(d, "{ПРОТОКОЛ_ГАК}"), QStringLiteral("№ 3-с"));
    EXPECT_EQ(Get(d, "{СПЕЦИАЛЬНОСТЬ}"), Get(d, "{SPOTD.MEMO}"));
    EXPECT_EQ(Get(d, "{БЛАНК_НОМЕР}"), QString());
    Exec(QStringLiteral("UPDATE SPGRUP SET Spec = ? WHERE IDG IN (SELECT IDG FROM SPSTUD WHERE ID = 3)"), {"Программное обеспечение"});
    EXPECT_EQ(Get(Read(3, 0), "{СПЕЦИАЛЬНОСТЬ}"), QStringLiteral("Программное обеспечение"));
}

TEST_F(PlaceholdersTest, RegistrationNumberAndIssueDateFollowTheKind)
{
    Exec(QStringLiteral("UPDATE SPSTUD SET REGNOM = 'R', REGNOMMED = 'M', regnomDoc = 'D', regnomUd = 'U', "
                        "regnomSvid = 'S', REGNOMAuto = 'A', Dat = ? WHERE ID = 5"),
         {QDate(2018, 3, 12)});
    Exec(QStringLiteral("UPDATE SPGRUP SET Dat = ?, DatMed = ? WHERE IDG IN (SELECT IDG FROM SPSTUD WHERE ID = 5)"), {QDate(2018, 6, 30), QDate(2018, 7, 1)});
    struct Case {
        int kind;
        const char* reg;
        const char* date;
    } cases[] = {{0, "R", "30.06.2018"}, {1, "R", "30.06.2018"}, {2, "R", "12.03.2018"}, {10, "R", "12.03.2018"},
                 {4, "M", "01.07.2018"}, {5, "D", "30.06.2018"}, {6, "D", "30.06.2018"}, {7, "U", "30.06.2018"},
                 {8, "S", "30.06.2018"}, {9, "S", "30.06.2018"}, {15, "A", "30.06.2018"}, {11, "R", "30.06.2018"}};
    for (const Case& c : cases) {
        const PrintData d = Read(5, c.kind);
        EXPECT_EQ(Get(d, "{РЕГ_НОМЕР}"), QString::fromUtf8(c.reg)) << c.kind;
        EXPECT_EQ(Get(d, "{ДАТА_ВЫДАЧИ}"), QString::fromUtf8(c.date)) << c.kind;
    }
}

TEST_F(PlaceholdersTest, GradeRowsFollowTheFamilyOfTheKindInSortOrder)
{
    const int student = 1;
    auto count = [&](const QString& where) {
        return GetRecordCount(QStringLiteral("SELECT IDE FROM EXAM WHERE ID = ? AND ") + where, {student});
    };
    struct Case {
        int kind;
        QString where;
    } cases[] = {
        {0, QStringLiteral("(VidDokum = 0 OR VidDokum Is Null)")}, {1, QStringLiteral("(VidDokum = 0 OR VidDokum Is Null)")},
        {13, QStringLiteral("(VidDokum = 0 OR VidDokum Is Null)")}, {2, QStringLiteral("VidDokum = 3")},
        {10, QStringLiteral("VidDokum = 3")}, {6, QStringLiteral("VidDokum = 1")}, {9, QStringLiteral("VidDokum = 2")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(Read(student, c.kind).grades.size()), count(c.where)) << c.kind;
    EXPECT_TRUE(Read(student, 4).grades.empty());
    EXPECT_EQ(Read(student, 0).grades.size(), 51u);

    // Order by SORT then IDE; a section row has no grade and no number; OcPO picks the table.
    Exec(QStringLiteral("DELETE FROM EXAM WHERE ID = 9"));
    Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ, isNotPred) VALUES ('Раздел А', 'А бөлімі', True)"));
    const int section = GetSqlValue(QStringLiteral("SELECT MAX(IDD) AS M FROM SPPRED"), "M").toLong();
    const QString ins = QStringLiteral("INSERT INTO EXAM (SORT, ID, IDD, CH, IDB, VidDokum, OcPO) VALUES (?, 9, ?, ?, ?, 0, ?)");
    Exec(ins, {2, 12, "72", 4, 1});
    Exec(ins, {1, section, "", 0, 1});
    Exec(ins, {2, 13, "36", 4, 2});
    const PrintData d = Read(9, 0);
    ASSERT_EQ(d.grades.size(), 3u);
    EXPECT_TRUE(d.grades[0].section);
    EXPECT_EQ(d.grades[0].values.at(QStringLiteral("ДИСЦИПЛИНА")), QStringLiteral("Раздел А"));
    EXPECT_EQ(d.grades[1].values.at(QStringLiteral("ДИСЦИПЛИНА")), QStringLiteral("Основы философии"));
    EXPECT_EQ(d.grades[1].values.at(QStringLiteral("ДИСЦИПЛИНА_КЗ")), QStringLiteral("Философия негіздері"));
    EXPECT_EQ(d.grades[1].values.at(QStringLiteral("ЧАСЫ")), QStringLiteral("72"));
    EXPECT_FALSE(d.grades[1].values.at(QStringLiteral("ОЦЕНКА")).isEmpty());
    EXPECT_EQ(print::GradeTableFor(d.grades[2].ocPO), QStringLiteral("Курсовые"));
    EXPECT_EQ(print::GradeTableFor(d.grades[1].ocPO), QStringLiteral("Оценки"));
    auto values = Placeholders::RowValues(d.grades[0], 0);
    for (const auto& [placeholder, value] : values)
        if (placeholder.startsWith(QStringLiteral("{ОЦЕНКА")) || placeholder.startsWith(QStringLiteral("{№")))
            EXPECT_TRUE(value.isEmpty()) << placeholder.toStdString();
}

TEST_F(PlaceholdersTest, UnknownListsOnlyWhatNoRegistryKnows)
{
    const PrintData d = Read(3, 1);
    const QStringList found = {QStringLiteral("{ФИО}"), QStringLiteral("{ОЦЕНКА_КЗ}"), QStringLiteral("{№}"),
                               QStringLiteral("{SPUCH_ПОСТ.NAIM}"), QStringLiteral("{SPVDOC.NAIMKZ}"),
                               QStringLiteral("{ФАМИЛИЯ}"), QStringLiteral("{ДАТА_ГАК|мес}")};
    EXPECT_EQ(Placeholders::Unknown(d, found), (QStringList{QStringLiteral("{ФАМИЛИЯ}"), QStringLiteral("{ДАТА_ГАК|мес}")}));
}

TEST_F(PlaceholdersTest, MissingStudentThrows)
{
    EXPECT_THROW(Read(9999, 0), std::runtime_error);
}

}  // namespace

namespace {

TEST(PlaceholderManual, TheManualListsEveryComputedPlaceholderAndSource)
{
    QFile f(QDir::cleanPath(QStringLiteral(BLANKOR_FIXTURES "/../../resources/manual/manual.html")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    for (const print::PlaceholderInfo& p : Placeholders::Computed())
        EXPECT_TRUE(html.contains(QStringLiteral("<td>%1</td><td>%2</td>").arg(p.name, p.description))) << p.name.toStdString();
    for (const print::PlaceholderInfo& p : Placeholders::ColumnSources())
        EXPECT_TRUE(html.contains(QStringLiteral("<td>{%1.…}</td><td>%2</td>").arg(p.name, p.description))) << p.name.toStdString();
}

}  // namespace
