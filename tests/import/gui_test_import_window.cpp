/*
 * Drives the import window from file choice to stored rows, with an in-memory office in place of a
 * real one. A test puts a sheet at a path with PutSheet, queues that path as the file dialog's
 * answer, calls Load, then CheckIt_Click and OKButton_Click, and compares messages, list, log and
 * database. The answer must be queued before Load, which takes it. Later tests reach the same
 * window through the main window's menu and a toolbar button, where a timer presses its buttons
 * while it is modal. The catalogue kind, the office choice, the scripted dialogs, the current
 * office and the window openers are global state that the tests set and partly put back.
 */
#include "import/import_window.h"

#include "spreadsheet_bytes.h"

#include "platform/office/memory_office.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "refbook/list_view.h"
#include "refbook/refbook_fixture.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/progress_watch.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using office::CellValue;

// Reads the whole "logger" file of the program folder as UTF-8. A file that cannot be opened gives
// an empty string, so a check for a logged line then fails as an ordinary expectation.
QString ReadLog()
{
    QFile f(platform::ProgramPath(QStringLiteral("logger")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Gives each test a new database, scripted dialogs and its own memory office. The office is a
// member, so a test can preload documents, make a start or a read fail, and count the documents
// left open.
class ImportWindowTest : public refbook::test::DatabaseFixture {
protected:
    office::MemoryOffice memory;

    // The starting point is the levels catalogue with Calc as the office. Tests of students or of
    // the other office choice change these globals themselves, before they create the import
    // window.
    void SetUp() override
    {
        OpenNew(1);
        ui::Dialogs::SetScripted(true);
        office::SetCurrent(&memory);
        app::CurSpravKind = 9;  // levels of training
        app::UseOpenOffice = true;
    }
    // Immediate mode is switched off here and not at the end of the test that sets it, so a failed
    // ASSERT, which leaves the test early, cannot carry it into the next one. The office pointer
    // is cleared while the member it points to still exists.
    void TearDown() override
    {
        ui::LongWork::SetImmediate(false);
        office::SetCurrent(nullptr);
        DatabaseFixture::TearDown();
    }
    // A spreadsheet of the memory office, with a small sound package of the same name on disk
    // (the import looks at the file before the office reads it).
    QString PutSheet(const QString& name, std::initializer_list<std::tuple<int, int, CellValue>> cells)
    {
        // Cells are given as row, column, value, and the row is the number the messages use: a
        // cell at {5, 2} belongs to "Строка 5". A new folder for each call keeps two sheets of the
        // same name apart.
        const QString path = blankor::test::NewTempDir() + QLatin1Char('/') + name;
        // An EXPECT is used because the ASSERT macros of GoogleTest return without a value and so
        // do not compile in a function that returns a path.
        EXPECT_TRUE(import::test::WriteFile(path, import::test::OpenDocument()));
        office::MemorySpreadsheet doc;
        doc.sheets.emplace_back();
        doc.sheets[0].name = QStringLiteral("Лист1");
        for (const auto& [r, c, v] : cells)
            doc.sheets[0].cells[{r, c}] = v;
        // The path is the link between the two halves: the bytes on disk hold none of these cells,
        // and the memory office hands them out when it is asked for this same path.
        memory.PutSpreadsheet(path, doc);
        return path;
    }
    // Counts the stored levels. Tests compare it with a count taken earlier, so levels that a new
    // database already holds do not matter.
    int Levels() { return GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPUR"), QStringLiteral("n")).toLong(); }
};

// An empty name stands for a cancelled dialog and a name of spaces for a blank one. Both make Load
// return false, but only the blank name is answered with a message.
TEST_F(ImportWindowTest, CancelAndBlankNamesCloseWithoutLoading)
{
    // The folder is stored beforehand so that a cancelled Load that overwrote it would be noticed.
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("frmImpFile"), QStringLiteral("/старое"));
    ui::Dialogs::QueueFile(QString());
    import::ImportWindow cancelled(nullptr);
    EXPECT_FALSE(cancelled.Load());
    // The file dialog itself is still the last box shown, which proves that no message followed
    // the cancel.
    EXPECT_TRUE(ui::Dialogs::Shown().back().kind == ui::ShownBox::OpenFile);
    EXPECT_EQ(ui::Dialogs::Shown().back().filter, QStringLiteral("Таблица OpenOffice Calc (*.ods *.ODS)"));
    EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("frmImpFile")), QStringLiteral("/старое"));

    ui::Dialogs::QueueFile(QStringLiteral("   "));
    import::ImportWindow blank(nullptr);
    EXPECT_FALSE(blank.Load());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Не было выбрано имя файла."));
}

TEST_F(ImportWindowTest, LoadCheckAndImportOfACalcFile)
{
    // The headings stand in row 2, not row 1, so the load has to find them by their text. Rows 3
    // to 5 are then the three data rows. Two of them share the Russian name "Высший" and differ in
    // the Kazakh one, which matters for the check below.
    const QString path = PutSheet(QStringLiteral("SPUR.ODS"), {{2, 1, "Наименование (рус.)"},
                                                                {2, 2, "Наименование (каз.)"},
                                                                {3, 1, "Высший"},
                                                                {3, 2, "Жоғары"},
                                                                {4, 1, "Высший"},
                                                                {4, 2, "Жоғары 2"},
                                                                {5, 1, "Низший"},
                                                                {5, 2, "Төменгі"}});
    ui::Dialogs::QueueFile(path);
    import::ImportWindow window(nullptr);
    ASSERT_TRUE(window.Load());
    EXPECT_EQ(window.Спр->Count(), 3);
    EXPECT_EQ(window.Label1->text(),
              QStringLiteral("Строк: 3. Требуется проверка качества данных. Нажмите кнопку \"Проверка\"."));
    // The setting keeps the folder of the chosen file, without the file name.
    EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("frmImpFile")), QFileInfo(path).absolutePath());
    // Load has copied the rows into the window by now and must not leave the document open in the
    // office.
    EXPECT_EQ(memory.OpenDocuments(), 0);

    // Header clicks: "Сортировка" does nothing; a second click on a column reverses it.
    auto firstColumn = [&] {
        // Collects the Russian names in the order the list shows them, so one comparison tells how
        // the rows are sorted.
        QStringList texts;
        for (int r = 0; r < window.Спр->Count(); ++r)
            texts << window.Спр->SubItem(r, 1);
        return texts;
    };
    window.Спр_ColumnClick(1);
    EXPECT_EQ(firstColumn(), (QStringList{"Высший", "Высший", "Низший"}));
    // The first click sorts by the Kazakh name ascending and the second reverses it: "Төменгі",
    // "Жоғары 2", "Жоғары". Read through the first column, that is "Низший" followed by "Высший"
    // twice.
    window.Спр_ColumnClick(2);
    window.Спр_ColumnClick(2);
    EXPECT_EQ(firstColumn(), (QStringList{"Низший", "Высший", "Высший"}));
    // The descending order left by the second click on column 2 must survive this click. A column
    // that did sort would begin ascending and clear the flag.
    window.Спр_ColumnClick(3);
    EXPECT_TRUE(window.ImportSortDescending);

    // Of the two rows named "Высший" one fails the check, so 3 rows become 2 and the failed row
    // leaves the list. The expected text stops before the row number, so the test does not settle
    // which of the two is dropped.
    window.CheckIt_Click();
    EXPECT_EQ(window.Спр->Count(), 2);
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Строк к добавлению: 2"));
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(QStringLiteral("Не прошли проверку строк: 1.\nСтрока ")));

    const int before = Levels();
    window.OKButton_Click();
    // The table grows by the 2 rows that passed the check, not by the 3 that were loaded.
    EXPECT_EQ(Levels(), before + 2);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 2."));
}

