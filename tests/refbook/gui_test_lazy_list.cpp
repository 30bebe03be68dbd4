// Long lists read lazily: the rows, their order and the counts are those of the list read whole,
// and a window shows its list once when it opens.
#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/dao_error.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "refbook/combo_lists.h"
#include "refbook/list_model.h"
#include "refbook/list_read.h"
#include "refbook/list_view.h"
#include "refbook/reference_search.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/reference_windows.h"
#include "support/progress_watch.h"
#include "support/renamed_table.h"
#include "support/search_state.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <vector>

using namespace refbook;
using dao::FieldValue;

namespace {

constexpr int kFirstRows = 4;

class LazyListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 1));
        auto group = [](const char* name) {
            AppDatabase->Execute("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue(name), FieldValue(name)});
            return GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m").toLong();
        };
        big = group("А-большая");
        small = group("Б-малая");
        empty = group("В-пустая");
        // Surnames that the database's order and the list's sorts must agree on: case, "ё",
        // Latin before Cyrillic, digits, Kazakh letters, Null and empty texts, equal surnames
        // told apart by the first name, and one name given twice.
        const char* surnames[] = {"Ёлкин",   "елкин",  "Елкина", "Smith",  "123",     "Құлов",   "Кулов",
                                  "Абаев",   "абаев",  nullptr,  "",       "Жанов",   "Ұлан",    "Үлкен",
                                  "Zeta",    "Иванов", "Иванов", "Иванов", "Иванова", "Петров",  "Петров",
                                  "Сидоров", "Әлиев",  "Аалиев", "Яковлев", "Mc Kay", "Жанов"};
        const char* names[] = {"Пётр", "Анна", "Ирина", "John", "Ноль", "Бек", "Иван", "Асан", "Асан", "Без",
                               "Пусто", "Тимур", "Ерлан", "Дана", "Zed", "Иван", "Антон", "Борис", "Мария",
                               "Олег", "Олег", "Сидор", "Әли", "Аа", "Яков", "Mac", "Тимур"};
        for (int i = 0; i < int(std::size(surnames)); ++i) {
            AppDatabase->Execute(
                "INSERT INTO SPSTUD (IDG, FAM, IM, FAMKZ, D_R, DocYr, typedoc, REGNOM) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {FieldValue(big), surnames[i] ? FieldValue(surnames[i]) : FieldValue::Null(), FieldValue(names[i]),
                 FieldValue(QString::number((i * 7) % 11)),
                 i % 5 == 0 ? FieldValue::Null() : FieldValue(QDate(2000, 1, 1).addDays((i * 37) % 400)),
                 FieldValue(2010 + (i * 3) % 8), FieldValue(i % 3 == 0 ? 0 : 1), FieldValue(QString::number(i + 1))});
        }
        // The group's curriculum, two rows at the same place.
        AppDatabase->Execute("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue("Химия")});
        const int discipline = GetSqlValue("SELECT Max(IDD) AS m FROM SPPRED", "m").toLong();
        for (int sort : {5, 3, 3, 1, 7, 2, 6})
            AppDatabase->Execute("INSERT INTO SPNAGR (IDG, IDD, SORT, VidDokum, OcPONagr, CH) VALUES (?, ?, ?, 0, ?, ?)",
                                 {FieldValue(big), FieldValue(discipline), FieldValue(sort), FieldValue(sort % 5 + 1),
                                  FieldValue(QString::number(sort * 10))});
        for (const char* s : {"Третий", "Второй", "Первый"})
            AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM) VALUES (?, ?)", {FieldValue(small), FieldValue(s)});
        bigCount = int(std::size(surnames));
        // A group longer than a window shows, every student with a document: their Kazakh surnames
        // run the other way round.
        many = group("Г-длинная");
        AppDatabase->BeginTrans();
        for (int i = 0; i < kMany; ++i)
            AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM, FAMKZ, typedoc, REGNOM) VALUES (?, ?, ?, ?, 0, ?)",
                                 {FieldValue(many), FieldValue(QString("Студент %1").arg(i, 3, 10, QChar('0'))),
                                  FieldValue("Имя"), FieldValue(QString("Тегі %1").arg(kMany - 1 - i, 3, 10, QChar('0'))),
                                  FieldValue(QString::number(1000 + i))});
        AppDatabase->CommitTrans();
    }
    static void TearDownTestSuite() { CloseDatabase(); }
    void SetUp() override
    {
        blankor::test::PrepareReferenceWindows();
        SetListFirstRows(kFirstRows);
    }
    void TearDown() override
    {
        SetListFirstRows(256);
        blankor::test::CloseMainWindow(main);
        shell::Openers() = shell::WindowOpeners{};
    }

    // Every key and every cell of the list, as a reader of the list gets them.
    static QStringList Rows(ListModel& m)
    {
        QStringList rows;
        for (int r = 0; r < m.Count(); ++r) {
            QStringList cells{m.Key(r)};
            for (int c = 1; c < m.ColumnCount(); ++c)
                cells << m.Text(r, c);
            rows << cells.join('|');
        }
        return rows;
    }
    static void WaitLoaded(ListModel& m)
    {
        EXPECT_TRUE(QTest::qWaitFor([&m] { return !m.Loading(); }, 20000));
    }

    // The students of the long group read whole into `whole` (what the lazy list must show) and
    // lazily into `view`, shown, its first rows loaded.
    void ShowLongGroup(ListModel& whole, ListView& view)
    {
        const TableDescriptor d = FillTableDescriptor(3, -1, false);
        ListFilters filters;
        filters.group = many;
        const ListStatement s = WorkingStatement(RebuildListSource(3, -1, {d.listSource, {}}, filters), true, many);
        SetListFirstRows(100000);
        whole.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        ASSERT_TRUE(LoadUpperList(whole, d.columns, app::CatalogueKeyField(3), s, {2, false, SortText}));
        SetListFirstRows(kFirstRows);
        view.resize(600, 300);
        view.SetupColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        ASSERT_TRUE(LoadUpperList(*view.Model(), d.columns, app::CatalogueKeyField(3), s, {2, false, SortText}));
        view.show();
        ASSERT_TRUE(view.Model()->IsLazy());
        WaitLoaded(*view.Model());
    }

    // The window of that menu item, opened in the main window, on the group (and the document
    // type) as the user chooses them in its filters.
    ReferenceWindow* OpenOn(const char* item, int group)
    {
        main->Item(item)->trigger();
        QApplication::processEvents();
        auto* w = dynamic_cast<ReferenceWindow*>(main->MdiArea()->activeSubWindow()->widget());
        if (!w)
            return nullptr;
        for (int i = 0; i < w->Cm1[0]->count(); ++i)
            if (ComboItemData(w->Cm1[0], i) == group)
                w->SelectFilter(0, i);
        if (w->Cm1[1]->isVisible())
            for (int i = 0; i < w->Cm1[1]->count(); ++i)
                if (ComboItemData(w->Cm1[1], i) == 0)
                    w->SelectFilter(1, i);
        QApplication::processEvents();
        return w;
    }
    void OpenMain()
    {
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1000, 700);
        main->show();
    }
    // The rows the list shows on its screen, as painted: their keys. A row read has a text in
    // every cell (" " for an empty value, and a surname in this list); a cell that shows no text
    // at all, or a row without its surname, is a row shown empty.
    static QStringList ShownRows(ListView& list, bool& anEmptyRow)
    {
        list.viewport()->repaint();
        QStringList keys;
        const QModelIndex top = list.indexAt(QPoint(0, 0));
        const QModelIndex bottom = list.indexAt(QPoint(0, list.viewport()->height() - 1));
        const int last = bottom.isValid() ? bottom.row() : list.Model()->rowCount() - 1;
        for (int r = top.isValid() ? top.row() : 0; top.isValid() && r <= last; ++r) {
            ListModel& m = *list.Model();
            for (int c = 1; c < m.columnCount(); ++c)
                if (m.data(m.index(r, c), Qt::DisplayRole).toString().isEmpty())
                    anEmptyRow = true;
            if (m.data(m.index(r, 1), Qt::DisplayRole).toString().trimmed().isEmpty())
                anEmptyRow = true;
            keys << m.Key(r);
        }
        return keys;
    }

    // The rows shown as the list is scrolled down to its end page by page.
    static QStringList ShownPageByPage(ListView& list, bool& anEmptyRow)
    {
        QStringList seen;
        for (int guard = 0; guard < 100; ++guard) {
            seen << ShownRows(list, anEmptyRow);
            QScrollBar* bar = list.verticalScrollBar();
            if (bar->value() >= bar->maximum())
                break;
            bar->setValue(bar->value() + bar->pageStep());
            QApplication::processEvents();
        }
        return seen;
    }

    static constexpr int kMany = 300;
    static inline int big = 0, small = 0, empty = 0, bigCount = 0, many = 0;
    shell::MainWindow* main = nullptr;
};

}  // namespace

