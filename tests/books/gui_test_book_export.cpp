// The print form of a registration book, written into the office kept in memory from a book
// double: the whole sheet per office choice, the chosen columns, the rows, the file and messages.
#include "books/book_export.h"
#include "fake_book.h"
#include "books/column_chooser.h"
#include "books/sheet_export.h"
#include "data/office_helpers.h"
#include "platform/office/memory_office.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "support/progress_watch.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace books;
using books::test::FakeBook;
using books::test::GradedBook;
using office::Range;

namespace {

// Runs exports against a temporary home folder, an office held in memory and scripted dialogs. A
// test sets ticks or cancel, calls ExportBook() and then reads the saved sheet, the last message
// and the list of viewed files.
class BookExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = blankor::test::NewTempDir("book-export");
        qputenv("BLANKOR_HOME", home.toUtf8());
        QDir(home).mkpath(QStringLiteral("Документы"));
        // The office is a member of the fixture and is registered by address, so TearDown() must
        // unregister it before the fixture is destroyed.
        office::SetCurrent(&memory);
        ui::Dialogs::ClearScript();
        ui::Dialogs::SetScripted(true);
        // Stands in for the program that would open the finished file. An entry in viewed proves
        // that the export got as far as showing its result.
        OfficeDocumentViewer() = [this](const QString& p) {
            viewed << p;
            return true;
        };
        ticks.clear();
        ColumnChooserScript() = [this](ColumnChooserDialog& d) {
            if (cancel) {
                d.CancelButton_Click();
                return;
            }
            // Ch1() gives null past the last box, which ends the loop. Boxes beyond the end of a
            // non-empty ticks string are unticked: "11" over six boxes leaves the last four off.
            for (int i = 0; d.Ch1(i); ++i)
                d.Ch1(i)->setChecked(ticks.isEmpty() || (i < ticks.size() && ticks[i] == '1'));
            d.OKButton_Click();
        };
        platform::WriteSetting("User", "PFM0", "");
    }
    void TearDown() override
    {
        // Both hooks captured this fixture, so they must be gone before the next test builds
        // another one.
        ColumnChooserScript() = nullptr;
        OfficeDocumentViewer() = nullptr;
        office::SetCurrent(nullptr);
        ui::Dialogs::SetScripted(false);
        ui::Dialogs::ClearScript();
    }
    QString Documents(const QString& name) const { return QDir(home).filePath(QStringLiteral("Документы/") + name); }
    // The first sheet of the document saved under that path. A missing document fails the test but
    // still yields an empty sheet, so the caller gets a valid reference; a later at() on its cells
    // then throws.
    const office::MemorySheet& Saved(const QString& path)
    {
        const office::MemorySpreadsheet* doc = memory.Spreadsheet(path);
        EXPECT_NE(doc, nullptr) << path.toStdString();
        static office::MemorySheet empty;
        return doc ? doc->sheets.at(0) : empty;
    }
    // Empty when no dialog has been shown since the script was last cleared.
    QString LastMessage() const
    {
        auto m = ui::Dialogs::LastShown();
        return m ? m->text : QString();
    }

    QString home;
    office::MemoryOffice memory;
    QStringList viewed;
    QString ticks;   // empty: everything ticked
    bool cancel = false;
};

}  // namespace

