// The print form of reference lists, from the main window's print command on the sample
// institution's database, written into the office kept in memory.
#include "books/column_chooser.h"
#include "books/list_export.h"
#include "books/sheet_export.h"
#include "data/create_database.h"
#include "data/office_helpers.h"
#include "platform/office/memory_office.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "data/app_database.h"
#include "refbook/descriptors.h"
#include "refbook/list_model.h"
#include "refbook/list_read.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/progress_watch.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace books;
using office::Range;

namespace {

// Lists of more rows than this are read lazily, for the scope.
struct LazyFrom {
    // The limit is global and has to be in force when a list is read, so create this object before
    // opening the window.
    explicit LazyFrom(int rows) { refbook::SetListFirstRows(rows); }
    // Puts back 256 whatever was set before, so these scopes must not be nested.
    ~LazyFrom() { refbook::SetListFirstRows(256); }
};

// Fixture that drives exports through the real main window. A test opens a list with Open,
// triggers the print command, and reads the result with Saved. The chooser hook answers the dialog
// according to `ticks` and leaves what it saw in `offered` and `key`.
class ListExportTest : public ::testing::Test {
protected:
    // The database is created once and shared by every test of the suite. Rows added by one test
    // stay for the next, so tests should not count on exact totals and must undo any change to the
    // tables.
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
    }
    void SetUp() override
    {
        // A new home for each test keeps the saved names predictable: the first form has the plain
        // name, and " (1)" appears only when the same test prints again.
        home = blankor::test::NewTempDir("list-export");
        qputenv("BLANKOR_HOME", home.toUtf8());
        QDir(home).mkpath(QStringLiteral("Документы"));
        ui::Dialogs::ClearScript();
        ui::Dialogs::SetScripted(true);
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        app::UseOpenOffice = true;
        // The openers are emptied before the reference windows register theirs, so nothing set by
        // an earlier test remains.
        shell::Openers() = shell::WindowOpeners{};
        refbook::RegisterReferenceWindowOpeners();
        RegisterExports();
        office::SetCurrent(&memory);
        OfficeDocumentViewer() = [this](const QString& p) {
            viewed << p;
            return true;
        };
        ColumnChooserScript() = [this](ColumnChooserDialog& d) {
            offered = d.Names();
            key = d.Key();
            // Empty `ticks` selects every column. Otherwise entries beyond the end of the string
            // are unticked: "011" leaves columns 1 and 2 only. The field is read at each print, so
            // a test may change it between two prints.
            for (int i = 0; d.Ch1(i); ++i)
                d.Ch1(i)->setChecked(ticks.isEmpty() || (i < ticks.size() && ticks[i] == '1'));
            d.OKButton_Click();
        };
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1000, 700);
        main->show();
    }
    void TearDown() override
    {
        // Null when the test has let the window delete itself.
        if (main) {
            main->UnLoadAll();
            // Lets the events queued by the closing windows run while the main window still
            // exists.
            QApplication::processEvents();
            delete main;
        }
        QApplication::processEvents();
        ColumnChooserScript() = nullptr;
        OfficeDocumentViewer() = nullptr;
        office::SetCurrent(nullptr);
        ui::Dialogs::SetScripted(false);
        ui::Dialogs::ClearScript();
        app::UseOpenOffice = false;
        shell::Openers() = shell::WindowOpeners{};
    }
    // Triggers the menu item and looks for the child window by the caption of its catalogue kind.
    // Returns null if no such window appeared or it is not a reference window, so callers assert
    // on it.
    refbook::ReferenceWindow* Open(const char* item, int kind)
    {
        main->Item(QString::fromLatin1(item))->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = main->FindChildByCaption(app::CatalogueWindowCaption(kind));
        return sub ? dynamic_cast<refbook::ReferenceWindow*>(sub->widget()) : nullptr;
    }
    // First sheet of the document saved under this name in the test's documents folder, or null if
    // there is none. The in-memory office is searched by full path, so the name must carry its
    // extension.
    const office::MemorySheet* Saved(const QString& name)
    {
        const office::MemorySpreadsheet* doc = memory.Spreadsheet(QDir(home).filePath(QStringLiteral("Документы/") + name));
        return doc ? &doc->sheets.at(0) : nullptr;
    }

    QString home;
    shell::MainWindow* main = nullptr;
    office::MemoryOffice memory;
    QStringList viewed;
    QStringList offered;
    QString key;
    QString ticks;
};

}  // namespace

