// Grade sheets: the layout dialog, reading a sheet, and the check and import of its grades.
#include "import/grade_sheet.h"

#include "spreadsheet_bytes.h"
#include "import/import_window.h"

#include "platform/office/memory_office.h"
#include "platform/settings/settings_store.h"
#include "refbook/combo_lists.h"
#include "refbook/list_view.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"
#include "support/full_disk.h"
#include "support/progress_watch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using office::CellValue;

// Writes the given pairs into the "User" settings, where the layout dialog and the import window
// look for them. Keys go through Latin-1, so they must stay ASCII, while values may be Cyrillic.
// Keys left out keep what an earlier call wrote, and one test below relies on that.
void Layout(std::initializer_list<std::pair<const char*, const char*>> keys)
{
    for (const auto& [k, v] : keys)
        platform::WriteSetting(QStringLiteral("User"), QString::fromLatin1(k), QString::fromUtf8(v));
}

// Builds a sparse sheet from {row, column, value} triples, with rows and columns counted from 1.
// Cells not listed are absent from the map, not stored as empty text, and a repeated position
// keeps the later value.
office::MemorySheet Sheet(const QString& name, std::initializer_list<std::tuple<int, int, CellValue>> cells)
{
    office::MemorySheet s;
    s.name = name;
    for (const auto& [r, c, v] : cells)
        s.cells[{r, c}] = v;
    return s;
}

TEST(GradeSheetLayout, NumbersAndTheDialogsCheck)
{
    // A layout field must hold a number that does not come out as 0. "0,5" is refused although it
    // is not zero itself, while "1,5" and a negative number pass.
    for (const char* bad : {"0", "0,5", "", "abc"})
        EXPECT_FALSE(import::LayoutFieldPasses(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"-2", "1,5", "3"})
        EXPECT_TRUE(import::LayoutFieldPasses(QString::fromUtf8(good))) << good;
    // The comma is the decimal separator and a half goes to the even neighbour: 2,5 gives 2 and
    // 3,5 gives 4. By the same rule 0,5 would give 0, which fits its refusal above. Text that is
    // no number gives 0.
    EXPECT_EQ(import::LayoutNumber(QStringLiteral("2,5")), 2);
    EXPECT_EQ(import::LayoutNumber(QStringLiteral("3,5")), 4);
    EXPECT_EQ(import::LayoutNumber(QStringLiteral("x")), 0);

    // With scripted dialogs the messages are recorded for LastShown instead of waiting for a user.
    ui::Dialogs::SetScripted(true);
    // The settings have to be written before the dialog is constructed, because the sheet
    // preselected in Cm1 comes from "nom_list".
    Layout({{"nom_list", "Б"}, {"nom_str_fio", "1"}});
    import::SheetLayoutDialog dialog(QStringLiteral("//А//Б//В"));
    EXPECT_EQ(dialog.Cm1->count(), 3);
    EXPECT_EQ(dialog.Cm1->currentText(), QStringLiteral("Б"));
    // Two fields are bad at once. The last message shown is the one for Text1, so the check stops
    // at the first bad field; had it gone on, the message for Text3 would be the last.
    dialog.Text1->setText(QStringLiteral("0,5"));
    dialog.Text3->setText(QStringLiteral("abc"));
    dialog.Ok_Click();
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Введите целое число в поле \"№ последней строки с ФИО\"."));
    // With Text1 now acceptable, the "abc" still in Text3 is the field that gets named.
    dialog.Text1->setText(QStringLiteral("1,5"));
    dialog.Ok_Click();
    EXPECT_EQ(ui::Dialogs::LastShown()->text,
              QStringLiteral("Введите целое число в поле \"№ строки с наименованием дисциплин\"."));
    dialog.Text3->setText(QStringLiteral("-2"));
    dialog.Check5->setChecked(true);
    dialog.Ok_Click();
    // The text is stored as typed, "1,5" and not 2, so rounding is left to whoever reads the
    // setting. A ticked box is stored as "1".
    EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("nom_str2_fio")), QStringLiteral("1,5"));
    EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("nom_str_dis")), QStringLiteral("-2"));
    EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("dobl_dis2")), QStringLiteral("1"));

    // The close box cancels.
    import::SheetLayoutDialog closed(QStringLiteral("//А"));
    closed.show();
    closed.close();
    EXPECT_TRUE(closed.Cancelled());
}