TEST_F(BookExportTest, CalcSheetOfAGradedBook)
{
    FakeBook book = GradedBook();
    ASSERT_TRUE(ExportBook(book, true));
    const QString path = Documents(book.title + ".ods");
    ASSERT_EQ(viewed, QStringList{path});
    EXPECT_EQ(LastMessage(), "Печатная форма книги выполнена и сохранена в файле \"" + book.title + ".ods\".");
    const office::MemorySheet& s = Saved(path);
    EXPECT_EQ(s.name, "Лист1");   // longer than the office takes: the name stays
    // Row 1 is the title, rows 2 and 3 stay blank, row 4 holds the headers and the data start at
    // row 5. The book has five captions; the blank one at position 3 gives way to the two grades,
    // which makes six columns. The line break inside the second name becomes one blank.
    const std::vector<QStringList> expected = {
        {book.title, "", "", "", "", ""},
        {"", "", "", "", "", ""},
        {"", "", "", "", "", ""},
        {"№ п.п", "Рег. номер", "Фамилия", "Математика (120)", "Қазақ тілі (80)", "Подпись"},
        {"1", "007", "Әбілқасымова Гүлнұр", "5", "4", ""},
        {"2", "1234567", "Иванов Иван", "3", "5", ""},
        {"3", "", "ИТОГО:", "", "", ""},
    };
    EXPECT_EQ(s.Texts(Range{1, 1, 7, 6}), expected);
    // The running number is generated by the export and is a number, while "007" has to stay text
    // to keep its zeros.
    EXPECT_EQ(s.cells.at({5, 1}).kind, office::CellValue::Number);
    EXPECT_EQ(s.cells.at({5, 2}).kind, office::CellValue::Text);   // texts stay texts in Calc
    EXPECT_EQ(s.columnWidths.at(2), 3000);
    EXPECT_EQ(s.columnWidths.at(4), 2600);
    EXPECT_EQ(s.columnWidths.at(5), 2600);
    // The book's alignment code 1 comes out as right and code 2 as centred.
    EXPECT_EQ(s.formats.at({5, 2}).hAlign, office::HAlign::Right);
    EXPECT_EQ(s.formats.at({5, 4}).hAlign, office::HAlign::Center);
    ASSERT_FALSE(s.merged.empty());
    EXPECT_EQ(s.merged.front(), (Range{1, 1, 1, 6}));
    // The frame runs from the header row to the last cell of the data, here row 7, column 6.
    EXPECT_GT(s.formats.at({7, 6}).bottomBorder, 0);
    EXPECT_GT(s.formats.at({4, 1}).topBorder, 0);
    // One digit for each sheet column offered in the chooser, six here, all of them ticked.
    EXPECT_EQ(app::UrDialResult, "111111");
    EXPECT_EQ(memory.OpenDocuments(), 0);
}

TEST_F(BookExportTest, ExcelSheetCellsAndGradeHeaders)
{
    FakeBook book = GradedBook();
    book.rows[0][1] = "Әбілқасымова-Жүсіпбекова Гүлнұр Серікқызы";   // longer than its 30 characters
    ASSERT_TRUE(ExportBook(book, false));
    const QString path = Documents(book.title + ".xls");
    const office::MemorySheet& s = Saved(path);
    EXPECT_EQ(s.cells.at({5, 2}), office::CellValue("007"));
    EXPECT_EQ(s.cells.at({6, 2}), office::CellValue("1234567"));
    // The grade arrives as the text "5" and is written as a number in Excel; the registration
    // numbers above consist of digits too but remain text.
    EXPECT_EQ(s.cells.at({5, 4}), office::CellValue(5));
    EXPECT_EQ(s.cells.at({1, 1}), office::CellValue(book.title));
    // Only the grade headers are turned upright; column 2 is an ordinary column and keeps its
    // header level.
    EXPECT_EQ(s.formats.at({4, 4}).rotation, 90);
    EXPECT_EQ(s.formats.at({4, 2}).rotation, 0);
    EXPECT_TRUE(s.formats.at({4, 2}).bold);
    EXPECT_TRUE(s.formats.at({5, 3}).wrap);
    EXPECT_TRUE(s.formats.at({6, 3}).wrap);   // every data cell, also one that fits on one line
    EXPECT_TRUE(s.formats.at({5, 1}).wrap);   // and the running number
    EXPECT_EQ(s.formats.at({1, 1}).fontSize, 14);
    // A point is 2540/72 hundredths of a millimetre, so 100 points make about 3528; the tolerance
    // leaves room for rounding.
    EXPECT_NEAR(s.rowHeights.at(4), 3528, 5);   // 100 points
    // It fits its page printed smaller; on paper its columns are as wide as the .ods's (3 cm,
    // 2.6 cm for a grade).
    EXPECT_EQ(s.columnWidths.at(2), 3000);
    EXPECT_EQ(s.columnWidths.at(4), 2600);
    EXPECT_EQ(s.printLayout.titleColumnLast, 0);
    EXPECT_EQ(LastMessage(), "Печатная форма книги выполнена и сохранена в файле \"" + book.title + ".xls\".");
}

