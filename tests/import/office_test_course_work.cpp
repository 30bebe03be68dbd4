// A course work from the curriculum to the documents, with real files in a real LibreOffice: the
// curriculum imported from a sheet, copied into the group's final grades, graded from a grade
// sheet, then printed on the diploma supplement and shown in the registration book.
#include "books/book_queries.h"
#include "import/curriculum_copy.h"
#include "import/grade_sheet.h"
#include "import/import_window.h"
#include "platform/office/office.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "print/document_output.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

using office::CellValue;

// Takes one course work through the program on a single database: a curriculum sheet is imported,
// copied into the grades of two students, graded from a second sheet, then read back from a
// printed PDF and from the registration book. The order matters, since each stage works on the
// rows the earlier ones left. SaveSheet makes the input workbooks, and PdfText turns the printed
// document into text that the test can match. The fixture supplies the group, the students, the
// disciplines and a folder for the files.
QString PdfText(const QString& pdf)
{
    QProcess p;
    // "-layout" keeps the cells of a table row on one line of text, which the row patterns of the
    // test rely on; the last "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Waits up to 30 seconds. If the tool can't start, the text is empty and the caller's check of
    // the row count fails.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A workbook of one sheet with these rows from A1, saved under the path.
void SaveSheet(const QString& path, const QString& sheetName, const office::Block& rows)
{
    auto doc = office::Current().NewSpreadsheet();
    office::Sheet& sheet = doc->SheetAt(0);
    sheet.SetName(sheetName);
    // Rows and columns count from 1, so (1, 1) is A1.
    sheet.SetValues(1, 1, rows);
    doc->SaveAs(path);
    doc->Close();
}

// Holds what the stages share. The discipline "Алгоритмы" is inserted once: its course work is no
// discipline of its own, only a second curriculum row with an additional text.
class CourseWorkRoundTrip : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(1);
        ui::Dialogs::SetScripted(true);
        office::SetCurrent(nullptr);
        app::StartupComplete = true;
        app::UseOpenOffice = true;
        Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('П 41', 'П 41')"));
        group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
        const struct {
            const char *fam, *im, *regnom;
        } students[] = {{"Абаев", "Арман", "101"}, {"Борисова", "Вера", "102"}};
        for (const auto& s : students)
            Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, IDG, typeDoc, REGNOM, REGNOMF) VALUES (?, ?, ?, 0, ?, ?)"),
                 {dao::FieldValue(s.fam), dao::FieldValue(s.im), dao::FieldValue(group), dao::FieldValue(s.regnom),
                  dao::FieldValue(s.regnom)});
        // LastId gives the student inserted last. The one before is taken as that id less one,
        // which holds because the two inserts follow each other in a new database.
        second = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
        first = second - 1;
        // The sheets name the disciplines by text, so these names must stay the same as in the
        // sheets below.
        for (const auto& [ru, kz] : {std::pair{"Алгоритмы", "Алгоритмдер"}, std::pair{"Физкультура", "Дене шынықтыру"}})
            Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"), {dao::FieldValue(ru), dao::FieldValue(kz)});
        dir = blankor::test::NewTempDir(QStringLiteral("files"));
    }
    // The two dialog hooks are shared by the whole program, so they are cleared lest a later test
    // run with this one's replacements. The window goes before the base fixture is taken down.
    void TearDown() override
    {
        import::CopyOptionsDialog() = nullptr;
        import::GradeSheetLayoutDialog() = nullptr;
        window.reset();
        DatabaseFixture::TearDown();
    }

    // The curriculum window of the group, its kind "Диплом о тех и проф. образовании" chosen.
    refbook::ReferenceWindow& Curriculum()
    {
        // Set before the window is built, so that it opens as the curriculum; stage 3 changes the
        // same global to 100 for the grade sheet.
        app::CurSpravKind = 5;
        app::CurDocFamily = 0;
        window = std::make_unique<refbook::ReferenceWindow>();
        window->show();
        window->Form_Activate();
        window->SelectFilter(0, window->Cm1[0]->findData(group));
        window->SelectFilter(1, window->Cm1[1]->findData(0));
        return *window;
    }

    int group = 0, first = 0, second = 0;
    QString dir;
    std::unique_ptr<refbook::ReferenceWindow> window;
};