TEST_F(LazyListTest, RowsOrderAndCountsAreThoseOfTheWholeList)
{
    const TableDescriptor students = FillTableDescriptor(3, -1, false);
    const int dateColumn = int(ColumnFields(students.columns).indexOf("D_R")) + 1;
    const int yearColumn = int(ColumnFields(students.columns).indexOf("DocYr")) + 1;
    const int kazakhColumn = int(ColumnFields(students.columns).indexOf("FAMKZ")) + 1;
    const TableDescriptor curriculum = FillTableDescriptor(5, 0, false);
    const ListSort curriculumSort{curriculum.sortColumn, false, curriculum.columns[size_t(curriculum.sortColumn - 1)].sortKind};
    const struct {
        const char* what;
        int kind;
        int family;
        int group;            // the filters: group (-1: every student, keys repeated by a join) and document type
        int docType;
        ListSort sort;        // the order the list is loaded in
        int clickColumn;      // then a header click on that position (0: none)
        bool clickDescending;
        int rows;
        bool keysLater;       // shown before every key is read (its order read from an index)
        bool lazy;            // still read lazily once every row is in order
    } cases[] = {
        {"students by surname", 3, -1, big, 0, {2, false, SortText}, 0, false, bigCount, true, true},
        {"students in the source's order", 3, -1, big, 0, {}, 0, false, bigCount, true, true},
        // Other orders are made by a sort job once every key is read (the list shows the source's
        // order meanwhile), as after a header click.
        {"surname descending", 3, -1, big, 0, {2, true, SortText}, 0, false, bigCount, true, true},
        {"by date", 3, -1, big, 0, {dateColumn, false, SortDate}, 0, false, bigCount, true, true},
        {"by year, descending", 3, -1, big, 0, {yearColumn, true, SortNumber}, 0, false, bigCount, true, true},
        {"header click: date", 3, -1, big, 0, {2, false, SortText}, dateColumn, false, bigCount, true, true},
        {"header click: Kazakh surname descending", 3, -1, big, 0, {2, false, SortText}, kazakhColumn, true, bigCount,
         true, true},
        {"header click: year", 3, -1, big, 0, {2, false, SortText}, yearColumn, false, bigCount, true, true},
        {"header click: surname descending", 3, -1, big, 0, {2, false, SortText}, 2, true, bigCount, true, true},
        {"fewer rows than the first screen", 3, -1, small, 0, {2, false, SortText}, 0, false, 3, false, false},
        {"no rows", 3, -1, empty, 0, {2, false, SortText}, 0, false, 0, false, false},
        // Rows that share a key cannot be read back by key: the list is read whole.
        {"keys repeated", 3, -1, -1, 0, {2, false, SortText}, 0, false, 2 * (bigCount + 3), false, false},
        {"final grades: students with a document of the type", 0, 0, big, 0, {}, 0, false, 9, true, true},
        {"curriculum in its own order", 5, 0, big, 0, curriculumSort, 0, false, 7, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TableDescriptor d = FillTableDescriptor(c.kind, c.family, false);
        ListFilters filters;
        filters.group = c.group;
        filters.docType = c.docType;
        const ListStatement s =
            c.group >= 0 ? WorkingStatement(RebuildListSource(c.kind, c.family, {d.listSource, {}}, filters), true, c.group)
                         : ListStatement{"SELECT SPSTUD.* FROM SPSTUD INNER JOIN SPGRUP ON SPGRUP.IDG IN (?, ?) "
                                         "WHERE SPSTUD.IDG IN (?, ?) ORDER BY SPSTUD.FAM, SPSTUD.IM",
                                         {FieldValue(big), FieldValue(small), FieldValue(big), FieldValue(small)}};
        auto load = [&](ListModel& m, int firstRows) {
            SetListFirstRows(firstRows);
            m.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
            ASSERT_TRUE(LoadUpperList(m, d.columns, app::CatalogueKeyField(c.kind), s, c.sort));
            if (c.clickColumn)
                m.SortByColumn(c.clickColumn, c.clickDescending, d.columns[size_t(c.clickColumn - 1)].sortKind);
        };
        ListModel whole, lazy;
        load(whole, 100000);
        load(lazy, kFirstRows);
        // Every row is counted at once; a list read in its order from an index reads the keys
        // after its first screen as they are needed.
        EXPECT_EQ(lazy.rowCount(), c.rows);
        EXPECT_EQ(lazy.Loading(), c.keysLater);
        WaitLoaded(lazy);
        EXPECT_EQ(lazy.IsLazy(), c.lazy);
        EXPECT_EQ(lazy.rowCount(), c.rows);
        EXPECT_EQ(lazy.Count(), c.rows);
        EXPECT_EQ(Rows(lazy), Rows(whole));
        if (c.rows > 0) {
            EXPECT_EQ(lazy.FindKey(whole.Key(c.rows - 1)), whole.FindKey(whole.Key(c.rows - 1)));
        }
    }
}

// A long list read lazily gives each row as the list read whole gives it at the edge of every
// slice of keys and every block of cells it reads: read down row by row from the top before any
// key beyond its first screen is read (the first row of each slice of keys, blocks growing to
// their longest), read up from the bottom (a jump to the end, then a block at a time backwards),
// and jumping to the rows on either side of each edge of a block; from a first screen of a few
// rows and of the usual 256, in the order of an index and in the source's.
TEST_F(LazyListTest, EveryRowAtTheEdgeOfEachBlockIsTheWholeListsRow)
{
    // Two slices of keys and more (4096 keys a slice), blocks of cells grown to their longest (4096).
    constexpr int kRows = 8500;
    AppDatabase->Execute("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue("Д-очень длинная"), FieldValue("Д")});
    const int group = GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m").toLong();
    AppDatabase->BeginTrans();
    for (int i = 0; i < kRows; ++i)
        AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM, FAMKZ, typedoc, REGNOM) VALUES (?, ?, ?, ?, 0, ?)",
                             {FieldValue(group), FieldValue(QString("Студент %1").arg((i * 7919) % kRows, 5, 10, QChar('0'))),
                              FieldValue(QString("Имя %1").arg(i)), FieldValue(QString("Тегі %1").arg(kRows - i)),
                              FieldValue(QString::number(100000 + i))});
    AppDatabase->CommitTrans();

    const TableDescriptor d = FillTableDescriptor(3, -1, false);
    ListFilters filters;
    filters.group = group;
    const ListStatement s = WorkingStatement(RebuildListSource(3, -1, {d.listSource, {}}, filters), true, group);
    auto rowOf = [](ListModel& m, int r) {
        QStringList cells{m.Key(r)};
        for (int c = 1; c < m.ColumnCount(); ++c)
            cells << m.Text(r, c);
        return cells.join('|');
    };
    std::vector<int> down(kRows), up(kRows), jumps;
    std::iota(down.begin(), down.end(), 0);
    std::iota(up.rbegin(), up.rend(), 0);
    for (int edge = 32; edge < kRows; edge += 32)
        for (int r : {edge - 1, edge, edge + 1})
            jumps.push_back(r);
    jumps.push_back(kRows - 1);
    const struct {
        const char* what;
        const std::vector<int>& rows;
    } walks[] = {{"down row by row", down}, {"up from the bottom", up}, {"to either side of each edge", jumps}};
    const ListSort sorts[] = {{2, false, SortText}, {}};
    for (const ListSort& sort : sorts) {
        ListModel whole;
        whole.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        SetListFirstRows(100000);
        ASSERT_TRUE(LoadUpperList(whole, d.columns, app::CatalogueKeyField(3), s, sort));
        ASSERT_FALSE(whole.IsLazy());
        ASSERT_EQ(whole.Count(), kRows);
        QStringList expected;
        for (int r = 0; r < kRows; ++r)
            expected << rowOf(whole, r);
        for (const int firstRows : {kFirstRows, 256}) {
            for (const auto& walk : walks) {
                SCOPED_TRACE(testing::Message() << (sort.column ? "by surname, " : "source's order, ") << "first screen "
                                                << firstRows << ", " << walk.what);
                ListModel lazy;
                lazy.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
                SetListFirstRows(firstRows);
                ASSERT_TRUE(LoadUpperList(lazy, d.columns, app::CatalogueKeyField(3), s, sort));
                ASSERT_TRUE(lazy.IsLazy());
                // Nothing more is read while the program is idle: every row here is read as it is asked for.
                ASSERT_TRUE(lazy.Loading());
                ASSERT_EQ(lazy.rowCount(), kRows);
                int wrong = 0;
                for (const int r : walk.rows) {
                    const QString row = rowOf(lazy, r);
                    if (row != expected.at(r) && ++wrong <= 5)
                        ADD_FAILURE() << "row " << r << ": " << testing::PrintToString(row) << ", whole: "
                                      << testing::PrintToString(expected.at(r));
                }
                EXPECT_EQ(wrong, 0);
                WaitLoaded(lazy);
                EXPECT_EQ(lazy.Count(), kRows);
            }
        }
    }
}

