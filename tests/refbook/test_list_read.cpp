/*
 * Loads the upper and lower lists of the reference-book windows from a new database and checks the
 * rows, keys and cell texts that reach the list models. Each list follows the path of a window:
 * the descriptor gives the columns, the filters turn its source into a statement, and the loader
 * fills a model whose columns were set beforehand. The tests insert rows that must appear beside
 * rows that must not, so each filter is seen from both sides. Further tests cover how stored line
 * breaks are shown and compare the grade list with a reference statement.
 */
#include "refbook/list_read.h"

#include "refbook/list_cells.h"
#include "refbook/list_model.h"
#include "refbook_fixture.h"

using namespace refbook;
using dao::FieldValue;

namespace {

// Holds one model for each of the two lists. Upper and Detail refill them and return a single
// column, so a test can read other cells or keys from the model until the next load.
class ListLoading : public test::DatabaseFixture {
protected:
    // The upper list of a window of that kind and family with the given filters.
    QStringList Upper(int kind, int family, const ListFilters& f, int column = 1)
    {
        const TableDescriptor d = FillTableDescriptor(kind, family, false);
        // The columns go in before the rows, because the loader fills a model that already has its
        // columns.
        model.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        const ListStatement s =
            WorkingStatement(RebuildListSource(kind, family, {d.listSource, {}}, f), true, f.group);
        // The key field depends on the kind alone; it supplies the row keys that the tests read
        // through Key.
        LoadUpperList(model, d.columns, app::CatalogueKeyField(kind), s);
        QStringList out;
        for (int r = 0; r < model.Count(); ++r)
            out << model.Text(r, column);
        return out;
    }
    QStringList Detail(int kind, int family, int id, int column)
    {
        // The lower list uses the detail columns of the same descriptor, and the row id takes the
        // place of the filters.
        const TableDescriptor d = FillTableDescriptor(kind, family, false);
        detail.SetColumns(ColumnCaptions(d.detailColumns), ColumnAlignments(d.detailColumns));
        LoadDetailRows(detail, d.detailColumns, kind, family, id);
        QStringList out;
        for (int r = 0; r < detail.Count(); ++r)
            out << detail.Text(r, column);
        return out;
    }
    // Adds a student and returns the new key. The names in extraColumns are split at commas and
    // must match the values in extra in number and order, since each name adds one question mark
    // to the statement.
    int AddStudent(int group, const char* fam, const QString& extraColumns = {}, const dao::Params& extra = {})
    {
        dao::Params p{FieldValue(group), FieldValue(fam)};
        p.insert(p.end(), extra.begin(), extra.end());
        QString cols = "IDG, FAM";
        QString marks = "?, ?";
        // Skipping empty parts matters for the default: an empty string would otherwise yield one
        // column without a name.
        for (const QString& c : extraColumns.split(',', Qt::SkipEmptyParts)) {
            cols += ", " + c.trimmed();
            marks += ", ?";
        }
        Exec("INSERT INTO SPSTUD (" + cols + ") VALUES (" + marks + ")", p);
        // The highest key is the new row's, as nothing else inserts in between.
        return LastId("SPSTUD", "ID");
    }
    ListModel model;
    ListModel detail;
};

}  // namespace