// A tab in a stored text (a name, a discipline, the group in the caption) is written as a blank in
// both formats: shown as one on screen, it prints as one.
TEST_F(BookExportTest, TabsAreWrittenAsBlanks)
{
    FakeBook book = GradedBook();
    book.title = "Книга выданных документов\tБ-31";
    book.set.gradeCaptions[0] = "Основы\tфилософии (48)";
    book.rows[0][1] = "Иванова Анна\tМария";
    for (bool ooo : {true, false}) {
        SCOPED_TRACE(ooo ? "ods" : "xls");
        // Emptied for each format, so that the single entry expected below is this round's file.
        viewed.clear();
        ASSERT_TRUE(ExportBook(book, ooo));
        ASSERT_EQ(viewed.size(), 1);
        EXPECT_EQ(QFileInfo(viewed[0]).completeBaseName(), "Книга выданных документов Б-31");
        const office::MemorySheet& s = Saved(viewed[0]);
        EXPECT_EQ(s.Texts(Range{1, 1, 1, 1}).at(0).at(0), "Книга выданных документов Б-31");
        EXPECT_EQ(s.Texts(Range{4, 4, 4, 4}).at(0).at(0), "Основы философии (48)");
        // The text at index 1 of a row is list column 2, and it lands in sheet column 3 because
        // the running number takes column 1.
        EXPECT_EQ(s.Texts(Range{5, 3, 5, 3}).at(0).at(0), "Иванова Анна Мария");
        EXPECT_EQ(s.pageSetup.header, "Книга выданных документов Б-31");
    }
}

TEST_F(BookExportTest, ChosenColumnsAndRows)
{
    // Each character of ticks stands for one sheet column, so "110010" keeps columns 1, 2 and 5.
    // Selected rows narrow the export only in Calc and only when there is more than one: rows 0
    // and 2 give two rows, while row 1 alone still gives all three.
    struct Case {
        const char* ticks;
        bool ooo;
        std::vector<int> selected;
        QStringList header;
        int rows;
    } cases[] = {
        // The first grade unticked: the other grade column is an ordinary one.
        {"110010", true, {}, {"№ п.п", "Рег. номер", "Қазақ тілі (80)"}, 3},
        {"100000", true, {0, 2}, {"№ п.п"}, 2},   // two selected in Calc: those rows
        {"100000", false, {0, 2}, {"№ п.п"}, 3},  // Excel: every row
        {"011000", true, {1}, {"Рег. номер", "Фамилия"}, 3},
    };
    int run = 0;
    for (const Case& c : cases) {
        FakeBook book = GradedBook();
        // A title of its own gives each run its own file, so Saved() cannot return the sheet of an
        // earlier run.
        book.title += QString::number(++run);
        book.selected = c.selected;
        ticks = QString::fromUtf8(c.ticks);
        ASSERT_TRUE(ExportBook(book, c.ooo));
        const office::MemorySheet& s = Saved(Documents(book.title + (c.ooo ? ".ods" : ".xls")));
        EXPECT_EQ(s.Texts(Range{4, 1, 4, int(c.header.size())}).at(0), c.header) << c.ticks;
        // The used range shows that nothing was written beyond the chosen columns and rows; the
        // data end at row 4 plus their count.
        EXPECT_EQ(s.UsedRange().lastColumn, c.header.size()) << c.ticks;
        EXPECT_EQ(s.UsedRange().lastRow, 4 + c.rows) << c.ticks;
        if (QString(c.ticks) == "110010") {
            // The remaining grade has the ordinary width of 3000, not the 2600 of a grade column.
            EXPECT_EQ(s.columnWidths.at(3), 3000);
        }
        if (QString(c.ticks) == "100000" && c.ooo) {
            // Numbering follows the exported rows, so book rows 0 and 2 become 1 and 2.
            EXPECT_EQ(s.Texts(Range{5, 1, 6, 1}), (std::vector<QStringList>{{"1"}, {"2"}}));
        }
    }
}