// A list read again (after a save) keeps the order it had where that still holds and is put in
// order again where the save moved a row: its rows are those of the list read whole each time.
TEST_F(LazyListTest, AListReadAgainIsInTheOrderOfTheWholeList)
{
    const TableDescriptor d = FillTableDescriptor(3, -1, false);
    const int dateColumn = int(ColumnFields(d.columns).indexOf("D_R")) + 1;
    ListFilters filters;
    filters.group = big;
    const ListStatement s = WorkingStatement(RebuildListSource(3, -1, {d.listSource, {}}, filters), true, big);
    const ListSort sorts[] = {{2, false, SortText}, {2, true, SortText}, {dateColumn, false, SortDate}, {}};
    // Loads the list into a model that already has its columns, as a window reads its list again.
    auto load = [&](ListModel& m, int firstRows, const ListSort& sort) {
        SetListFirstRows(firstRows);
        ASSERT_TRUE(LoadUpperList(m, d.columns, app::CatalogueKeyField(3), s, sort));
        WaitLoaded(m);
    };
    auto whole = [&](const ListSort& sort) {
        ListModel m;
        m.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        load(m, 100000, sort);
        return Rows(m);
    };
    for (const ListSort& sort : sorts) {
        SCOPED_TRACE(sort.column * 10 + int(sort.descending));
        ListModel lazy;
        lazy.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        load(lazy, kFirstRows, sort);
        ASSERT_EQ(int(lazy.OrderedKeys().size()), bigCount);
        load(lazy, kFirstRows, sort);
        EXPECT_EQ(Rows(lazy), whole(sort));
        // The save gives a row of the middle a surname and a date that put it first.
        const QString key = lazy.Key(bigCount / 2);
        const int id = key.mid(1).toInt();
        const QString surname = GetSqlValue(QStringLiteral("SELECT FAM FROM SPSTUD WHERE ID = %1").arg(id), "FAM").toString();
        const FieldValue born = GetSqlValue(QStringLiteral("SELECT D_R FROM SPSTUD WHERE ID = %1").arg(id), "D_R");
        AppDatabase->Execute("UPDATE SPSTUD SET FAM = ?, D_R = ? WHERE ID = ?",
                             {FieldValue("0 Первый"), FieldValue(QDate(1950, 1, 1)), FieldValue(id)});
        load(lazy, kFirstRows, sort);
        EXPECT_EQ(Rows(lazy), whole(sort));
        AppDatabase->Execute("UPDATE SPSTUD SET FAM = ?, D_R = ? WHERE ID = ?", {FieldValue(surname), born, FieldValue(id)});
    }
}

TEST_F(LazyListTest, StatusLineCountsEveryRow)
{
    main = new shell::MainWindow;
    main->Form_Load();
    main->resize(1000, 700);
    main->show();
    main->Item("mnuSpravStud")->trigger();
    QApplication::processEvents();
    auto* w = dynamic_cast<ReferenceWindow*>(main->MdiArea()->activeSubWindow()->widget());
    ASSERT_NE(w, nullptr);
    for (int group : {big, small, big}) {
        SCOPED_TRACE(group);
        int entry = -1;
        for (int i = 0; i < w->Cm1[0]->count(); ++i)
            if (ComboItemData(w->Cm1[0], i) == group)
                entry = i;
        ASSERT_GE(entry, 0);
        w->SelectFilter(0, entry);
        QApplication::processEvents();
        // Every row is counted at once, also while the list is being put in order.
        const int rows = group == big ? bigCount : 3;
        EXPECT_EQ(main->StatusText(), QString("Строка: 1. Всего строк: %1. Выделено строк: 1.").arg(rows));
        // A text shown after the list was loaded (the result of an import) stays once it is in order.
        shell::SetStatusText("Импорт завершен.");
        WaitLoaded(*w->Спр->Model());
        QApplication::processEvents();
        EXPECT_EQ(main->StatusText(), "Импорт завершен.");
        EXPECT_EQ(w->Спр->Model()->rowCount(), rows);
        EXPECT_EQ(w->Спр->SelectedRow(), 0);
    }
}