TEST(GradeSheetReading, LayoutsAsATable)
{
    // The irregularities are deliberate: a double space inside a name, a numeric grade beside text
    // ones, a grade in row 4 with no name, a name of four words, a grade with spaces around it,
    // and a word instead of hours above "Химия".
    const office::MemorySheet sheet = Sheet(QStringLiteral("Лист1"), {{1, 3, "72"},
                                                                      {1, 4, "Дисциплины"},
                                                                      {2, 1, "Фамилия Имя Отчество"},
                                                                      {2, 3, "Физика"},
                                                                      {2, 4, "Химия"},
                                                                      {2, 5, "Право"},
                                                                      {3, 1, "Иванов  Иван"},
                                                                      {3, 3, 5},
                                                                      {3, 5, "4"},
                                                                      {4, 3, "3"},
                                                                      {5, 1, "Петров Пётр Петрович Лишний"},
                                                                      {5, 4, " зачтено "}});
    office::MemoryOffice memory;
    office::MemorySpreadsheet doc;
    doc.sheets.push_back(sheet);
    memory.PutSpreadsheet(QStringLiteral("/tmp/g.ods"), doc);
    auto file = memory.OpenSpreadsheet(QStringLiteral("/tmp/g.ods"));
    // Each case sets the discipline columns and the expected result. With two columns per
    // discipline the reader steps by 2, so 3 to 8 reads columns 3, 5 and 7, and the empty column 7
    // gets the placeholder caption. A first column past the last, as in 5 to 3, gives no
    // disciplines but still returns the students.
    const struct {
        int first, last;
        bool two;
        int rows;
        QStringList captions;
        QStringList firstRow;
    } cases[] = {
        {3, 5, false, 2, {"Физика", "Химия", "Право"}, {"Б 31", "Иванов", "Иван", "", "5", "", "4"}},
        {3, 5, true, 2, {"Физика", "Право"}, {"Б 31", "Иванов", "Иван", "", "5", "4"}},
        {5, 3, false, 2, {}, {"Б 31", "Иванов", "Иван", ""}},
        {6, 6, false, 2, {"Нет наименования дисциплины"}, {"Б 31", "Иванов", "Иван", "", ""}},
        // Every column of the layout, also past the last the sheet holds anything in.
        {3, 8, true, 2, {"Физика", "Право", "Нет наименования дисциплины"}, {"Б 31", "Иванов", "Иван", "", "5", "4", ""}},
        {6, 8, false, 2, {"Нет наименования дисциплины", "Нет наименования дисциплины", "Нет наименования дисциплины"},
         {"Б 31", "Иванов", "Иван", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.captions.join(QLatin1Char(',')).toStdString());
        import::GradeSheetLayout l;
        // Names are in rows 3 to 5, each in a single cell that is split into words. Row 4 has no
        // name and is skipped even though it holds a grade, hence two rows in all cases.
        l.firstNameRow = 3;
        l.lastNameRow = 5;
        l.threeNameColumns = false;
        l.disciplineRow = 2;
        l.firstDiscipline = c.first;
        l.lastDiscipline = c.last;
        l.twoColumns = c.two;
        import::ImportColumnSet set = import::BuildImportColumnSet(100);
        // The reader appends the disciplines it finds to the column set, so the set is built anew
        // for each case; a shared one would collect the captions of earlier cases.
        const auto rows = import::ReadGradeSheet(file->SheetAt(0), l, QStringLiteral("Б 31"), set, true);
        ASSERT_EQ(rows.size(), c.rows);
        // The first four columns are the group and the three parts of the name, so disciplines
        // start at index 4, both in the captions and in the cells of a row.
        EXPECT_EQ(set.ImportCaptions.mid(4), c.captions);
        EXPECT_EQ(rows[0].cells, c.firstRow);
        // The fourth word of the name is dropped, not joined to the patronymic.
        EXPECT_EQ(rows[1].cells.mid(1, 3), (QStringList{"Петров", "Пётр", "Петрович"}));
        // Checked where all three disciplines are read. The hours come from the row above the
        // captions: "72" over "Физика" is taken, the word over "Химия" counts as no hours, and
        // "Право" has nothing above it. Cell 5 is "Химия", four fixed cells plus one, with the
        // spaces around its grade removed.
        if (c.first == 3 && !c.two) {
            EXPECT_EQ(set.ImportHours.mid(4), (QVector<QString>{"72", QString(), QString()}));
            EXPECT_EQ(rows[1].cells[5], QStringLiteral("зачтено"));
        }
    }
}

// Gives each test a new database with one group, one student and the discipline "Физика", plus a
// context with three grade columns. The passes are run on it either directly or through the import
// window.
class GradeSheetImport : public refbook::test::DatabaseFixture {
protected:
    int group = 0, student = 0, physics = 0;
    import::ImportContext ctx;

    void SetUp() override
    {
        OpenNew(1);
        ui::Dialogs::SetScripted(true);
        Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31')"));
        // The key is read right after its own insert, since the student below has to refer to it.
        group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
        Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, IDG) VALUES ('Иванов', 'Иван', ?)"), {dao::FieldValue(group)});
        student = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
        Exec(QStringLiteral("INSERT INTO SPPRED (NAIM) VALUES ('Физика')"));
        physics = LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
        // Fills the grade kinds in SPBALL. The passes turn the text of a cell into a key of that
        // table, and the tests join to it by OCEN to see which grade was stored.
        refbook::EnsureBaseGrades();
        ctx.code = 100;
        ctx.set = import::BuildImportColumnSet(100);
        ctx.importDocFamily = 0;
        // These columns follow the four fixed ones, so their grades sit in cells 4, 5 and 6 of a
        // row. The second is no discipline of its own but the course work of "Физика", and "Новая"
        // is missing from SPPRED until a pass adds it. Each column carries 72 hours.
        for (const char* d : {"Физика", "Физика (курсовая работа)", "Новая"}) {
            const QByteArray caption(d);
            ctx.set.Append(import::ImportColumn{caption.constData(), 2, 4, "idb", "ocen", "SPBALL", 0, 0}, QStringLiteral("72"));
        }
    }
    // Returns a fresh list on each call because a check writes its marks into the cells. It holds
    // four grades: three for Иванов, who is in the database, and one for Сидоров, who is not. An
    // empty cell is no grade.
    QVector<import::ImportListRow> Rows()
    {
        QVector<import::ImportListRow> rows(2);
        rows[0].cells = QStringList{"Б 31", "Иванов", "Иван", "", "5", "отлично", "4"};
        rows[1].cells = QStringList{"Б 31", "Сидоров", "Сидор", "", "3", "", ""};
        return rows;
    }
    // Counts the final-grade rows that meet a condition, or all of them by default. The condition
    // is read as Latin-1, so it has to be ASCII.
    int Exams(const char* where = "1=1")
    {
        return GetRecordCount(QStringLiteral("SELECT * FROM EXAM WHERE ") + QLatin1String(where));
    }
};

