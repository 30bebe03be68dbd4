// A command acts on the row the user meant when he gave it, whatever comes in between: find-next
// goes on after the row it found last when the list has been sorted or read again since; an
// activation that comes while the lists may not be read (a call working on the file) selects the
// row that was selected by its key once they may, and what is typed meanwhile finds its row then.
// On a group of 300 students in several sorts, read whole and lazily.
#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "refbook/combo_lists.h"
#include "refbook/descriptors.h"
#include "refbook/list_model.h"
#include "refbook/list_read.h"
#include "refbook/list_view.h"
#include "refbook/reference_search.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/reference_windows.h"
#include "support/search_state.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace refbook;
using dao::FieldValue;

namespace {

constexpr int kStudents = 300;
constexpr int kFirstScreen = 16;  // rows a lazy list reads at once

enum class Sort { AsOpened, ByNameAscending, ByNameDescending, ByFirstName };
enum class Between { SortByNameDescending, SortByFirstName, SortByNameAscending, ReloadAfterAWriteElsewhere };
enum class Size { Whole, Lazy };

int group = 0;
int otherGroup = 0;

// Surnames one way, first names another (a surname's number and its first name's are far apart),
// entered in a third order: every sort puts the students elsewhere.
QString Surname(int i) { return QStringLiteral("Фамилия-Студентова%1").arg(i, 4, 10, QLatin1Char('0')); }
QString FirstName(int i) { return QStringLiteral("Имя%1").arg((i * 7919) % 1000, 4, 10, QLatin1Char('0')); }

class CommandTargets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 1));
        auto newGroup = [](const QString& name) {
            AppDatabase->Execute("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue(name), FieldValue(name)});
            return int(GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m").toLong());
        };
        AppDatabase->BeginTrans();
        otherGroup = newGroup("А-другая");
        group = newGroup("Б-большая");
        for (int n = 0; n < kStudents; ++n) {
            const int i = (n * 131) % kStudents;
            AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, typedoc, REGNOM) VALUES (?, ?, ?, 'Отчество', 0, ?)",
                                 {FieldValue(group), FieldValue(Surname(i)), FieldValue(FirstName(i)),
                                  FieldValue(QString::number(1000 + i))});
        }
        AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM, typedoc, REGNOM) VALUES (?, 'Другой', 'Студент', 0, '1')",
                             {FieldValue(otherGroup)});
        // Two final grades of each student.
        AppDatabase->Execute("INSERT INTO SPPRED (NAIM) VALUES ('Химия')");
        AppDatabase->Execute("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) SELECT SPSTUD.ID, SPPRED.IDD, 1, 0 FROM SPSTUD, SPPRED "
                             "WHERE SPPRED.NAIM = 'Химия'");
        AppDatabase->Execute("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) SELECT SPSTUD.ID, SPPRED.IDD, 2, 0 FROM SPSTUD, SPPRED "
                             "WHERE SPPRED.NAIM = 'Химия'");
        AppDatabase->CommitTrans();
    }
    static void TearDownTestSuite() { CloseDatabase(); }

    void SetUp() override
    {
        blankor::test::PrepareReferenceWindows();
        ui::Dialogs::SetScripted(true);
    }
    void TearDown() override
    {
        SetListFirstRows(256);
        blankor::test::CloseMainWindow(main);
        shell::Openers() = shell::WindowOpeners{};
        for (const auto& undo : undos)
            undo();
        undos.clear();
    }

    // The students window (or another one) on the big group, sorted so, read whole or lazily.
    ReferenceWindow* Open(Sort sort, Size size, const char* item = "mnuSpravStud")
    {
        SetListFirstRows(size == Size::Lazy ? kFirstScreen : 100000);
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1000, 700);
        main->show();
        main->Item(item)->trigger();
        QApplication::processEvents();
        auto* w = dynamic_cast<ReferenceWindow*>(main->MdiArea()->activeSubWindow()->widget());
        if (!w)
            return nullptr;
        for (int i = 0; i < w->Cm1[0]->count(); ++i)
            if (ComboItemData(w->Cm1[0], i) == group && i != w->Cm1[0]->currentIndex())
                w->SelectFilter(0, i);
        if (w->Cm1[1]->isVisible())
            for (int i = 0; i < w->Cm1[1]->count(); ++i)
                if (ComboItemData(w->Cm1[1], i) == 0 && i != w->Cm1[1]->currentIndex())
                    w->SelectFilter(1, i);
        Settle(*w);
        switch (sort) {
        case Sort::AsOpened: break;
        case Sort::ByNameAscending: SortBy(*w, "FAM", false); break;
        case Sort::ByNameDescending: SortBy(*w, "FAM", true); break;
        case Sort::ByFirstName: SortBy(*w, "IM", false); break;
        }
        EXPECT_EQ(w->Спр->Model()->IsLazy(), size == Size::Lazy);
        EXPECT_EQ(w->Спр->Count(), kStudents);
        return w;
    }
    // The list in its order: what was put off until now done, its keys read, a sort being made landed.
    static void Settle(ReferenceWindow& w)
    {
        QApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.Спр->Model()->Loading(); }, 20000));
        QApplication::processEvents();
    }
    static int HeaderOf(const ReferenceWindow& w, const char* field)
    {
        return int(ColumnFields(w.Descriptor.columns).indexOf(QString::fromLatin1(field))) + 1;
    }
    static void SortBy(ReferenceWindow& w, const char* field, bool descending)
    {
        const int header = HeaderOf(w, field);
        for (int click = 0; click < 2; ++click) {
            if (w.Descriptor.sortColumn == header && w.Descriptor.sortDescending == descending)
                break;
            w.Спр_ColumnClick(header);
        }
        EXPECT_EQ(w.Descriptor.sortColumn, header);
        EXPECT_EQ(w.Descriptor.sortDescending, descending);
        Settle(w);
    }
    // Another window adds a student who comes first by name and by first name: every row of those
    // orders moves down one.
    void WriteFirstRowElsewhere()
    {
        AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM, typedoc, REGNOM) VALUES (?, '0 Первый', '0 Первый', 0, '9001')",
                             {FieldValue(group)});
        const int added = int(GetSqlValue("SELECT Max(ID) AS m FROM SPSTUD", "m").toLong());
        undos.push_back([added] { AppDatabase->Execute("DELETE FROM SPSTUD WHERE ID = ?", {FieldValue(added)}); });
    }
    static void Reactivate(ReferenceWindow& w)
    {
        w.LastActivationTime = QTime::currentTime().addSecs(-2);
        w.Form_Activate();
    }

    shell::MainWindow* main = nullptr;
    std::vector<std::function<void()>> undos;
};

