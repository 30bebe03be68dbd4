/*
 * Runs the import's two passes, check and write, on rows built in memory against a fresh database,
 * with no spreadsheet or window involved. A context made from an import code carries the column
 * set and field types both passes need. The check takes the list by reference, removes the rows
 * that fail and reports why. The writing pass applies the rules again to the rows it is given, so
 * tests hand it either the checked list or the untouched one. The results are then read back with
 * SQL, including whether a cancelled or failed pass left anything behind.
 */
#include "import/import_engine.h"

#include "refbook/refbook_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using import::ImportListRow;

class ImportEngine : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override { OpenNew(1); }

    import::ImportContext Context(int code, int docFamily = 0)
    {
        import::ImportContext ctx;
        ctx.code = code;
        ctx.set = import::BuildImportColumnSet(code);
        // The types are read from the target table of the open database, so a context can only be
        // built after SetUp has opened one, and it needs the column set filled in just above.
        ctx.fieldTypes = import::TargetFieldTypes(*AppDatabase, import::ImportTableOf(code), ctx.set);
        ctx.importDocFamily = docFamily;
        return ctx;
    }
    // A row with the cells given by column position (counted from 1).
    static ImportListRow Row(int sheetRow, int columns, std::initializer_list<std::pair<int, QString>> cells)
    {
        // The sheet row is the number that problem messages quote, and need not match the row's
        // index in the list. Cells are first filled with empty strings and then set by position:
        // {15, "01.02.2003"} goes to index 14. A position must not exceed the number of columns
        // passed in.
        ImportListRow r;
        r.sheetRow = sheetRow;
        for (int i = 0; i < columns; ++i)
            r.cells << QString();
        for (const auto& [pos, text] : cells)
            r.cells[pos - 1] = text;
        return r;
    }
    int Count(const QString& sql, const dao::Params& p = {})
    {
        // The value is fetched by column name, so each query passed in must call its result n.
        return GetSqlValue(sql, QStringLiteral("n"), p).toLong();
    }
    QString Sequence(const QString& table)
    {
        // SQLite keeps here the last number handed out for an AUTOINCREMENT key. Comparing it
        // before and after shows whether a pass used up keys, which a row count alone would miss.
        return GetSqlValue(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), QStringLiteral("seq"),
                           {dao::FieldValue(table)})
            .toString();
    }
};

TEST_F(ImportEngine, DisciplinesUniqueInTableIgnoringCaseAndInFileExactly)
{
    Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES ('Физика', 'Физика кз')"));
    const import::ImportContext ctx = Context(2);
    QVector<ImportListRow> rows = {
        Row(2, 3, {{1, "ФИЗИКА"}, {2, "Новое"}}),                     // already in the table, other case
        Row(3, 3, {{1, "История"}, {2, "Тарих"}, {3, "Заголовок раздела"}}),
        Row(4, 3, {{1, "История"}, {2, "Тарих 2"}}),                  // repeats row 3 exactly
        Row(5, 3, {{1, "ИСТОРИЯ"}, {2, "Тарих 3"}}),                  // differs in case: kept by the check
        Row(6, 3, {{1, "Химия"}}),                                    // Kazakh name empty: unique is required
        Row(7, 3, {{1, "Алгебра \"А\" 'б'"}, {2, "Алгебра"}}),
    };
    // The check removes failing rows from the list itself, so the indexes below are those of the
    // survivors: sheet rows 3, 5 and 7 become 0, 1 and 2. Rows 2, 4 and 6 fail, which is the 3 in
    // the heading passed to ProblemListText.
    const import::PassResult check = import::CheckImportRows(*AppDatabase, ctx, rows);
    EXPECT_FALSE(check.failed);
    EXPECT_EQ(check.count, 3);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].sheetRow, 3);
    EXPECT_EQ(rows[1].sheetRow, 5);
    EXPECT_EQ(rows[2].sheetRow, 7);
    const QString text = import::ProblemListText(QStringLiteral("Не прошли проверку строк: 3."), check.problems);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не прошли проверку строк: 3.\nСтрока 2: уже есть в справочнике")));
    EXPECT_TRUE(text.contains(QStringLiteral("Строка 2: уже есть в справочнике (графа «Наименование (рус.)»: «ФИЗИКА»)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Строка 4: повторяет строку 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Строка 6: не заполнена графа «Наименование (каз.)»")));

    // The import writes "История", then rejects "ИСТОРИЯ" against the table.
    const import::PassResult done = import::ImportRowsPass(*AppDatabase, ctx, rows, {});
    // Of the three rows that passed the check two are written. Row 5 is dropped because the pass
    // compares with the table as it fills, and by then "История" from row 3 is in it.
    EXPECT_EQ(done.count, 2);
    // The third column of row 3 holds "Заголовок раздела", and that text is what sets isNotPred.
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPPRED WHERE NAIM='История' AND isNotPred=True")), 1);
    // Both kinds of quote in the name must arrive unchanged, so the name is looked up through a
    // parameter and not pasted into the SQL.
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPPRED WHERE NAIM=?"), {dao::FieldValue("Алгебра \"А\" 'б'")}), 1);
    // The Kazakh name is the way to tell that row 5 was not written, since its Russian name
    // differs from row 3's only in case.
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPPRED WHERE NAIMKZ='Тарих 3'")), 0);
}