TEST_F(ImportWindowTest, FilesWithoutHeaderOrOfficeAreRefusedWithTheirMessage)
{
    // The sheet has text but no known heading. The office has to open it to find that out, so the
    // test also checks that the document is closed again after the refusal.
    ui::Dialogs::QueueFile(PutSheet(QStringLiteral("a.ods"), {{1, 1, "Что-то другое"}}));
    import::ImportWindow noHeader(nullptr);
    EXPECT_FALSE(noHeader.Load());
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(QStringLiteral("В этом файле заголовочная строка таблицы не найдена.")));
    EXPECT_EQ(memory.OpenDocuments(), 0);

    const QString path = PutSheet(QStringLiteral("b.ods"), {{1, 1, "Наименование (рус.)"}});
    // The failure stays set for both loads below, so the same error 429 is seen first with Calc
    // chosen and then without it.
    memory.FailStart(office::Error(office::kErrOfficeMissing, QStringLiteral("Нет офиса")));
    ui::Dialogs::QueueFile(path);
    import::ImportWindow noOffice(nullptr);
    EXPECT_FALSE(noOffice.Load());
    // With Calc chosen the error comes at the end of a longer message. With the other choice,
    // further down, it is reported as an unexpected error with the number both before and after
    // the text, and with the error icon.
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.endsWith(QStringLiteral(" Ошибка: 429 Нет офиса")));

    app::UseOpenOffice = false;
    ui::Dialogs::QueueFile(path);
    import::ImportWindow noExcel(nullptr);
    EXPECT_FALSE(noExcel.Load());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Произошла непредвиденная ошибка: 429 Нет офиса 429"));
    EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Error);
}