TEST_F(CourseWorkRoundTrip, TheGradeOfTheCourseWorkColumnPrintsOnTheCourseWorkRow)
{
    // 1. The curriculum: a discipline, its course work and one more discipline.
    const QString kind = QStringLiteral("Диплом о тех и проф. образовании");
    const QString plan = dir + QStringLiteral("/учебный план.ods");
    // The hours 120, 30 and 80 all differ, so a row can be told by them later, even where two rows
    // bear the same discipline name.
    SaveSheet(plan, QStringLiteral("План"),
              {{CellValue("Вид документа"), CellValue("Учебная группа"), CellValue("Дисциплина"),
                CellValue("Дополнительный текст (рус.)"), CellValue("Дополнительный текст (каз.)"),
                CellValue("Количество часов (рус.)"), CellValue("Количество часов (каз.)"), CellValue("Тип")},
               {CellValue(kind), CellValue("П 41"), CellValue("Алгоритмы"), CellValue(), CellValue(), CellValue(120),
                CellValue(120), CellValue("Дисциплина")},
               {CellValue(kind), CellValue("П 41"), CellValue("Алгоритмы"), CellValue("(курсовой проект)"),
                CellValue("(курстық жоба)"), CellValue(30), CellValue(30), CellValue("Курсовая работа (проект)")},
               {CellValue(kind), CellValue("П 41"), CellValue("Физкультура"), CellValue(), CellValue(), CellValue(80),
                CellValue(80), CellValue("Дисциплина")}});
    app::CurSpravKind = 5;
    app::ImportGroupId = group;
    app::ImportDocFamily = 0;
    // Load() asks for the file, so the path must be queued before it.
    ui::Dialogs::QueueFile(plan);
    {
        import::ImportWindow imported(nullptr);
        ASSERT_TRUE(imported.Load());
        // The check counts the rows that would be added, and only the OK button after it writes
        // them. The heading row is not counted: four rows in the sheet give 3.
        imported.CheckIt_Click();
        EXPECT_EQ(imported.Label1->text(), QStringLiteral("Строк к добавлению: 3"));
        imported.OKButton_Click();
        EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 3."));
    }

    // 2. "Скопировать из учебного плана в итоговые оценки" for the documents.
    import::CopyOptionsDialog() = [](QWidget*) { return std::optional(import::CurriculumCopyOptions{false, 1}); };
    import::CopyCurriculumToGroup(Curriculum(), group, 0);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Копирование выполнено успешно."));
    // Three curriculum rows for each of two students make 6 grade rows.
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM WHERE VidDokum=0")), 6);

    // 3. The grade sheet, its grades refilled into the copied rows: nothing to add.
    const QString sheet = dir + QStringLiteral("/ведомость.ods");
    // The heading says "(курсовая работа)" while the curriculum says "(курсовой проект)", so the
    // column has to find its row without equal wording. Each student's two marks for "Алгоритмы"
    // differ, so swapped columns would show.
    SaveSheet(sheet, QStringLiteral("Итоги"),
              {{CellValue("ФИО"), CellValue("Алгоритмы"), CellValue("Алгоритмы (курсовая работа)"), CellValue("Физкультура")},
               {CellValue("Абаев Арман"), CellValue("4"), CellValue("5"), CellValue("+")},
               {CellValue("Борисова Вера"), CellValue("3"), CellValue("4"), CellValue("5")}});
    // The layout fits the sheet above: its name, students in rows 2 to 3, names in column 1,
    // disciplines in row 1 from column 2 to 4. Changing the sheet's shape means changing these
    // too.
    for (const auto& [key, value] :
         {std::pair{"nom_list", "Итоги"}, std::pair{"nom_str_fio", "2"}, std::pair{"nom_str2_fio", "3"},
          std::pair{"nom_st_fio", "1"}, std::pair{"fio3", "0"}, std::pair{"dobl_stud", "0"}, std::pair{"nom_str_dis", "1"},
          std::pair{"nom_st1_dis", "2"}, std::pair{"nom_st2_dis", "4"}, std::pair{"nam_dis2", "0"},
          std::pair{"dobl_dis", "0"}, std::pair{"dobl_dis2", "1"}})
        platform::WriteSetting(QStringLiteral("User"), QString::fromLatin1(key), QString::fromUtf8(value));
    import::GradeSheetLayoutDialog() = [](const QString&, QWidget*) { return false; };
    // The globals are set before the import window is built, which now reads a grade sheet instead
    // of a curriculum.
    app::CurSpravKind = 100;
    app::ImportGroupId = group;
    app::ImportDocFamily = 0;
    ui::Dialogs::QueueFile(sheet);
    {
        import::ImportWindow grades(nullptr);
        ASSERT_TRUE(grades.Load());
        // One row for each student, not for each grade; the six counted below are 2 students by 3
        // columns.
        ASSERT_EQ(grades.Спр->Count(), 2);
        grades.CheckIt_Click();
        // The rows are there already (refilled, not added): the counts are of the grades written.
        EXPECT_EQ(grades.Label1->text(), QStringLiteral("Строк к добавлению: 6"));
        grades.OKButton_Click();
        EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 6."));
    }
    // Still the 6 rows of the copy: the import filled them in and added none beside them.
    EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM EXAM WHERE VidDokum=0")), 6);

    // 4. The supplement lists the three rows, the course work with its grade.
    print::PrintRequest request;
    // The first student has the marks 4, 5 and "+", which the patterns below expect.
    request.studentId = first;
    request.kindIndex = 1;
    request.templatePath =
        QDir(platform::ResourcesFolder()).filePath(QStringLiteral("Zivarev Iva/Приложение к диплому о ТПО.ott"));
    request.blankNumber = QStringLiteral("ЖБ 0012345");
    print::OfficeDocumentOutput output;
    print::MadeDocument made;
    // Stops the test on failure, as everything after it reads the PDF named in `made`.
    ASSERT_TRUE(output.Produce(request, made, nullptr)) << ui::Dialogs::LastShown()->text.toStdString();
    const QString text = PdfText(made.pdf);
    // Keeps the discipline and its course work, as both lines contain the name; "Физкультура" is
    // looked for separately.
    const QStringList rows = text.split(QLatin1Char('\n')).filter(QStringLiteral("Алгоритмы"));
    EXPECT_EQ(rows.size(), 2) << text.toStdString();
    // Ties number, hours, mark and wording together in one line: row 1, 120 hours, 4, "хорошо".
    // The space required after the 4 keeps it from matching the start of a longer number.
    const QRegularExpression plain(QStringLiteral("^\\s*1\\s.*Алгоритмы\\s+120\\s+4\\s.*хорошо\\s*$"));
    // The course work must come second with its own 30 hours and its own 5; the plain row's 4 here
    // would mean the grade went to the wrong row.
    const QRegularExpression course(
        QStringLiteral("^\\s*2\\s.*Алгоритмы \\(курсовой проект\\)\\s+30\\s+5\\s.*отлично\\s*$"));
    // value() gives an empty string for a missing row, so the check fails without reading past the
    // list.
    EXPECT_TRUE(plain.match(rows.value(0)).hasMatch()) << rows.value(0).toStdString();
    EXPECT_TRUE(course.match(rows.value(1)).hasMatch()) << rows.value(1).toStdString();
    // A "+" in the sheet is printed as "+" with the word "зачтено" instead of a number.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\s3\\s.*Физкультура\\s+80\\s+\\+\\s.*зачтено"))))
        << text.toStdString();

    // 5. The registration book: the course work's column holds its grade; no column without hours.
    const books::BookGrades book = books::ReadBookGrades(*AppDatabase, 5, books::MakeBookFilter(5, group, {}));
    // A heading is the discipline with its hours in brackets, so only the 30 tells the course work
    // from the discipline itself.
    EXPECT_EQ(book.headings, (QStringList{"Алгоритмы (120)", "Алгоритмы (30)", "Физкультура (80)"}));
    // Fixes the order of the students, because Mark() below takes a row position and not an id.
    ASSERT_EQ(book.ids, (std::vector<int>{first, second}));
    const int courseColumn = int(book.headings.indexOf(QStringLiteral("Алгоритмы (30)")));
    // indexOf gives -1 for a missing heading, which would turn into a huge index in the cast to
    // size_t.
    ASSERT_GE(courseColumn, 0);
    // The marks of the sheet's course work column, 5 and 4; the column of the discipline itself
    // has 4 and 3, so a mix-up fails for both students.
    EXPECT_EQ(book.Mark(0, size_t(courseColumn)), QStringLiteral("5"));
    EXPECT_EQ(book.Mark(1, size_t(courseColumn)), QStringLiteral("4"));
}

}  // namespace