TEST_F(GradeSheetImport, SettingsDecideWhatIsAddedAndChecksChangeNothing)
{
    // The counts build up from the four grades in Rows(). With nothing added, the two "Физика"
    // grades of Иванов count; adding students brings in the one of Сидоров, 3; adding disciplines
    // brings in "Новая", 4.
    const struct {
        bool addStudents, addDisciplines;
        int checkCount;
        const char* marked;  // the last cell of the first row after the check
    } cases[] = {{false, false, 2, "Нет дисциплины"}, {true, false, 3, "Нет дисциплины"}, {true, true, 4, "4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checkCount);
        import::GradeSheetLayout l;
        l.addStudents = c.addStudents;
        l.addDisciplines = c.addDisciplines;
        QVector<import::ImportListRow> rows = Rows();
        // The second pass gets rows already marked by the first, so a mark such as "Нет
        // дисциплины" must not alter the count when the user checks again.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(import::GradeSheetPass(*AppDatabase, ctx, rows, l, true).count, c.checkCount);
        EXPECT_EQ(rows[0].cells[6], QString::fromUtf8(c.marked));
        // Even with both kinds of adding turned on, a check leaves no grade and no new student
        // behind.
        EXPECT_EQ(Exams(), 0);
        EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPSTUD")), 1);
    }
    // The import with everything on: the student and the discipline are added once; the word
    // "отлично" finds the grade; the course-work column writes kursovaya for "Физика".
    import::GradeSheetLayout l;
    l.addStudents = l.addDisciplines = true;
    QVector<import::ImportListRow> rows = Rows();
    const import::PassResult done = import::GradeSheetPass(*AppDatabase, ctx, rows, l, false);
    EXPECT_EQ(done.count, 4);
    // Сидоров has no patronymic in the sheet; Nz accepts the column as either Null or empty.
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPSTUD WHERE FAM='Сидоров' AND Nz(OTCH,'')=''")), 1);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPPRED WHERE NAIM='Новая'")), 1);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM WHERE kursovaya=True AND IDD=?"), {dao::FieldValue(physics)}), 1);
    // Both are grades of Иванов: the "5" under "Физика" and the word "отлично" under the course
    // work lead to the same grade kind.
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM INNER JOIN SPBALL ON SPBALL.IDB=EXAM.IDB WHERE OCEN='5'")), 2);
    // A new row takes its own key IDE as its sort order and the hours of its column.
    EXPECT_EQ(Exams("SORT=IDE AND CH='72'"), 4);
}