// A file that cannot be imported is told by its cause, under either office choice, before the
// office is asked for it; the import is not made and the log names the file and the cause.
TEST_F(ImportWindowTest, UnusableFilesAreToldByTheirCauseAndLogged)
{
    const QString dir = blankor::test::NewTempDir();
    const QByteArray ods = import::test::OpenDocument();
    // The name is UTF-8 and its ending is part of the case. The cause is the piece of the message
    // that stands between the error number and the path.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString cause;
    };
    // The PNG bytes need their length of 16 spelled out: they contain zeros, and without a length
    // QByteArray would stop at the first one, after 8 bytes. The two cut files lose 40 and 100
    // bytes at the end, which leaves their beginning intact.
    const Case cases[] = {
        {"пустой.ods", {}, QStringLiteral("Файл пуст (0 байт), в нем нет таблицы: ")},
        {"рисунок.ods", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
         QStringLiteral("Файл не является электронной таблицей (в нем рисунок PNG): ")},
        {"обрезан.xlsx", import::test::OfficeOpenXmlWorkbook().chopped(40),
         QStringLiteral("Файл электронной таблицы поврежден или записан не полностью: ")},
        {"обрезан.ods", ods.left(ods.size() - 100), QStringLiteral("Файл электронной таблицы поврежден или записан не полностью: ")},
        {"пароль.ods", import::test::OpenDocument("spreadsheet", true),
         QStringLiteral("Файл электронной таблицы защищен паролем: ")},
    };
    for (const Case& c : cases) {
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(c.name);
        ASSERT_TRUE(import::test::WriteFile(path, c.bytes));
        // The office would read a sheet with the right header: the file's own bytes refuse it.
        office::MemorySpreadsheet doc;
        doc.sheets.emplace_back();
        doc.sheets[0].cells[{1, 1}] = CellValue("Наименование (рус.)");
        doc.sheets[0].cells[{2, 1}] = CellValue("Высший");
        memory.PutSpreadsheet(path, doc);
        // Both office choices must give the same text here, unlike an office that fails to start,
        // because the cause is found before the choice plays a part. An .xlsx file is therefore
        // tried with Calc as well, and the .ods files without it.
        for (bool calc : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (calc ? " calc" : " excel"));
            app::UseOpenOffice = calc;
            ui::Dialogs::QueueFile(path);
            import::ImportWindow window(nullptr);
            EXPECT_FALSE(window.Load());
            ASSERT_TRUE(ui::Dialogs::LastShown());
            const QString text = ui::Dialogs::LastShown()->text;
            // Only the beginning is compared, up to and including the path, so the message may say
            // more after it. For the empty file it begins with the error number 1004, then "Файл
            // пуст (0 байт)" and the rest of the cause, then the path.
            EXPECT_TRUE(text.startsWith(QStringLiteral("Произошла непредвиденная ошибка: 1004 ") + c.cause + path)) << text.toStdString();
            // A file that cannot be used is a warning, while an office that fails to start without
            // Calc chosen is shown with the error icon.
            EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Warning);
            EXPECT_EQ(window.ResultStatus(), QStringLiteral("Импорт не выполнен."));
            EXPECT_TRUE(window.Rows().isEmpty());
            EXPECT_EQ(memory.OpenDocuments(), 0);
            // The log line names the path and then repeats the whole message the user saw, so the
            // path stands in it twice.
            EXPECT_TRUE(ReadLog().contains(QStringLiteral("Импорт не выполнен: ") + path + QStringLiteral(": ") + text))
                << ReadLog().toStdString();
        }
    }
}