// ---- Find-next ------------------------------------------------------------------------------------

using FindCase = std::tuple<Sort, Between, Size>;

class FindNextAfterAChange : public CommandTargets, public ::testing::WithParamInterface<FindCase> {};

// Find-next, the list sorted or read again between two calls: the second call goes on from the row
// after the one the first found, where that row now stands, and finds the next match from there
// (round to the top and on to the row the search began at when none follows).
TEST_P(FindNextAfterAChange, GoesOnAfterTheRowItFoundLast)
{
    const auto [sort, between, size] = GetParam();
    ReferenceWindow* w = Open(sort, size);
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    const int surnames = HeaderOf(*w, "FAM") - 1;
    // Surnames with a 5 in their number: scattered through the list in every order but the names'.
    const QString text = QStringLiteral("5");
    app::SearchSpravKind = 3;
    blankor::test::StartNewSearch();
    int field = int(GetSqlValue("SELECT IDNT FROM NAMETABLE WHERE nomTable=3 AND xpole=?", "IDNT",
                                {FieldValue(surnames)})
                        .toLong());
    ASSERT_GT(field, 0);
    int nap = 0, razd = 0, zel = 0;
    QString searched = text;
    const QString start = list.Key(0);
    ASSERT_TRUE(w->поиск(searched, field, nap, razd, zel, app::SearchPosition));
    ASSERT_GE(list.SelectedRow(), 0);
    const QString found = list.Key(list.SelectedRow());
    ASSERT_TRUE(list.SubItem(list.SelectedRow(), surnames).contains(text));

    switch (between) {
    case Between::SortByNameDescending: SortBy(*w, "FAM", true); break;
    case Between::SortByFirstName: SortBy(*w, "IM", false); break;
    case Between::SortByNameAscending: SortBy(*w, "FAM", false); break;
    case Between::ReloadAfterAWriteElsewhere:
        WriteFirstRowElsewhere();
        Reactivate(*w);
        Settle(*w);
        break;
    }
    // The next match as the list now stands.
    const int n = list.Count();
    auto matches = [&](int row) { return list.SubItem(row, surnames).contains(text); };
    QString expected;
    const int from = list.Model()->FindKey(found);
    ASSERT_GE(from, 0);
    for (int r = from + 1; r < n && expected.isEmpty(); ++r)
        if (matches(r))
            expected = list.Key(r);
    const int startRow = list.Model()->FindKey(start);
    for (int r = 0; r < startRow && expected.isEmpty(); ++r)
        if (matches(r))
            expected = list.Key(r);
    ASSERT_FALSE(expected.isEmpty());

    ASSERT_TRUE(w->поиск(searched, field, nap, razd, zel, app::SearchPosition));
    ASSERT_GE(list.SelectedRow(), 0);
    EXPECT_EQ(list.Key(list.SelectedRow()), expected)
        << list.SubItem(list.SelectedRow(), surnames).toStdString() << " found after "
        << GetSqlValue("SELECT FAM FROM SPSTUD WHERE ID = ?", "FAM", {FieldValue(found.mid(1).toInt())}).toString().toStdString();
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

std::string FindCaseName(const ::testing::TestParamInfo<FindCase>& info)
{
    const auto [sort, between, size] = info.param;
    const char* sorts[] = {"AsOpened", "ByNameAscending", "ByNameDescending", "ByFirstName"};
    const char* betweens[] = {"ThenByNameDescending", "ThenByFirstName", "ThenByNameAscending", "ThenReloadAfterAWriteElsewhere"};
    return std::string(sorts[int(sort)]) + "_" + betweens[int(between)] + "_" + (size == Size::Lazy ? "Lazy" : "Whole");
}

std::vector<FindCase> FindCases()
{
    const std::pair<Sort, Between> changes[] = {
        {Sort::AsOpened, Between::SortByFirstName},
        {Sort::ByNameAscending, Between::SortByNameDescending},
        {Sort::ByFirstName, Between::SortByNameAscending},
        {Sort::AsOpened, Between::ReloadAfterAWriteElsewhere},
        {Sort::ByFirstName, Between::ReloadAfterAWriteElsewhere},
    };
    std::vector<FindCase> cases;
    for (const auto& [sort, between] : changes)
        for (Size size : {Size::Whole, Size::Lazy})
            cases.emplace_back(sort, between, size);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lists, FindNextAfterAChange, ::testing::ValuesIn(FindCases()), FindCaseName);

// Find-next on a list whose sort is being made waits for the sort, in long work's wait, to search
// the rows in the order they are about to stand in: the windows' thread is woken by the sort's end,
// not every few milliseconds to look whether it has ended. The pool's threads are kept busy for a
// moment, so that the sort waits its turn; nothing is shown meanwhile (painting takes the pool's
// threads too).
TEST_F(CommandTargets, AWaitForASortIsWokenByItsEnd)
{
    ReferenceWindow* w = Open(Sort::AsOpened, Size::Lazy);
    ASSERT_NE(w, nullptr);
    ListModel& m = *w->Спр->Model();
    main->hide();
    QApplication::processEvents();
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore release;
    std::atomic<int> blocking{0};
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&] {
            ++blocking;
            release.acquire();
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocking == pool->maxThreadCount(); }, 20000));
    const int firstNames = HeaderOf(*w, "IM");
    m.SortByColumn(firstNames, true, w->Descriptor.columns[size_t(firstNames - 1)].sortKind);
    ASSERT_TRUE(m.Sorting());
    int steps = 0;
    {
        ui::LongWork work(QStringLiteral("Идет поиск..."), 0, true);
        QTimer::singleShot(200, [&] { release.release(pool->maxThreadCount()); });
        EXPECT_TRUE(m.FinishSort([&] {
            ++steps;
            return work.Step(0);
        }));
    }
    EXPECT_FALSE(m.Sorting());
    // Once after its column was read, once after its end.
    EXPECT_LE(steps, 4);
    pool->waitForDone();
    // The rows stand in the new order.
    for (int r = 1; r < m.Count(); ++r)
        ASSERT_GE(m.Text(r - 1, firstNames - 1), m.Text(r, firstNames - 1)) << r;
}