TEST_F(BookExportTest, EmptyGradeGroupAndNothingTicked)
{
    FakeBook book = GradedBook();
    // The position of the grade group stays set while its captions are emptied. The blank caption
    // that marks the group must then vanish from the sheet, leaving four columns, and the row
    // below has one text fewer for each grade.
    book.set.gradeCaptions.clear();
    book.set.gradeAlignments.clear();
    book.rows = {{"12", "Петров", ""}};
    ASSERT_TRUE(ExportBook(book, true));
    const office::MemorySheet& s = Saved(Documents(book.title + ".ods"));
    EXPECT_EQ(s.Texts(Range{4, 1, 5, 4}),
              (std::vector<QStringList>{{"№ п.п", "Рег. номер", "Фамилия", "Подпись"}, {"1", "12", "Петров", ""}}));

    book.title = "Пустая";
    // Four boxes are left without the grades. With none ticked the export still saves a file, and
    // the title is its only cell.
    ticks = "0000";
    ASSERT_TRUE(ExportBook(book, true));
    const office::MemorySheet& none = Saved(Documents("Пустая.ods"));
    EXPECT_EQ(none.Texts(Range{1, 1, 1, 1}).at(0).at(0), "Пустая");
    EXPECT_EQ(none.UsedRange(), (Range{1, 1, 1, 1}));
}

TEST_F(BookExportTest, FilteredCaptionNamesAFileThatCanBeSaved)
{
    FakeBook book = GradedBook();
    // The colon cannot stand in a Windows file name, so the file loses it, while the title cell
    // keeps the caption as it is.
    book.title = "Книга регистрации - Фильтр по рег.номеру: 1-5";
    // Opening for writing creates an empty file under the name the export would choose first,
    // which forces the "(1)" form.
    QFile(Documents("Книга регистрации - Фильтр по рег.номеру 1-5.xls")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(ExportBook(book, false));
    const QString path = Documents("Книга регистрации - Фильтр по рег.номеру 1-5 (1).xls");
    ASSERT_EQ(viewed, QStringList{path});
    EXPECT_EQ(Saved(path).Texts(Range{1, 1, 1, 1}).at(0).at(0), book.title);
    QString sheet = book.title;
    EXPECT_EQ(Saved(path).name, MakeSheetName(sheet));
    // Excel takes at most 31 characters for a sheet name, and this title has 45, so the name is
    // cut. In Calc a title that is too long leaves the sheet's default name instead.
    EXPECT_EQ(Saved(path).name.size(), 31);
}

TEST_F(BookExportTest, FailuresOpenNothing)
{
    FakeBook book = GradedBook();
    // The failure stays in force for both exports below until it is reset with nullopt.
    memory.FailSave(office::Error(office::kErrFileAccess, "Диск полон"));
    // ExportBook() returns true although no file was saved, so the outcome has to be read from the
    // message, the viewed files and the saved paths.
    ASSERT_TRUE(ExportBook(book, true));
    EXPECT_EQ(LastMessage(), "Печатная форма книги не создана: не удалось сохранить файл " + book.title +
                                 ".ods. Ошибка: 75 Диск полон");
    ASSERT_TRUE(ExportBook(book, false));
    EXPECT_EQ(LastMessage(), "Печатная форма книги не создана: не удалось сохранить файл " + book.title +
                                 ".xls. Ошибка: 75 Диск полон");
    EXPECT_TRUE(viewed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Documents(book.title + ".ods")));
    memory.FailSave(std::nullopt);

    memory.FailStart(office::Error(office::kErrOfficeMissing, "Нет офиса"));
    ASSERT_TRUE(ExportBook(book, true));
    // The two suites word a missing office differently: Calc gives a general text with the error
    // after it, Excel the cause followed by its number.
    EXPECT_EQ(LastMessage(), OfficeLoadErrorText("Calc") + " Ошибка: 429 Нет офиса");
    ASSERT_TRUE(ExportBook(book, false));
    EXPECT_EQ(LastMessage(), "Нет офиса 429");
    EXPECT_TRUE(viewed.isEmpty());
    memory.FailStart(std::nullopt);

    cancel = true;
    // Drops the earlier messages; otherwise LastShown() would still return the one about the
    // missing office.
    ui::Dialogs::ClearScript();
    ASSERT_TRUE(ExportBook(book, true));
    EXPECT_FALSE(ui::Dialogs::LastShown());
    // Nothing has been saved since the test began, so this covers the failed exports as well as
    // the cancelled one.
    EXPECT_TRUE(memory.SavedPaths().isEmpty());
}