// A file without the header row is logged as well as told.
TEST_F(ImportWindowTest, AFileWithoutHeaderIsLogged)
{
    const QString path = PutSheet(QStringLiteral("a.ods"), {{1, 1, "Что-то другое"}});
    ui::Dialogs::QueueFile(path);
    import::ImportWindow window(nullptr);
    EXPECT_FALSE(window.Load());
    // The line has the same beginning and path as for a damaged file, with the text about the
    // missing heading in the place of the error.
    EXPECT_TRUE(ReadLog().contains(QStringLiteral("Импорт не выполнен: ") + path +
                                                  QStringLiteral(": В этом файле заголовочная строка таблицы не найдена.")));
}

// A sheet the office opens but cannot read is told in the office's words, under either office
// choice's rules: no rows are loaded, and the result says the import was not made.
TEST_F(ImportWindowTest, ASheetTheOfficeCannotReadIsToldAndNothingIsLoaded)
{
    // The heading and the data row are both valid, so nothing but the failed read can keep the row
    // out of the window.
    const QString path = PutSheet(QStringLiteral("c.ods"), {{1, 1, "Наименование (рус.)"}, {2, 1, "Высший"}});
    // This lets the office start and open the document and fail only on reading it. It stays in
    // force for both passes, until it is cleared after the loop.
    memory.FailRead(office::Error(office::kErrOperation, QStringLiteral("Лист не прочитан: ошибка ввода-вывода")));
    for (bool calc : {true, false}) {
        SCOPED_TRACE(calc ? "calc" : "excel");
        app::UseOpenOffice = calc;
        ui::Dialogs::QueueFile(path);
        import::ImportWindow window(nullptr);
        EXPECT_FALSE(window.Load());
        ASSERT_TRUE(ui::Dialogs::LastShown());
        EXPECT_EQ(ui::Dialogs::LastShown()->text,
                  QStringLiteral("Произошла непредвиденная ошибка: 1004 Лист не прочитан: ошибка ввода-вывода"));
        EXPECT_TRUE(window.Rows().isEmpty());
        EXPECT_NE(window.ResultStatus(), QStringLiteral("Данные загружены в окно диалога."));
        // The document was already open when the read failed, so the failing path has to close it
        // too.
        EXPECT_EQ(memory.OpenDocuments(), 0);
    }
    memory.FailRead(std::nullopt);
}