TEST_F(GradeSheetImport, RefillReplacesGradesInsteadOfAddingRows)
{
    import::GradeSheetLayout l;
    l.refill = true;
    QVector<import::ImportListRow> rows = Rows();
    // EXAM is still empty here, so a refill that finds no row to fill adds one. Сидоров and
    // "Новая" are left out because neither kind of adding is on.
    EXPECT_EQ(import::GradeSheetPass(*AppDatabase, ctx, rows, l, false).count, 2);
    EXPECT_EQ(Exams(), 2);
    // The same sheet again: refilled in place, nothing added; the grades written are counted, and
    // the check counts the same.
    rows = Rows();
    // Changing 5 to 4 makes the second import visible: the row count stays at 2, and the single
    // non-course-work row with a 4 shows that the old grade was overwritten.
    rows[0].cells[4] = QStringLiteral("4");
    EXPECT_EQ(import::GradeSheetPass(*AppDatabase, ctx, rows, l, true).count, 2);
    EXPECT_EQ(import::GradeSheetPass(*AppDatabase, ctx, rows, l, false).count, 2);
    EXPECT_EQ(Exams(), 2);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM INNER JOIN SPBALL ON SPBALL.IDB=EXAM.IDB WHERE OCEN='4' AND "
                                            "kursovaya=False")),
              1);
}

// A refilled course-work column finds the student's course work however the row marks it: by the
// course-work flag, by the row type "Курсовая работа (проект)" (a curriculum imported with that
// type, copied into the final grades) or both; the discipline's own column never takes it.
TEST_F(GradeSheetImport, RefillFindsTheCourseWorkByItsFlagOrItsType)
{
    // In these cases an OcPO of 2 is the course-work type. The last three carry the flag with
    // another type, with none and with the matching one.
    const struct {
        const char* name;
        dao::FieldValue kursovaya, ocpo;
    } cases[] = {
        {"type only", dao::FieldValue(false), dao::FieldValue(2)},
        {"flag only", dao::FieldValue(true), dao::FieldValue(1)},
        {"flag, no type", dao::FieldValue(true), dao::FieldValue::Null()},
        {"flag and type", dao::FieldValue(true), dao::FieldValue(2)},
    };
    import::GradeSheetLayout l;
    l.refill = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the rows of the previous case have to go first.
        Exec(QStringLiteral("DELETE FROM EXAM"));
        // The course work first: the first row the database returns for the discipline.
        Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, CH, VidDokum, kursovaya, OcPO, SORT) VALUES (?, ?, '30', 0, ?, ?, 1)"),
             {dao::FieldValue(student), dao::FieldValue(physics), c.kursovaya, c.ocpo});
        // The discipline's own row. Its hours differ from those of the course work, 72 against 30,
        // which lets the grades be told apart afterwards.
        Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, CH, VidDokum, kursovaya, OcPO, SORT) VALUES (?, ?, '72', 0, False, 1, 2)"),
             {dao::FieldValue(student), dao::FieldValue(physics)});
        QVector<import::ImportListRow> rows = Rows();  // "Физика" 5, "Физика (курсовая работа)" отлично
        EXPECT_EQ(import::GradeSheetPass(*AppDatabase, ctx, rows, l, true).count, 2);
        rows = Rows();
        // The two columns now bring different grades, 5 for the discipline and 4 for the course
        // work, so a mix-up between the rows would show.
        rows[0].cells[5] = QStringLiteral("4");
        EXPECT_EQ(import::GradeSheetPass(*AppDatabase, ctx, rows, l, false).count, 2);
        EXPECT_EQ(Exams(), 2);
        // Finds a row by its hours. This also shows that a refill leaves the hours alone: the
        // sheet's columns carry 72, and had that been written over the 30, grade("30") would find
        // nothing.
        auto grade = [&](const char* hours) {
            return GetSqlValue(QStringLiteral("SELECT OCEN FROM EXAM INNER JOIN SPBALL ON SPBALL.IDB=EXAM.IDB WHERE CH=?"),
                               QStringLiteral("OCEN"), {dao::FieldValue(hours)})
                .toString();
        };
        EXPECT_EQ(grade("30"), QStringLiteral("4"));
        EXPECT_EQ(grade("72"), QStringLiteral("5"));
    }
}

