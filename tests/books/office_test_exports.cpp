// The print form of a book written by the real LibreOffice for both office choices and read back.
#include "books/book_export.h"
#include "books/list_export.h"
#include "data/create_database.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "books/column_chooser.h"
#include "books/sheet_export.h"
#include "data/office_helpers.h"
#include "platform/office/libreoffice_testing.h"
#include "fake_book.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

using namespace books;
using office::Range;

namespace {

// Runs the real book and list exports against a running LibreOffice, then opens the saved files
// again and compares texts, formats and cell kinds with what went in. Dialogs are scripted, so no
// test waits for a user: the column chooser is answered by a hook, and the viewer hook records the
// path of the finished file in `viewed` instead of showing it. A test therefore takes an export as
// finished when `viewed` holds one path, and as failed when it is empty and the last dialog
// carries the error. The home directory is new for each test, while the office process is shared
// by the tests of the program. A second group of tests writes four files once and reads one
// printed property after another from them.
class ExportsReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new home per test lets the tests that expect no output check simply that its documents
        // directory is empty.
        home = blankor::test::NewTempDir("exports-real");
        qputenv("BLANKOR_HOME", home.toUtf8());
        QDir(home).mkpath(QStringLiteral("Документы"));
        ui::Dialogs::ClearScript();
        ui::Dialogs::SetScripted(true);
        // The hook keeps a reference to the fixture through `this`, and its return value tells the
        // export that the document was shown.
        OfficeDocumentViewer() = [this](const QString& p) {
            viewed << p;
            return true;
        };
        // Answers the column chooser: `ticks` has one character per check box, '1' for ticked, and
        // an empty string ticks them all. With "101", boxes 0 and 2 are ticked, and box 1 and
        // those from 3 on are cleared, as the string does not reach them. The loop ends at the
        // first index for which Ch1 gives null.
        ColumnChooserScript() = [this](ColumnChooserDialog& d) {
            for (int i = 0; d.Ch1(i); ++i)
                d.Ch1(i)->setChecked(ticks.isEmpty() || (i < ticks.size() && ticks[i] == '1'));
            d.OKButton_Click();
        };
    }
    void TearDown() override
    {
        // Both hooks captured the fixture, which gtest destroys after the test, so they must be
        // gone before then.
        ColumnChooserScript() = nullptr;
        OfficeDocumentViewer() = nullptr;
        ui::Dialogs::SetScripted(false);
    }
    QString home;
    QStringList viewed;
    QString ticks;
};

}  // namespace

// Runs first, before this program has an office.
TEST_F(ExportsReal, MissingOfficeShowsTheMessageAndWritesNothing)
{
    // Any office already running would satisfy the export without a look at the program path, so
    // it is stopped before the path is pointed at a file that does not exist.
    office::ShutdownLibreOffice();
    qputenv("BLANKOR_OFFICE_PROGRAM", "/nonexistent/soffice");
    test::FakeBook book = test::GradedBook();
    ExportBook(book, true);
    ASSERT_TRUE(ui::Dialogs::LastShown());
    // The first attempt is the Calc form, the second the Excel one; their messages differ, but
    // both carry the error number 429.
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(OfficeLoadErrorText("Calc") + " Ошибка: 429 "));
    ExportBook(book, false);
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.endsWith(" 429"));
    // Checked after both attempts, so neither format may leave even a partial file behind.
    EXPECT_TRUE(QDir(home + "/Документы").entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(viewed.isEmpty());
    // Later tests in this process need the real office, so the broken path must not outlive this
    // test.
    qunsetenv("BLANKOR_OFFICE_PROGRAM");
}

TEST_F(ExportsReal, BookReadBackInBothFormats)
{
    for (bool ooo : {true, false}) {
        SCOPED_TRACE(ooo ? "ods" : "xls");
        // Both formats run in one test, so the path from the round before must go, or the size
        // check below would count two.
        viewed.clear();
        test::FakeBook book = test::GradedBook();
        // The colon is there for the file name: the title cell must keep it, while the name of the
        // file loses it. The Kazakh letters must survive in both.
        book.title = QStringLiteral("Книга регистрации: Қазақ");
        ticks.clear();
        ExportBook(book, ooo);
        // A failed export shows a dialog instead of calling the viewer, so its text is printed as
        // the reason for the failure.
        ASSERT_EQ(viewed.size(), 1) << (ui::Dialogs::LastShown() ? ui::Dialogs::LastShown()->text.toStdString() : "");
        EXPECT_EQ(QFileInfo(viewed[0]).fileName(), QStringLiteral("Книга регистрации Қазақ") + (ooo ? ".ods" : ".xls"));
        auto doc = office::LibreOffice().OpenSpreadsheet(viewed[0]);
        office::Sheet& s = doc->SheetAt(0);
        // A Range is first row, first column, last row, last column, counted from 1, while the
        // result is indexed from 0. So texts[3] is sheet row 4, the headings, and texts[4] is row
        // 5, the first data row.
        const std::vector<QStringList> texts = s.Texts(Range{1, 1, 7, 6});
        EXPECT_EQ(texts[0][0], book.title);
        EXPECT_EQ(texts[3], (QStringList{"№ п.п", "Рег. номер", "Фамилия", "Математика (120)", "Қазақ тілі (80)", "Подпись"}));
        // The leading zeros of 007 must survive, and the first cell is the row number the export
        // adds itself.
        EXPECT_EQ(texts[4], (QStringList{"1", "007", "Әбілқасымова Гүлнұр", "5", "4", ""}));
        EXPECT_EQ(texts[5][1], "1234567");
        EXPECT_EQ(texts[5][2], "Иванов Иван");
        EXPECT_TRUE(s.Format(1, 1).merged);
        EXPECT_GT(s.Format(5, 2).topBorder, 0);
        EXPECT_GT(s.Format(4, 6).rightBorder, 0);
        // Turned captions, the bold title and grades stored as numbers are checked for the .xls
        // form alone. Row 4, column 4 is the heading of the first discipline, and row 5, column 4
        // the grade below it.
        if (!ooo) {
            EXPECT_EQ(s.Format(4, 4).rotation, 90);
            EXPECT_TRUE(s.Format(1, 1).bold);
            EXPECT_EQ(s.Values(Range{5, 4, 5, 4}).at(0).at(0).kind, office::CellValue::Number);
        }
        doc->Close();
    }
}