// "Проверка" tells apart the rows that are left out from the rows that are imported with some
// fields left empty, and says which values those are; OK then imports those rows so.
TEST_F(ImportWindowTest, CheckNamesTheValuesLeftEmptyOfRowsStillImported)
{
    // The group must exist, or rows 2 to 4 would fail for an unknown group before their other
    // values mattered.
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
    app::CurSpravKind = 3;
    // Row 2 is sound, row 3 has a day that does not exist, row 4 has words for a year, and row 5
    // has no group. Cells that are simply absent, such as the year of row 2 or the birth date of
    // row 4, are not reported: the message lists values that do not fit. The window has no parent
    // here, so no group can stand in for the empty cell of row 5.
    ui::Dialogs::QueueFile(PutSheet(QStringLiteral("SPSTUD.ODS"), {{1, 1, "Учебная группа"},
                                                                   {1, 2, "Фамилия (рус.)"},
                                                                   {1, 3, "Дата рождения"},
                                                                   {1, 4, "Год поступления"},
                                                                   {2, 1, "Б 31"},
                                                                   {2, 2, "Абаев"},
                                                                   {2, 3, "01.02.2003"},
                                                                   {3, 1, "Б 31"},
                                                                   {3, 2, "Бекова"},
                                                                   {3, 3, "31.02.2000"},
                                                                   {4, 1, "Б 31"},
                                                                   {4, 2, "Валиев"},
                                                                   {4, 4, "две тысячи"},
                                                                   {5, 2, "Гаева"}}));
    import::ImportWindow window(nullptr);
    ASSERT_TRUE(window.Load());
    window.CheckIt_Click();
    EXPECT_EQ(ui::Dialogs::LastShown()->text,
              QStringLiteral("Не прошли проверку строк: 1.\n"
                             "Строка 5: не заполнена графа «Учебная группа»\n\n"
                             "Строк, которые будут импортированы с пустыми графами: 2.\n"
                             "Строка 3: графа «Дата рождения» останется пустой: значение «31.02.2000» не подходит\n"
                             "Строка 4: графа «Год поступления» останется пустой: значение «две тысячи» не подходит"));
    // Of 4 loaded rows one is left out. The two rows with an unfit value still count as rows to
    // add.
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Строк к добавлению: 3"));

    window.OKButton_Click();
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 3."));
    // Reads one field of a student by surname. The field name goes into the SQL text itself, since
    // a column cannot be a bound parameter, so it must be a literal from this test; the surname is
    // bound.
    auto stored = [](const char* field, const char* fam) {
        return GetSqlValue(QStringLiteral("SELECT %1 AS v FROM SPSTUD WHERE FAM=?").arg(QLatin1String(field)),
                           QStringLiteral("v"), {dao::FieldValue(QString::fromUtf8(fam))});
    };
    // Dates in the sheet are day first: "01.02.2003" is 1 February.
    EXPECT_EQ(stored("D_R", "Абаев").toDate(), QDate(2003, 2, 1));
    EXPECT_TRUE(stored("D_R", "Бекова").isNull());
    EXPECT_TRUE(stored("PosYr", "Валиев").isNull());
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD WHERE FAM='Гаева'"), QStringLiteral("n")).toLong(), 0);
}