TEST_F(ImportEngine, StudentsGroupFormsValueMapsAndDigitCopies)
{
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
    const int group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    const import::ImportContext ctx = Context(3);
    // Between them the rows try a value in another letter case, an empty one, an unknown one and
    // an impossible date. Only the date gets a report, and it costs its cell, not the row.
    QVector<ImportListRow> rows = {
        Row(2, 55, {{1, "б 31(б 31 КЗ)"}, {2, "мужской"}, {3, "Иванов"}, {22, "аттестат"}, {23, "АБ 00123"}, {26, "да"},
                    {15, "01.02.2003"}}),
        Row(3, 55, {{1, "Б 31"}, {2, "Женский"}, {3, "Петрова"}, {22, ""}, {26, "0"}, {15, "31.02.2000"}}),
        Row(4, 55, {{1, "Б 31(Б 31 кз)"}, {3, "Сидоров"}, {22, "Неизвестный"}}),
    };
    const import::PassResult check = import::CheckImportRows(*AppDatabase, ctx, rows);
    EXPECT_EQ(check.count, 3);
    EXPECT_TRUE(check.problems.isEmpty());
    ASSERT_EQ(check.emptied.size(), 1);  // the impossible date is reported, the row stays
    EXPECT_EQ(check.emptied[0].sheetRow, 3);

    const import::PassResult done = import::ImportRowsPass(*AppDatabase, ctx, rows, {});
    ASSERT_EQ(done.count, 3);
    // Looks a student up by surname, so the surnames in the rows above must stay different from
    // each other.
    auto value = [](const char* field, const char* fam) {
        return GetSqlValue(QStringLiteral("SELECT %1 AS v FROM SPSTUD WHERE FAM=?").arg(QLatin1String(field)),
                           QStringLiteral("v"), {dao::FieldValue(fam)});
    };
    EXPECT_EQ(value("IDG", "Иванов").toLong(), group);
    EXPECT_EQ(value("IDG", "Петрова").toLong(), group);  // the bare name finds the group as well
    // Yes is stored as -1 and no as 0. "мужской" gives -1 and "Женский" 0 in pol; in the same way
    // "да" gives -1 and "0" gives 0 in OTL.
    EXPECT_EQ(value("pol", "Иванов").toLong(), -1);
    EXPECT_EQ(value("pol", "Петрова").toLong(), 0);
    EXPECT_EQ(value("typedoc", "Иванов").toLong(), 3);
    EXPECT_EQ(value("typedoc", "Петрова").toLong(), 0);
    // An unknown document name may leave the field null or 0, and either is accepted; what matters
    // is that it does not turn into the number of some known document.
    EXPECT_TRUE(value("typedoc", "Сидоров").isNull() || value("typedoc", "Сидоров").toLong() == 0);
    EXPECT_EQ(value("OTL", "Иванов").toLong(), -1);
    EXPECT_EQ(value("OTL", "Петрова").toLong(), 0);
    // Made from the cell "АБ 00123": the letters and the space go, the digits stay. It is compared
    // as text because a number would lose the leading zeros.
    EXPECT_EQ(value("REGNOMF", "Иванов").toString(), QStringLiteral("00123"));
    EXPECT_EQ(value("pcodspec", "Иванов").toLong(), -1);
    EXPECT_EQ(value("D_R", "Иванов").toDate(), QDate(2003, 2, 1));
    // 31 February does not exist, so the date reported by the check is stored as null and not
    // moved to a nearby day.
    EXPECT_TRUE(value("D_R", "Петрова").isNull());
}