// A long book shows the export's progress per block of rows; "Отмена" after the first block
// closes the document unsaved: no new file, the earlier print form untouched, no message.
TEST_F(BookExportTest, CancelledAfterTheFirstBlockSavesNothing)
{
    FakeBook book = GradedBook();
    // Two full blocks and five rows more make three blocks, so work is still left when the first
    // one is done.
    book.rows.assign(kRowsPerBlock * 2 + 5, {"1", "Иванов", "5", "4", ""});
    for (bool ooo : {true, false}) {
        SCOPED_TRACE(ooo);
        const QString earlier = Documents(book.title + (ooo ? ".ods" : ".xls"));
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
        file.close();
        ui::Dialogs::ClearScript();
        {
            // Scoped so that the watch is gone before the folder and the messages are examined.
            blankor::test::ProgressWatch watch(kRowsPerBlock);
            ASSERT_TRUE(ExportBook(book, ooo));
            EXPECT_TRUE(watch.Cancelled());
            EXPECT_TRUE(watch.OfferedCancel());
            // Shown from the start: the office's start and the opening cannot report their steps.
            EXPECT_EQ(watch.Texts(),
                      (QStringList{"Идет создание печатной формы книги...", "Идет заполнение печатной формы книги..."}));
        }
        EXPECT_TRUE(memory.SavedPaths().isEmpty());
        EXPECT_EQ(memory.OpenDocuments(), 0);
        EXPECT_TRUE(viewed.isEmpty());
        EXPECT_FALSE(ui::Dialogs::LastShown());
        // The listing would also show a numbered copy such as "(1)" or a leftover of the
        // unfinished form.
        EXPECT_EQ(QDir(Documents({})).entryList(QDir::Files), QStringList{QFileInfo(earlier).fileName()});
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier");
        file.close();
        // The next round lists the folder again and expects only its own file there.
        QFile::remove(earlier);
    }
}