// Students imported from the students window into its group "Б 31": a group cell left empty takes
// the window's group, one with the group's bare name finds it as one with its filter text does,
// and a row whose group is none the file names is named by "Проверка" and stored nowhere; every
// student imported shows under "Б 31".
TEST_F(ImportWindowTest, StudentsImportedIntoTheWindowsGroupAllShowUnderIt)
{
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('А 21', 'А 21 кз')"));
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
    // Read right after the second insert, so this is the id of "Б 31" and not of "А 21", which is
    // there as a group the students could wrongly land in.
    const int group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    app::BuildAllCatalogues();
    app::StartupComplete = true;
    // The openers are global, so they are emptied before this test registers its own and emptied
    // again at the end.
    shell::Openers() = shell::WindowOpeners{};
    refbook::RegisterReferenceWindowOpeners();
    import::RegisterImportCommands();
    shell::MainWindow main;
    main.Form_Load();
    main.resize(1000, 700);
    main.show();
    QApplication::setActiveWindow(&main);
    main.Item(QStringLiteral("mnuSpravStud"))->trigger();
    QApplication::processEvents();
    QMdiSubWindow* sub = main.FindChildByCaption(app::CatalogueWindowCaption(3));
    ASSERT_NE(sub, nullptr);
    auto* w = dynamic_cast<refbook::ReferenceWindow*>(sub->widget());
    ASSERT_NE(w, nullptr);
    const int index = w->Cm1[0]->findData(group);
    ASSERT_GE(index, 0);
    w->Cm1[0]->setCurrentIndex(index);
    // Qt sends activated only when a user picks an entry, not when code calls setCurrentIndex.
    // Without this emit the window would not learn of the choice in the way it does from a click.
    emit w->Cm1[0]->activated(index);
    QApplication::processEvents();
    // The list starts empty for this group, so each surname found in it later was brought by the
    // import.
    ASSERT_EQ(w->Спр->Count(), 0);

    // The rows cover four kinds of group cell: the full filter text, the bare Russian name, a name
    // no group has, and no cell at all.
    ui::Dialogs::QueueFile(PutSheet(QStringLiteral("SPSTUD.ODS"), {{1, 1, "Учебная группа"},
                                                                   {1, 2, "Фамилия (рус.)"},
                                                                   {2, 1, "Б 31(Б 31 кз)"},
                                                                   {2, 2, "Абаев"},
                                                                   {3, 1, "Б 31"},
                                                                   {3, 2, "Бекова"},
                                                                   {4, 1, "Нет такой группы"},
                                                                   {4, 2, "Валиев"},
                                                                   {5, 2, "Гаева"}}));
    // These are filled inside the timer's handler, because the import's own message replaces the
    // check's as the last one shown and the window is gone once the click returns. They are
    // declared before the timer so that they outlive it.
    QString checked, label;
    // The import window's "Проверка" and OK once it is up (the windows keep answering while its
    // file is read).
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto* window = dynamic_cast<import::ImportWindow*>(QApplication::activeModalWidget())) {
            // The timer stops before the buttons are pressed. The check and the import may let
            // events through, and another tick would then press the buttons a second time.
            press.stop();
            window->CheckIt_Click();
            checked = ui::Dialogs::LastShown()->text;
            label = window->Label1->text();
            window->OKButton_Click();
        }
    });
    // Started before the toolbar click, since that call does not return until the modal window has
    // closed; the ticks arrive from the event loop running inside it.
    press.start(10);
    w->Toolbar1_ButtonClick(QStringLiteral("keyImp"));
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_EQ(checked, QStringLiteral("Не прошли проверку строк: 1.\n"
                                      "Строка 4: не найдена учебная группа «Нет такой группы»: в графе «Учебная группа» "
                                      "должно быть наименование группы на русском языке и сразу за ним, без пробела, "
                                      "наименование на казахском языке в скобках"));
    EXPECT_EQ(label, QStringLiteral("Строк к добавлению: 3"));
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 3."));
    const QStringList surnames{QStringLiteral("Абаев"), QStringLiteral("Бекова"), QStringLiteral("Валиев"),
                               QStringLiteral("Гаева")};
    QStringList shown;
    // Looks through the first six columns instead of relying on the place of the surname. A
    // student listed twice would appear twice in the result and fail the comparison.
    for (int row = 0; row < w->Спр->Count(); ++row)
        for (int column = 0; column < 6; ++column)
            if (surnames.contains(w->Спр->SubItem(row, column)))
                shown << w->Спр->SubItem(row, column);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Абаев"), QStringLiteral("Бекова"), QStringLiteral("Гаева")}));
    // The NULL test is written out because in SQL a comparison of NULL with <> is not true, so a
    // student stored without a group would otherwise go uncounted.
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD WHERE FAM IN ('Абаев', 'Бекова', 'Валиев', "
                                         "'Гаева') AND (IDG IS NULL OR IDG<>?)"),
                          QStringLiteral("n"), {dao::FieldValue(group)})
                  .toLong(),
              0);
    main.UnLoadAll();
    QApplication::processEvents();
    shell::Openers() = shell::WindowOpeners{};
}