// A student is never stored in no group: the group cell names it as the group filter shows it or by
// its bare name, in any letter case; a row whose group cell names no group, or is empty, is named
// by the check and written by neither pass.
TEST_F(ImportEngine, StudentsAreNeverStoredInNoGroup)
{
    // This group is inserted first and no student names it. If an unmatched or badly matched cell
    // fell back to the first group in the table, the counts at the end would show it.
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('А 21', 'А 21 кз')"));
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
    const int group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    const import::ImportContext ctx = Context(3);
    // The rows have 25 cells though the student set has 55 columns, so both passes must cope with
    // a row that ends early.
    const QVector<ImportListRow> file = {
        Row(2, 25, {{1, "Б 31(Б 31 кз)"}, {3, "Абаев"}}),
        Row(3, 25, {{1, "б 31"}, {3, "Бекова"}}),
        Row(4, 25, {{1, "Нет такой группы"}, {3, "Валиев"}}),
        Row(5, 25, {{1, "  "}, {3, "Гаева"}}),
        Row(6, 25, {{1, "Б 31 кз"}, {3, "Дюсенов"}}),
    };
    // The check works on a copy because it removes rows, and the writing pass below needs all
    // five.
    QVector<ImportListRow> rows = file;
    const import::PassResult check = import::CheckImportRows(*AppDatabase, ctx, rows);
    EXPECT_EQ(check.count, 2);
    // The refusal says what the cell must hold.
    const QString hold = QStringLiteral(": в графе «Учебная группа» должно быть наименование группы на русском языке и сразу "
                                        "за ним, без пробела, наименование на казахском языке в скобках");
    // The two spaces in row 5 count as an empty cell, so its message has no hint on how to write a
    // group. Row 6 gives only the Kazakh name, which does not find the group, although the Russian
    // name alone does.
    EXPECT_EQ(import::CheckResultText(check), QStringLiteral("Не прошли проверку строк: 3.\n"
                                                             "Строка 4: не найдена учебная группа «Нет такой группы»") +
                                                  hold +
                                                  QStringLiteral("\nСтрока 5: не заполнена графа «Учебная группа»\n"
                                                                 "Строка 6: не найдена учебная группа «Б 31 кз»") +
                                                  hold);

    // "OK" without the check: the rows it cannot place are left out all the same.
    const import::PassResult done = import::ImportRowsPass(*AppDatabase, ctx, file, {});
    // No question function is passed. Rows that break the import's own rules go to leftOut and the
    // pass carries on without asking; the question is for rows the database itself refuses.
    EXPECT_EQ(done.count, 2);
    // Each row it left out is named, with why.
    ASSERT_EQ(done.leftOut.size(), 3);
    EXPECT_EQ(done.leftOut[0].sheetRow, 4);
    EXPECT_EQ(done.leftOut[0].reason, QStringLiteral("не найдена учебная группа «Нет такой группы»") + hold);
    EXPECT_EQ(done.leftOut[1].sheetRow, 5);
    EXPECT_EQ(done.leftOut[2].sheetRow, 6);
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD WHERE IDG=?"), {dao::FieldValue(group)}), 2);
    // The query looks for the five surnames under another group or under none. Together with the
    // count of 2 above it proves that the three refused students were not stored at all.
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD WHERE FAM IN ('Абаев', 'Бекова', 'Валиев', "
                                   "'Гаева', 'Дюсенов') AND (IDG IS NULL OR IDG<>?)"),
                    {dao::FieldValue(group)}),
              0);
}