// The texts the export leaves at one line in .xls are one line in the office too: texts in narrow
// and wide characters of both alphabets, each in columns from much too narrow for it to wide
// enough, a quarter of a millimetre apart.
TEST(OneLineTextsReal, LeaveAtOneLineOnlyWhatTheOfficeKeepsOnOne)
{
    auto doc = office::LibreOffice().NewSpreadsheet();
    office::Sheet& s = doc->ActiveSheet();
    // The rule measures with the font of the sheet's cells, so it is built from this same sheet;
    // with another font the comparison with the office would mean nothing.
    OneLineTexts rule(s.UniformFont(Range{1, 1, 1, 1}));
    ASSERT_TRUE(rule.Usable());
    const QStringList texts = {"03.01.2000", "ЖБ-II 0100000", "Иванов Иван Иванович", "Әбілқасымова Гүлнұр",
                               "iiiiiiiiiiiiiiii", "ЖЖЖЖЖЖЖЖЖЖ", "WWWWWWWWWW", "Ёлкин Пётр", "1234567"};
    const int kWidths = 120;
    // Widths are in hundredths of a millimetre: column 0 is 1400, or 14 mm, and column 119 is 1400
    // + 25 * 119 = 4375, or 43.75 mm.
    auto widthOf = [](int column) { return 1400 + 25 * column; };
    // Text t in column c on row 2 + t * kWidths + c, row 1 one line of its own.
    s.SetRowsFitContents(false);
    for (int c = 0; c < kWidths; ++c)
        s.SetColumnWidth(c + 1, widthOf(c));
    // 9 texts in 120 widths make 1080 rows, one for each pair of text and width.
    const int rows = int(texts.size()) * kWidths;
    s.SetWrap(Range{1, 1, 1 + rows, kWidths}, true);
    // The block is indexed from 0 and lands at sheet row 1, so block row 0 is the reference row
    // with a single letter.
    office::Block block(rows + 1, office::Row(kWidths));
    block[0][0] = office::CellValue(QStringLiteral("а"));
    // One filled cell per row means the height of the row depends on that text in that width and
    // nothing else. Text 1 in column 2 goes to block row 1 + 120 + 2 = 123, which is sheet row
    // 124, the same row the loop below computes as 2 + 120 + 2.
    for (int t = 0; t < texts.size(); ++t)
        for (int c = 0; c < kWidths; ++c)
            block[1 + t * kWidths + c][c] = office::CellValue(texts[t]);
    s.SetValues(1, 1, block);
    s.SetRowsFitContents(true);
    // The heights are read right after this, so the fitting has to follow the widths, the wrapping
    // and the values, which all decide it.
    s.FitRowHeights(1, 1 + rows);
    // The single letter in row 1 cannot wrap, so its height is the measure for one line.
    const int oneLine = s.RowHeight(1);
    int kept = 0, keptByTheOffice = 0;
    for (int t = 0; t < texts.size(); ++t)
        for (int c = 0; c < kWidths; ++c) {
            const bool single = s.RowHeight(2 + t * kWidths + c) == oneLine;
            keptByTheOffice += single;
            // The check goes one way. The rule may say no to a text the office keeps on one line,
            // but a yes must be true, or a wrapped text would be left in a row one line high.
            if (rule.OneLine(texts[t], widthOf(c))) {
                ++kept;
                EXPECT_TRUE(single) << texts[t].toStdString() << " in " << widthOf(c);
            }
        }
    // Both kinds are there, and the rule leaves most of those the office keeps on one line.
    EXPECT_LT(keptByTheOffice, rows * 3 / 4);
    // Guards against a rule that passes by saying no to nearly everything: if the office keeps 600
    // pairs on one line, the rule must keep more than 480.
    EXPECT_GT(kept, keptByTheOffice * 4 / 5);
    // The texts of a student list in the widths of its columns.
    EXPECT_TRUE(rule.OneLine(QStringLiteral("03.01.2000"), office::ExcelColumnWidth(11)));
    EXPECT_TRUE(rule.OneLine(QStringLiteral("Әбілқасымова Гүлнұр"), office::ExcelColumnWidth(25)));
    doc->Close();
}