TEST_F(LazyListTest, AWindowLoadsItsListOnceWhenItOpens)
{
    main = new shell::MainWindow;
    main->Form_Load();
    main->resize(1000, 700);
    main->show();
    app::CurSpravKind = 3;
    // The window opens on its first group ("А-большая"), whichever group a test before left chosen.
    ASSERT_TRUE(platform::WriteSetting(QStringLiteral("User"), QStringLiteral("DG3"), QStringLiteral("0")));
    auto* w = new ReferenceWindow;
    int loads = 0;
    QObject::connect(w->Спр->Model(), &QAbstractItemModel::modelReset, [&loads] { ++loads; });
    // The load took over a second: its activation time is a second before now.
    w->LastActivationTime = QTime::currentTime().addSecs(-2);
    main->AddChild(w, QSize(900, 500));
    QApplication::processEvents();
    EXPECT_EQ(main->MdiArea()->activeSubWindow()->widget(), w);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(w->Спр->hasFocus());
    // Coming back to it later reads it again: students added, renamed and deleted meanwhile show
    // as a list read whole shows them, and only they were read again.
    main->Item("mnuSpravGr")->trigger();
    QApplication::processEvents();
    const int group = ComboItemData(w->Cm1[0], w->Cm1[0]->currentIndex());
    ListModel& list = *w->Спр->Model();
    // Later: the list has read its keys meanwhile (on a busy machine that takes more than a turn).
    WaitLoaded(list);
    const int renamed = list.Key(3).mid(1).toInt(), deleted = list.Key(10).mid(1).toInt();
    const FieldValue oldName = GetSqlValue("SELECT FAM FROM SPSTUD WHERE ID = ?", "FAM", {FieldValue(renamed)});
    AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, ?, ?)", {FieldValue(group), FieldValue("Жанов"), FieldValue("Арман")});
    const int added = GetSqlValue("SELECT Max(ID) AS m FROM SPSTUD", "m").toLong();
    AppDatabase->Execute("UPDATE SPSTUD SET FAM = ? WHERE ID = ?", {FieldValue("Яблоков"), FieldValue(renamed)});
    const char* fields[] = {"IDG", "FAM", "IM", "FAMKZ", "D_R", "DocYr", "typedoc", "REGNOM"};
    dao::Params kept{FieldValue(deleted)};
    for (const char* f : fields)
        kept.push_back(GetSqlValue(QString("SELECT %1 FROM SPSTUD WHERE ID = ?").arg(f), f, {FieldValue(deleted)}));
    AppDatabase->Execute("DELETE * FROM SPSTUD WHERE ID = ?", {FieldValue(deleted)});
    w->LastActivationTime = QTime::currentTime().addSecs(-2);
    main->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    QApplication::processEvents();
    ListModel whole;
    SetListFirstRows(100000);
    whole.SetColumns(ColumnCaptions(w->Descriptor.columns), ColumnAlignments(w->Descriptor.columns));
    const ListStatement s = WorkingStatement({w->Descriptor.listSource, {}}, true, group);
    ASSERT_TRUE(LoadUpperList(whole, w->Descriptor.columns, "ID", s, {2, false, SortText}));
    WaitLoaded(list);
    EXPECT_TRUE(Rows(list) == Rows(whole));
    EXPECT_GE(list.FindKey(QString("R%1").arg(added)), 0);
    EXPECT_EQ(list.FindKey(QString("R%1").arg(deleted)), -1);
    EXPECT_EQ(loads, 0);
    // Put back for the other tests.
    AppDatabase->Execute("DELETE * FROM SPSTUD WHERE ID = ?", {FieldValue(added)});
    AppDatabase->Execute("UPDATE SPSTUD SET FAM = ? WHERE ID = ?", {oldName, FieldValue(renamed)});
    AppDatabase->Execute("INSERT INTO SPSTUD (ID, IDG, FAM, IM, FAMKZ, D_R, DocYr, typedoc, REGNOM) VALUES (?, ?, ?, ?, ?, "
                         "?, ?, ?, ?)",
                         kept);
}

// Type-ahead finds in a long list read lazily, whatever its order and however many of its keys
// are read, the row that a look through the whole list finds: from the current row on, round to
// the top, the first whose text in the sorted column (the first column when none) begins with
// the text typed, letter case ignored; nothing for a text no row begins with (a file path).
TEST_F(LazyListTest, TypeAheadFindsTheRowTheWholeListFinds)
{
    const TableDescriptor d = FillTableDescriptor(3, -1, false);
    const int dateColumn = int(ColumnFields(d.columns).indexOf("D_R")) + 1;
    ListFilters filters;
    filters.group = big;
    const ListStatement s = WorkingStatement(RebuildListSource(3, -1, {d.listSource, {}}, filters), true, big);
    const ListSort sorts[] = {{2, false, SortText}, {2, true, SortText}, {dateColumn, false, SortDate}, {}};
    const QStringList typed = {"е",  "Е",  "ё",   "Ёлк", "ив", "ИВАНОВ", "Иванова", "1",          "s", "mc ",
                               "Қ",  "ұ",  "Үлк", "я",   "а",  "Аа",     " ",       "/home/user", "zz", "01.",
                               "0 ", "Ә", "ЖАН", "Petrov"};
    for (const ListSort& sort : sorts) {
        SCOPED_TRACE(sort.column * 10 + int(sort.descending));
        ListModel whole, lazy;
        SetListFirstRows(100000);
        whole.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        ASSERT_TRUE(LoadUpperList(whole, d.columns, app::CatalogueKeyField(3), s, sort));
        SetListFirstRows(kFirstRows);
        lazy.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        ASSERT_TRUE(LoadUpperList(lazy, d.columns, app::CatalogueKeyField(3), s, sort));
        ASSERT_TRUE(lazy.IsLazy());
        // In another order than the source's once its sort job is done (the keys of a list in the
        // source's order are still being read).
        EXPECT_TRUE(QTest::qWaitFor([&lazy] { return !lazy.Sorting(); }, 20000));
        const int column = whole.TypeAheadColumn();
        EXPECT_EQ(lazy.TypeAheadColumn(), column);
        for (const QString& text : typed) {
            for (const int from : {0, 5, bigCount - 1}) {
                SCOPED_TRACE(text.toStdString() + " from " + std::to_string(from));
                int expected = -1;
                for (int i = 0; i < bigCount && expected < 0; ++i)
                    if (whole.Text((from + i) % bigCount, column).startsWith(text, Qt::CaseInsensitive))
                        expected = (from + i) % bigCount;
                EXPECT_EQ(whole.FindByPrefix(text, from), expected);
                const int found = lazy.FindByPrefix(text, from);
                EXPECT_EQ(found < 0 ? QString() : lazy.Key(found), expected < 0 ? QString() : whole.Key(expected));
            }
        }
        // The view's own type-ahead asks the model, from the row after the current one; without a
        // match the current row stays.
        ListView view;
        view.SetupColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        ASSERT_TRUE(LoadUpperList(*view.Model(), d.columns, app::CatalogueKeyField(3), s, sort));
        EXPECT_TRUE(QTest::qWaitFor([&view] { return !view.Model()->Sorting(); }, 20000));
        view.SelectOnly(0);
        view.keyboardSearch("Ив");
        const int row = whole.FindByPrefix("Ив", 1);
        EXPECT_EQ(view.SelectedRow() < 0 ? QString() : view.Key(view.SelectedRow()), whole.Key(row < 0 ? 0 : row));
    }
}