TEST_F(ImportEngine, CurriculumMapsAndUnknownDiscipline)
{
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
    Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES ('Физика', 'Физика кз')"));
    const import::ImportContext ctx = Context(5);
    QVector<ImportListRow> rows = {
        Row(2, 8, {{1, "Аттестат"}, {2, "Б 31"}, {3, "физика(ФИЗИКА КЗ)"}, {6, "72"}, {8, "Практика"}}),
        Row(3, 8, {{1, "аттестат"}, {2, "Б 31"}, {3, "Физика"}, {8, "Что-то"}}),
        Row(4, 8, {{1, "Аттестат"}, {2, "Б 31"}, {3, "Химия"}}),
    };
    // The list goes in unchecked. Rows 2 and 3 are written, while row 4 is dropped because "Химия"
    // is not in the discipline book.
    const import::PassResult done = import::ImportRowsPass(*AppDatabase, ctx, rows, {});
    EXPECT_EQ(done.count, 2);
    auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT * FROM SPNAGR ORDER BY IDN"), dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->Eof());
    // "Аттестат" is stored as 3, but "аттестат" in the next row becomes 4: this column matters in
    // its letter case, unlike the group and discipline names, where "физика(ФИЗИКА КЗ)" still
    // finds its row.
    EXPECT_EQ((*rs)[QStringLiteral("Viddokum")].toLong(), 3);
    EXPECT_EQ((*rs)[QStringLiteral("OcPONagr")].toLong(), 3);
    // The sort number must equal the key, which the database assigns, so a row's place follows the
    // order of import.
    EXPECT_EQ((*rs)[QStringLiteral("SORT")].toLong(), (*rs)[QStringLiteral("IDN")].toLong());
    rs->MoveNext();
    EXPECT_EQ((*rs)[QStringLiteral("Viddokum")].toLong(), 4);  // compared exactly
    // A type that is not recognised, here "Что-то", is stored as 1, while "Практика" above gave 3.
    EXPECT_EQ((*rs)[QStringLiteral("OcPONagr")].toLong(), 1);
}

// A curriculum row of the type "Курсовая работа (проект)" is stored as a course work: the type and
// the course-work flag; a row of any other type is not a course work.
TEST_F(ImportEngine, ACurriculumRowOfTheCourseWorkTypeIsACourseWork)
{
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
    Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES ('Физика', 'Физика кз')"));
    const import::ImportContext ctx = Context(5);
    // The type is compared exactly: the same words starting with a small letter give 1 and no
    // flag, as an unknown type does. An empty cell gives 0, which is not the same as unknown.
    const struct {
        const char* type;
        int ocpo;
        bool courseWork;
    } cases[] = {{"Курсовая работа (проект)", 2, true}, {"Дисциплина", 1, false}, {"", 0, false},
                 {"Практика", 3, false}, {"курсовая работа (проект)", 1, false}};
    QVector<ImportListRow> rows;
    for (const auto& c : cases)
        rows << Row(int(rows.size()) + 2, 8, {{2, "Б 31"}, {3, "Физика"}, {8, QString::fromUtf8(c.type)}});
    ASSERT_EQ(import::ImportRowsPass(*AppDatabase, ctx, rows, {}).count, int(std::size(cases)));
    // Ordering by key returns the rows in the order they were written, which is what lets the loop
    // below step through the cases and the records side by side.
    auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT OcPONagr, kursovaya FROM SPNAGR ORDER BY IDN"), dao::dbOpenSnapshot);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ((*rs)[QStringLiteral("OcPONagr")].toLong(), c.ocpo);
        EXPECT_EQ((*rs)[QStringLiteral("kursovaya")].toBool(), c.courseWork);
        rs->MoveNext();
    }
}