// A column of texts keeps each text as a text, whatever it begins with, in both formats; a column
// of numbers gives numbers in .xls (the Calc form writes every cell as the list shows it). Read
// back from the saved files of a short book and of a long list (whose rows reach the office as one
// file in .ods).
TEST_F(ExportsReal, TextColumnsKeepTextsNumberColumnsNumbers)
{
    // Texts that a spreadsheet would like to read as something else: signed numbers, a formula, an
    // exponent, leading zeros, a decimal comma, a leading space and dates. The last one is a plain
    // name for comparison.
    const QStringList texts = {"-5", "+77", "=1+1", "@x", "1e5", "0012", "1,5", " 5", "01.02.2003", "12.05", "Иванов"};
    // The text is what the list shows, with a decimal comma, and the value is what the .xls cell
    // must hold: "1,5" becomes 1.5.
    const struct {
        QString text;
        double value;
    } numbers[] = {{"5", 5}, {"-5", -5}, {"1,5", 1.5}, {"120", 120}};
    const int n = int(std::size(numbers));

    test::FakeBook book;
    book.set.captions = {"", "Фамилия", "Регистрационный номер"};
    book.set.alignments = {0, 0, 1};
    book.set.numeric = {false, false, true};
    // The four numbers repeat beside the eleven texts, so row index 5 gets numbers[1], "-5". The
    // rows leave out the first column, whose caption is empty, as the export fills in the row
    // number.
    for (int i = 0; i < texts.size(); ++i)
        book.rows.push_back({texts[i], numbers[i % n].text});

    QString db;
    ASSERT_TRUE(CreateNewDatabase(db, 1));
    app::BuildAllCatalogues();
    app::CurSpravKind = 7;
    refbook::ReferenceWindow w;
    refbook::TableDescriptor& d = w.Descriptor;
    // The first column definition stays at its defaults and stands for the row number, so the
    // widths above have one entry more than the loop below adds columns.
    d.columns.assign(1, refbook::ColumnDef{});
    d.exportColumnWidths = {6, 25, 12};
    for (const char* c : {"Наименование", "Сумма"}) {
        refbook::ColumnDef def;
        def.caption = QString::fromUtf8(c);
        // Apart from the caption, the sort kind is all that differs between the two columns here.
        def.sortKind = def.caption == "Сумма" ? refbook::SortNumber : refbook::SortText;
        d.columns.push_back(def);
    }
    w.Спр->SetupColumns(refbook::ColumnCaptions(d.columns), refbook::ColumnAlignments(d.columns));
    refbook::ListModel* model = w.Спр->Model();
    // More rows than one block holds, so the list has to cross a block boundary on its way to the
    // office.
    const int listRows = kRowsPerBlock + int(texts.size());
    model->BeginLoad(listRows);
    for (int i = 0; i < listRows; ++i) {
        // The first cell belongs to the number column and stays empty. Both values repeat by the
        // row index, so the first eleven rows equal those of the book and one set of checks serves
        // both.
        const QString row[] = {"", texts[i % texts.size()], numbers[i % n].text};
        model->AppendRow(QString::number(i + 1), row);
    }
    model->EndLoad();
    w.Спр->SelectOnly(0);

    for (bool list : {false, true})
        for (bool ooo : {true, false}) {
            SCOPED_TRACE(std::string(list ? "list " : "book ") + (ooo ? "ods" : "xls"));
            viewed.clear();
            ticks.clear();
            if (list)
                ExportReferenceList(w, ooo);
            else
                ExportBook(book, ooo);
            ASSERT_EQ(viewed.size(), 1);
            auto doc = office::LibreOffice().OpenSpreadsheet(viewed[0]);
            // Data starts at row 5, so eleven rows end at 4 + 11 = 15; columns 2 and 3 are the
            // text and the number.
            const office::Block cells = doc->SheetAt(0).Values(Range{5, 2, 4 + int(texts.size()), 3});
            // The cells compared below are just the first eleven, so for the long list the used
            // range is what shows that the rows after the first block arrived too, with none left
            // over.
            EXPECT_EQ(doc->SheetAt(0).UsedRange(), (Range{1, 1, 4 + (list ? listRows : int(texts.size())), 3}));
            EXPECT_EQ(doc->SheetAt(0).Text(4, 2), list ? "Наименование" : "Фамилия");
            doc->Close();
            for (int i = 0; i < texts.size(); ++i) {
                EXPECT_EQ(cells[i][0].kind, office::CellValue::Text) << texts[i].toStdString();
                EXPECT_EQ(cells[i][0].text, texts[i]);
                // In .ods the number column holds the shown text as a text, while in .xls it must
                // be a real number with the parsed value.
                if (ooo) {
                    EXPECT_EQ(cells[i][1], office::CellValue(numbers[i % n].text));
                } else {
                    EXPECT_EQ(cells[i][1].kind, office::CellValue::Number) << numbers[i % n].text.toStdString();
                    EXPECT_EQ(cells[i][1].number, numbers[i % n].value);
                }
            }
        }
}

