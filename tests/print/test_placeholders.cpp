/*
 * Checks how a student's database rows become the texts that fill a printed document. The
 * fixture's rows are gathered by `CollectPlaceholders` for one student and one document kind, and
 * the result is read either through `PlaceholderText` for single values or through its `tables`
 * for grade rows. Many tests change a row with `Exec` and collect again, since data collected
 * earlier keeps its old values. The registry tests need no database: they check which placeholders
 * are recognised, how they are found in text and that the manual describes them.
 */
#include "print_fixture.h"

#include "print/placeholders.h"

#include <QDir>
#include <QFile>

namespace print::test {
namespace {

// Adds to the base fixture's group and student `s1` the values the tests read back. Columns that
// stand in for one another hold different texts or dates, so that reading the wrong one shows in
// the result.
class Placeholders : public PrintFixture {
protected:
    void SetUp() override
    {
        // Has to come first: the updates below address `group` and `s1`, and would match no row
        // before the base fixture has made them.
        PrintFixture::SetUp();
        Exec("INSERT INTO SPOTD (NAIM, MEMO, MEMOKZ) VALUES ('Отделение', 'Описание отделения', 'Бөлім сипаттамасы')");
        const int otd = LastId("SPOTD", "IDO");
        // `Spec` is left Null so that the speciality has to come from the department's `MEMO`. The
        // three dates differ from each other and from the student's own `Dat` (25.06.2024), which
        // lets a test tell by the printed date which column was read.
        Exec("UPDATE SPGRUP SET IDO = ?, KVAL = 'Техник', KVALKZ = 'Техник КЗ', Spec = Null, Dat = ?, DatMed = ?, "
             "DatGAK = ?, PRGAK = 'Протокол группы' WHERE IDG = ?",
             {otd, QDate(2024, 6, 28), QDate(2024, 7, 1), QDate(2024, 6, 20), group});
        // `kvalStud` and `datagakstud` are Null here, so the first collection has to take the
        // qualification and the commission date from the group.
        Exec("UPDATE SPSTUD SET IM = 'Иван', OTCH = 'Иванович', FAMKZ = 'Иванов', IMKZ = 'Иван', OTCHKZ = 'Иванұлы', "
             "FamD = 'Иванову', ImD = 'Ивану', OtchD = 'Ивановичу', REGNOM = '17910', REGNOMMED = 'М-5', "
             "regnomSvid = 'С-8', Dat = ?, Otl = True, kvalStud = Null, datagakstud = Null WHERE ID = ?",
             {QDate(2024, 6, 25), s1});
        Exec("INSERT INTO SPBALL (OCEN, NAIM, NAIMKZ) VALUES ('4', 'хорошо', 'жақсы')");
        ball = LastId("SPBALL", "IDB");
        Exec("INSERT INTO SPPRED (NAIM, NAIMKZ, isNotPred) VALUES ('Основы философии', 'Философия негіздері', False)");
        pred = LastId("SPPRED", "IDD");
        // `isNotPred` set to True makes this a section heading among the grades: its row is
        // printed without a number.
        Exec("INSERT INTO SPPRED (NAIM, NAIMKZ, isNotPred) VALUES ('Общие дисциплины', 'Жалпы пәндер', True)");
        section = LastId("SPPRED", "IDD");
    }
    // Gives `s1` one grade row. `sort` sets its place in the table, `family` goes to `VidDokum`
    // and `ocpo` to `OcPO`, which together decide the table and the kinds it appears in. The mark
    // is the same for each such row and the hours serve both languages, so tests tell rows of one
    // subject apart by their hours.
    void Grade(int sort, int idd, int family, int ocpo, const QString& hours = "72")
    {
        Exec("INSERT INTO EXAM (ID, SORT, IDD, CH, CHKZ, IDB, VidDokum, OcPO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
             {s1, sort, idd, hours, hours, ball, family, ocpo});
    }
    // Reads the database anew on each call, so changes made by `Exec` show only in data collected
    // after them.
    PlaceholderData Collect(int k, const QString& blank = "ЖБ 0012345", const QString& supplement = {})
    {
        PrintRequest r;
        r.studentId = s1;
        r.kindIndex = k;
        r.honours = true;
        r.blankNumber = blank;
        r.supplementBlankNumber = supplement;
        return CollectPlaceholders(r);
    }
    int ball = 0, pred = 0, section = 0;
};

TEST_F(Placeholders, ScalarValuesFormatsAndFallbacks)
{
    const PlaceholderData d = Collect(0, "ЖБ 0012345", "ПР 7");
    // The lower-case `{spstud.fam}` must find the same field as the upper-case form. A flag that
    // is set reads "Да", and a value that is missing gives an empty text, not the placeholder
    // itself.
    const std::pair<const char*, const char*> cases[] = {
        {"{SPSTUD.FAM}", "Иванов"},
        {"{spstud.fam}", "Иванов"},
        {"{SPSTUD.OTCHKZ}", "Иванұлы"},
        {"{SPGRUP.NAIM}", "Г-1"},
        {"{SPOTD.NAIM}", "Отделение"},
        {"{SPSTUD.Otl}", "Да"},
        {"{SPSTUD.DUBL}", ""},
        {"{SPSTUD.MEMO}", ""},
        {"{SPFORM.NAIM}", ""},
        {"{ФИО}", "Иванов Иван Иванович"},
        {"{ФИО_КЗ}", "Иванов Иван Иванұлы"},
        {"{ФИО_ДАТ}", "Иванову Ивану Ивановичу"},
        {"{КВАЛИФИКАЦИЯ}", "Техник"},
        {"{КВАЛИФИКАЦИЯ_КЗ}", "Техник КЗ"},
        {"{СПЕЦИАЛЬНОСТЬ}", "Описание отделения"},
        {"{СПЕЦИАЛЬНОСТЬ_КЗ}", "Бөлім сипаттамасы"},
        {"{ДАТА_ГАК}", "20.06.2024"},
        {"{ДАТА_ГАК|ДД}", "20"},
        {"{ДАТА_ГАК|ГГГГ}", "2024"},
        {"{ДАТА_ГАК|месяц}", "июня"},
        {"{ДАТА_ГАК|ай}", "маусым"},
        {"{ПРОТОКОЛ_ГАК}", "Протокол группы"},
        {"{SPGRUP.Dat}", "28.06.2024"},
        {"{БЛАНК}", "ЖБ 0012345"},
        {"{БЛАНК_СЕРИЯ}", "ЖБ"},
        {"{БЛАНК_НОМЕР}", "0012345"},
        {"{БЛАНК_ПРИЛОЖЕНИЯ}", "ПР 7"},
        {"{С_ОТЛИЧИЕМ}", "С отличием"},
    };
    for (const auto& [p, expected] : cases)
        EXPECT_EQ(PlaceholderText(d, QString::fromUtf8(p)), QString::fromUtf8(expected)) << p;

    // The student's own values win over the group's.
    Exec("UPDATE SPSTUD SET kvalStud = 'Свой', datagakstud = ?, prgakstud = 'Свой протокол' WHERE ID = ?",
         {QDate(2024, 1, 5), s1});
    // The group's own `Spec` now wins over the department's description, which the first
    // collection printed for the same placeholder.
    Exec("UPDATE SPGRUP SET Spec = 'Специальность' WHERE IDG = ?", {group});
    // A number without a blank in it has no series: "ЖБ 0012345" was split into "ЖБ" and
    // "0012345", while "ЖБ12345" stays whole as the number.
    const PlaceholderData own = Collect(0, "ЖБ12345");
    EXPECT_EQ(PlaceholderText(own, "{КВАЛИФИКАЦИЯ}"), "Свой");
    EXPECT_EQ(PlaceholderText(own, "{ДАТА_ГАК|месяц}"), "января");
    EXPECT_EQ(PlaceholderText(own, "{ПРОТОКОЛ_ГАК}"), "Свой протокол");
    EXPECT_EQ(PlaceholderText(own, "{СПЕЦИАЛЬНОСТЬ}"), "Специальность");
    EXPECT_EQ(PlaceholderText(own, "{БЛАНК_СЕРИЯ}"), "");
    EXPECT_EQ(PlaceholderText(own, "{БЛАНК_НОМЕР}"), "ЖБ12345");
}

TEST_F(Placeholders, RegistrationNumberAndIssueDatePerKind)
{
    Exec("UPDATE SPSTUD SET regnomDoc = 'Д-6', regnomUd = 'У-7', REGNOMAuto = 'А-9' WHERE ID = ?", {s1});
    // Kinds 0, 1, 2 and 10 share one registration number, yet 2 and 10 take the student's `Dat`
    // (25.06.2024) where 0 and 1 take the group's (28.06.2024). Kind 4 has both a number and a
    // date of its own, the latter from `DatMed`.
    const struct {
        int k;
        const char* reg;
        const char* date;
    } cases[] = {
        {0, "17910", "28.06.2024"}, {1, "17910", "28.06.2024"}, {2, "17910", "25.06.2024"}, {4, "М-5", "01.07.2024"},
        {5, "Д-6", "28.06.2024"},   {6, "Д-6", "28.06.2024"},   {7, "У-7", "28.06.2024"},   {8, "С-8", "28.06.2024"},
        {9, "С-8", "28.06.2024"},   {10, "17910", "25.06.2024"}, {15, "А-9", "28.06.2024"},
    };
    for (const auto& c : cases) {
        const PlaceholderData d = Collect(c.k);
        EXPECT_EQ(PlaceholderText(d, "{РЕГ_НОМЕР}"), QString::fromUtf8(c.reg)) << c.k;
        EXPECT_EQ(PlaceholderText(d, "{ДАТА_ВЫДАЧИ}"), QString::fromUtf8(c.date)) << c.k;
    }
}

TEST_F(Placeholders, OrganisationsPeriodOrderDuplicateNamesAndLineEnds)
{
    Exec("UPDATE INF SET NAIM = 'Колледж', NAIMKZ = 'Колледж КЗ'");
    // `MEMOKZ` is Null, so the Kazakh text has to fall back to `NAIMKZ` ("Мектеп"), while the
    // Russian one takes `MEMO` rather than the short name.
    Exec("INSERT INTO SPUCH (NAIM, NAIMKZ, MEMO, MEMOKZ) VALUES ('Школа', 'Мектеп', 'Средняя школа № 1', Null)");
    const int school = LastId("SPUCH", "IDZ");
    Exec("UPDATE SPGRUP SET date_S = ?, date_Po = ? WHERE IDG = ?", {QDate(2024, 3, 1), QDate(2024, 3, 29), group});
    // Both organisation columns point to the same school, so a case that expects the college shows
    // that the kind did not take the column meant for another. `MEMO` ends in a line break and
    // uses CR LF: the result must have plain LF and no break at its end. With `ImD` Null only the
    // first name falls back to its basic form, giving "Иванову Иван Ивановичу".
    Exec("UPDATE SPSTUD SET PosOUDok = ?, ZavOU = ?, dsSvid = ?, dpoSvid = ?, PROTCH = 'Приказ № 5', DUBL = True, "
         "MEMO = ?, ImD = Null WHERE ID = ?",
         {school, school, QDate(2024, 2, 1), QDate(2024, 2, 28), QString("первая\r\nвторая\r\n"), s1});
    const struct {
        int k;
        const char* placeholder;
        const char* expected;
    } cases[] = {
        // The documents page's organisations; the transcript its own page's; none: the college.
        {0, "{ОРГ_ПОСТУПЛЕНИЯ}", "Средняя школа № 1"}, {0, "{ОРГ_ПОСТУПЛЕНИЯ_КЗ}", "Мектеп"},
        {0, "{ОРГ_ОКОНЧАНИЯ}", "Колледж"},            {0, "{ОРГ_ОКОНЧАНИЯ_КЗ}", "Колледж КЗ"},
        {2, "{ОРГ_ПОСТУПЛЕНИЯ}", "Колледж"},          {2, "{ОРГ_ОКОНЧАНИЯ}", "Средняя школа № 1"},
        // A certificate's own period of study; the other documents the group's retraining period.
        {8, "{ОБУЧЕНИЕ_С}", "01.02.2024"},            {9, "{ОБУЧЕНИЕ_ПО}", "28.02.2024"},
        {5, "{ОБУЧЕНИЕ_С}", "01.03.2024"},            {7, "{ОБУЧЕНИЕ_ПО}", "29.03.2024"},
        {2, "{ПРИКАЗ_ОТЧИСЛЕНИЯ}", "Приказ № 5"},     {2, "{ПРИКАЗ_ОТЧИСЛЕНИЯ_КЗ}", "Приказ № 5"},
        {0, "{ДУБЛИКАТ}", "ДУБЛИКАТ"},                {0, "{ДУБЛИКАТ_КЗ}", "ТЕЛНҰСҚА"},
        {4, "{ДУБЛИКАТ}", ""},                        {0, "{С_ОТЛИЧИЕМ_КЗ}", "Үздік"},
        {0, "{SPSTUD.MEMO}", "первая\nвторая"},      {0, "{ФИО_ДАТ}", "Иванову Иван Ивановичу"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceholderText(Collect(c.k), QString::fromUtf8(c.placeholder)), QString::fromUtf8(c.expected))
            << c.k << " " << c.placeholder;
    // Without a retraining period every document prints the student's own.
    Exec("UPDATE SPGRUP SET date_S = Null, date_Po = Null WHERE IDG = ?", {group});
    EXPECT_EQ(PlaceholderText(Collect(5), "{ОБУЧЕНИЕ_С}"), "01.02.2024");
}

TEST_F(Placeholders, GradeRowsByFamilyOrderAndSections)
{
    // Inserted out of order on purpose: the table must follow `SORT`, giving the section (1), then
    // the subject with 72 hours (2), then the one with 36 (3).
    Grade(3, pred, 0, 0, "36");
    Grade(1, section, 0, 0);
    Grade(2, pred, 0, 0, "72");
    Grade(4, pred, 1, 0);          // retraining: not in a diploma
    Grade(5, pred, 0, 2, "10");    // course work: its own table
    const PlaceholderData d = Collect(1);
    ASSERT_EQ(d.tables.count("Оценки"), 1u);
    const auto& rows = d.tables.at("Оценки");
    ASSERT_EQ(rows.size(), 3u);
    // A section row has no number, but the hours and the mark stored on it are printed.
    EXPECT_EQ(rows[0], (QStringList{"", "Общие дисциплины", "72", "хорошо", "4", "", "Жалпы пәндер", "72", "жақсы", "4"}));
    // The section above did not use up a number, so the first subject is "1" though it is the
    // second row. Columns 0 to 4 are number, name, hours, mark in words and mark as a figure; 5 to
    // 9 repeat them in Kazakh.
    EXPECT_EQ(rows[1], (QStringList{"1", "Основы философии", "72", "хорошо", "4", "1", "Философия негіздері", "72",
                                     "жақсы", "4"}));
    EXPECT_EQ(rows[2][2], "36");
    // A total written on a section row keeps its hours; the "х" mark of such a row too.
    Exec("INSERT INTO SPBALL (OCEN, NAIM, NAIMKZ) VALUES ('х', 'х', 'х')");
    const int x = LastId("SPBALL", "IDB");
    // This row has a name of its own beside the section's `IDD`. With `SORT` 6 it comes last, at
    // index 3, because the rows with `SORT` 4 and 5 do not belong to this table.
    Exec("INSERT INTO EXAM (ID, SORT, IDD, NAIM, NAIMKZ, CH, CHKZ, IDB, VidDokum, OcPO) VALUES (?, 6, ?, "
         "'ВСЕГО часов:', 'Барлығы:', '3093', '3093', ?, 0, 0)",
         {s1, section, x});
    const PlaceholderData total = Collect(1);
    const auto& withTotal = total.tables.at("Оценки");
    ASSERT_EQ(withTotal.size(), 4u);
    EXPECT_EQ(withTotal[3][0], "");
    EXPECT_EQ(withTotal[3][2], "3093");
    EXPECT_EQ(withTotal[3][3], "х");
    EXPECT_EQ(withTotal[3][7], "3093");
    Exec("DELETE FROM EXAM WHERE SORT = 6");
    // `d` is still the first collection. Course work is numbered from 1 by itself, not on from the
    // grades.
    ASSERT_EQ(d.tables.at("Курсовые").size(), 1u);
    EXPECT_EQ(d.tables.at("Курсовые")[0][0], "1");
    EXPECT_EQ(Collect(5).tables.at("Оценки").size(), 1u);   // retraining kinds read family 1
    EXPECT_TRUE(Collect(4).tables.empty());                  // the medical certificate has no grades
    // One placeholder for each of the ten columns compared above; a new column has to be added on
    // both sides.
    EXPECT_EQ(RowPlaceholders().size(), 10);
    // The driving-school certificate takes the rows marked for it, whatever their family.
    Exec("UPDATE EXAM SET [auto] = 1 WHERE SORT = 4");
    ASSERT_EQ(Collect(15).tables.at("Оценки").size(), 1u);
    EXPECT_EQ(Collect(15).tables.at("Оценки")[0][0], "1");
}

TEST(PlaceholderRegistry, KnownAndUnknown)
{
    for (const char* p : {"{SPSTUD.FAM}", "{SPSTUD.FAMKZ}", "{SPGRUP.NAIM}", "{INF.FIORUK}", "{SPUCH_ПОСТ.NAIM}",
                          "{SPUCH_ОКОН.NAIMKZ}", "{REZVISP.NaimKZ}", "{ФИО}", "{ФИО_ДАТ_КЗ}", "{ДАТА_ВЫДАЧИ|ай}",
                          "{№}", "{ОЦЕНКА_КЗ}", "{БЛАНК_ПРИЛОЖЕНИЯ}"})
        EXPECT_TRUE(IsKnownPlaceholder(QString::fromUtf8(p))) << p;
    // Each fails for a different reason: an unknown field, an unknown name, a format that does not
    // exist, an unknown table, nothing between the braces, and a missing closing brace.
    for (const char* p : {"{SPSTUD.НЕТ}", "{ФАМИЛИЯ}", "{ДАТА_ГАК|мм}", "{BLANK.nomser}", "{}", "{ФИО"})
        EXPECT_FALSE(IsKnownPlaceholder(QString::fromUtf8(p))) << p;
    // A repeated placeholder is listed once, in the order of first appearance, and one broken by a
    // line end is not found at all.
    EXPECT_EQ(FindPlaceholders("Студент {ФИО}, {ФИО} и {SPSTUD.FAM|ДД}\n{a\nb}"),
              (QStringList{"{ФИО}", "{SPSTUD.FAM|ДД}"}));
    // Null and a false flag both print nothing, so a flag that is not set leaves no word in the
    // document.
    EXPECT_EQ(FormatValue(dao::FieldValue::Null()), "");
    EXPECT_EQ(FormatValue(dao::FieldValue(false)), "");
    EXPECT_EQ(FormatValue(dao::FieldValue(QDate(2024, 12, 3)), "месяц"), "декабря");
    EXPECT_EQ(FormatValue(dao::FieldValue(QDate(2024, 12, 3)), "ай"), "желтоқсан");
}

// A placeholder holds 1 to 80 characters; a character beyond the BMP (two UTF-16 units) is one.
TEST(PlaceholderRegistry, APlaceholderHoldsAtMostEightyCharacters)
{
    // One character, but a surrogate pair in a `QString`, so its `size()` is 2.
    const QString beyond = QString::fromUcs4(U"\U0001D4D0");
    // 79 letters and the pair make 80 characters in 81 UTF-16 units: a limit counted in units
    // would wrongly refuse it.
    const QString eighty = "{" + QString(79, QChar(u'ж')) + beyond + "}";
    EXPECT_EQ(FindPlaceholders("Поле " + eighty + " в тексте"), QStringList{eighty});
    // One letter more makes 81 characters, which is over the limit, as are the 81 plain letters
    // below.
    EXPECT_TRUE(FindPlaceholders("{" + QString(80, QChar(u'ж')) + beyond + "}").isEmpty());
    EXPECT_TRUE(FindPlaceholders("{" + QString(81, QChar(u'ж')) + "}").isEmpty());
}

}  // namespace
}  // namespace print::test

namespace print::test {
namespace {

// Ties the manual to the catalogue: whoever adds an entry or rewords its meaning must change
// `manual.html` to match. The check goes one way, so a row left in the manual after its entry is
// gone is not noticed.
TEST(PlaceholderRegistry, TheManualListsEveryEntry)
{
    QFile f(QDir::cleanPath(QStringLiteral(BLANKOR_FIXTURES "/../../resources/manual/manual.html")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(f.readAll());
    for (const PlaceholderDoc& d : PlaceholderCatalogue()) {
        // The whole row is compared as text, so the manual must have it without spaces or line
        // breaks between the cells and with `<`, `>`, `&` and quotes escaped as Qt does it.
        const QString row = QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                                .arg(d.placeholder.toHtmlEscaped(), d.meaning.toHtmlEscaped());
        EXPECT_TRUE(manual.contains(row)) << row.toStdString();
    }
}

}  // namespace
}  // namespace print::test