TEST_F(ImportEngine, GradeRowsFindTheStudentWithAMissingPatronymic)
{
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
    const int group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    // The student is stored without a patronymic, so OTCH is null and has to match an empty cell
    // in the file.
    Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, IDG) VALUES ('Иванов', 'Иван', ?)"), {dao::FieldValue(group)});
    const int student = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
    Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES ('Физика', 'Физика кз')"));
    const int discipline = LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    const import::ImportContext ctx = Context(0, 3);
    // Row 5 leaves the patronymic empty and is found, even with the surname in small letters. Row
    // 6 gives "Иванович", which the stored student lacks, and row 7 names a group that is not in
    // the book; neither passes.
    QVector<ImportListRow> rows = {
        Row(5, 9, {{1, "Б 31(Б 31 кз)"}, {2, "иванов"}, {3, "Иван"}, {5, "физика"}, {7, "72"}}),
        Row(6, 9, {{1, "Б 31"}, {2, "Иванов"}, {3, "Иван"}, {4, "Иванович"}}),
        Row(7, 9, {{1, "Б 32"}, {2, "Иванов"}, {3, "Иван"}}),
    };
    const import::PassResult check = import::CheckImportRows(*AppDatabase, ctx, rows);
    EXPECT_EQ(check.count, 1);
    const import::PassResult done = import::ImportRowsPass(*AppDatabase, ctx, rows, {});
    EXPECT_EQ(done.count, 1);
    auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT * FROM EXAM"), dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ((*rs)[QStringLiteral("ID")].toLong(), student);
    // The context was made with document family 3, and the row is stored with 2, so the family is
    // translated and not copied.
    EXPECT_EQ((*rs)[QStringLiteral("VidDokum")].toLong(), 2);
    EXPECT_EQ((*rs)[QStringLiteral("IDD")].toLong(), discipline);
    EXPECT_EQ((*rs)[QStringLiteral("SORT")].toLong(), (*rs)[QStringLiteral("IDE")].toLong());
}