// Students imported with OK and no "Проверка": the row whose group cell names no group is not
// written, and the message after the import names its row and what the cell must hold.
TEST_F(ImportWindowTest, StudentsImportedWithoutACheckNameTheRowsLeftOut)
{
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
    const int group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    app::BuildAllCatalogues();
    app::StartupComplete = true;
    shell::Openers() = shell::WindowOpeners{};
    refbook::RegisterReferenceWindowOpeners();
    import::RegisterImportCommands();
    shell::MainWindow main;
    main.Form_Load();
    main.resize(1000, 700);
    main.show();
    QApplication::setActiveWindow(&main);
    main.Item(QStringLiteral("mnuSpravStud"))->trigger();
    QApplication::processEvents();
    QMdiSubWindow* sub = main.FindChildByCaption(app::CatalogueWindowCaption(3));
    ASSERT_NE(sub, nullptr);
    auto* w = dynamic_cast<refbook::ReferenceWindow*>(sub->widget());
    ASSERT_NE(w, nullptr);
    const int index = w->Cm1[0]->findData(group);
    ASSERT_GE(index, 0);
    w->Cm1[0]->setCurrentIndex(index);
    emit w->Cm1[0]->activated(index);
    QApplication::processEvents();

    // The two group cells differ by one space before the bracket. Row 2 matches the group's filter
    // text exactly; row 3 matches neither that text nor the bare name and is refused.
    ui::Dialogs::QueueFile(PutSheet(QStringLiteral("SPSTUD.ODS"), {{1, 1, "Учебная группа"},
                                                                   {1, 2, "Фамилия (рус.)"},
                                                                   {2, 1, "Б 31(Б 31 кз)"},
                                                                   {2, 2, "Абаев"},
                                                                   {3, 1, "Б 31 (Б 31 кз)"},
                                                                   {3, 2, "Бекова"}}));
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&press] {
        // Only OK is pressed, so the rows reach the import unchecked and the import itself has to
        // find the bad group.
        if (auto* window = dynamic_cast<import::ImportWindow*>(QApplication::activeModalWidget())) {
            press.stop();
            window->OKButton_Click();
        }
    });
    press.start(10);
    w->Toolbar1_ButtonClick(QStringLiteral("keyImp"));
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    // One message carries both results: 1 row imported and 1 left out, with the same reason that
    // the check gives for an unknown group.
    EXPECT_EQ(ui::Dialogs::LastShown()->text,
              QStringLiteral("Импортировано строк: 1.\n\nНе импортированы строки: 1.\nСтрока 3: не найдена учебная группа "
                             "«Б 31 (Б 31 кз)»: в графе «Учебная группа» должно быть наименование группы на русском языке "
                             "и сразу за ним, без пробела, наименование на казахском языке в скобках"));
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD WHERE FAM='Бекова'"), QStringLiteral("n")).toLong(), 0);
    main.UnLoadAll();
    QApplication::processEvents();
    shell::Openers() = shell::WindowOpeners{};
}