// While a call works on the file, the rows the user scrolls to and the grades of the student he
// selects wait without the windows' thread looking again and again whether they may be read: the
// call's end has them read, the rows as the list read whole has them, the grades the student's.
TEST_F(CommandTargets, ReadsPutOffByACallWaitForItsEndWithoutLooking)
{
    ReferenceWindow* w = Open(Sort::AsOpened, Size::Lazy, "mnuSpravItOc");
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    const int far = kStudents - 20;
    struct TimerCount : QObject {
        int timers = 0;
        bool counting = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (counting && e->type() == QEvent::Timer)
                ++timers;
            return false;
        }
    } count;
    qApp->installEventFilter(&count);
    bool asked = false;
    QTimer::singleShot(0, [&] {
        // The user scrolls down and picks a student whose rows were never read.
        list.scrollTo(list.Model()->index(far, 1), QAbstractItemView::PositionAtTop);
        list.viewport()->repaint();
        list.SelectOnly(far);
        asked = true;
        count.counting = true;
    });
    ui::LongWork::Call([&] {
        for (int i = 0; i < 100 && !asked; ++i)
            QThread::msleep(10);
        QThread::msleep(500);
    });
    count.counting = false;
    qApp->removeEventFilter(&count);
    ASSERT_TRUE(asked);
    // A look every 20 ms would tick some 25 times in the call's half second. The views' own delayed
    // layouts and updates after the scroll and the selection, and the wait's timers, are a few at
    // most, however slowly the machine runs.
    EXPECT_LE(count.timers, 6);
    Settle(*w);
    const QString student = list.Key(far);
    ASSERT_FALSE(student.isEmpty());
    EXPECT_FALSE(list.Model()->data(list.Model()->index(far, 1), Qt::DisplayRole).toString().isEmpty());
    ASSERT_EQ(w->Спр2->Count(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(GetSqlValue("SELECT ID FROM EXAM WHERE IDE = ?", "ID", {FieldValue(w->Спр2->Key(r).mid(1).toInt())}).toLong(),
                  student.mid(1).toInt());
}

// ---- An activation while the lists may not be read -------------------------------------------------

using HeldCase = std::tuple<Sort, Size>;

class ActivationWhileReadsWait : public CommandTargets, public ::testing::WithParamInterface<HeldCase> {
protected:
    // Runs `during` while the windows' thread waits for a call working off it (the lists may not be
    // read then), as the windows' timers run it.
    static void WhileACallRuns(const std::function<void()>& during)
    {
        bool done = false;
        QTimer::singleShot(0, [&] {
            EXPECT_FALSE(LazyRows::MayRead());
            during();
            done = true;
        });
        ui::LongWork::Call([&] {
            for (int i = 0; i < 500 && !done; ++i)
                QThread::msleep(10);
        });
        ASSERT_TRUE(done);
    }
};

// The window is activated while a call works on the file, after another window wrote a row that
// moves every row down: once the call has ended, the row the user had selected is selected again
// by its key, never whichever row took its place.
TEST_P(ActivationWhileReadsWait, SelectsTheRowByItsKeyOnceTheyMay)
{
    const auto [sort, size] = GetParam();
    ReferenceWindow* w = Open(sort, size);
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    const int target = kStudents - 40;  // far below the first screen
    list.SelectOnly(target);
    list.setFocus();
    QApplication::processEvents();
    const QString acted = list.Key(target);
    WriteFirstRowElsewhere();
    WhileACallRuns([&] { Reactivate(*w); });
    Settle(*w);
    ASSERT_EQ(list.Count(), kStudents + 1);
    const int row = list.SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.Key(row), acted);
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{row});
}