// A row deleted elsewhere after the list was read is never shown empty: a row shown before stays
// as it was read, one not read yet (whether its key was read or not) leaves the list when it comes
// into view, and the count is that of the rows the list shows.
TEST_F(LazyListTest, ARowDeletedUnderneathLeavesTheListWhenItComesIntoView)
{
    const TableDescriptor d = FillTableDescriptor(3, -1, false);
    ListFilters filters;
    filters.group = many;
    const ListStatement s = WorkingStatement(RebuildListSource(3, -1, {d.listSource, {}}, filters), true, many);
    for (const bool keysRead : {false, true}) {
        SCOPED_TRACE(keysRead);
        ListModel whole, lazy;
        SetListFirstRows(100000);
        whole.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        ASSERT_TRUE(LoadUpperList(whole, d.columns, app::CatalogueKeyField(3), s, {2, false, SortText}));
        SetListFirstRows(kFirstRows);
        lazy.SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        ASSERT_TRUE(LoadUpperList(lazy, d.columns, app::CatalogueKeyField(3), s, {2, false, SortText}));
        if (keysRead)
            WaitLoaded(lazy);
        // The first screen has been read (and shown); row 250 not yet.
        lazy.PrepareRows(0, 3);
        QStringList expected = Rows(whole);
        const int shown = 2, unread = 250;
        const QString shownKey = whole.Key(shown), unreadKey = whole.Key(unread);
        expected.removeAt(unread);
        std::vector<dao::Params> deleted;
        for (const int row : {shown, unread}) {
            const FieldValue id(whole.Key(row).mid(1).toInt());
            deleted.push_back({id, FieldValue(many), FieldValue(whole.Text(row, 1)), FieldValue(whole.Text(row, 4)),
                               GetSqlValue("SELECT REGNOM FROM SPSTUD WHERE ID = ?", "REGNOM", {id})});
            AppDatabase->Execute("DELETE * FROM SPSTUD WHERE ID = ?", {id});
        }
        // A reader going down the list, as a view scrolled through it.
        for (int r = 0; r < lazy.Count(); r += 20)
            lazy.PrepareRows(r, r + 19);
        EXPECT_EQ(lazy.Count(), kMany - 1);
        EXPECT_EQ(lazy.rowCount(), kMany - 1);
        EXPECT_TRUE(Rows(lazy) == expected);
        EXPECT_EQ(lazy.FindKey(unreadKey), -1);
        EXPECT_EQ(lazy.FindKey(shownKey), shown);
        // Put back for the other tests.
        for (const dao::Params& student : deleted)
            AppDatabase->Execute(
                "INSERT INTO SPSTUD (ID, IDG, FAM, IM, FAMKZ, typedoc, REGNOM) VALUES (?, ?, ?, 'Имя', ?, 0, ?)", student);
    }
}

// "Студенты" open beside "Итоговые оценки документов": students deleted there never show in the
// students list as empty rows when the user scrolls it without going back to it; its count is
// the count of the rows it shows, and going back to it reads it again.
TEST_F(LazyListTest, AStudentDeletedInAnotherWindowNeverShowsAsAnEmptyRow)
{
    OpenMain();
    ReferenceWindow* students = OpenOn("mnuSpravStud", many);
    ASSERT_NE(students, nullptr);
    ListView& list = *students->Спр;
    ASSERT_EQ(list.Count(), kMany);
    bool anEmptyRow = false;
    const QStringList first = ShownRows(list, anEmptyRow);
    ASSERT_FALSE(first.isEmpty());
    const QString shownKey = first.at(1);
    const QString unreadKey = list.Key(kMany - 20);
    const QString beforeKey = list.Key(kMany - 21);
    const QString beforeName = list.SubItem(kMany - 21, 1);
    // The students as the file has them, put back at the end.
    std::vector<dao::Params> deleted;
    for (const QString& key : {unreadKey, shownKey}) {
        const FieldValue id(key.mid(1).toInt());
        deleted.push_back({id, FieldValue(many), GetSqlValue("SELECT FAM FROM SPSTUD WHERE ID = ?", "FAM", {id}),
                            GetSqlValue("SELECT FAMKZ FROM SPSTUD WHERE ID = ?", "FAMKZ", {id}),
                            GetSqlValue("SELECT REGNOM FROM SPSTUD WHERE ID = ?", "REGNOM", {id})});
    }

    ReferenceWindow* grades = OpenOn("mnuSpravItOc", many);
    ASSERT_NE(grades, nullptr);
    ASSERT_NE(grades, students);
    // Each student clicked in the grades window and deleted with the Delete key.
    ListView& gradesList = *grades->Спр;
    for (const QString& key : {unreadKey, shownKey}) {
        const int row = gradesList.Model()->FindKey(key);
        ASSERT_GE(row, 0);
        const QModelIndex cell = gradesList.Model()->index(row, 1);
        gradesList.scrollTo(cell);
        QApplication::processEvents();
        QTest::mouseClick(gradesList.viewport(), Qt::LeftButton, {}, gradesList.visualRect(cell).center());
        QApplication::processEvents();
        ASSERT_EQ(gradesList.SelectedRow(), row);
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        QTest::keyClick(&gradesList, Qt::Key_Delete);
        QApplication::processEvents();
        EXPECT_EQ(GetRecordCount("SELECT * FROM SPSTUD WHERE ID=?", {FieldValue(key.mid(1).toInt())}), 0);
        EXPECT_EQ(main->StatusText(), "Удалено строк: 1");
    }
    EXPECT_EQ(main->MdiArea()->activeSubWindow()->widget(), grades);

    // The students list, scrolled down to its end page by page.
    const QStringList seen = ShownPageByPage(list, anEmptyRow);
    EXPECT_FALSE(anEmptyRow);
    EXPECT_FALSE(seen.contains(unreadKey));
    EXPECT_TRUE(seen.contains(shownKey));  // shown before: as it was read
    EXPECT_EQ(list.Count(), kMany - 1);
    EXPECT_EQ(list.Model()->rowCount(), kMany - 1);
    EXPECT_EQ(list.Model()->FindKey(unreadKey), -1);
    EXPECT_EQ(list.Model()->FindKey(beforeKey), kMany - 21);
    EXPECT_EQ(list.SubItem(kMany - 21, 1), beforeName);

    // Back in the students window: the list is read again.
    students->LastActivationTime = QTime::currentTime().addSecs(-2);
    main->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(students->parentWidget()));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(list.Count(), kMany - 2);
    EXPECT_EQ(list.Model()->FindKey(shownKey), -1);
    EXPECT_TRUE(main->StatusText().contains(QString("Всего строк: %1.").arg(kMany - 2))) << main->StatusText().toStdString();
    for (const dao::Params& student : deleted)
        AppDatabase->Execute("INSERT INTO SPSTUD (ID, IDG, FAM, IM, FAMKZ, typedoc, REGNOM) VALUES (?, ?, ?, 'Имя', ?, 0, ?)",
                             student);
}

// A click on a column header sorts the list; the selected student stays selected and the list
// shows him where he now stands, in either direction and also when the sort is made on threads of
// its own.
TEST_F(LazyListTest, AfterAHeaderClickTheSelectedRowIsInView)
{
    OpenMain();
    ReferenceWindow* w = OpenOn("mnuSpravStud", many);
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    ASSERT_TRUE(list.Model()->IsLazy());
    list.SelectOnly(5);
    list.setFocus();
    QApplication::processEvents();
    const QString key = list.Key(5);
    const int section = int(ColumnFields(w->Descriptor.columns).indexOf("FAMKZ"));
    ASSERT_GT(section, 0);
    QHeaderView* header = list.header();
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        ASSERT_LT(at.x(), header->viewport()->width());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list.Model()->Loading(); }, 20000));
        QApplication::processEvents();
        EXPECT_EQ(w->Descriptor.sortColumn, section + 1);
        EXPECT_EQ(w->Descriptor.sortDescending, descending);
        const int row = list.SelectedRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(list.Key(row), key);
        // The student's Kazakh surname runs the other way: he moved to the far end of the list.
        EXPECT_EQ(row, descending ? 5 : kMany - 1 - 5);
        EXPECT_TRUE(list.viewport()->rect().intersects(list.visualRect(list.Model()->index(row, 1))));
        EXPECT_TRUE(main->StatusText().startsWith(QString("Строка: %1. Всего строк: %2.").arg(row + 1).arg(kMany)))
            << main->StatusText().toStdString();
    }
}