// The import from a reference window: when its window closes, the window's list is loaded again
// and the result of the import is what the status bar shows last.
TEST_F(ImportWindowTest, TheResultStaysInTheStatusBarAfterTheListReloads)
{
    app::BuildAllCatalogues();
    app::StartupComplete = true;
    shell::Openers() = shell::WindowOpeners{};
    refbook::RegisterReferenceWindowOpeners();
    import::RegisterImportCommands();
    shell::MainWindow main;
    main.Form_Load();
    main.resize(1000, 700);
    main.show();
    QApplication::setActiveWindow(&main);
    main.Item(QStringLiteral("mnuSprUr"))->trigger();
    QApplication::processEvents();
    QMdiSubWindow* sub = main.FindChildByCaption(app::CatalogueWindowCaption(9));
    ASSERT_NE(sub, nullptr);
    auto* w = dynamic_cast<refbook::ReferenceWindow*>(sub->widget());
    ASSERT_NE(w, nullptr);
    // Counted in the window's list and not in the table, because the reload of that list is what
    // is being tested.
    const int before = w->Спр->Count();

    ui::Dialogs::QueueFile(PutSheet(QStringLiteral("SPUR.ODS"), {{1, 1, "Наименование (рус.)"},
                                                                 {1, 2, "Наименование (каз.)"},
                                                                 {2, 1, "Новый уровень"},
                                                                 {2, 2, "Жаңа деңгей"}}));
    // The import window's OK once it is up (the windows keep answering while its file is read).
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&press] {
        if (auto* window = dynamic_cast<import::ImportWindow*>(QApplication::activeModalWidget())) {
            press.stop();
            window->OKButton_Click();
        }
    });
    press.start(10);
    w->Toolbar1_ButtonClick(QStringLiteral("keyImp"));
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    // The test never asks for a reload, so the extra row shows that the window read its list again
    // by itself.
    EXPECT_EQ(w->Спр->Count(), before + 1);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 1."));
    // Read after the rounds of event processing, so that a status text set late by the reload
    // would have replaced the result by now.
    EXPECT_EQ(main.StatusText(), QStringLiteral("Импорт завершен."));
    main.UnLoadAll();
    QApplication::processEvents();
    shell::Openers() = shell::WindowOpeners{};
}

// The check and the import show their progress with the status text; "Отмена" during the import
// stops it, and nothing of the rows written until then stays in the table.
TEST_F(ImportWindowTest, PassesShowTheirProgressAndACancelledImportWritesNothing)
{
    ui::LongWork::SetImmediate(true);
    ui::Dialogs::QueueFile(PutSheet(QStringLiteral("SPUR.ODS"), {{1, 1, "Наименование (рус.)"},
                                                                 {1, 2, "Наименование (каз.)"},
                                                                 {2, 1, "Первый"},
                                                                 {2, 2, "Бірінші"},
                                                                 {3, 1, "Второй"},
                                                                 {3, 2, "Екінші"},
                                                                 {4, 1, "Третий"},
                                                                 {4, 2, "Үшінші"}}));
    import::ImportWindow window(nullptr);
    ASSERT_TRUE(window.Load());
    const int before = Levels();

    QStringList shown;      // the texts of the progress dialogs seen
    // Stays false during the check, so that pass runs to its end, and is turned on just before OK
    // so that the cancel hits the import alone.
    bool cancelAfterRow = false;
    // With an interval of 0 the timer fires on each turn of the event loop, so it sees a progress
    // dialog whenever the running pass lets events through.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QProgressDialog* progress : blankor::test::ShownProgressDialogs()) {
            if (!progress->isVisible())
                continue;
            // A text is noted only when it differs from the last one, so many ticks over one pass
            // leave a single entry.
            if (shown.isEmpty() || shown.back() != progress->labelText())
                shown << progress->labelText();
            if (cancelAfterRow && progress->value() >= 2)
                blankor::test::PressCancel(progress);  // two rows are written by now
        }
    });
    // Started after Load, so a progress dialog of the file reading cannot get into the list of
    // texts.
    watch.start(0);

    window.CheckIt_Click();
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Строк к добавлению: 3"));
    cancelAfterRow = true;
    window.OKButton_Click();
    watch.stop();

    EXPECT_EQ(shown, (QStringList{"Идет проверка данных.", "Идет импорт данных."}));
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импорт отменен. Ни одна строка не записана."));
    EXPECT_EQ(window.ResultStatus(), QStringLiteral("Импорт отменен."));
    // Two rows had been written when the cancel came, so an unchanged count means that they were
    // taken back, not merely that the third was skipped.
    EXPECT_EQ(Levels(), before);
    EXPECT_EQ(window.Спр->Count(), 3);  // the rows stay for another try
}

}  // namespace