namespace {

// Rows whose first part is read aside (off the window's thread) until the user has pressed
// "Отмена": as a long list read from a slow file. Counts the parts read after that.
struct RowsReadUntilCancelled final : RowSource {
    explicit RowsReadUntilCancelled(int count) : count(count) {}
    struct Waiting final : RowBlock {
        Waiting(RowsReadUntilCancelled& rows, int first, int count) : rows(rows), first(first), count(count) {}
        void Read(const TakeRow& take) override
        {
            // Counts only blocks whose reading begins after the press. The block that was waiting
            // at that moment started earlier and is not counted.
            if (rows.released)
                ++rows.readAfterCancel;
            rows.reading = true;
            QElapsedTimer limit;
            limit.start();
            // Holds the reader until the press is registered. The limit of ten seconds lets a test
            // without a press end in failed expectations instead of hanging.
            while (!rows.released && limit.elapsed() < 10000)
                QThread::msleep(2);
            for (int r = first; r < first + count; ++r)
                take(r, {QStringLiteral("Иванов")});
        }
        RowsReadUntilCancelled& rows;
        int first, count;
    };
    int RowCount() const override { return count; }
    std::unique_ptr<RowBlock> Block(int first, int n) override
    {
        // The last block is cut to the rows that remain: with kRowsPerBlock + 5 rows the second
        // one has 5.
        return std::make_unique<Waiting>(*this, first, std::min(n, count - first));
    }
    int count;
    // Read() sets and checks these on another thread while the timer and the test use them on the
    // window's thread, hence the atomics.
    std::atomic<bool> reading{false}, released{false};
    std::atomic<int> readAfterCancel{0};
};

}  // namespace