// A grade sheet stores no final grade with a key of 0: a grade that names no grade kind is written
// neither as a new row nor into a refilled one, and a row whose group or student cannot be found
// (students not being added) is left out; the check names each of them.
TEST_F(GradeSheetImport, NothingIsStoredWithAKeyOfZeroAndTheCheckNamesWhatIsLeftOut)
{
    // The first two cases fail on the grade "отл", which matches no grade kind, while the
    // "отлично" in the course-work column still counts, giving 1. In the third the group is
    // unknown, so both rows drop out and the count is 0.
    const struct {
        const char* name;
        bool refill;
        const char* group;
        const char* grade;   // Иванов's grade in "Физика"
        int checkCount;      // grades the check counts
        const char* named;   // what the check names (row 2 is Иванов's, row 3 Сидоров's)
        int rows;            // final-grade rows afterwards
    } cases[] = {
        {"a new row", false, "Б 31", "отл", 1,
         "Строка 2: не найдено «отл» (графа «Физика»)\nСтрока 3: не найден студент «Сидоров Сидор» в группе «Б 31»", 1},
        {"a refilled row", true, "Б 31", "отл", 1,
         "Строка 2: не найдено «отл» (графа «Физика»)\nСтрока 3: не найден студент «Сидоров Сидор» в группе «Б 31»", 2},
        {"a group that does not exist", false, "Б 32", "5", 0,
         "Строка 2: не найдена учебная группа «Б 32»\nСтрока 3: не найдена учебная группа «Б 32»", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("DELETE FROM EXAM"));
        // The key is selected from SPBALL by the grade's text, so the seeded rows start with real
        // grade kinds and a cleared one can be recognised later.
        if (c.refill) {
            // The grades the sheet refills: "Физика" 4 and its course work 3.
            for (const auto& [ocen, course] : {std::pair{"4", false}, std::pair{"3", true}})
                Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, IDB, VidDokum, kursovaya, SORT) "
                                    "SELECT ?, ?, IDB, 0, ?, 1 FROM SPBALL WHERE OCEN=?"),
                     {dao::FieldValue(student), dao::FieldValue(physics), dao::FieldValue(course), dao::FieldValue(ocen)});
        }
        import::GradeSheetLayout l;
        l.refill = c.refill;
        QVector<import::ImportListRow> rows = Rows();
        for (int r = 0; r < rows.size(); ++r) {
            // The messages cite the row of the sheet, which Rows() does not fill in. The names are
            // taken to start at row 2, as in the expected texts.
            rows[r].sheetRow = r + 2;
            rows[r].cells[0] = QString::fromUtf8(c.group);
        }
        rows[0].cells[4] = QString::fromUtf8(c.grade);
        rows[0].cells[6] = QString();  // no "Новая"
        // The check may mark cells, so the import gets this unmarked copy and sees what the sheet
        // said.
        const QVector<import::ImportListRow> file = rows;
        const import::PassResult check = import::GradeSheetPass(*AppDatabase, ctx, rows, l, true);
        EXPECT_EQ(check.count, c.checkCount);
        // The heading counts rows that did not pass, not grades: the row of Иванов is included
        // although its course-work grade is good.
        EXPECT_EQ(import::CheckResultText(check),
                  QStringLiteral("Не прошли проверку строк: 2.\n") + QString::fromUtf8(c.named));
        rows = file;
        const import::PassResult done = import::GradeSheetPass(*AppDatabase, ctx, rows, l, false);
        // Leaving out a grade or a row is a normal outcome and does not make the import fail.
        EXPECT_FALSE(done.failed);
        EXPECT_FALSE(done.cancelled);
        EXPECT_EQ(Exams(), c.rows);
        EXPECT_EQ(Exams("IDB=0"), 0);
        EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM SPSTUD")), 1);
        if (c.refill) {
            // Cleared for the refill, and left without a grade rather than given one of 0.
            EXPECT_EQ(Exams("kursovaya=False AND IDB Is Null"), 1);
            // The course work had a grade that could be found, so its row was cleared and filled
            // again.
            EXPECT_EQ(Exams("kursovaya=True AND IDB Is Not Null"), 1);
        }
    }
}