// "Найти далее" in a long list read lazily selects, call after call, the rows whose cell matches
// the text as Like matches it with the letter case ignored, in the list's order, each by its key
// (those the same list read whole matches), then says the pass is over: searched at once after the
// window opened (its keys still being read), whole cells or parts, a pattern, another column, and
// in the order of a sort by another column.
TEST_F(LazyListTest, FindNextSelectsTheMatchingRowsByKey)
{
    OpenMain();
    const struct {
        const char* name;
        int group;
        const char* field;   // the column searched
        const char* text;
        int zel;             // 1: the whole cell
        const char* sortBy;  // the column the list is sorted by first (null: as it opens)
        bool descending;
    } cases[] = {
        {"surnames, whole cells", big, "FAM", "ИВАНОВ", 1, nullptr, false},
        {"a part, ё apart from е", big, "FAM", "елк", 0, nullptr, false},
        {"a pattern in a long group", many, "FAM", "студент 2#5", 1, nullptr, false},
        {"a part in a long group", many, "FAM", "1", 0, nullptr, false},
        {"another column", big, "IM", "асан", 1, nullptr, false},
        {"sorted by another column", many, "FAM", "студент 1?7", 1, "FAMKZ", false},
        {"sorted down", big, "FAM", "ов", 0, "FAM", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The long group chosen in the filter of a window open on another one and searched at
        // once: its keys are still being read.
        const bool atOnce = c.group == many && !c.sortBy;
        ReferenceWindow* w = OpenOn("mnuSpravStud", atOnce ? small : c.group);
        ASSERT_NE(w, nullptr);
        ListView& list = *w->Спр;
        const QStringList fields = ColumnFields(w->Descriptor.columns);
        const int column = int(fields.indexOf(QString::fromLatin1(c.field)));
        ASSERT_GT(column, 0);
        if (c.sortBy) {
            const int sortColumn = int(fields.indexOf(QString::fromLatin1(c.sortBy))) + 1;
            w->Descriptor.sortColumn = sortColumn;
            w->Descriptor.sortDescending = c.descending;
            w->Ref();
        }
        // What the same list read whole matches, in its order: the keys the search is to select.
        ListModel whole;
        {
            const int first = ListFirstRows();
            SetListFirstRows(100000);
            whole.SetColumns(ColumnCaptions(w->Descriptor.columns), ColumnAlignments(w->Descriptor.columns));
            const int sc = w->Descriptor.sortColumn;
            const ListSort sort{sc, w->Descriptor.sortDescending, w->Descriptor.columns[size_t(sc - 1)].sortKind};
            ListFilters filters;
            filters.group = c.group;
            ASSERT_TRUE(LoadUpperList(whole, w->Descriptor.columns, app::CatalogueKeyField(3),
                                      WorkingStatement(RebuildListSource(3, -1, w->ListSource, filters), true, c.group), sort));
            WaitLoaded(whole);
            SetListFirstRows(first);
        }
        QStringList expected;
        for (int r = 0; r < whole.Count(); ++r)
            if (SearchMatches(whole.Text(r, column), QString::fromUtf8(c.text), c.zel == 1))
                expected << whole.Key(r);
        ASSERT_FALSE(expected.isEmpty());
        if (atOnce) {
            for (int i = 0; i < w->Cm1[0]->count(); ++i)
                if (ComboItemData(w->Cm1[0], i) == many)
                    w->SelectFilter(0, i);
            ASSERT_TRUE(list.Model()->IsLazy());
            EXPECT_TRUE(list.Model()->Loading());
        }
        int field = GetSqlValue("SELECT IDNT FROM NAMETABLE WHERE nomTable=3 AND xpole=?", "IDNT",
                                {FieldValue(column)})
                        .toLong();
        ASSERT_GT(field, 0);
        app::SearchSpravKind = 3;
        blankor::test::StartNewSearch();
        ui::Dialogs::ClearScript();
        QStringList found;
        for (int call = 0; call <= expected.size() && ui::Dialogs::Shown().empty(); ++call) {
            QString text = QString::fromUtf8(c.text);
            int nap = 0, razd = 0, zel = c.zel;
            w->поиск(text, field, nap, razd, zel, app::SearchPosition);
            QApplication::processEvents();
            if (!ui::Dialogs::Shown().empty())
                break;
            const int row = list.SelectedRow();
            ASSERT_GE(row, 0);
            found << list.Key(row);
            EXPECT_TRUE(list.viewport()->rect().intersects(list.visualRect(list.Model()->index(row, column))));
        }
        EXPECT_EQ(found, expected);
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text, QStringLiteral("Поиск завершен."));
        if (c.sortBy) {
            w->Descriptor.sortColumn = 2;
            w->Descriptor.sortDescending = false;
        }
        if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->close();
        QApplication::processEvents();
    }
}