// No import stores a row with a key of 0: a cell that names a group, a discipline, a speciality, a
// kind of document, a school, a level, a form of study, a medical speciality or a grade that its
// reference book does not hold rejects the row, which the check names and neither pass writes; the
// same row naming one the book holds is stored with its key.
TEST_F(ImportEngine, ACellNamingNoRowOfItsReferenceBookRejectsTheRow)
{
    // Inserts one reference row and returns the key it was given, read back from the named table.
    // The cases below compare with these keys, so no key is written into the test as a number.
    const auto id = [&](const QString& insert, const char* table, const char* key) {
        Exec(insert);
        return LastId(QString::fromLatin1(table), QString::fromLatin1(key));
    };
    const int group = id(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"), "SPGRUP", "IDG");
    Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, OTCH, IDG) VALUES ('Иванов', 'Иван', 'Иванович', ?)"),
         {dao::FieldValue(group)});
    const int discipline = id(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES ('Физика', 'Физика кз')"), "SPPRED", "IDD");
    const int grade = id(QStringLiteral("INSERT INTO SPBALL (OCEN, NAIM) VALUES ('9', 'Превосходно')"), "SPBALL", "IDB");
    const int kind = id(QStringLiteral("INSERT INTO SPVDOC (NAIM, NaimKZ) VALUES ('Справка', 'Анықтама')"), "SPVDOC", "IDV");
    const int school = id(QStringLiteral("INSERT INTO SPUCH (Naim) VALUES ('Колледж связи')"), "SPUCH", "IDZ");
    const int speciality = id(QStringLiteral("INSERT INTO SPOTD (NAIM, NAIMKZ) VALUES ('Связь', 'Байланыс')"), "SPOTD", "IDO");
    const int level = id(QStringLiteral("INSERT INTO SPUR (NAIM, NaimKZ) VALUES ('Углубленный', 'Тереңдетілген')"), "SPUR", "IDX");
    const int form = id(QStringLiteral("INSERT INTO SPFORM (NAIM, NaimKZ) VALUES ('Вечерняя', 'Кешкі')"), "SPFORM", "IDF");
    const int med = id(QStringLiteral("INSERT INTO SPMED (NAIM, NAIMKZ) VALUES ('Акушерство', 'Акушерлік')"), "SPMED", "IDM");
    using Cells = std::vector<std::pair<const char*, const char*>>;  // caption, text
    // These lists are the cells of a row that passes for each code. The cases hold references to
    // them, so they must be declared before the table and live as long as it does.
    const Cells grades = {{"Учебная группа", "Б 31"}, {"Фамилия", "Иванов"}, {"Имя", "Иван"}, {"Отчество", "Иванович"},
                          {"Дисциплина", "Физика"}};
    const Cells students = {{"Учебная группа", "Б 31"}, {"Фамилия (рус.)", "Петров"}};
    const Cells groups = {{"Специальность", "Связь"}};
    const Cells curriculum = {{"Вид документа", "Аттестат"}, {"Учебная группа", "Б 31"}, {"Дисциплина", "Физика"}};
    const struct {
        int code;
        const char* table;
        const char* field;
        const Cells& others;   // the other cells of a row that passes
        const char* caption;   // the cell that names the reference row
        const char* names;     // a text that finds it
        int key;
        // For the student import an unknown group brings the long hint on how to write the cell;
        // for the curriculum the same mistake gives only the short message.
        const char* reason;    // the check's words for a text that finds nothing
    } cases[] = {
        {0, "EXAM", "IDD", grades, "Дисциплина", "физика", discipline, "не найдено «Нет такого» (графа «Дисциплина»)"},
        {0, "EXAM", "IDB", grades, "Итоговая оценка", "превосходно", grade, "не найдено «Нет такого» (графа «Итоговая оценка»)"},
        {3, "SPSTUD", "IDG", students, "Учебная группа", "Б 31(Б 31 кз)", group,
         "не найдена учебная группа «Нет такого»: в графе «Учебная группа» должно быть наименование группы на русском "
         "языке и сразу за ним, без пробела, наименование на казахском языке в скобках"},
        {3, "SPSTUD", "IDV", students, "Документ об образовании", "Справка(Анықтама)", kind,
         "не найдено «Нет такого» (графа «Документ об образовании»)"},
        {3, "SPSTUD", "PosOU", students, "Поступил(а) в учебное заведение", "Колледж связи", school,
         "не найдено «Нет такого» (графа «Поступил(а) в учебное заведение»)"},
        {3, "SPSTUD", "ZavOU", students, "Завершил(а) учебное заведение", "КОЛЛЕДЖ СВЯЗИ", school,
         "не найдено «Нет такого» (графа «Завершил(а) учебное заведение»)"},
        {4, "SPGRUP", "IDO", groups, "Специальность", "Связь(Байланыс)", speciality, "не найдено «Нет такого» (графа «Специальность»)"},
        {4, "SPGRUP", "IDX", groups, "Уровень подготовки", "Углубленный", level, "не найдено «Нет такого» (графа «Уровень подготовки»)"},
        {4, "SPGRUP", "IDF", groups, "Форма обучения", "вечерняя", form, "не найдено «Нет такого» (графа «Форма обучения»)"},
        {4, "SPGRUP", "IDM", groups, "Медицинская специальность", "Акушерство", med,
         "не найдено «Нет такого» (графа «Медицинская специальность»)"},
        {5, "SPNAGR", "IDG", curriculum, "Учебная группа", "б 31", group, "не найдена учебная группа «Нет такого»"},
        {5, "SPNAGR", "IDD", curriculum, "Дисциплина", "Физика", discipline, "не найдено «Нет такого» (графа «Дисциплина»)"},
    };
    // Counts the group rows made over all cases and is never set back, so each one gets a new pair
    // of names: "Группа 1" with "Топ 1", then "Группа 2" with "Топ 2".
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.code).arg(QLatin1String(c.field)).toStdString());
        const import::ImportContext ctx = Context(c.code, 1);
        const auto row = [&](int sheetRow, const char* names) {
            ImportListRow r;
            r.sheetRow = sheetRow;
            for (int j = 0; j < ctx.set.size(); ++j)
                r.cells << QString();
            // Cells are placed by caption, so the test does not depend on column positions. Each
            // caption must match the set exactly apart from case, since an unmatched one gives -1,
            // which is no valid index.
            for (const auto& [caption, text] : c.others)
                r.cells[import::FindImportCaption(ctx.set, QString::fromUtf8(caption))] = QString::fromUtf8(text);
            // Written after the shared cells so that it replaces them where both name the same
            // column, as "Дисциплина" does for the grades.
            r.cells[import::FindImportCaption(ctx.set, QString::fromUtf8(c.caption))] = QString::fromUtf8(names);
            // A group's names are unique in their book.
            if (c.code == 4) {
                r.cells[0] = QStringLiteral("Группа %1").arg(++made);
                r.cells[1] = QStringLiteral("Топ %1").arg(made);
            }
            return r;
        };
        // The two rows differ in the tested cell (and, for groups, in their names), so a refusal
        // of the second can only come from that cell.
        const QVector<ImportListRow> file = {row(2, c.names), row(3, "Нет такого")};
        QVector<ImportListRow> rows = file;
        const import::PassResult check = import::CheckImportRows(*AppDatabase, ctx, rows);
        EXPECT_EQ(check.count, 1);
        EXPECT_EQ(import::CheckResultText(check),
                  QStringLiteral("Не прошли проверку строк: 1.\nСтрока 3: ") + QString::fromUtf8(c.reason));
        // "OK" without the check: the row is left out all the same.
        const QString count = QStringLiteral("SELECT Count(*) AS n FROM %1 WHERE %2=?").arg(QLatin1String(c.table), QLatin1String(c.field));
        // Several cases store the same key in the same table: each student case adds another
        // student to the one group. The test therefore looks for a rise of one and not for a fixed
        // count.
        const int before = Count(count, {dao::FieldValue(c.key)});
        const import::PassResult done = import::ImportRowsPass(*AppDatabase, ctx, file, {});
        EXPECT_EQ(done.count, 1);
        EXPECT_TRUE(done.problems.isEmpty());
        EXPECT_EQ(Count(count, {dao::FieldValue(c.key)}), before + 1);
        // A lookup that found nothing must not leave 0 behind as a key, which would point at no
        // row of the reference book.
        EXPECT_EQ(Count(count, {dao::FieldValue(0)}), 0);
    }
}