TEST_F(GradeSheetImport, TheWindowsGradeSheetBranch)
{
    office::MemoryOffice memory;
    // The current office is process-wide and points at a local object, so it is reset at the end
    // of the test, before that object goes away.
    office::SetCurrent(&memory);
    app::UseOpenOffice = true;
    app::CurSpravKind = 100;
    app::ImportGroupId = group;
    const QString path = blankor::test::NewTempDir() + QStringLiteral("/ВЕДОМОСТЬ.ODS");
    // The path exists twice: as a real file with OpenDocument bytes on disk, and in the memory
    // office, which supplies the cells.
    ASSERT_TRUE(import::test::WriteFile(path, import::test::OpenDocument()));
    office::MemorySpreadsheet doc;
    doc.sheets.push_back(Sheet(QStringLiteral("Итоги"), {{1, 2, "Физика"}, {2, 1, "Иванов Иван"}, {2, 2, "5"},
                                                          {3, 1, "Петров Пётр"}, {3, 2, "4"}}));
    memory.PutSpreadsheet(path, doc);
    // Names are in rows 2 and 3, one cell each, and the captions in row 1. The first and last
    // discipline column are both 2, so a single discipline is read.
    Layout({{"nom_list", "Итоги"}, {"nom_str_fio", "2"}, {"nom_str2_fio", "3"}, {"fio3", "0"}, {"nom_str_dis", "1"},
            {"nom_st1_dis", "2"}, {"nom_st2_dis", "2"}, {"dobl_dis2", "0"}});
    // The replacement for the layout dialog records the sheet names it is offered and returns
    // false, which means not cancelled. The layout then comes from the settings written above.
    QString shownNames;
    import::GradeSheetLayoutDialog() = [&](const QString& names, QWidget*) {
        shownNames = names;
        return false;
    };
    // Answers the file dialog once, so each later Load needs its own queued path.
    ui::Dialogs::QueueFile(path);
    {
        import::ImportWindow window(nullptr);
        ASSERT_TRUE(window.Load());
        EXPECT_EQ(shownNames, QStringLiteral("//Итоги"));
        // Loading lists both students of the sheet; whether the group has them is found out by the
        // check.
        EXPECT_EQ(window.Спр->Count(), 2);
        window.CheckIt_Click();
        // The student the group does not have is named, and left out.
        EXPECT_EQ(ui::Dialogs::LastShown()->text,
                  QStringLiteral("Не прошли проверку строк: 1.\nСтрока 3: не найден студент «Петров Пётр» в группе «Б 31»"));
        // After the check the label holds the number of grades that would be written, no longer
        // the number of rows listed.
        EXPECT_EQ(window.Label1->text(), QStringLiteral("Строк к добавлению: 1"));
        window.OKButton_Click();
        EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 1."));
    }
    EXPECT_EQ(Exams(), 1);

    // A sheet the workbook does not have, and a cancelled layout.
    Layout({{"nom_list", "Нет такого"}});
    // Just the sheet name was changed, so the rest of the layout is still the valid one from above
    // and the missing sheet is the sole reason for the failure.
    ui::Dialogs::QueueFile(path);
    import::ImportWindow missing(nullptr);
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Произошла непредвиденная ошибка: 1004 Лист \"Нет такого\" не найден."));
    import::GradeSheetLayoutDialog() = [](const QString&, QWidget*) { return true; };
    ui::Dialogs::QueueFile(path);
    import::ImportWindow cancelled(nullptr);
    EXPECT_FALSE(cancelled.Load());
    // The workbook is closed on all three paths so far: after a good load, after a missing sheet
    // and after a cancelled layout.
    EXPECT_EQ(memory.OpenDocuments(), 0);

    // A check that fails as a whole says so and leaves the count shown as it was.
    Layout({{"nom_list", "Итоги"}, {"nom_str_fio", "2"}, {"nom_str2_fio", "3"}, {"fio3", "0"}, {"nom_str_dis", "1"},
            {"nom_st1_dis", "2"}, {"nom_st2_dis", "2"}, {"dobl_dis2", "0"}});
    import::GradeSheetLayoutDialog() = [](const QString&, QWidget*) { return false; };
    ui::Dialogs::QueueFile(path);
    import::ImportWindow failing(nullptr);
    ASSERT_TRUE(failing.Load());
    const QString loaded = failing.Label1->text();
    // The table is dropped after loading, so the error arises inside the check and not in Load.
    Exec(QStringLiteral("DROP TABLE EXAM"));
    failing.CheckIt_Click();
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(QStringLiteral("Проверка не выполнена. Ошибка: ")))
        << ui::Dialogs::LastShown()->text.toStdString();
    EXPECT_EQ(failing.Label1->text(), loaded);
    office::SetCurrent(nullptr);
    import::GradeSheetLayoutDialog() = nullptr;
}