// "Отмена" while a block of rows is read aside: the read stops there (no more rows are read), the
// document is closed unsaved, and no file is left (neither the print form nor the rows' file of a
// long list), no message shown.
TEST_F(BookExportTest, CancelWhileRowsAreReadSavesNothing)
{
    // The rows' file of a long list goes to a temporary folder of this test's own.
    const QString temporary = QDir(home).filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    // Remembered in order to be restored at the end. A null array means the variable was not set,
    // which is different from an empty value.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    for (bool ooo : {true, false}) {
        SCOPED_TRACE(ooo);
        ui::Dialogs::ClearScript();
        // Two blocks: the first waits for the press and the second must not be read. The layout
        // shares ownership of the rows, and the test still needs their counters after the export.
        auto rows = std::make_shared<RowsReadUntilCancelled>(kRowsPerBlock + 5);
        ExportJob job;
        job.suite = ooo ? office::Suite::OpenOffice : office::Suite::MicrosoftOffice;
        job.texts = ListExportTexts();
        job.fileBase = QStringLiteral("Студенты");
        job.rowCount = rows->RowCount();
        job.columnCount = 2;
        // Captures by reference, which holds because the job and the rows outlive the RunExport()
        // call.
        job.layout = [&](bool) {
            SheetLayout layout;
            layout.suite = job.suite;
            layout.title = QStringLiteral("Студенты");
            layout.chosen = {true, true};
            layout.headers = {QStringLiteral("№ п.п"), QStringLiteral("Фамилия")};
            layout.rows = rows;
            return layout;
        };
        bool pressed = false;
        QTimer press;
        // Runs while RunExport() is still at work, so the export must keep handling events as it
        // waits for the rows. Until a block is being read the timer does nothing, and after a
        // successful press it does not press again.
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (!rows->reading || pressed)
                return;
            for (QProgressDialog* d : blankor::test::ShownProgressDialogs())
                pressed = pressed || blankor::test::PressCancel(d);
            // The reader is released only once the press has succeeded, so the cancellation always
            // comes before the first block is finished.
            rows->released = pressed;
        });
        press.start(5);
        const QString saved = RunExport(job);
        press.stop();
        // Frees a reader that would still be waiting if no button was pressed.
        rows->released = true;
        EXPECT_TRUE(pressed);
        EXPECT_EQ(rows->readAfterCancel, 0);
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_TRUE(memory.SavedPaths().isEmpty());
        EXPECT_EQ(memory.OpenDocuments(), 0);
        EXPECT_TRUE(viewed.isEmpty());
        EXPECT_FALSE(ui::Dialogs::LastShown());
        // Hidden files are listed too, so that a temporary file with a dot name is noticed.
        EXPECT_TRUE(QDir(Documents({})).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(QDir(temporary).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
}

// What the office refuses of a book's formatting. Its page, or how the book prints across pages,
// refused: no print form, the user told why with the office's cause, no new file and the earlier
// form of the same name untouched. Any other format refused: the form is saved without it, and
// the status line names it after the usual result.
TEST_F(BookExportTest, RefusedFormattingIsToldAndARefusedPageFailsTheForm)
{
    // The status line belongs to the main window, so one must exist before the exports for its
    // text to be checked.
    shell::MainWindow main;
    const FakeBook book = GradedBook();
    const office::Error cause(office::kErrOperation, "Принтер не настроен");
    const QString failed = "Печатная форма книги не создана: не удалось задать параметры печати. Ошибка: 1004 ";
    struct Case {
        const char* name;
        office::SheetChange change;
        QString refused;   // the office's name of the change
        // True when the refusal prevents the whole form, false when the form is saved without that
        // format.
        bool fails;
    } cases[] = {
        {"page", office::SheetChange::PageSetup, "Параметры страницы не заданы", true},
        {"print layout", office::SheetChange::PrintLayout, "Параметры печати листа не заданы", true},
        {"widths", office::SheetChange::ColumnWidths, "Ширина столбца не задана", false},
        {"merge", office::SheetChange::Merge, "Ячейки не объединены", false},
    };
    for (const Case& c : cases) {
        for (bool ooo : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ooo ? " ods" : " xls"));
            const QString name = book.title + (ooo ? ".ods" : ".xls");
            QFile earlier(Documents(name));
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
            earlier.close();
            viewed.clear();
            ui::Dialogs::ClearScript();
            // The refusal lasts until it is withdrawn after the export, so each round has exactly
            // one in force.
            memory.Refuse(c.change, cause);
            ASSERT_TRUE(ExportBook(book, ooo));
            memory.Refuse(c.change, std::nullopt);
            EXPECT_EQ(memory.OpenDocuments(), 0);
            ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
            EXPECT_EQ(earlier.readAll(), "earlier");
            earlier.close();
            // The earlier file occupies the plain name, so a form that succeeds gets the number 1
            // and leaves that file unchanged.
            const QString next = book.title + (ooo ? " (1).ods" : " (1).xls");
            if (c.fails) {
                EXPECT_EQ(LastMessage(), failed + c.refused + ": Принтер не настроен");
                EXPECT_EQ(main.StatusText(), "Печатная форма книги не создана.");
                EXPECT_EQ(QDir(Documents({})).entryList(QDir::Files), QStringList{name});
                EXPECT_TRUE(viewed.isEmpty());
            } else {
                EXPECT_EQ(LastMessage(), "Печатная форма книги выполнена и сохранена в файле \"" + next + "\".");
                // The usual result differs by suite: the Calc text also says the form was saved.
                // The refused format is named after it in both.
                EXPECT_EQ(main.StatusText(), (ooo ? "Печатная форма книги выполнена и сохранена."
                                                  : "Печатная форма книги выполнена.") +
                                                 QString(" Часть оформления не выполнена: ") + c.refused + ".");
                ASSERT_EQ(viewed, QStringList{Documents(next)});
                const office::MemorySheet& s = Saved(Documents(next));
                EXPECT_EQ(s.Texts(Range{5, 3, 5, 3}), (std::vector<QStringList>{{"Әбілқасымова Гүлнұр"}}));
                if (c.change == office::SheetChange::Merge)
                    EXPECT_TRUE(s.merged.empty());
                else
                    EXPECT_TRUE(s.columnWidths.empty());
                EXPECT_EQ(s.pageSetup.titleRowLast, 4);   // how it prints is there
                // Both files are removed before the next round; with this one left behind, that
                // round's form could not take the name with "(1)".
                QFile::remove(Documents(next));
            }
            QFile::remove(Documents(name));
        }
    }
}