TEST_F(ExportsReal, TooManyColumnsForXls)
{
    test::FakeBook book;
    book.set.captions = {""};
    // With the empty caption in front this makes 257 columns, one more than the 256 an .xls sheet
    // can hold.
    for (int i = 0; i < 256; ++i)
        book.set.captions << QString::number(i);
    book.rows = {{}};
    ExportBook(book, false);
    // The export must refuse with a message of its own and never reach the viewer.
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith("Печатная форма не создана: файл Microsoft Excel (.xls)"));
    EXPECT_TRUE(viewed.isEmpty());
}

TEST_F(ExportsReal, ListReadBackInBothFormats)
{
    QString db;
    ASSERT_TRUE(CreateNewDatabase(db, 1));
    app::BuildAllCatalogues();
    app::CurSpravKind = 7;
    refbook::ReferenceWindow w;
    refbook::TableDescriptor& d = w.Descriptor;
    d.columns.assign(1, refbook::ColumnDef{});
    d.exportColumnWidths = {6, 25, 10, 12};
    for (const char* c : {"Наименование", "Код", "Сумма"}) {
        refbook::ColumnDef def;
        def.caption = QString::fromUtf8(c);
        // Alignment 1 must come out as right alignment, which is read back from row 5, column 2
        // below.
        def.alignment = 1;
        def.sortKind = def.caption == "Сумма" ? refbook::SortNumber : refbook::SortText;
        d.columns.push_back(def);
    }
    w.Спр->SetupColumns(refbook::ColumnCaptions(d.columns), refbook::ColumnAlignments(d.columns));
    // The line break inside the name must become a single space in the form, and 0,5 in the second
    // column must stay as typed.
    const QStringList rows[] = {{"", "Қарағанды колледжі", "007", "7"}, {"", "Ёлкин\r\nПётр", "0,5", "1234567"}};
    refbook::ListModel* model = w.Спр->Model();
    model->BeginLoad(2);
    for (int r = 0; r < 2; ++r)
        model->AppendRow(QString::number(r + 1), rows[r].data());
    model->EndLoad();
    w.Спр->SelectOnly(0);
    const QString caption = app::CatalogueWindowCaption(7);
    for (bool ooo : {true, false}) {
        SCOPED_TRACE(ooo ? "ods" : "xls");
        viewed.clear();
        ExportReferenceList(w, ooo);
        ASSERT_EQ(viewed.size(), 1) << (ui::Dialogs::LastShown() ? ui::Dialogs::LastShown()->text.toStdString() : "");
        // The expected name comes from the same helper on the window caption, so the test follows
        // the caption instead of repeating it.
        EXPECT_EQ(QFileInfo(viewed[0]).fileName(), ListFileBase(caption) + (ooo ? ".ods" : ".xls"));
        auto doc = office::LibreOffice().OpenSpreadsheet(viewed[0]);
        office::Sheet& s = doc->SheetAt(0);
        const std::vector<QStringList> texts = s.Texts(Range{1, 1, 6, 4});
        EXPECT_EQ(texts[0][0], caption);
        EXPECT_EQ(texts[3], (QStringList{"№ п.п", "Наименование", "Код", "Сумма"}));
        EXPECT_EQ(texts[4], (QStringList{"1", "Қарағанды колледжі", "007", "7"}));
        EXPECT_EQ(texts[5], (QStringList{"2", "Ёлкин Пётр", "0,5", "1234567"}));
        EXPECT_TRUE(s.Format(1, 1).merged);
        EXPECT_GT(s.Format(6, 4).bottomBorder, 0);
        EXPECT_EQ(s.Format(5, 2).hAlign, office::HAlign::Right);
        // Codes and sums look alike as digits, so the sort kind set above decides: 007 in a text
        // column, 7 in a number column. The .ods form is not checked for this.
        if (!ooo) {
            const office::Block v = s.Values(Range{5, 3, 5, 4});
            EXPECT_EQ(v[0][0].kind, office::CellValue::Text);     // 007 keeps its zeros
            EXPECT_EQ(v[0][1].kind, office::CellValue::Number);   // 7 is a number
        }
        doc->Close();
    }
}