TEST_F(ImportEngine, CheckPassesChangeNothingAndOnlySelectedRowsAreImported)
{
    const import::ImportContext ctx = Context(9);
    const QVector<ImportListRow> file = {Row(2, 2, {{1, "Один"}, {2, "Бір"}}), Row(3, 2, {{1, "Два"}, {2, "Екі"}}),
                                        Row(4, 2, {{1, "Три"}, {2, "Үш"}})};
    const int before = Count(QStringLiteral("SELECT Count(*) AS n FROM SPUR"));
    const QString sequence = Sequence(QStringLiteral("SPUR"));
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass starts from a new copy, so the second check sees the same three rows whatever
        // the first did to its list.
        QVector<ImportListRow> rows = file;
        EXPECT_EQ(import::CheckImportRows(*AppDatabase, ctx, rows).count, 3);
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPUR")), before);
    // The key counter must stand still as well: after a check the next real row gets the key it
    // would have had without one.
    EXPECT_EQ(Sequence(QStringLiteral("SPUR")), sequence);

    QVector<ImportListRow> one = file;
    one[1].selected = true;  // a single selected row restricts nothing
    EXPECT_EQ(import::ImportRowsPass(*AppDatabase, ctx, one, {}).count, 3);
    QVector<ImportListRow> two = file;
    // The names get a suffix so that these rows differ from the three already stored above.
    for (auto& r : two)
        r.cells[0] += QStringLiteral(" б"), r.cells[1] += QStringLiteral(" б");
    // With two rows marked, the selection takes effect and the middle row is left out. The total
    // rises by 5: three rows from the first import and two from this one.
    two[0].selected = two[2].selected = true;
    EXPECT_EQ(import::ImportRowsPass(*AppDatabase, ctx, two, {}).count, 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPUR")), before + 5);
}

TEST_F(ImportEngine, ARowTheDatabaseRefusesAsksBeforeWritingTheRest)
{
    // The trigger makes the database itself turn down one name, which none of the import's own
    // rules would do. RAISE(ABORT) undoes only that insert and leaves the surrounding transaction
    // open, so the pass can still go on.
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(),
                           "CREATE TRIGGER refuse BEFORE INSERT ON SPUR WHEN NEW.NAIM = 'Плохой' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const import::ImportContext ctx = Context(9);
    const QVector<ImportListRow> rows = {Row(2, 2, {{1, "Хороший"}, {2, "Жақсы"}}), Row(3, 2, {{1, "Плохой"}, {2, "Жаман"}})};
    const int before = Count(QStringLiteral("SELECT Count(*) AS n FROM SPUR"));

    QVector<import::RowProblem> asked;
    // Starts at -1 so that a question that was never asked cannot be mistaken for one asked with
    // no rows saved.
    int savedWhenAsked = -1;
    // The function gets the refused rows and the number of rows that went in, and its answer
    // decides whether those are kept. Here one row is in when it is asked.
    const import::PassResult no = import::ImportRowsPass(*AppDatabase, ctx, rows, [&](const auto& problems, int saved) {
        asked = problems;
        savedWhenAsked = saved;
        return false;
    });
    EXPECT_TRUE(no.cancelled);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].sheetRow, 3);
    EXPECT_EQ(savedWhenAsked, 1);
    // The answer no takes back "Хороший" too, although it had been accepted before the question.
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPUR")), before);

    const import::PassResult yes = import::ImportRowsPass(*AppDatabase, ctx, rows, [](const auto&, int) { return true; });
    // The answer yes keeps the good row and drops the refused one. The same rows can be used again
    // because the first pass left nothing in the table.
    EXPECT_EQ(yes.count, 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPUR")), before + 1);
}