// Follows the selection rule through three prints: one selected row exports the whole list,
// several export just themselves, none gives the heading alone. UseOpenOffice picks the extension,
// .ods or .xls.
TEST_F(ListExportTest, StudentsFromThePrintCommand)
{
    refbook::ReferenceWindow* w = Open("mnuSpravStud", 3);
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->Спр->Count(), 2);
    // Index of the last column, not a count: with the numbering at index 0 there are n + 1 entries
    // to offer.
    const int n = w->Descriptor.lastColumn();
    w->Спр->SelectOnly(1);   // one selected row: every row goes out
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    // The settings key is "Spr" followed by the catalogue kind, so each kind of list remembers its
    // own columns.
    EXPECT_EQ(key, "Spr3");
    ASSERT_EQ(offered.size(), n + 1);
    EXPECT_EQ(offered[0], "Номер по порядку (№ п.п)");
    const office::MemorySheet* s = Saved("Справочник Студенты.ods");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Студенты");
    EXPECT_EQ(s->Texts(Range{1, 1, 1, 1}).at(0).at(0), "Студенты");
    EXPECT_EQ(s->Texts(Range{4, 1, 4, 1}).at(0).at(0), "№ п.п");
    EXPECT_EQ(s->Texts(Range{4, 2, 4, 2}).at(0).at(0), w->Descriptor.columns[1].caption);
    // Four heading rows stand above the data, so list row 0 is in sheet row 5.
    EXPECT_EQ(s->UsedRange().lastRow, 4 + w->Спр->Count());
    EXPECT_EQ(s->UsedRange().lastColumn, n + 1);
    EXPECT_EQ(s->Texts(Range{5, 2, 5, 2}).at(0).at(0), w->Спр->SubItem(0, 1));
    // Row 2 names the group chosen in the filter.
    if (w->Cm1[0]->currentIndex() >= 0) {
        EXPECT_EQ(s->Texts(Range{2, 1, 2, 1}).at(0).at(0), w->Cm1[0]->currentText());
    }
    EXPECT_EQ(main->StatusText(), "Печатная форма справочника выполнена и сохранена.");
    EXPECT_EQ(ui::Dialogs::LastShown()->text, "Печатная форма справочника выполнена и сохранена в файле \"Справочник Студенты.ods\".");
    EXPECT_EQ(viewed.size(), 1);

    // Two selected rows and two columns, Microsoft choice: those rows only, a second file.
    app::UseOpenOffice = false;
    // Must come before the selection is extended, as the list is to hold two selected rows.
    w->Спр->SetMultiSelect(true);
    w->Спр->SelectOnly(0);
    w->Спр->selectionModel()->select(w->Спр->model()->index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Drops the numbering and keeps list columns 1 and 2.
    ticks = "011";
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    const office::MemorySheet* x = Saved("Справочник Студенты.xls");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->UsedRange().lastColumn, 2);
    // Four heading rows plus the two selected ones.
    EXPECT_EQ(x->UsedRange().lastRow, 6);
    // Without the numbering the columns move left by one: list column 1 is now sheet column 1, and
    // list row 1 is in sheet row 6.
    EXPECT_EQ(x->Texts(Range{6, 1, 6, 1}).at(0).at(0), w->Спр->SubItem(1, 1));
    EXPECT_EQ(main->StatusText(), "Печатная форма справочника выполнена.");

    // No selected row: the header only.
    w->Спр->SelectOnly(-1);
    app::UseOpenOffice = true;
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    // The plain .ods name was taken by the first print; the .xls in between did not use up a
    // number.
    const office::MemorySheet* h = Saved("Справочник Студенты (1).ods");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->UsedRange().lastRow, 4);
}