// LibreOffice dying while the print form is filled: nothing is saved, and the user is told that
// the print form was not made, with the cause, never that it was made.
TEST_F(ExportsReal, OfficeDyingDuringTheExportIsReportedAsAFailure)
{
    // A killed process stays in /proc as a zombie until its parent collects it. The third field of
    // its stat line is the state, so "Z" counts as dead, as does a file that cannot be opened.
    auto alive = [](long pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().split(' ').value(2) != "Z";
    };
    for (bool ooo : {true, false}) {
        SCOPED_TRACE(ooo ? "ods" : "xls");
        // Forgets the dialog of the round before, so the message checked below can only come from
        // this export.
        ui::Dialogs::ClearScript();
        ExportJob job;
        job.suite = ooo ? office::Suite::OpenOffice : office::Suite::MicrosoftOffice;
        job.texts = ListExportTexts();
        job.fileBase = QStringLiteral("Уровни обучения");
        // RunExport calls this while it makes the form, which is the place to kill the office in
        // the middle of the work. The process id must be positive here, which in the second round
        // also shows that the office was started again after the first kill.
        job.layout = [&](bool) {
            const long pid = office::LibreOfficeProcessId();
            EXPECT_GT(pid, 0);
            ::kill(pid_t(pid), SIGKILL);
            // The signal is delivered asynchronously. Waiting up to 10 seconds in steps of 50 ms
            // makes sure that the export goes on with a dead office and not with one that might
            // still answer.
            for (int waited = 0; waited < 10000 && alive(pid); waited += 50)
                QThread::msleep(50);
            // The layout itself is valid, so the failure can come only from the lost office.
            SheetLayout layout;
            layout.suite = job.suite;
            layout.title = QStringLiteral("Уровни обучения");
            return layout;
        };
        // An empty path is how RunExport says that nothing was saved.
        EXPECT_TRUE(RunExport(job).isEmpty());
        ASSERT_TRUE(ui::Dialogs::LastShown());
        const QString text = ui::Dialogs::LastShown()->text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Печатная форма справочника не создана: не удалось сохранить файл "
                                                   "Уровни обучения") +
                                    (ooo ? ".ods" : ".xls") + ". Ошибка: "))
            << text.toStdString();
        EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Warning);
        EXPECT_TRUE(QDir(home + "/Документы").entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(viewed.isEmpty());
    }
}