// A click on a column header of a long list sorts it as long work: the dialog "Идет сортировка..."
// is up while the sort is made (here at once) and the click returns with the rows in the column's
// order, the row selected before still selected; "Отмена" in the dialog leaves the rows in their
// order and the list sorted as it was.
TEST_F(LazyListTest, AHeaderClickShowsTheSortsProgressAndCancelKeepsTheOrder)
{
    OpenMain();
    ReferenceWindow* w = OpenOn("mnuSpravStud", many);
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    ASSERT_TRUE(list.Model()->IsLazy());
    WaitLoaded(*list.Model());
    list.SelectOnly(5);
    list.setFocus();
    QApplication::processEvents();
    const QString selected = list.Key(5);
    const QStringList fields = ColumnFields(w->Descriptor.columns);
    const int kazakh = int(fields.indexOf("FAMKZ"));
    const int surname = int(fields.indexOf("FAM"));
    ASSERT_GT(kazakh, 0);
    ASSERT_GT(surname, 0);
    QHeaderView* header = list.header();
    auto click = [&](int section) {
        list.horizontalScrollBar()->setValue(0);
        list.scrollTo(list.Model()->index(list.SelectedRow(), section));
        QApplication::processEvents();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    auto keys = [&list] {
        QStringList k;
        for (int r = 0; r < list.Count(); ++r)
            k << list.Key(r);
        return k;
    };
    {
        QStringList texts;
        blankor::test::WhenProgressShows watch([&texts](QProgressDialog* dialog) { texts << dialog->labelText(); });
        click(kazakh);
        EXPECT_GE(watch.Shown(), 1);
        EXPECT_TRUE(texts.contains(QStringLiteral("Идет сортировка..."))) << texts.join('|').toStdString();
        // The click has returned with the list in the order of the Kazakh surnames, which run the
        // other way round.
        EXPECT_FALSE(list.Model()->Sorting());
        QStringList reversed = keys();
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(list.Key(0), GetSqlValue("SELECT ID FROM SPSTUD WHERE IDG = ? ORDER BY FAMKZ", "ID", {FieldValue(many)})
                                   .toString()
                                   .prepend('R'));
        EXPECT_EQ(list.SelectedRow(), kMany - 1 - 5);
        EXPECT_EQ(list.Key(list.SelectedRow()), selected);
        EXPECT_EQ(header->sortIndicatorSection(), kazakh);
        EXPECT_EQ(w->Descriptor.sortColumn, kazakh + 1);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    {
        const QStringList before = keys();
        blankor::test::WhenProgressShows watch([](QProgressDialog* dialog) { blankor::test::PressCancel(dialog); });
        click(surname);
        EXPECT_GE(watch.Shown(), 1);
        EXPECT_FALSE(list.Model()->Sorting());
        QApplication::processEvents();
        EXPECT_EQ(keys(), before);
        EXPECT_EQ(list.Key(list.SelectedRow()), selected);
        EXPECT_EQ(header->sortIndicatorSection(), kazakh);
        EXPECT_EQ(w->Descriptor.sortColumn, kazakh + 1);
        EXPECT_FALSE(w->Descriptor.sortDescending);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    w->Descriptor.sortColumn = 2;
}

// A long list read lazily whose table is renamed under the window (as another program would
// change the file): scrolled to its end, it shows no row rather than rows with empty cells, and
// the user is told once; the table back and the list refreshed, every page has its rows; a sort
// whose column cannot be read is told and keeps the rows.
TEST_F(LazyListTest, AListWhoseRowsCannotBeReadIsToldOnceAndShowsNoEmptyRow)
{
    OpenMain();
    ReferenceWindow* w = OpenOn("mnuSpravStud", many);
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    ASSERT_TRUE(list.Model()->IsLazy());
    WaitLoaded(*list.Model());
    const QString missing = dao::ErrorDescription(dao::err::TableNotFound, "SPSTUD");
    auto messages = [] {
        QStringList texts;
        for (const ui::ShownBox& box : ui::Dialogs::Shown())
            texts << box.text;
        return texts;
    };
    ui::Dialogs::ClearScript();
    {
        blankor::test::RenamedTable away("SPSTUD");
        ASSERT_TRUE(away.ok());
        list.scrollToBottom();
        QApplication::processEvents();
        list.viewport()->repaint();
        QApplication::processEvents();
        EXPECT_EQ(messages(), QStringList{"Не удалось прочитать строки списка: " + missing});
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Model()->rowCount(), 0);
        EXPECT_TRUE(main->StatusText().contains("Всего строк: 0.")) << main->StatusText().toStdString();
    }

    ui::Dialogs::ClearScript();
    main->Item("mnuViewRefresh")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(list.Count(), kMany);
    list.scrollToTop();
    QApplication::processEvents();
    bool anEmptyRow = false;
    QStringList seen = ShownPageByPage(list, anEmptyRow);
    seen.removeDuplicates();
    EXPECT_FALSE(anEmptyRow);
    EXPECT_EQ(seen.size(), kMany);
    EXPECT_EQ(messages(), QStringList{});

    // A header click with the table gone again: the column cannot be read for the sort.
    WaitLoaded(*list.Model());
    const int section = int(ColumnFields(w->Descriptor.columns).indexOf("FAMKZ"));
    ASSERT_GT(section, 0);
    const QStringList before = Rows(*list.Model());
    blankor::test::RenamedTable away("SPSTUD");
    ASSERT_TRUE(away.ok());
    QHeaderView* header = list.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                             header->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(messages(), QStringList{"Не удалось прочитать столбец для сортировки: " + missing});
    EXPECT_FALSE(list.Model()->Sorting());
    EXPECT_EQ(list.Count(), kMany);
    away.Back();
    EXPECT_EQ(Rows(*list.Model()), before);
}

// A reader that asks the model for a cell never has the database read in that call: a row no one
// prepared shows no text until the list's background work has read it, then shows its cells; the
// rows a view paints are read before it paints them.
TEST_F(LazyListTest, DataNeverReadsTheDatabase)
{
    ListModel whole;
    ListView view;
    ASSERT_NO_FATAL_FAILURE(ShowLongGroup(whole, view));
    ListModel& m = *view.Model();
    int statements = 0;
    AppDatabase->WatchStatements([&statements](const QString&) { ++statements; });
    const int far = kMany - 10;
    const QModelIndex cell = m.index(far, 4);  // not the surname, whose texts the list holds
    EXPECT_EQ(m.data(cell, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(statements, 0);
    int changed = 0;
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&changed](const QModelIndex& a, const QModelIndex& b) {
        if (a.row() <= far && far <= b.row())
            ++changed;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed > 0; }, 5000));
    AppDatabase->WatchStatements({});
    EXPECT_GT(statements, 0);
    for (int c = 1; c < m.ColumnCount(); ++c)
        EXPECT_EQ(m.data(m.index(far, c), Qt::DisplayRole).toString(), whole.Text(far, c)) << c;
    // The rows a view paints are read before it paints them: none shows empty.
    view.scrollTo(m.index(far - 100, 1), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    bool anEmptyRow = false;
    const QStringList shown = ShownRows(view, anEmptyRow);
    EXPECT_FALSE(anEmptyRow);
    EXPECT_FALSE(shown.isEmpty());
}

// "Студенты" sorted by a column of its own choosing: a switch to a long group shows the group at
// once in the source's order while its sort is made (the program keeps answering), then in the
// chosen order with its first row selected at the top, as a list read whole shows it.
TEST_F(LazyListTest, ASwitchToALongGroupKeepsTheChosenSortWithoutWaitingForIt)
{
    OpenMain();
    ReferenceWindow* w = OpenOn("mnuSpravStud", small);
    ASSERT_NE(w, nullptr);
    const int kazakh = int(ColumnFields(w->Descriptor.columns).indexOf("FAMKZ"));
    w->Descriptor.sortColumn = kazakh + 1;
    w->Descriptor.sortDescending = false;
    w->Ref();
    WaitLoaded(*w->Спр->Model());
    ListView& list = *w->Спр;
    int entry = -1;
    for (int i = 0; i < w->Cm1[0]->count(); ++i)
        if (ComboItemData(w->Cm1[0], i) == many)
            entry = i;
    ASSERT_GE(entry, 0);
    w->SelectFilter(0, entry);
    // Shown before its order is made: the rows are counted, the first one selected.
    EXPECT_TRUE(list.Model()->Sorting());
    EXPECT_EQ(list.Count(), kMany);
    EXPECT_EQ(list.SelectedRow(), 0);
    WaitLoaded(*list.Model());
    ListModel whole;
    SetListFirstRows(100000);
    whole.SetColumns(ColumnCaptions(w->Descriptor.columns), ColumnAlignments(w->Descriptor.columns));
    const ListStatement s = WorkingStatement({w->Descriptor.listSource, {}}, true, many);
    ASSERT_TRUE(LoadUpperList(whole, w->Descriptor.columns, "ID", s, {kazakh + 1, false, SortText}));
    EXPECT_TRUE(Rows(*list.Model()) == Rows(whole));
    EXPECT_EQ(list.SelectedRow(), 0);
    EXPECT_EQ(list.Key(0), whole.Key(0));
    EXPECT_EQ(list.header()->sortIndicatorSection(), kazakh);
    EXPECT_TRUE(list.viewport()->rect().intersects(list.visualRect(list.Model()->index(0, 1))));
}

// A list closed (or read again) while its sort is being made: the job is stopped and waited for,
// and never comes back into the list that went.
TEST_F(LazyListTest, ASortNeverReturnsIntoAListThatWent)
{
    const TableDescriptor d = FillTableDescriptor(3, -1, false);
    const int kazakh = int(ColumnFields(d.columns).indexOf("FAMKZ")) + 1;
    ListFilters filters;
    filters.group = many;
    const ListStatement s = WorkingStatement(RebuildListSource(3, -1, {d.listSource, {}}, filters), true, many);
    for (int turns = 0; turns < 12; ++turns) {
        SCOPED_TRACE(turns);
        auto list = std::make_unique<ListModel>();
        list->SetColumns(ColumnCaptions(d.columns), ColumnAlignments(d.columns));
        ASSERT_TRUE(LoadUpperList(*list, d.columns, app::CatalogueKeyField(3), s, {2, false, SortText}));
        WaitLoaded(*list);
        // Sorts by the Kazakh surname the list took.
        int sorted = 0;
        QObject::connect(list.get(), &ListModel::sortedBy, [&sorted, kazakh](int column) { sorted += column == kazakh - 1; });
        list->SortByColumn(kazakh, turns % 2 == 1, SortText);
        ASSERT_TRUE(list->Sorting());
        // Gone (or read again) at another moment of the sort each turn.
        for (int i = 0; i < turns % 4; ++i)
            QApplication::processEvents();
        if (turns % 3 == 2) {
            const int before = sorted;
            ASSERT_TRUE(LoadUpperList(*list, d.columns, app::CatalogueKeyField(3), s, {2, false, SortText}));
            EXPECT_FALSE(list->Sorting());
            QTest::qWait(20);
            EXPECT_EQ(sorted, before);
            EXPECT_EQ(list->TypeAheadColumn(), 1);
        }
        list.reset();
        QTest::qWait(5);
    }
}

// Long work paints its windows from the tick of a long statement: a list that wants rows then
// (painted, or asked for by a reader) runs nothing on the connection, which is mid-step, and reads
// them once the statement has ended.
TEST_F(LazyListTest, AListReadDuringATickedStatementWaitsForIt)
{
    ListModel whole;
    ListView view;
    ASSERT_NO_FATAL_FAILURE(ShowLongGroup(whole, view));
    ListModel& m = *view.Model();

    const int far = kMany - 10;
    int ticks = 0;
    bool inTick = false;
    int startedInTick = 0;
    int changedInTick = 0;
    AppDatabase->WatchStatements([&](const QString&) {
        if (inTick)
            ++startedInTick;
    });
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        if (inTick && a.row() <= far && far <= b.row())
            ++changedInTick;
    });
    {
        dao::TickScope ticking(*AppDatabase, [&] {
            inTick = true;
            if (++ticks == 1) {
                // The user's view scrolls to rows not read yet, and a reader asks for one.
                view.scrollTo(m.index(far, 1), QAbstractItemView::PositionAtTop);
                EXPECT_EQ(m.data(m.index(far, 4), Qt::DisplayRole).toString(), QString());
            }
            // What a job's step does: the windows paint, timers run.
            view.viewport()->repaint();
            QApplication::processEvents();
            inTick = false;
            return true;
        });
        const auto n = AppDatabase->FirstRowValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD AS a, SPSTUD AS b"),
                                                  QStringLiteral("n"));
        ASSERT_TRUE(n.has_value());
        EXPECT_GT(n->toLong(), 0);
    }
    AppDatabase->WatchStatements({});
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(startedInTick, 0);
    EXPECT_EQ(changedInTick, 0);
    // Once the statement has ended, the rows are read and shown as a list read whole shows them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m.data(m.index(far, 4), Qt::DisplayRole).toString().isEmpty(); }, 20000));
    for (int c = 1; c < m.ColumnCount(); ++c)
        EXPECT_EQ(m.data(m.index(far, c), Qt::DisplayRole).toString(), whole.Text(far, c)) << c;
    bool anEmptyRow = false;
    ShownRows(view, anEmptyRow);
    EXPECT_FALSE(anEmptyRow);
}