// With the grades column cleared and refilled ("dobl_dis2"), a sheet of 15 students by 15
// disciplines whose rows the students have already writes 225 grades and adds no row: the check
// and the import count the grades written, not the rows added.
TEST_F(GradeSheetImport, TheWindowCountsTheGradesARefillWrites)
{
    office::MemoryOffice memory;
    office::SetCurrent(&memory);
    app::UseOpenOffice = true;
    app::CurSpravKind = 100;
    app::ImportGroupId = group;
    constexpr int kStudents = 15, kDisciplines = 15;
    // Removes the fixture's student, leaving the fifteen added below as the whole group.
    Exec(QStringLiteral("DELETE FROM SPSTUD"));
    office::MemorySheet sheet;
    sheet.name = QStringLiteral("Итоги");
    for (int d = 0; d < kDisciplines; ++d) {
        const QString name = QStringLiteral("Дисциплина номер %1 для проверки отчёта").arg(d + 1);
        Exec(QStringLiteral("INSERT INTO SPPRED (NAIM) VALUES (?)"), {dao::FieldValue(name)});
        sheet.cells[{1, 2 + d}] = name;
    }
    for (int s = 0; s < kStudents; ++s) {
        // Adds one Cyrillic capital, from А to О, which makes the surnames distinct while each
        // remains a single word.
        const QString surname = QStringLiteral("Фамилияоченьдлинная%1").arg(QChar(0x0410 + s));
        Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, IDG) VALUES (?, 'Иван', ?)"), {dao::FieldValue(surname), dao::FieldValue(group)});
        const int id = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
        // The curriculum copied into the student's rows, with grades of an earlier sheet.
        Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, IDB, VidDokum, kursovaya, SORT) SELECT ?, SPPRED.IDD, SPBALL.IDB, 0, False, "
                            "SPPRED.IDD FROM SPPRED, SPBALL WHERE SPPRED.NAIM LIKE 'Дисциплина номер*' AND SPBALL.OCEN='3'"),
             {dao::FieldValue(id)});
        sheet.cells[{2 + s, 1}] = surname + QStringLiteral(" Иван");
        // Grades alternate between 4 and 5: student 0 gets 4 in discipline 0 and 5 in discipline
        // 1. None is a 3, so any 3 left afterwards would be an old grade that was not replaced.
        for (int d = 0; d < kDisciplines; ++d)
            sheet.cells[{2 + s, 2 + d}] = QString::number(4 + (s + d) % 2);
    }
    // Confirms the starting point: each student got one row per discipline, 15 times 15, without
    // "Физика", whose name the LIKE pattern does not match.
    ASSERT_EQ(Exams(), kStudents * kDisciplines);
    const QString path = blankor::test::NewTempDir() + QStringLiteral("/ВЕДОМОСТЬ.ODS");
    ASSERT_TRUE(import::test::WriteFile(path, import::test::OpenDocument()));
    office::MemorySpreadsheet doc;
    doc.sheets.push_back(sheet);
    memory.PutSpreadsheet(path, doc);
    // Fifteen students from row 2 end at row 16, and fifteen disciplines from column 2 end at
    // column 16. Adding students and disciplines is off, so the count can come from refilled rows
    // alone.
    Layout({{"nom_list", "Итоги"}, {"nom_str_fio", "2"}, {"nom_str2_fio", "16"}, {"fio3", "0"}, {"nom_str_dis", "1"},
            {"nom_st1_dis", "2"}, {"nom_st2_dis", "16"}, {"dobl_dis2", "1"}, {"dobl_stud", "0"}, {"dobl_dis", "0"}});
    import::GradeSheetLayoutDialog() = [](const QString&, QWidget*) { return false; };
    ui::Dialogs::QueueFile(path);
    {
        import::ImportWindow window(nullptr);
        ASSERT_TRUE(window.Load());
        // The list has one line per student, 15, whereas the label after the check counts grades,
        // 225.
        ASSERT_EQ(window.Спр->Count(), kStudents);
        window.CheckIt_Click();
        EXPECT_EQ(window.Label1->text(), QStringLiteral("Строк к добавлению: 225"));
        window.OKButton_Click();
        EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 225."));
    }
    EXPECT_EQ(Exams(), kStudents * kDisciplines);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM INNER JOIN SPBALL ON SPBALL.IDB=EXAM.IDB WHERE OCEN='3'")), 0);
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM INNER JOIN SPBALL ON SPBALL.IDB=EXAM.IDB WHERE OCEN IN ('4', '5')")),
              kStudents * kDisciplines);
    office::SetCurrent(nullptr);
    import::GradeSheetLayoutDialog() = nullptr;
}

// The window's check and import of a grade sheet show their progress; "Отмена" after the first
// student leaves the list's count unchanged and the final grades without a row of the pass.
TEST_F(GradeSheetImport, TheWindowsPassesShowProgressAndCancelWritesNothing)
{
    office::MemoryOffice memory;
    office::SetCurrent(&memory);
    app::UseOpenOffice = true;
    app::CurSpravKind = 100;
    app::ImportGroupId = group;
    // A second student in the group gives the pass something left to do when it is cancelled after
    // the first.
    Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, IDG) VALUES ('Петров', 'Пётр', ?)"), {dao::FieldValue(group)});
    const QString path = blankor::test::NewTempDir() + QStringLiteral("/ВЕДОМОСТЬ.ODS");
    ASSERT_TRUE(import::test::WriteFile(path, import::test::OpenDocument()));
    office::MemorySpreadsheet doc;
    doc.sheets.push_back(Sheet(QStringLiteral("Итоги"), {{1, 2, "Физика"},
                                                         {2, 1, "Иванов Иван"},
                                                         {2, 2, "5"},
                                                         {3, 1, "Петров Пётр"},
                                                         {3, 2, "4"}}));
    memory.PutSpreadsheet(path, doc);
    Layout({{"nom_list", "Итоги"}, {"nom_str_fio", "2"}, {"nom_str2_fio", "3"}, {"fio3", "0"}, {"nom_str_dis", "1"},
            {"nom_st1_dis", "2"}, {"nom_st2_dis", "2"}, {"dobl_dis2", "0"}});
    import::GradeSheetLayoutDialog() = [](const QString&, QWidget*) { return false; };
    ui::Dialogs::QueueFile(path);
    {
        import::ImportWindow window(nullptr);
        ASSERT_TRUE(window.Load());
        ASSERT_EQ(window.Спр->Count(), 2);
        const QString loaded = window.Label1->text();
        {
            // The watch cancels after one step. Its scope ends before the next watch is created,
            // so the texts of the check and of the import are collected separately.
            blankor::test::ProgressWatch watch(1);
            window.CheckIt_Click();
            EXPECT_TRUE(watch.Cancelled());
            EXPECT_TRUE(watch.OfferedCancel());
            EXPECT_EQ(watch.Texts(), QStringList{QStringLiteral("Идет проверка данных.")});
        }
        EXPECT_EQ(window.Label1->text(), loaded);
        {
            blankor::test::ProgressWatch watch(1);
            window.OKButton_Click();
            EXPECT_TRUE(watch.Cancelled());
            EXPECT_EQ(watch.Texts(), QStringList{QStringLiteral("Идет импорт данных.")});
        }
        EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импорт отменен. Ни одна строка не записана."));
        EXPECT_EQ(Exams(), 0);
        // Cancelling must also close the transaction; one left open would enclose whatever is
        // written next.
        EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
        // No watch is active now, so the same window can finish the import after a cancelled
        // attempt, and both grades are written.
        window.OKButton_Click();
        EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 2."));
    }
    EXPECT_EQ(Exams(), 2);
    office::SetCurrent(nullptr);
    import::GradeSheetLayoutDialog() = nullptr;
}