// What the office refuses while a print form is filled. A format it refuses is skipped and
// written to the log, and the form is saved; a value it refuses (the template's sheet is
// protected), or how the form prints across pages, fails the export with the office's cause, and
// no file is left.
TEST_F(ExportsReal, RefusalsWhileTheFormIsFilled)
{
    // A template whose sheet is protected: the office takes no value into it.
    const QString dir = blankor::test::NewTempDir();
    QFile fods(dir + "/Защищён.fods");
    ASSERT_TRUE(fods.open(QIODevice::WriteOnly));
    // Written by hand as flat XML because just one attribute matters: the sheet is marked as
    // protected.
    fods.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet>
  <table:table table:name="Лист1" table:protected="true"><table:table-row><table:table-cell/></table:table-row></table:table>
 </office:spreadsheet></office:body></office:document>
)");
    fods.close();
    {
        // The office turns the flat file into a template of both formats, so the .ods and the .xls
        // round each open one of their own kind.
        auto doc = office::LibreOffice().OpenSpreadsheet(fods.fileName());
        doc->SaveAs(dir + "/Защищён (шаблон).ots");
        doc->SaveAs(dir + "/Защищён (шаблон).xlt");
        doc->Close();
    }
    const QString ours = office::testing::RoutinesSource();
    const QString merge = "        sheet.getCellRangeByPosition(s(1), s(2), s(3), s(4)).merge(True)\n";
    // QString::replace changes nothing when the text is not found. Without this check, an edit to
    // the routine would quietly turn the case into a run of the unchanged source.
    ASSERT_TRUE(ours.contains(merge));
    const QString titleColumns = "        sheet.setTitleColumns(columns)\n";
    ASSERT_TRUE(ours.contains(titleColumns));
    // A case is one refusal. The changed routines ask for the cell at -1, -1 just before the real
    // call; the office throws IndexOutOfBoundsException, so the real call is not reached.
    struct Case {
        const char* name;
        bool protectedTemplate;
        bool printed;       // the form has a page of its own, and its first column repeats on every page
        QString module;     // our routines as changed for the case; empty: ours
        QString logged;     // what the log gains
        QString message;    // the message the user gets at the end
        bool fails;         // no form is saved
    } cases[] = {
        {"merge refused", false, false, QString(ours).replace(merge, "        sheet.getCellByPosition(-1, -1)\n" + merge),
         "Печатная форма: оформление пропущено: Ячейки не объединены: com.sun.star.lang.IndexOutOfBoundsException",
         "Печатная форма справочника выполнена и сохранена в файле \"Уровни обучения", false},
        {"protected sheet", true, false, {}, {},
         "Печатная форма справочника не создана: данные не записаны. Ошибка: 1004 Ячейки не заполнены: "
         "com.sun.star.uno.RuntimeException",
         true},
        {"print titles refused", false, true,
         QString(ours).replace(titleColumns, "        sheet.getCellByPosition(-1, -1)\n" + titleColumns), {},
         "Печатная форма справочника не создана: не удалось задать параметры печати. Ошибка: 1004 Параметры печати "
         "листа не заданы: com.sun.star.lang.IndexOutOfBoundsException",
         true},
    };
    const QString logPath = home + "/logger";
    for (const Case& c : cases) {
        if (!c.module.isEmpty() && !office::testing::RoutinesUsed())
            continue;   // a changed routine needs the routines
        // An empty source brings back our own routines, which also clears the change made by the
        // case before.
        office::testing::SetRoutinesSource(c.module);
        for (bool ooo : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ooo ? " ods" : " xls"));
            // Removed before each export, so what is read below was logged by this one.
            QFile::remove(logPath);
            viewed.clear();
            ui::Dialogs::ClearScript();
            ExportJob job;
            job.suite = ooo ? office::Suite::OpenOffice : office::Suite::MicrosoftOffice;
            job.texts = ListExportTexts();
            job.fileBase = QStringLiteral("Уровни обучения");
            // The extension follows the suite and must match the two names saved above.
            if (c.protectedTemplate)
                job.templates = {dir + "/Защищён (шаблон)" + office::SpreadsheetTemplateExtension(job.suite)};
            job.layoutTemplateIndex = -1;
            job.rowCount = 2;
            job.columnCount = 2;
            job.layout = [&](bool) {
                SheetLayout layout;
                layout.suite = job.suite;
                layout.title = QStringLiteral("Уровни обучения");
                layout.chosen = {true, true};
                layout.headers = {QStringLiteral("№ п.п"), QStringLiteral("Наименование")};
                // The source gives 2 rows of 1 column, the name; the number in front is added by
                // the export, as the cells read back below show.
                layout.rows = std::make_shared<TextRowSource>(2, 1, [](int row, int) {
                    return row == 0 ? QStringLiteral("Базовый") : QStringLiteral("Повышенный");
                });
                if (c.printed) {
                    // Wider than the page: the number repeats at the left of every page.
                    layout.pageSetup = BookPageSetup(layout.title);
                    layout.identifying = {true, false};
                    // The first column is left without a width of its own. The second is far too
                    // wide for a page, and the number differs because the suites measure widths on
                    // different scales.
                    layout.widths = {std::nullopt, ooo ? 60000.0 : 300.0};
                }
                return layout;
            };
            const QString saved = RunExport(job);
            ASSERT_TRUE(ui::Dialogs::LastShown());
            const QString text = ui::Dialogs::LastShown()->text;
            EXPECT_TRUE(text.startsWith(c.message)) << text.toStdString();
            QFile log(logPath);
            // A log that does not exist reads as empty, which is fine for the cases that expect no
            // entry.
            const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
            if (!c.logged.isEmpty()) {
                EXPECT_TRUE(logged.contains(c.logged)) << logged.toStdString();
            }
            // Hidden files are listed too, so a temporary or lock file left in the directory also
            // fails the case.
            const QStringList files =
                QDir(home + "/Документы").entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            if (c.fails) {
                EXPECT_TRUE(saved.isEmpty());
                EXPECT_TRUE(files.isEmpty()) << files.join(", ").toStdString();
                EXPECT_TRUE(viewed.isEmpty());
                continue;
            }
            ASSERT_EQ(viewed.size(), 1);
            auto doc = office::LibreOffice().OpenSpreadsheet(viewed[0]);
            office::Sheet& s = doc->SheetAt(0);
            EXPECT_EQ(s.Texts(Range{4, 1, 6, 2}),
                      (std::vector<QStringList>{{"№ п.п", "Наименование"}, {"1", "Базовый"}, {"2", "Повышенный"}}));
            // The one case that gets this far is the refused merge: the title stays unmerged while
            // the texts are complete, so the format was skipped and the form was still saved.
            EXPECT_FALSE(s.Format(1, 1).merged);
            doc->Close();
            // The failing cases expect an empty directory, so the form saved here must not stay
            // for the next round.
            QFile::remove(viewed[0]);
        }
    }
    // The replaced source is kept outside the fixture and would otherwise change the exports of
    // later tests.
    office::testing::SetRoutinesSource({});
}

// ---- The printed forms: each property read back from the saved files ----------------------