TEST_F(ListExportTest, ChooserCancelledAndListWithoutFilter)
{
    refbook::ReferenceWindow* w = Open("mnuSprOU", 7);
    ASSERT_NE(w, nullptr);
    // Replaces the fixture's answer with Cancel. Nothing may be saved, and the status line must
    // say that no form was made.
    ColumnChooserScript() = [](ColumnChooserDialog& d) { d.CancelButton_Click(); };
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    EXPECT_EQ(main->StatusText(), "Печатная форма не создана.");
    EXPECT_TRUE(memory.SavedPaths().isEmpty());

    // This answer leaves the ticks as the dialog loaded them, so `offered` and `key` are not
    // filled here.
    ColumnChooserScript() = [](ColumnChooserDialog& d) { d.OKButton_Click(); };
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    ASSERT_EQ(memory.SavedPaths().size(), 1);
    const office::MemorySheet& s = memory.Spreadsheet(memory.SavedPaths().front())->sheets.at(0);
    // Row 2 carries the filter's text. A catalogue with no filter has nothing to put there, and
    // the row is collapsed to height 0 while the header stays in row 4.
    if (app::CatalogueFilterListKind(7) <= 0) {
        EXPECT_EQ(s.rowHeights.at(2), 0);
    }
    // The built-in layout merges cells; a form made from the user's own template does not get
    // these merges.
    EXPECT_FALSE(s.merged.empty());
}

// The list's print form shows its progress; "Отмена" writes no file and shows no message.
TEST_F(ListExportTest, CancelledExportWritesNoFile)
{
    refbook::ReferenceWindow* w = Open("mnuSpravStud", 3);
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->Спр->Count(), 2);
    w->Спр->SelectOnly(0);
    // Forgets earlier messages, so that LastShown can only report one raised by this export.
    ui::Dialogs::ClearScript();
    {
        blankor::test::ProgressWatch watch(0);
        main->Item(QStringLiteral("mnuFilePrint"))->trigger();
        EXPECT_TRUE(watch.Cancelled());
        // Both texts are expected, so the export had already reached the filling stage when it was
        // stopped.
        EXPECT_EQ(watch.Texts(), (QStringList{"Идет создание печатной формы справочника...",
                                              "Идет заполнение печатной формы справочника..."}));
    }
    EXPECT_EQ(main->StatusText(), "Печатная форма не создана.");
    EXPECT_TRUE(memory.SavedPaths().isEmpty());
    // The half-filled document must be closed as well as left unsaved.
    EXPECT_EQ(memory.OpenDocuments(), 0);
    EXPECT_TRUE(QDir(QDir(home).filePath(QStringLiteral("Документы"))).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(ui::Dialogs::LastShown());
}

// The main window closed during an export: the export stops as with "Отмена" (no file, no
// message), and the window closes once the command has returned, never under it.
TEST_F(ListExportTest, TheMainWindowClosedDuringAnExportStopsItAndClosesAfter)
{
    refbook::ReferenceWindow* w = Open("mnuSpravStud", 3);
    ASSERT_NE(w, nullptr);
    w->Спр->SelectOnly(0);
    ui::Dialogs::ClearScript();
    // A guarded pointer, which turns null when the window is deleted; `main` is a plain pointer
    // and would not notice.
    QPointer<shell::MainWindow> window = main;
    main->setAttribute(Qt::WA_DeleteOnClose);
    {
        // Closes the main window from inside the export, at the moment its progress dialog
        // appears.
        blankor::test::WhenProgressShows when([&window](QProgressDialog*) { window->close(); });
        main->Item(QStringLiteral("mnuFilePrint"))->trigger();
        EXPECT_GE(when.Shown(), 1);
    }
    // Taken again from the guarded pointer, so that if the window had been deleted too early the
    // test would stop at the next line and TearDown would find null.
    main = window.data();  // the command has returned into a window that is still there
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->StatusText(), "Печатная форма не создана.");
    EXPECT_TRUE(memory.SavedPaths().isEmpty());
    EXPECT_EQ(memory.OpenDocuments(), 0);
    EXPECT_FALSE(ui::Dialogs::LastShown());
    // The postponed close needs the event loop, so events are run for up to five seconds until the
    // window has deleted itself.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window; }, 5000));
    // The window is gone; without this TearDown would delete it a second time.
    main = nullptr;
}