// While the windows' thread waits for a call that works on the open file from a thread of its own
// (the organisation's settings read, say), the windows paint and timers run: a list that wants rows
// then runs nothing on the connection the call is using, and reads them once the call has ended.
TEST_F(LazyListTest, AListReadWhileACallWorksOnTheFileWaitsForIt)
{
    ListModel whole;
    ListView view;
    ASSERT_NO_FATAL_FAILURE(ShowLongGroup(whole, view));
    ListModel& m = *view.Model();
    const int far = kMany - 10;
    QThread* const windows = QThread::currentThread();
    std::atomic<bool> inCall{false};
    std::atomic<int> startedHereInCall{0};
    AppDatabase->WatchStatements([&](const QString&) {
        if (inCall && QThread::currentThread() == windows)
            ++startedHereInCall;
    });
    bool scrolled = false;
    QTimer::singleShot(20, &view, [&] {
        // The user's view scrolls to rows not read yet, and a reader asks for one.
        view.scrollTo(m.index(far, 1), QAbstractItemView::PositionAtTop);
        view.viewport()->repaint();
        EXPECT_EQ(m.data(m.index(far, 4), Qt::DisplayRole).toString(), QString());
        scrolled = true;
    });
    const QThread* worker = ui::LongWork::Call([&] {
        inCall = true;
        for (int i = 0; i < 100 && !scrolled; ++i)
            QThread::msleep(10);
        const auto n = AppDatabase->FirstRowValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD AS a, SPSTUD AS b"),
                                                  QStringLiteral("n"));
        EXPECT_TRUE(n.has_value());
        QThread::msleep(100);  // timers keep running on the windows' thread meanwhile
        inCall = false;
        return QThread::currentThread();
    });
    EXPECT_NE(worker, windows);
    EXPECT_TRUE(scrolled);
    AppDatabase->WatchStatements({});
    EXPECT_EQ(startedHereInCall, 0);
    // Once the call has ended, the rows are read and shown as a list read whole shows them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m.data(m.index(far, 4), Qt::DisplayRole).toString().isEmpty(); }, 20000));
    for (int c = 1; c < m.ColumnCount(); ++c)
        EXPECT_EQ(m.data(m.index(far, c), Qt::DisplayRole).toString(), whole.Text(far, c)) << c;
}

// A list the database failed is not an empty list: after its failure has been told, "Печать
// документов" and Find tell that failure again instead of calling the list empty, and Find whose
// field cannot be looked up fails as a command (its caller tells the error) instead of saying nothing.
TEST_F(LazyListTest, AFailedListIsToldAsFailedNotAsEmpty)
{
    OpenMain();
    ReferenceWindow* w = OpenOn("mnuSpravStud", small);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Спр->Count(), 3);
    auto messages = [] {
        QStringList texts;
        for (const ui::ShownBox& box : ui::Dialogs::Shown())
            texts << box.text;
        return texts;
    };
    blankor::test::RenamedTable away("SPSTUD");
    ASSERT_TRUE(away.ok());
    ui::Dialogs::ClearScript();
    main->Item("mnuViewRefresh")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(w->Спр->Count(), 0);
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1);
    const QString failure = told[0];
    EXPECT_TRUE(failure.contains(dao::ErrorDescription(dao::err::TableNotFound, "SPSTUD"))) << failure.toStdString();

    // The command's own message is the failure; the window's activation after it may read the list
    // anew (a second later) and tell that read's failure too, never an empty list.
    auto onlyTheFailure = [&failure](const QStringList& texts) {
        return !texts.isEmpty() && texts.count(failure) == texts.size();
    };
    ui::Dialogs::ClearScript();
    ASSERT_TRUE(w->RunCommand("PrintV"));
    QApplication::processEvents();
    EXPECT_PRED1(onlyTheFailure, messages());

    app::SearchSpravKind = 3;
    blankor::test::StartNewSearch();
    QString text = "петров";
    int field = GetSqlValue("SELECT IDNT FROM NAMETABLE WHERE nomTable=3 AND xpole=1", "IDNT").toLong();
    int nap = 0, razd = 0, zel = 0;
    ui::Dialogs::ClearScript();
    w->поиск(text, field, nap, razd, zel, app::SearchPosition);
    QApplication::processEvents();
    EXPECT_PRED1(onlyTheFailure, messages());

    blankor::test::RenamedTable names("NAMETABLE");
    ASSERT_TRUE(names.ok());
    ui::Dialogs::ClearScript();
    EXPECT_THROW(w->поиск(text, field, nap, razd, zel, app::SearchPosition), dao::DaoError);
    EXPECT_EQ(messages(), QStringList{});
}