namespace {

// One saved form with what the checks need to find their cells: data begins at row 5, so the last
// row is 4 + rows.
struct Printed {
    QString path;
    bool xls = false;
    bool list = false;
    int rows = 0;      // data rows
    int columns = 0;   // output columns
};

// Writing the forms is the slow part, so it is done once for the suite, and the tests only open
// and measure the results. SetUpTestSuite fills files(), SetUp checks that all four are there, and
// ForEach runs a test's check on them one by one.
class PrintedForms : public ::testing::Test {
protected:
    // One book and one list, each in both formats, written once for every test of the suite.
    static void SetUpTestSuite()
    {
        const QString home = blankor::test::NewTempDir("printed-forms");
        qputenv("BLANKOR_HOME", home.toUtf8());
        QDir(home).mkpath(QStringLiteral("Документы"));
        ui::Dialogs::ClearScript();
        ui::Dialogs::SetScripted(true);
        QStringList saved;
        // Captures a local list by reference, so the hook has to be cleared before this function
        // ends.
        OfficeDocumentViewer() = [&saved](const QString& p) {
            saved << p;
            return true;
        };
        ColumnChooserScript() = [](ColumnChooserDialog& d) { d.OKButton_Click(); };

        test::FakeBook book = test::GradedBook();
        // The second caption is much longer than a heading row should be high, which forces the
        // turned text to wrap.
        book.set.gradeCaptions = {QStringLiteral("Математика (120)"),
                                  QStringLiteral("Профессиональный казахский (русский) язык в сфере профессиональной "
                                                 "деятельности и делопроизводства на государственном языке (120)")};
        // Index 4 of a row is sheet column 6, because the row number comes first and sheet columns
        // count from 1.
        book.rows[0][4] = QStringLiteral("+77");
        for (bool ooo : {false, true}) {
            saved.clear();
            ExportBook(book, ooo);
            // A failed export adds nothing here, and SetUp then reports the missing file by the
            // count.
            if (saved.size() == 1)
                files().push_back({saved[0], !ooo, false, 3, 6});
        }

        QString db;
        if (!CreateNewDatabase(db, 1))
            return;
        app::BuildAllCatalogues();
        app::CurSpravKind = 7;
        refbook::ReferenceWindow w;
        refbook::TableDescriptor& d = w.Descriptor;
        d.columns.assign(1, refbook::ColumnDef{});
        d.exportColumnWidths = {6, 25, 14, 12};
        for (const char* c : {"Наименование", "Телефон", "Сумма"}) {
            refbook::ColumnDef def;
            def.caption = QString::fromUtf8(c);
            d.columns.push_back(def);
        }
        w.Спр->SetupColumns(refbook::ColumnCaptions(d.columns), refbook::ColumnAlignments(d.columns));
        // The long name in the second row needs several lines in its column, which the row height
        // test relies on; both phone numbers begin with a plus.
        const QStringList rows[] = {{"", "Қарағанды колледжі", "+77", "7"},
                                    {"", "Государственное коммунальное казенное предприятие «Высший колледж»", "+7 701", "0,5"}};
        refbook::ListModel* model = w.Спр->Model();
        model->BeginLoad(2);
        for (int r = 0; r < 2; ++r)
            model->AppendRow(QString::number(r + 1), rows[r].data());
        model->EndLoad();
        w.Спр->SelectOnly(0);
        for (bool ooo : {false, true}) {
            saved.clear();
            ExportReferenceList(w, ooo);
            if (saved.size() == 1)
                files().push_back({saved[0], !ooo, true, 2, 4});
        }
        ColumnChooserScript() = nullptr;
        OfficeDocumentViewer() = nullptr;
        ui::Dialogs::SetScripted(false);
    }
    static std::vector<Printed>& files()
    {
        static std::vector<Printed> f;
        return f;
    }
    // A failed assertion in SetUp keeps gtest from running the test body, so no property is
    // checked on an incomplete set.
    void SetUp() override { ASSERT_EQ(files().size(), 4u); }

    // Runs check on the first sheet of each saved file that `which` takes.
    template <class Check>
    void ForEach(Check check, bool (*which)(const Printed&) = nullptr)
    {
        // Opens the file anew for each check and closes it without saving, so a check may change
        // the sheet, as the one on headings does, without affecting the tests after it.
        for (const Printed& f : files()) {
            if (which && !which(f))
                continue;
            SCOPED_TRACE(QFileInfo(f.path).fileName().toStdString());
            auto doc = office::LibreOffice().OpenSpreadsheet(f.path);
            check(f, doc->SheetAt(0));
            doc->Close();
        }
    }
    static bool Xls(const Printed& f) { return f.xls; }
    static bool List(const Printed& f) { return f.list; }
    // The book's title is taken from a default FakeBook, so the suite's book must keep that title.
    static QString Caption(const Printed& f)
    {
        return f.list ? app::CatalogueWindowCaption(7) : test::FakeBook().title;
    }
};

}  // namespace

// Small forms: one page across, at a size between their own and the least legible; everything
// from the title to the last row prints, pages across before pages down.
TEST_F(PrintedForms, PagesAreLandscapeAtALegibleSize)
{
    ForEach([](const Printed& f, office::Sheet& s) {
        const office::PageSetup page = s.GetPageSetup();
        EXPECT_TRUE(page.landscape);
        EXPECT_EQ(page.pagesWide, 0);
        EXPECT_EQ(page.pagesTall, 0);
        const office::PrintLayout print = s.GetPrintLayout();
        // The size is expected as a scale between 60 and 100 percent, with both page counts at 0.
        // No title column repeats, since a form one page wide has no further page across.
        EXPECT_GE(print.scale, 60);
        EXPECT_LE(print.scale, 100);
        EXPECT_EQ(print.titleColumnFirst, 0);
        EXPECT_TRUE(print.acrossFirst);
        // For the book of 3 rows and 6 columns this is rows 1 to 7, and for the list of 2 rows and
        // 4 columns rows 1 to 6.
        EXPECT_EQ(print.printArea, (Range{1, 1, 4 + f.rows, f.columns}));
    });
}