TEST_F(ImportEngine, ADisciplineAddedBetweenCheckAndImportIsRefused)
{
    const import::ImportContext ctx = Context(2);
    QVector<ImportListRow> rows = {Row(2, 3, {{1, "Астрономия"}, {2, "Астрономия кз"}}),
                                   Row(3, 3, {{1, "Геометрия"}, {2, "Геометрия кз"}})};
    // Both rows pass at this point and stay in the list, so only a second look at the table during
    // the import can catch the change made below.
    EXPECT_EQ(import::CheckImportRows(*AppDatabase, ctx, rows).count, 2);
    // Another window adds one of them before the import starts.
    Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES ('АСТРОНОМИЯ', 'другое')"));
    EXPECT_EQ(import::ImportRowsPass(*AppDatabase, ctx, rows, {}).count, 1);
    // The row found is the one the other window added, in capitals: the comparison in this query
    // ignores letter case too.
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPPRED WHERE NAIM='Астрономия'")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPPRED WHERE NAIM='Геометрия'")), 1);
}

TEST_F(ImportEngine, AFullDiskFailsTheWholeImport)
{
    const import::ImportContext ctx = Context(2);
    QVector<ImportListRow> rows;
    // Each name carries 600 Cyrillic letters of two bytes each, so forty rows need about 48,000
    // bytes. That is far more than three further pages of, say, 4096 bytes can hold, and the pass
    // runs out of room partway through.
    for (int i = 0; i < 40; ++i)
        rows.push_back(Row(i + 2, 3, {{1, QStringLiteral("Дисциплина %1 ").arg(i) + QString(600, QChar(u'д'))},
                                      {2, QStringLiteral("Пән %1").arg(i)}}));
    const int before = Count(QStringLiteral("SELECT Count(*) AS n FROM SPPRED"));
    const QString sequence = Sequence(QStringLiteral("SPPRED"));
    sqlite3* handle = AppDatabase->Handle();
    sqlite3_stmt* pages = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "PRAGMA page_count", -1, &pages, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(pages), SQLITE_ROW);
    // The limit is the present size plus three pages, so the first rows may still fit and there is
    // something to take back. The page count is read before the statement is finalized, since its
    // columns cannot be read afterwards.
    const QByteArray limit = "PRAGMA max_page_count = " + QByteArray::number(sqlite3_column_int(pages, 0) + 3);
    sqlite3_finalize(pages);
    ASSERT_EQ(sqlite3_exec(handle, limit.constData(), nullptr, nullptr, nullptr), SQLITE_OK);

    const import::PassResult done = import::ImportRowsPass(*AppDatabase, ctx, rows, [](const auto&, int) { return false; });
    // A full disk is not treated as one bad row to ask about: the whole pass fails, and its count
    // is 0 whatever had been written by then.
    EXPECT_TRUE(done.failed);
    EXPECT_EQ(done.count, 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) AS n FROM SPPRED")), before);
    // The key counter is part of what is undone, so a failed import leaves no gap in the
    // numbering.
    EXPECT_EQ(Sequence(QStringLiteral("SPPRED")), sequence);
    // Level 0 means the failed pass left no transaction open, which would otherwise take in
    // whatever is written next on this connection.
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
}

}  // namespace