TEST_F(ListExportTest, FinalGradesNameTheStudentAndShareTheirKey)
{
    // The opener takes no arguments: the kind of list to open is passed through these globals, so
    // they are set first.
    app::CurSpravKind = 0;
    app::CurDocFamily = 0;
    shell::Openers().OpenReferenceWindow();
    QApplication::processEvents();
    refbook::ReferenceWindow* w = nullptr;
    // The window is found by its kind among all child windows, not by caption.
    for (QMdiSubWindow* sub : main->findChildren<QMdiSubWindow*>())
        if (auto* s = dynamic_cast<refbook::ReferenceWindow*>(sub->widget()); s && s->WindowKind == 0)
            w = s;
    ASSERT_NE(w, nullptr);
    // Not every filter entry need have rows, so the entries are tried in turn until the upper list
    // fills.
    for (int i = 0; i < w->Cm1[0]->count() && w->Спр->Count() == 0; ++i)
        w->SelectFilter(0, i);
    ASSERT_GT(w->Спр->Count(), 0);
    w->Спр->SelectOnly(0);
    // Loads the lower list for the student just selected; that list, not the upper one, is what
    // gets printed.
    w->LoadDetailList();
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    EXPECT_EQ(key, "Spr0");
    // No + 1 here: this is a count of columns, and its entry 0 already stands for the numbering.
    EXPECT_EQ(offered.size(), int(w->Descriptor.detailColumns.size()));
    const office::MemorySheet* s = Saved("Справочник Итоговые оценки.ods");
    ASSERT_NE(s, nullptr);
    // Each part is trimmed before joining, and the outer trim removes the space left over when the
    // last part is empty.
    const QString names = (w->Спр->SubItem(0, 1).trimmed() + ' ' + w->Спр->SubItem(0, 2).trimmed() + ' ' +
                           w->Спр->SubItem(0, 3).trimmed()).trimmed();
    EXPECT_EQ(s->Texts(Range{2, 1, 2, 1}).at(0).at(0), "Студент: " + names);
    EXPECT_EQ(s->Texts(Range{1, 1, 1, 1}).at(0).at(0), "Итоговые оценки");
    EXPECT_EQ(s->Texts(Range{4, 2, 4, 2}).at(0).at(0), w->Descriptor.detailColumns[1].caption);
}