// Typed while the lists may not be read, right after the window read its list again: the row whose
// text was typed is found once they may.
class TypedWhileReadsWait : public ActivationWhileReadsWait {};

// (A list read whole holds every text it searches.)
TEST_P(TypedWhileReadsWait, WhatIsTypedMeanwhileFindsItsRow)
{
    const auto [sort, size] = GetParam();
    ReferenceWindow* w = Open(sort, size);
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    const int target = kStudents - 40;
    const QString typed = list.SubItem(target, list.Model()->TypeAheadColumn());
    const QString key = list.Key(target);
    list.SelectOnly(0);
    list.setFocus();
    QApplication::processEvents();
    WriteFirstRowElsewhere();
    WhileACallRuns([&] {
        Reactivate(*w);
        list.keyboardSearch(typed);
    });
    Settle(*w);
    const int row = list.SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.Key(row), key);
}

std::string HeldCaseName(const ::testing::TestParamInfo<HeldCase>& info)
{
    const auto [sort, size] = info.param;
    const char* sorts[] = {"AsOpened", "ByNameAscending", "ByNameDescending", "ByFirstName"};
    return std::string(sorts[int(sort)]) + "_" + (size == Size::Lazy ? "Lazy" : "Whole");
}

INSTANTIATE_TEST_SUITE_P(Lists, ActivationWhileReadsWait,
                         ::testing::Combine(::testing::Values(Sort::AsOpened, Sort::ByNameDescending, Sort::ByFirstName),
                                            ::testing::Values(Size::Whole, Size::Lazy)),
                         HeldCaseName);
INSTANTIATE_TEST_SUITE_P(Lists, TypedWhileReadsWait,
                         ::testing::Combine(::testing::Values(Sort::AsOpened, Sort::ByNameDescending, Sort::ByFirstName),
                                            ::testing::Values(Size::Lazy)),
                         HeldCaseName);

}  // namespace