TEST_F(ListLoading, FinalGradesPerFamily)
{
    // Each student below carries the mark of one document family or type, so every list should
    // show exactly one of them.
    OpenNew(1);
    Exec("INSERT INTO SPGRUP (NAIM) VALUES (?)", {FieldValue("Г-1")});
    const int g = LastId("SPGRUP", "IDG");
    const int a = AddStudent(g, "Аб", "typedoc, REGNOM", {FieldValue(0), FieldValue("1")});
    AddStudent(g, "Бе", "REGNOM", {FieldValue("2")});  // no document type: never in family 0
    AddStudent(g, "Ве", "typedoc, REGNOM", {FieldValue(1), FieldValue("3")});
    AddStudent(g, "Ге", "regnomdoc", {FieldValue("Д-1")});
    AddStudent(g, "Де", "regnomsvid", {FieldValue("С-1")});
    AddStudent(g, "Же", "spravser, PROTCH", {FieldValue("АС 1"), FieldValue("Пр. 5")});
    // Has the right type and number but another group, so only the group test can keep this
    // student out.
    AddStudent(g + 1000, "Зе", "typedoc, REGNOM", {FieldValue(0), FieldValue("9")});  // another group

    ListFilters f;
    f.group = g;
    // Family 0 needs a document type as well as a group; without it the list stays empty and does
    // not show all types.
    EXPECT_TRUE(Upper(0, 0, f).isEmpty());  // no document type chosen
    f.docType = 0;
    EXPECT_EQ(Upper(0, 0, f), (QStringList{"Аб"}));
    // Row keys are the letter R followed by the table key.
    EXPECT_EQ(model.Key(0), "R" + QString::number(a));
    EXPECT_EQ(model.Text(0, 4), "Диплом о тех и проф. образовании");
    f.docType = 1;
    // The later families ignore the document type: it stays 1 while families 2, 3 and 4 each find
    // their own student.
    EXPECT_EQ(Upper(0, 0, f), (QStringList{"Ве"}));
    EXPECT_EQ(Upper(0, 2, f), (QStringList{"Ге"}));
    EXPECT_EQ(Upper(0, 3, f), (QStringList{"Де"}));
    EXPECT_EQ(Upper(0, 4, f), (QStringList{"Же"}));
    f.group.reset();  // nothing chosen: the group placeholder becomes 0
    EXPECT_TRUE(Upper(0, 2, f).isEmpty());

    // Grades of the selected student by family: family 0 also lists rows without a family.
    Exec("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue("Физика")});
    const int d = LastId("SPPRED", "IDD");
    // The family column holds the window's family less one: the row with 1 belongs to family 2 and
    // the row with 2 to family 3. The row without a family must show under family 0.
    const struct {
        int sort;
        QVariant family;
        const char* text;
    } grades[] = {{1, 0, "док"}, {2, QVariant(), "без семьи"}, {3, 1, "переподг"}, {4, 2, "свид"}};
    for (const auto& gr : grades)
        Exec("INSERT INTO EXAM (ID, IDD, SORT, VidDokum, NAIM, CH) VALUES (?, ?, ?, ?, ?, ?)",
             {FieldValue(a), FieldValue(d), FieldValue(gr.sort),
              gr.family.isValid() ? FieldValue(gr.family.toInt()) : FieldValue::Null(), FieldValue(gr.text),
              FieldValue("72")});
    // A grade of another student with a matching family; if the lower list lost its student test,
    // this text would turn up in it.
    Exec("INSERT INTO EXAM (ID, IDD, SORT, VidDokum, NAIM) VALUES (?, ?, 1, 0, ?)",
         {FieldValue(a + 1), FieldValue(d), FieldValue("чужой")});
    EXPECT_EQ(Detail(0, 0, a, 4), (QStringList{"док", "без семьи"}));
    EXPECT_EQ(Detail(0, 2, a, 4), (QStringList{"переподг"}));
    EXPECT_EQ(Detail(0, 3, a, 4), (QStringList{"свид"}));
    EXPECT_EQ(Detail(0, 0, a, 1), (QStringList{"Физика", "Физика"}));
    // The grades were stored without a kind, and such rows read as an ordinary discipline.
    EXPECT_EQ(Detail(0, 0, a, 2), (QStringList{"Дисциплина", "Дисциплина"}));
    EXPECT_EQ(Detail(0, 0, a, 3), (QStringList{"Нет", "Нет"}));
    // No student has the key 0, so a window with no row selected gets an empty lower list.
    EXPECT_TRUE(Detail(0, 0, 0, 1).isEmpty());
}

TEST_F(ListLoading, StudentCellsAndCurriculum)
{
    OpenNew(1);
    Exec("INSERT INTO SPGRUP (NAIM) VALUES (?)", {FieldValue("Г-1")});
    const int g = LastId("SPGRUP", "IDG");
    // The values cover three special cells: a text with a line break, a date and a text that is
    // empty but not Null.
    AddStudent(g, "Аб", "MEMO, D_R, IM", {FieldValue("строка 1\r\nстрока 2"), FieldValue(QDate(2001, 2, 3)), FieldValue("")});
    ListFilters f;
    f.group = g;
    const TableDescriptor st = FillTableDescriptor(3, -1, false);
    // The column is found by its field, so this test need not follow a change in the column order.
    const int memo = int(ColumnFields(st.columns).indexOf("MEMO"));
    EXPECT_EQ(Upper(3, -1, f, memo), (QStringList{"строка 1 строка 2"}));
    EXPECT_EQ(model.Text(0, 14), "03.02.2001");
    EXPECT_EQ(model.Text(0, 2), " ");   // an empty text shows as one blank
    // The insert gives no value for this column, and the cell still shows a word and not a blank.
    EXPECT_EQ(model.Text(0, 13), "Женский");
    f.group.reset();
    // With no group chosen the student list is empty, not the list of all students.
    EXPECT_TRUE(Upper(3, -1, f).isEmpty());

    // Curriculum: only once a document type is chosen, in SORT order.
    Exec("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue("Химия")});
    const int d = LastId("SPPRED", "IDD");
    // Stored in reverse order, SORT 2 before SORT 1, so the expected order can only come from
    // sorting. The kinds 4 and 3 become the words "Экзамен" and "Практика".
    Exec("INSERT INTO SPNAGR (IDG, IDD, SORT, VidDokum, OcPONagr, CH) VALUES (?, ?, 2, 0, 4, ?)",
         {FieldValue(g), FieldValue(d), FieldValue("10")});
    Exec("INSERT INTO SPNAGR (IDG, IDD, SORT, VidDokum, OcPONagr, CH) VALUES (?, ?, 1, 0, 3, ?)",
         {FieldValue(g), FieldValue(d), FieldValue("20")});
    f.group = g;
    // The document type has not been set on this filter yet, so the curriculum stays empty
    // although the group has rows.
    EXPECT_TRUE(Upper(5, 0, f).isEmpty());
    f.docType = 0;
    EXPECT_EQ(Upper(5, 0, f, 2), (QStringList{"Практика", "Экзамен"}));
}

TEST_F(ListLoading, BlankRegisterPeriodAndStatuses)
{
    OpenNew(1);
    Exec("INSERT INTO SPTPGR (NAIM) VALUES (?)", {FieldValue("Типография 1")});
    const int shop = LastId("SPTPGR", "IDT");
    const QDate today = QDate::currentDate();
    // Each receipt is placed by its distance in days from today, so the test does not depend on
    // the date it runs on. Part 1 is the title and part 2 the supplement; shop + 100 is a key that
    // no print shop has.
    const struct {
        int days;
        int part;
        int shop;
        const char* doc;
    } receipts[] = {
        {-3, 1, shop, "Н-1"},   {-10, 1, shop, "старая"}, {0, 1, shop + 100, "без типографии"},
        {-7, 1, shop, "Н-7"},   {0, 2, shop, "приложение"},
    };
    for (const auto& r : receipts)
        Exec("INSERT INTO BLANK_DOC (dateDoc, tipDoc, idt, vidDoc, nom_doc) VALUES (?, ?, ?, 5, ?)",
             {FieldValue(today.addDays(r.days)), FieldValue(r.part), FieldValue(r.shop), FieldValue(r.doc)});

    ListFilters f;
    f.group = 1;  // title
    f.periodFrom = today.addDays(-7);
    f.periodTo = today;
    // Of the five receipts, "старая" falls outside the period and "приложение" is of the other
    // part, which leaves three.
    const QStringList docs = Upper(21, 0, f, 3);
    // The last seven days, both ends included; a receipt whose print shop is gone stays listed.
    EXPECT_EQ(docs.size(), 3);
    EXPECT_TRUE(docs.contains("Н-1"));
    EXPECT_TRUE(docs.contains("Н-7"));
    EXPECT_TRUE(docs.contains("без типографии"));
    // The row is looked up by its number, because the test does not fix the order of the receipts.
    const int row = int(docs.indexOf("Н-1"));
    EXPECT_EQ(model.Text(row, 2), "Типография 1");
    EXPECT_EQ(model.Text(row, 5), "Диплом ПК");
    // The missing print shop shows as one blank, the same as an empty text.
    EXPECT_EQ(model.Text(int(docs.indexOf("без типографии")), 2), " ");
    f.group.reset();
    EXPECT_TRUE(Upper(21, 0, f).isEmpty());

    // The key is read back by the document number, since this receipt was not the last one
    // inserted.
    const int receipt = GetSqlValue("SELECT IDBD FROM BLANK_DOC WHERE nom_doc=?", "IDBD", {FieldValue("Н-1")}).toLong();
    for (int status : {0, 1, 2})
        Exec("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, ?)",
             {FieldValue(receipt), FieldValue(QString("АА %1").arg(status)), FieldValue(status)});
    // The statuses 0, 1 and 2 are turned into words, one for each blank in the order of insertion.
    EXPECT_EQ(Detail(21, 0, receipt, 2), (QStringList{"Не выдан", "Выдан", "Списан"}));
}

// A stored text with line breaks or tabs shows on one line, each break and tab one blank:
// in a cell of the upper list (read whole, and read lazily with its texts held for type-ahead), in
// the lower list, and in the text a cell is made from.
TEST_F(ListLoading, LineBreaksShowAsOneBlank)
{
    OpenNew(1);
    // Each case pairs a stored text with the text to be shown. CR LF counts as one break and gives
    // one blank, but LF CR counts as two and gives two. A break at the end leaves its blank in
    // place.
    const struct {
        const char* what;
        QString stored;
        QString shown;
    } cases[] = {
        {"LF", QString::fromUtf8("первая\nвторая"), QString::fromUtf8("первая вторая")},
        {"lone CR", QString::fromUtf8("первая\rвторая"), QString::fromUtf8("первая вторая")},
        {"CR LF", QString::fromUtf8("первая\r\nвторая"), QString::fromUtf8("первая вторая")},
        {"U+2028", QString::fromUtf8("первая\u2028вторая"), QString::fromUtf8("первая вторая")},
        {"U+2029", QString::fromUtf8("первая\u2029вторая"), QString::fromUtf8("первая вторая")},
        {"vertical tab", QString::fromUtf8("первая\vвторая"), QString::fromUtf8("первая вторая")},
        {"form feed", QString::fromUtf8("первая\fвторая"), QString::fromUtf8("первая вторая")},
        {"U+0085", QString::fromUtf8("первая\u0085вторая"), QString::fromUtf8("первая вторая")},
        {"LF CR: two breaks", QString::fromUtf8("a\n\rb"), "a  b"},
        {"an empty line between", QString::fromUtf8("a\r\n\r\nb"), "a  b"},
        {"at the end", QString::fromUtf8("конец\n"), QString::fromUtf8("конец ")},
        {"tab", QString::fromUtf8("Д табуляция\tтут"), QString::fromUtf8("Д табуляция тут")},
        {"tabs and a break", QString::fromUtf8("\tа\t\r\nб"), QString::fromUtf8(" а  б")},
        {"none", QString::fromUtf8("без разрыва"), QString::fromUtf8("без разрыва")},
    };
    Exec("INSERT INTO SPGRUP (NAIM) VALUES (?)", {FieldValue("Г-разрывы")});
    const int g = LastId("SPGRUP", "IDG");
    Exec("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue("Физика")});
    const int discipline = LastId("SPPRED", "IDD");
    // This student owns the grades for the lower list. The surname starts with "А" and so sorts
    // before the "Б" surnames, which puts the student in row 0.
    const int student = AddStudent(g, "Аа", "typedoc, REGNOM", {FieldValue(0), FieldValue("1")});
    QStringList shown;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(CellText(FieldValue(c.stored)), c.shown) << c.what;
        // The cell is painted from the same text as the card's line.
        EXPECT_EQ(OneLineText(c.stored), c.shown) << c.what;
        // Surnames sort in the order of the cases: "Б<n> ..." (n the case's place).
        AddStudent(g, "x", "MEMO", {FieldValue(c.stored)});
        // The surname repeats the stored text behind its number, so the sort column has breaks
        // too. The number is padded to two digits, otherwise "Б10" would sort before "Б2".
        Exec("UPDATE SPSTUD SET FAM = ? WHERE ID = ?",
             {FieldValue(QString("Б%1 ").arg(int(i), 2, 10, QChar(u'0')) + c.stored), FieldValue(LastId("SPSTUD", "ID"))});
        // SORT is the case number, which gives the lower list the same order as the upper one.
        Exec("INSERT INTO EXAM (ID, IDD, SORT, VidDokum, NAIM) VALUES (?, ?, ?, 0, ?)",
             {FieldValue(student), FieldValue(discipline), FieldValue(int(i)), FieldValue(c.stored)});
        shown << c.shown;
    }
    const TableDescriptor st = FillTableDescriptor(3, -1, false);
    const int memo = int(ColumnFields(st.columns).indexOf("MEMO"));
    ListFilters f;
    f.group = g;
    // There are 15 rows: with 256 they all come in the first read, with 2 most are read later.
    // Both ways must give the same cells.
    for (const int firstRows : {256, 2}) {
        SCOPED_TRACE(firstRows);
        SetListFirstRows(firstRows);
        QStringList memos = Upper(3, -1, f, memo);
        memos.removeFirst();  // the student of the grades
        EXPECT_EQ(memos, shown);
        for (size_t i = 0; i < std::size(cases); ++i) {
            // Case i stands in row i + 1, behind the student of the grades.
            EXPECT_EQ(model.Text(int(i) + 1, 1), QString("Б%1 ").arg(int(i), 2, 10, QChar(u'0')) + cases[i].shown) << cases[i].what;
            // Type-ahead reads the texts as the cells show them.
            const int found = model.FindByPrefix(QString("Б%1 ").arg(int(i), 2, 10, QChar(u'0')) + cases[i].shown, 0);
            EXPECT_EQ(found, int(i) + 1) << cases[i].what;
        }
    }
    // The setting outlives this test, so it is put back to 256 for the tests that follow.
    SetListFirstRows(256);
    EXPECT_EQ(Detail(0, 0, student, 4), shown);
}

// A text read as UTF-8 is shown as it is stored only when it holds no character a cell shows as a
// blank: every character of the basic plane, alone and between others, is judged as the QString
// rule judges it.
TEST(StoredCellText, EveryCharacterShownAsBlankIsFoundInTheStoredText)
{
    // Zero is left out, and so are the surrogates: half of a pair is no character and has no valid
    // UTF-8 form.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const QString one{QChar(char16_t(c))};
        // The neighbours are Cyrillic letters of two bytes each, so a search that mistook part of
        // a letter for a blank character would show here.
        for (const QString& text : {one, QStringLiteral("аб") + one + QStringLiteral("в")}) {
            const QByteArray utf8 = text.toUtf8();
            // The stored value only points into utf8 and owns nothing, so the byte array has to
            // live until the checks are done.
            dao::StoredValue v;
            v.kind = dao::StoredValue::Text;
            v.text = utf8.constData();
            v.length = int(utf8.size());
            // One answer judges both paths: a text with such a character must go through the
            // QString conversion, any other may be shown straight from its bytes. A plain space
            // counts as unchanged, since replacing it by a blank alters nothing.
            const bool blank = ShowsAsBlank(char16_t(c));
            ASSERT_EQ(ShowStored(v), blank ? StoredShow::FromValue : StoredShow::Utf8) << "U+" << std::hex << unsigned(c);
            ASSERT_EQ(OneLineText(text) != text, blank) << "U+" << std::hex << unsigned(c);
        }
    }
}

// The grade list of a student, read from the student's grade rows with outer joins to their
// discipline, grade and institution: the rows and their order are those the statement of nested
// right joins gave, every cell alike (rows without a discipline, grade or institution, rows of
// other document families and of other students); rows of equal SORT, which that statement gave
// in no order of its own, stand in the order they were written.
TEST_F(ListLoading, GradeRowsAreThoseOfTheRightJoinStatement)
{
    OpenNew(1);
    Exec("INSERT INTO SPPRED (NAIM, isNotPred) VALUES (?, 0)", {FieldValue("Физика")});
    const int physics = LastId("SPPRED", "IDD");
    // The flag -1 marks a section heading; it outranks the kind of the grade when the kind is put
    // into words.
    Exec("INSERT INTO SPPRED (NAIM, isNotPred) VALUES (?, -1)", {FieldValue("Раздел")});
    const int section = LastId("SPPRED", "IDD");
    Exec("INSERT INTO SPBALL (OCEN, NAIM) VALUES ('5', ?)", {FieldValue("отлично")});
    const int five = LastId("SPBALL", "IDB");
    Exec("INSERT INTO SPUCH (NAIM) VALUES (?)", {FieldValue("Колледж")});
    const int college = LastId("SPUCH", "IDZ");
    const int student = AddStudent(1, "Аб");
    const int other = AddStudent(1, "Вг");
    // SORT, discipline, grade, institution, family, kind, hours elsewhere: in an order of their own.
    const struct {
        int student;
        int sort;
        int discipline;
        int grade;
        int institution;
        QVariant family;
        int kind;
        int elsewhere;
    } rows[] = {
        {student, 3, physics, five, college, 0, 1, 0},    {student, 1, physics, 0, 0, QVariant(), 2, 1},
        {student, 3, 999, five, 0, 0, 3, 0},              {student, 2, section, 999, college, 0, 4, 5},
        {student, 1, physics, five, 999, 1, 5, 0},        {other, 1, physics, five, college, 0, 1, 0},
        {student, 3, physics, five, college, 2, 6, 0},    {student, 0, 0, 0, 0, 0, 0, 0},
        {student, 2, physics, five, college, QVariant(), 0, 2},
    };
    // Rows go in one by one in the order of the table, so IDE rises with it and can settle rows of
    // equal SORT. For family 0 the expected order is the eighth row, then the second, fourth,
    // ninth, first and third.
    for (const auto& r : rows)
        Exec("INSERT INTO EXAM (ID, SORT, IDD, IDB, IDZ, VidDokum, OcPO, IzCHOr, NAIM, CH) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {FieldValue(r.student), FieldValue(r.sort), r.discipline ? FieldValue(r.discipline) : FieldValue::Null(),
              r.grade ? FieldValue(r.grade) : FieldValue::Null(),
              r.institution ? FieldValue(r.institution) : FieldValue::Null(),
              r.family.isValid() ? FieldValue(r.family.toInt()) : FieldValue::Null(), FieldValue(r.kind),
              FieldValue(r.elsewhere), FieldValue(QString("оценка %1").arg(r.sort)), FieldValue(QString::number(r.kind * 10))});
    const TableDescriptor d = FillTableDescriptor(0, 0, false);
    for (const int family : {0, 2, 3}) {
        SCOPED_TRACE(family);
        // The same shift by one as in the stored rows: family 2 reads VidDokum 1 and family 3
        // reads 2, while family 0 also takes rows with Null.
        const QString docTest = family == 0 ? QString("(VidDokum=0 or VidDokum is Null)")
                                            : QString("VidDokum=%1").arg(family - 1);
        // The reference statement. IDE is added to its sort order, because SORT alone would leave
        // rows with equal values in no fixed order and the comparison could fail by chance.
        const QString rightJoins =
            "SELECT SPPRED.NAIM AS NAIMD, EXAM.NAIM AS NAIMN, SPBALL.NAIM AS NAIMOC, EXAM.IDE, EXAM.CH AS CH, "
            "SPUCH.NAIM AS IDZN,  iif(isnotpred, \"Заголовок раздела (Бөлім тақырып)\", iif(OcPO=2,\"Курсовая "
            "работа (проект)\",iif (OcPO=3,\"Практика\",iif(OcPO=4,\"Экзамен\",iif(OcPO=5,\"Выпускная "
            "квалификационная работа\",\"Дисциплина\")))))  as kurs, iif(IzCHOr>0,\"Да\",\"Нет\") as drVuZ FROM "
            "(SPPRED RIGHT JOIN (SPBALL RIGHT JOIN EXAM ON SPBALL.IDB = EXAM.IDB) ON SPPRED.IDD = EXAM.IDD) LEFT "
            "JOIN SPUCH ON EXAM.IDZ = SPUCH.IDZ WHERE ((EXAM.ID)=" +
            QString::number(student) + ") and " + docTest + " ORDER BY EXAM.SORT, EXAM.IDE;";
        QStringList expected;
        auto rs = AppDatabase->OpenRecordset(rightJoins, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            // The key leads each line, so two rows with equal cells are still told apart.
            QStringList cells{"R" + rs->Fields("IDE").Value().toString()};
            // Values pass through CellText, as a list cell does; both sides are then compared as
            // shown text.
            for (size_t c = 1; c < d.detailColumns.size(); ++c)
                cells << CellText(rs->Fields(d.detailColumns[c].field).Value());
            expected << cells.join('|');
        }
        // Without this check two empty lists would pass as equal.
        ASSERT_FALSE(expected.isEmpty());
        detail.SetColumns(ColumnCaptions(d.detailColumns), ColumnAlignments(d.detailColumns));
        ASSERT_TRUE(LoadDetailRows(detail, d.detailColumns, 0, family, student));
        QStringList shown;
        for (int r = 0; r < detail.Count(); ++r) {
            QStringList cells{detail.Key(r)};
            for (int c = 1; c < detail.ColumnCount(); ++c)
                cells << detail.Text(r, c);
            shown << cells.join('|');
        }
        // Joined into one text, the rows are compared in content, order and number at once, and a
        // failure prints both lists in full.
        EXPECT_EQ(shown.join('\n').toStdString(), expected.join('\n').toStdString());
    }
}