// A disk that fills up part-way through the import of a sheet: the import fails as a whole, the
// final grades keep no row of it (none written one by one after the database gave up the
// transaction), and the message says so with the cause.
TEST_F(GradeSheetImport, AFullDiskFailsTheWholeSheet)
{
    office::MemoryOffice memory;
    office::SetCurrent(&memory);
    app::UseOpenOffice = true;
    app::CurSpravKind = 100;
    app::ImportGroupId = group;
    const QString path = blankor::test::NewTempDir() + QStringLiteral("/ВЕДОМОСТЬ.ODS");
    ASSERT_TRUE(import::test::WriteFile(path, import::test::OpenDocument()));
    // Three columns under one caption and 600 lines for the same student make 1800 grades, enough
    // writing for the disk to fill while the pass is running, with a single student and discipline
    // in the database.
    office::MemorySheet sheet = Sheet(QStringLiteral("Итоги"), {{1, 2, "Физика"}, {1, 3, "Физика"}, {1, 4, "Физика"}});
    constexpr int kStudents = 600;
    for (int r = 2; r < 2 + kStudents; ++r) {
        sheet.cells[{r, 1}] = CellValue(QStringLiteral("Иванов Иван"));
        for (int c = 2; c <= 4; ++c)
            sheet.cells[{r, c}] = CellValue(QStringLiteral("5"));
    }
    office::MemorySpreadsheet doc;
    doc.sheets.push_back(sheet);
    memory.PutSpreadsheet(path, doc);
    // The last name row is 601: 600 lines starting at row 2. Refilling is off, so each grade would
    // be a new row.
    Layout({{"nom_list", "Итоги"}, {"nom_str_fio", "2"}, {"nom_str2_fio", "601"}, {"fio3", "0"}, {"nom_str_dis", "1"},
            {"nom_st1_dis", "2"}, {"nom_st2_dis", "4"}, {"dobl_dis2", "0"}, {"dobl_stud", "0"}, {"dobl_dis", "0"}});
    import::GradeSheetLayoutDialog() = [](const QString&, QWidget*) { return false; };
    ui::Dialogs::QueueFile(path);
    // SQLite keeps the last key handed out for EXAM here and rolls it back with the transaction.
    // Comparing it afterwards reveals rows that were inserted outside the transaction, even if
    // they were deleted again.
    const QString sequence = GetSqlValue(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name='EXAM'"), QStringLiteral("seq"))
                                 .toString();
    {
        import::ImportWindow window(nullptr);
        ASSERT_TRUE(window.Load());
        ASSERT_EQ(window.Спр->Count(), kStudents);
        // The limit is set after loading, so it affects the import and not the steps before it.
        ASSERT_TRUE(blankor::test::FillDiskAfter(*AppDatabase, 3));
        // Forgets the messages recorded so far, so that the single one expected below is known to
        // come from the import.
        ui::Dialogs::ClearScript();
        window.OKButton_Click();
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text,
                  QStringLiteral("Импорт не выполнен. Ни одна строка не записана. Ошибка: 3035 Недостаточно места на диске "
                                 "или превышены системные ресурсы."));
    }
    EXPECT_EQ(Exams(), 0);
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name='EXAM'"), QStringLiteral("seq")).toString(),
              sequence);
    // The database may end the transaction by itself when the disk is full; the level kept by the
    // program has to return to 0 as well.
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
    office::SetCurrent(nullptr);
    import::GradeSheetLayoutDialog() = nullptr;
}

}  // namespace
