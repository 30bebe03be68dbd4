// Long lists read lazily: the rows, their order and the counts are those of the list read whole,
// and a window shows its list once when it opens.
#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_kinds.h"
#include "refbook/list_loading.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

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
    }
    static void TearDownTestSuite() { CloseDatabase(); }
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        app::ComboAutoComplete = true;
        app::UseOpenOffice = false;
        shell::Openers() = shell::WindowOpeners{};
        RegisterReferenceWindowOpeners();
        SetListFirstRows(kFirstRows);
    }
    void TearDown() override
    {
        SetListFirstRows(256);
        if (main) {
            main->UnLoadAll();
            QApplication::processEvents();
            delete main;
            main = nullptr;
            QApplication::processEvents();
        }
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

    static inline int big = 0, small = 0, empty = 0, bigCount = 0;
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
        int shownAtOnce;      // rows shown before the order of every row is made
        bool lazy;            // still read lazily once every row is in order
    } cases[] = {
        {"students by surname", 3, -1, big, 0, {2, false, SortText}, 0, false, bigCount, kFirstRows, true},
        {"students in the source's order", 3, -1, big, 0, {}, 0, false, bigCount, kFirstRows, true},
        // Orders that the first rows read do not show wait for the order of every row.
        {"surname descending", 3, -1, big, 0, {2, true, SortText}, 0, false, bigCount, bigCount, true},
        {"by date", 3, -1, big, 0, {dateColumn, false, SortDate}, 0, false, bigCount, bigCount, true},
        {"by year, descending", 3, -1, big, 0, {yearColumn, true, SortNumber}, 0, false, bigCount, bigCount, true},
        {"header click: date", 3, -1, big, 0, {2, false, SortText}, dateColumn, false, bigCount, bigCount, true},
        {"header click: Kazakh surname descending", 3, -1, big, 0, {2, false, SortText}, kazakhColumn, true, bigCount,
         bigCount, true},
        {"fewer rows than the first screen", 3, -1, small, 0, {2, false, SortText}, 0, false, 3, 3, false},
        {"no rows", 3, -1, empty, 0, {2, false, SortText}, 0, false, 0, 0, false},
        // Rows that share a key cannot be read back by key: the list is read whole.
        {"keys repeated", 3, -1, -1, 0, {2, false, SortText}, 0, false, 2 * (bigCount + 3), kFirstRows, false},
        {"final grades: students with a document of the type", 0, 0, big, 0, {}, 0, false, 9, kFirstRows, true},
        {"curriculum in its own order", 5, 0, big, 0, curriculumSort, 0, false, 7, kFirstRows, true},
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
        EXPECT_EQ(lazy.rowCount(), c.shownAtOnce);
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
    // Coming back to it later reloads it.
    main->Item("mnuSpravGr")->trigger();
    QApplication::processEvents();
    w->LastActivationTime = QTime::currentTime().addSecs(-2);
    main->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    QApplication::processEvents();
    EXPECT_EQ(loads, 1);
}