TEST_F(PrintedForms, TitleAndHeadingRepeatOnEveryPage)
{
    ForEach([](const Printed&, office::Sheet& s) {
        const office::PageSetup page = s.GetPageSetup();
        EXPECT_EQ(page.titleRowFirst, 1);
        // Row 4 holds the headings, so the repeated rows end just above the first data row.
        EXPECT_EQ(page.titleRowLast, 4);
    });
}

TEST_F(PrintedForms, HeaderIsTheCaptionFooterNumbersThePages)
{
    ForEach([](const Printed& f, office::Sheet& s) {
        const office::PageSetup page = s.GetPageSetup();
        EXPECT_EQ(page.header, Caption(f));
        // &P and &N are the spreadsheet codes for the page number and the page count, so the text
        // must come back with the codes and not with fixed numbers.
        EXPECT_EQ(page.footer, "Страница &P из &N");
    });
}

TEST_F(PrintedForms, HeadingsWrapAndKeepRoomForEveryWord)
{
    ForEach([](const Printed& f, office::Sheet& s) {
        for (int c = 1; c <= f.columns; ++c)
            EXPECT_TRUE(s.Format(4, c).wrap) << c;
        // Has to be read before the fitting below, which overwrites the height saved in the file.
        const int stored = s.RowHeight(4);
        s.FitRowHeights(4, 4);
        const int oneLine = s.RowHeight(4);
        if (f.list) {
            EXPECT_GE(stored, oneLine);
            // Leaves just this callback, so ForEach goes on to the next file.
            return;
        }
        // Turned captions (the disciplines', in both formats): the office fits the row to the
        // longest caption on one line; at the stored height it wraps into lines that must fit
        // across its column.
        ASSERT_EQ(s.Format(4, 5).rotation, 90);
        // The longest caption needs oneLine of height, so at the stored height it breaks into this
        // many lines: 9000 against 4000 gives 3. At 12.5 points a line, turned into hundredths of
        // a millimetre, 3 lines take about 1323 across, and column 5, with the long caption, must
        // be at least that wide.
        const double lines = std::ceil(double(oneLine) / stored);
        EXPECT_LE(lines * 12.5 * 2540 / 72, s.ColumnWidth(5));
        EXPECT_GE(stored, 3528);   // at least 100 points
    });
}

TEST_F(PrintedForms, ListRow2HasNoHeight)
{
    // The row keeps its place, so the headings stay in row 4 as in the book, but takes no space.
    ForEach([](const Printed&, office::Sheet& s) { EXPECT_EQ(s.RowHeight(2), 0); }, List);
}

TEST_F(PrintedForms, ExcelFramesAreMediumOutsideThinInside)
{
    ForEach([](const Printed& f, office::Sheet& s) {
        const int last = 4 + f.rows;
        // The heading, the first data row and the last row: the left and right edges must have the
        // same outer weight in all three, and the line between columns 1 and 2 must be there but
        // thinner.
        for (int r : {4, 5, last}) {
            const int outer = s.Format(r, 1).leftBorder;
            const int inner = s.Format(r, 2).leftBorder;
            EXPECT_GT(inner, 0) << r;
            EXPECT_GT(outer, inner) << r;
            EXPECT_EQ(s.Format(r, f.columns).rightBorder, outer) << r;
        }
        EXPECT_EQ(s.Format(4, 2).topBorder, s.Format(4, 1).leftBorder);
        EXPECT_EQ(s.Format(last, 2).bottomBorder, s.Format(4, 1).leftBorder);
        // Row 5 is not the last row in either form, so the line below it is an inner one and must
        // be as thin as the inner vertical lines.
        EXPECT_EQ(s.Format(5, 2).bottomBorder, s.Format(5, 2).leftBorder);
    }, Xls);
}

TEST_F(PrintedForms, ExcelDataCellsAndNumbersWrapInRowsThatFitThem)
{
    ForEach([](const Printed& f, office::Sheet& s) {
        for (int r = 5; r <= 4 + f.rows; ++r)
            for (int c = 1; c <= f.columns; ++c)
                EXPECT_TRUE(s.Format(r, c).wrap) << r << "," << c;
        if (f.list) {
            // Row 6 is the second list row. 1200 hundredths of a millimetre is room for three
            // lines of 4 mm, so a row left at one line fails.
            EXPECT_GE(s.RowHeight(6), 3 * 400);   // the long name on its lines
        }
    }, Xls);
}

TEST_F(PrintedForms, TextBeginningWithPlusStaysText)
{
    ForEach([](const Printed& f, office::Sheet& s) {
        // The plus text stands in the phone column of the list and in the last column of the book,
        // both times in the first data row.
        const office::Range cell = f.list ? Range{5, 3, 5, 3} : Range{5, 6, 5, 6};
        const office::CellValue v = s.Values(cell).at(0).at(0);
        // A cell read as a number would lose the plus, so both the kind and the exact text are
        // checked, in .ods as well as in .xls.
        EXPECT_EQ(v.kind, office::CellValue::Text);
        EXPECT_EQ(v.text, "+77");
    });
}