TEST_F(BookExportTest, TemplateThatFailsToOpenStillGetsAlignment)
{
    QDir(home).mkpath("Zivarev Iva");
    QFile t(QDir(home).filePath("Zivarev Iva/Справочники (шаблон).xlt"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // The file exists where the Excel export looks for its template, but its bytes are no
    // spreadsheet. The export must go on without it and set the alignment itself.
    t.write("broken");
    t.close();
    FakeBook book = GradedBook();
    ASSERT_TRUE(ExportBook(book, false));
    const office::MemorySheet& s = Saved(Documents(book.title + ".xls"));
    EXPECT_EQ(s.formats.at({5, 2}).hAlign, office::HAlign::Right);

    // A template that opens supplies the alignment.
    office::MemorySpreadsheet tpl;
    tpl.sheets.emplace_back().name = "Шаблон";
    // Registers a readable document under the same path, so the next export opens it as its
    // template.
    memory.PutSpreadsheet(t.fileName(), tpl);
    book.title = "С шаблоном";
    ASSERT_TRUE(ExportBook(book, false));
    const office::MemorySpreadsheet* saved = memory.Spreadsheet(Documents("С шаблоном.xls"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->templatePath, t.fileName());
    // A cell without a format of its own counts as standard. The export must not right-align this
    // column itself when a template was opened, although the book's alignment code asks for it.
    EXPECT_NE(saved->sheets.at(0).formats.count({5, 2}) ? saved->sheets.at(0).formats.at({5, 2}).hAlign
                                                         : office::HAlign::Standard,
              office::HAlign::Right);
}

TEST_F(BookExportTest, SheetSizesTheFormatCannotTakeAreRefusedBeforeAnyRowIsRead)
{
    // A book of as many rows as asked for, counting the texts read.
    class LongBook final : public ExportableBook {
    public:
        // One caption more than the columns asked for: the blank first one becomes the running
        // number, so 256 columns make 257 in the sheet.
        LongBook(int rows, int columns) : rows_(rows)
        {
            set_.captions = {""};
            for (int i = 0; i < columns; ++i)
                set_.captions << QString::number(i);
        }
        QString BookTitle() const override { return QStringLiteral("Книга"); }
        BookColumnSet BookColumnsForExport() const override { return set_; }
        int RowCount() const override { return rows_; }
        QString RowText(int, int) const override
        {
            // RowText() is const, so the counter is mutable. It shows whether the export touched
            // any row.
            ++read;
            return QStringLiteral("x");
        }
        std::vector<int> SelectedRows() const override { return {}; }
        mutable long long read = 0;

    private:
        int rows_;
        BookColumnSet set_;
    };
    // The title and header rows take four rows of the sheet. In .xls 65532 rows end exactly at
    // 65536 and 65533 are one too many; in .ods 1048573 rows would end at 1048577, one past its
    // limit.
    struct Case {
        bool ooo;
        int rows, columns;
        const char* refusal;   // nullptr: written
    } cases[] = {
        {false, 1, 256, "Печатная форма не создана: файл Microsoft Excel (.xls) вмещает не более 256 граф"},  // 257 with the numbering
        {true, 1, 256, nullptr},
        {false, 65533, 1, "Печатная форма не создана: файл Microsoft Excel (.xls) вмещает не более 256 граф и 65 536 строк"},
        {false, 65532, 1, nullptr},
        {true, 1048573, 1, "Печатная форма не создана: файл OpenOffice.org Calc (.ods) вмещает не более 1 048 576 строк"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ooo ? "ods " : "xls ") << c.rows << " x " << c.columns);
        ui::Dialogs::ClearScript();
        // The office keeps the paths of all cases, so each case is measured against the count
        // before it.
        const qsizetype saved = memory.SavedPaths().size();
        LongBook book(c.rows, c.columns);
        ASSERT_TRUE(ExportBook(book, c.ooo));
        if (c.refusal) {
            EXPECT_TRUE(LastMessage().startsWith(QString::fromUtf8(c.refusal))) << LastMessage().toStdString();
            EXPECT_EQ(memory.SavedPaths().size(), saved);
            // The refusal comes from the row and column counts alone, before a single text is
            // asked for.
            EXPECT_EQ(book.read, 0);
        } else {
            EXPECT_EQ(memory.SavedPaths().size(), saved + 1);
        }
    }
}