TEST_F(ListExportTest, OwnTemplateKeepsItsLayout)
{
    refbook::ReferenceWindow* w = Open("mnuSpravStud", 3);
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->Cm1[0]->count(), 1);
    w->SelectFilter(0, 0);
    w->Спр->SelectOnly(0);
    QDir(home).mkpath("Zivarev Iva");
    const QString own = QDir(home).filePath("Zivarev Iva/Справочник Студенты (шаблон).ots");
    // Only the presence of the file on disk matters, so it is left empty. The in-memory office
    // supplies its content, put under the same path below.
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    office::MemorySheet sheet;
    sheet.name = "Шаблон";
    sheet.cells[{1, 1}] = office::CellValue("Наш заголовок");
    // Text already in the cell of row 2 is kept as a prefix, and the filter's text is added after
    // it.
    sheet.cells[{2, 1}] = office::CellValue("Группа: ");
    sheet.cells[{4, 2}] = office::CellValue("Ф. И. О.");
    office::MemorySpreadsheet tpl;
    tpl.sheets.push_back(sheet);
    memory.PutSpreadsheet(own, tpl);
    ticks = "11";   // the numbering and the first column; the rest go
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    const office::MemorySheet* s = Saved("Справочник Студенты.ods");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Texts(Range{1, 1, 1, 1}).at(0).at(0), "Наш заголовок");   // no title of our own
    EXPECT_EQ(s->Texts(Range{2, 1, 2, 1}).at(0).at(0), "Группа: " + w->Cm1[0]->currentText());
    // The header is not filled in from the list: cell (4, 1), blank in the template, stays blank
    // although the numbering column is printed.
    EXPECT_EQ(s->Texts(Range{4, 1, 4, 2}).at(0), (QStringList{"", "Ф. И. О."}));   // the template's header
    EXPECT_TRUE(s->columnWidths.empty());
    EXPECT_TRUE(s->merged.empty());
    // The data still starts in row 5, with the row number in front of list column 1.
    EXPECT_EQ(s->Texts(Range{5, 1, 5, 2}).at(0), (QStringList{"1", w->Спр->SubItem(0, 1)}));
    EXPECT_EQ(s->UsedRange().lastColumn, 2);
    EXPECT_GT(s->formats.at({4, 1}).topBorder, 0);   // the borders are still drawn
    EXPECT_EQ(s->pageSetup, office::PageSetup{});     // the template's page
}

// For this register the printed list is the lower one: the offered columns and the header come
// from detailColumns, while row 2 still names the entry chosen in the upper filter.
TEST_F(ListExportTest, BlankRegisterExportsItsLowerList)
{
    refbook::ReferenceWindow* w = Open("mnuReestr", 21);
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->Cm1[0]->count(), 1);
    w->SelectFilter(0, 0);
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    EXPECT_EQ(key, "Spr21");
    EXPECT_EQ(offered.size(), int(w->Descriptor.detailColumns.size()));
    ASSERT_EQ(memory.SavedPaths().size(), 1);
    const office::MemorySheet& s = memory.Spreadsheet(memory.SavedPaths().front())->sheets.at(0);
    EXPECT_EQ(s.Texts(Range{2, 1, 2, 1}).at(0).at(0), w->Cm1[0]->currentText());
    EXPECT_EQ(s.Texts(Range{4, 2, 4, 2}).at(0).at(0), w->Descriptor.detailColumns[1].caption);
    EXPECT_EQ(s.UsedRange().lastColumn, int(w->Descriptor.detailColumns.size()));
}

// A long list is read as it is shown (its first screen, then its keys, its rows as they come into
// view): its print form holds every row in the list's order, sorted as the user sorted it, each
// cell as the list shows it, the rows read back from the file by the export itself. Two
// selected rows of it give those rows only, in the list's order.
TEST_F(ListExportTest, ALongListGoesOutInItsOrderAsItShowsIt)
{
    const LazyFrom lazy(3);
    refbook::ReferenceWindow* w = Open("mnuSpravStud", 3);
    ASSERT_NE(w, nullptr);
    // More students in the group shown, written as their cards write them.
    const int group = w->Cm1[0]->currentData().toInt();
    for (int i = 0; i < 12; ++i)
        AppDatabase->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, REGNOM, MEMO) VALUES (?, ?, ?, ?, ?, ?)"),
                             {dao::FieldValue(group), dao::FieldValue(QStringLiteral("Студентова%1").arg((i * 7) % 12)),
                              dao::FieldValue(QStringLiteral("Имя%1").arg(i)), dao::FieldValue(QStringLiteral("Отч")),
                              dao::FieldValue(QString::number(500 + i)),
                              dao::FieldValue(QStringLiteral("первая строка\r\nвторая"))});
    // The rows were written straight to the database, so the open list has to be read again to see
    // them.
    w->Ref();
    refbook::ListModel* model = w->Спр->Model();
    ASSERT_TRUE(model->IsLazy());
    ASSERT_GE(model->Count(), 12);
    // Sorted by the first name, last first.
    model->SortByColumn(3, true, refbook::SortText);
    // A lazy list is not ready when SortByColumn returns; the print and the comparison need the
    // finished order.
    ASSERT_TRUE(QTest::qWaitFor([model] { return !model->Loading(); }, 10000));
    const int n = w->Descriptor.lastColumn();
    w->Спр->SelectOnly(0);
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    const office::MemorySheet* s = Saved("Справочник Студенты.ods");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->UsedRange().lastRow, 4 + model->Count());
    const auto cells = s->Texts(Range{5, 1, 4 + model->Count(), n + 1});
    for (int r = 0; r < model->Count(); ++r) {
        // The first cell is the position in the sorted list, counted from 1, not a value stored
        // with the student.
        QStringList shown{QString::number(r + 1)};
        for (int k = 1; k <= n; ++k)
            shown << OneLine(model->Text(r, k));
        EXPECT_EQ(cells.at(r), shown) << "row " << r;
    }
    // Confirms that the descending sort took effect; otherwise the comparison above could pass on
    // an unsorted list.
    EXPECT_GE(model->Text(0, 3).compare(model->Text(model->Count() - 1, 3)), 0);

    // Two rows selected, the later one first: those rows, in the list's order.
    w->Спр->SetMultiSelect(true);
    w->Спр->SelectOnly(5);
    w->Спр->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    const office::MemorySheet* two = Saved("Справочник Студенты (1).ods");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->UsedRange().lastRow, 6);
    // Sheet columns 2 and 3 are list columns 1 and 2. Row 2, selected second, comes first.
    EXPECT_EQ(two->Texts(Range{5, 2, 6, 3}),
              (std::vector<QStringList>{{model->Text(2, 1), model->Text(2, 2)}, {model->Text(5, 1), model->Text(5, 2)}}));
}

// The rows of a long list that the file no longer gives (its table gone since the list was read):
// no print form, the user told why, no file.
TEST_F(ListExportTest, RowsTheFileNoLongerGivesMakeNoForm)
{
    const LazyFrom lazy(1);
    refbook::ReferenceWindow* w = Open("mnuSpravStud", 3);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Спр->Model()->IsLazy());
    // Waits until the list has finished loading, so that the missing table is met by the export
    // and not by the list's own reading.
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->Спр->Model()->Loading(); }, 10000));
    w->Спр->SelectOnly(0);
    // Renaming the table makes later reads of its rows fail while keeping the data.
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), "ALTER TABLE SPSTUD RENAME TO SPSTUD_OLD", nullptr, nullptr, nullptr),
              SQLITE_OK);
    main->Item(QStringLiteral("mnuFilePrint"))->trigger();
    // The name is restored before any check of the outcome: a failed ASSERT leaves the test at
    // once, and the other tests share this database.
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), "ALTER TABLE SPSTUD_OLD RENAME TO SPSTUD", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(ui::Dialogs::LastShown());
    // Only the fixed beginning is compared, because the text after "Ошибка: " depends on the
    // database error.
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(
        "Печатная форма справочника не создана: данные не записаны. Ошибка: "))
        << ui::Dialogs::LastShown()->text.toStdString();
    // A failure has its own status text, different from the "Печатная форма не создана." shown
    // after a cancel.
    EXPECT_EQ(main->StatusText(), "Печатная форма справочника не создана.");
    EXPECT_TRUE(memory.SavedPaths().isEmpty());
    EXPECT_EQ(memory.OpenDocuments(), 0);
    EXPECT_TRUE(QDir(QDir(home).filePath(QStringLiteral("Документы"))).entryList(QDir::Files).isEmpty());
}
