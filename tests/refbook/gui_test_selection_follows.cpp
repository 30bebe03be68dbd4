// The row the user acts on is the row he sees: after a save, an add, a find through every group,
// a delete and a reload after another window wrote, the selected row is the one the command
// meant, in every list kind and sort, in a list read whole and in one read lazily (put in its
// order by a job of its own after it is read). Enter opens that row's card; in the final-grades
// window Insert opens a grade card for that student; in the blank register the lower list shows the
// blanks of that receipt.
#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "refbook/combo_lists.h"
#include "refbook/descriptors.h"
#include "refbook/list_model.h"
#include "refbook/list_read.h"
#include "refbook/list_view.h"
#include "refbook/reference_commands.h"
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

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

using namespace refbook;
using dao::FieldValue;

namespace {

constexpr int kBig = 300;    // students of the long group
constexpr int kSmall = 30;   // students of the short one
constexpr int kFillers = 40; // groups without students
constexpr int kTarget = 5;   // the row the user acts on, as shown
constexpr int kReceipts = 40; // blank receipts of the title part
constexpr int kOtherPart = 10; // and of the appendix part
constexpr int kTitlePart = 1; // the blank register's part filter: titles

enum class Kind { Students, FinalGrades, Groups, Blanks };
enum class Sort { AsOpened, ByNameAscending, ByNameDescending, ByAnotherColumn };
enum class Action { Save, Add, FindInAllGroups, Delete, ReloadAfterWriteElsewhere };
enum class Size { Whole, Lazy };

using Case = std::tuple<Kind, Sort, Action, Size>;

// Each kind's window: the menu item that opens it, the table and key of its upper list, the column
// sorted by name (or number), another column, and the fields a deleted row is written back with.
struct KindInfo {
    const char* name;
    const char* item;
    const char* table;
    const char* key;
    const char* nameField;
    const char* otherField;
    const char* kept;
};
const KindInfo kKinds[] = {
    {"Students", "mnuSpravStud", "SPSTUD", "ID", "FAM", "IM", "ID, IDG, FAM, IM, OTCH, typedoc, REGNOM"},
    {"FinalGrades", "mnuSpravItOc", "SPSTUD", "ID", "FAM", "IM", "ID, IDG, FAM, IM, OTCH, typedoc, REGNOM"},
    {"Groups", "mnuSpravGr", "SPGRUP", "IDG", "NAIM", "NAIMKZ", "IDG, NAIM, NAIMKZ"},
    {"Blanks", "mnuReestr", "BLANK_DOC", "IDBD", "nom_doc", "nom_act", "IDBD, dateDoc, tipDoc, nom_doc, nom_act"},
};
const KindInfo& Info(Kind kind) { return kKinds[int(kind)]; }

int bigGroup = 0;
int smallGroup = 0;

// The students' surnames run one way, their first names another, so that every sort puts them
// elsewhere than the file's order.
QString Surname(int i) { return QStringLiteral("Фам%1").arg(i, 4, 10, QLatin1Char('0')); }
QString FirstName(int i) { return QStringLiteral("Имя%1").arg((i * 7919) % 1000, 4, 10, QLatin1Char('0')); }
// The receipts likewise: their invoice numbers one way, their act numbers another; each receipt
// holds one blank.
QString Invoice(int i) { return QStringLiteral("Накл%1").arg(i, 4, 10, QLatin1Char('0')); }
QString Act(int i) { return QStringLiteral("Акт%1").arg((i * 7919) % 1000, 4, 10, QLatin1Char('0')); }
QString BlankNumber(int i) { return QStringLiteral("АА %1").arg(i, 7, 10, QLatin1Char('0')); }

// A receipt of the part, dated within the register's period as opened (the week up to today,
// both ends included), with its blank; its key.
int WriteReceipt(int part, const QDate& date, const QString& invoice, const QString& act, const QString& blank)
{
    AppDatabase->Execute("INSERT INTO BLANK_DOC (dateDoc, idt, vidDoc, tipDoc, nom_doc, nom_act) VALUES (?, 0, 0, ?, ?, ?)",
                         {FieldValue(date), FieldValue(part), FieldValue(invoice), FieldValue(act)});
    const int id = int(GetSqlValue("SELECT Max(IDBD) AS m FROM BLANK_DOC", "m").toLong());
    AppDatabase->Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, 0)", {FieldValue(id), FieldValue(blank)});
    return id;
}

// A row written the way the card or another window writes it, in the list acted on; its key.
int WriteRow(Kind kind, const QString& name, const QString& other, const QString& number)
{
    const KindInfo& k = Info(kind);
    switch (kind) {
    case Kind::Students:
    case Kind::FinalGrades:
        AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM, typedoc, REGNOM) VALUES (?, ?, ?, 0, ?)",
                             {FieldValue(bigGroup), FieldValue(name), FieldValue(other), FieldValue(number)});
        break;
    case Kind::Groups:
        AppDatabase->Execute("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue(name), FieldValue(other)});
        break;
    case Kind::Blanks:
        return WriteReceipt(kTitlePart, QDate::currentDate(), name, other, number);
    }
    return int(GetSqlValue(QStringLiteral("SELECT Max(%1) AS m FROM %2").arg(k.key, k.table), "m").toLong());
}

class SelectionFollowsTest : public ::testing::TestWithParam<Case> {
protected:
    // One file for every case of the program.
    static void SetUpTestSuite()
    {
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 1));
        auto group = [](const QString& name) {
            AppDatabase->Execute("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue(name), FieldValue(name)});
            return int(GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m").toLong());
        };
        AppDatabase->BeginTrans();
        // The filler groups are named so that a group with students is never among the rows acted on.
        for (int i = 0; i < kFillers; ++i)
            group(QStringLiteral("Группа %1").arg((i * 17) % kFillers, 2, 10, QLatin1Char('0')));
        smallGroup = group("Я-малая");
        bigGroup = group("Я-большая");
        auto students = [](int g, int from, int n) {
            for (int i = from; i < from + n; ++i)
                AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, typedoc, REGNOM) VALUES (?, ?, ?, ?, 0, ?)",
                                     {FieldValue(g), FieldValue(Surname(i)), FieldValue(FirstName(i)), FieldValue("Отч"),
                                      FieldValue(QString::number(1000 + i))});
        };
        // Entered in another order than their names.
        students(bigGroup, kBig / 2, kBig - kBig / 2);
        students(bigGroup, 0, kBig / 2);
        students(smallGroup, kBig, kSmall);
        // Receipts of the five days before today (inside the week the register opens on, even when
        // the date turns during the run), entered in another order than their numbers, the
        // appendix part's among them.
        const QDate today = QDate::currentDate();
        auto receipts = [&](int from, int n) {
            for (int i = from; i < from + n; ++i) {
                WriteReceipt(kTitlePart, today.addDays(-1 - i % 5), Invoice(i), Act(i), BlankNumber(i));
                if (i % (kReceipts / kOtherPart) == 0)
                    WriteReceipt(kTitlePart + 1, today.addDays(-1 - i % 5), Invoice(1000 + i), Act(1000 + i),
                                 BlankNumber(1000 + i));
            }
        };
        receipts(kReceipts / 2, kReceipts - kReceipts / 2);
        receipts(0, kReceipts / 2);
        AppDatabase->CommitTrans();
    }
    static void TearDownTestSuite() { CloseDatabase(); }

    void SetUp() override
    {
        blankor::test::PrepareReferenceWindows();
        // A long list is one with more rows than the first screen read at once.
        SetListFirstRows(std::get<3>(GetParam()) == Size::Lazy ? 16 : 100000);
        shell::Openers().ShowRecordCard = [this] {
            card = {app::CurSpravKind, app::CurRecordId, app::ParentRecordId};
            ++cards;
            app::DialogResult = false;
            if (save) {
                save();
                app::DialogResult = true;
            }
        };
    }
    void TearDown() override
    {
        SetListFirstRows(256);
        blankor::test::CloseMainWindow(main);
        shell::Openers() = shell::WindowOpeners{};
        for (const auto& undo : undos)
            undo();
    }

    ReferenceWindow* Open(Kind kind, int group)
    {
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1000, 700);
        main->show();
        main->Item(QString::fromLatin1(Info(kind).item))->trigger();
        QApplication::processEvents();
        auto* w = dynamic_cast<ReferenceWindow*>(main->MdiArea()->activeSubWindow()->widget());
        if (!w || kind == Kind::Groups)
            return w;
        ChooseGroup(*w, group);
        if (w->Cm1[1]->isVisible())
            for (int i = 0; i < w->Cm1[1]->count(); ++i)
                if (ComboItemData(w->Cm1[1], i) == 0)
                    w->SelectFilter(1, i);
        Settle(*w);
        return w;
    }
    static void ChooseGroup(ReferenceWindow& w, int group)
    {
        for (int i = 0; i < w.Cm1[0]->count(); ++i)
            if (ComboItemData(w.Cm1[0], i) == group && i != w.Cm1[0]->currentIndex())
                w.SelectFilter(0, i);
    }
    // The list in its order: its keys read, a sort being made landed.
    static void Settle(ReferenceWindow& w)
    {
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.Спр->Model()->Loading(); }, 20000));
        QApplication::processEvents();
    }
    static int HeaderOf(const ReferenceWindow& w, const char* field)
    {
        return int(ColumnFields(w.Descriptor.columns).indexOf(QString::fromLatin1(field))) + 1;
    }
    // Header clicks until the list is sorted by that column in that direction.
    static void SortBy(ReferenceWindow& w, int header, bool descending)
    {
        for (int click = 0; click < 2; ++click) {
            if (w.Descriptor.sortColumn == header && w.Descriptor.sortDescending == descending)
                break;
            w.Спр_ColumnClick(header);
        }
        EXPECT_EQ(w.Descriptor.sortColumn, header);
        EXPECT_EQ(w.Descriptor.sortDescending, descending);
        Settle(w);
    }
    static int IdOf(const QString& key) { return key.mid(1).toInt(); }

    shell::MainWindow* main = nullptr;
    struct Card {
        int kind = -1;
        int record = -1;
        int parent = -1;
    } card;
    int cards = 0;
    std::function<void()> save;
    std::vector<std::function<void()>> undos;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const auto [kind, sort, action, size] = info.param;
    const char* sorts[] = {"AsOpened", "ByNameAscending", "ByNameDescending", "ByAnotherColumn"};
    const char* actions[] = {"Save", "Add", "FindInAllGroups", "Delete", "ReloadAfterWriteElsewhere"};
    return std::string(Info(kind).name) + "_" + sorts[int(sort)] + "_" + actions[int(action)] + "_" +
           (size == Size::Lazy ? "Lazy" : "Whole");
}

TEST_P(SelectionFollowsTest, TheRowActedOnIsSelected)
{
    const auto [kind, sort, action, size] = GetParam();
    if (action == Action::FindInAllGroups && kind == Kind::Groups)
        GTEST_SKIP() << "only the windows with a group filter search through every group";
    if (action == Action::FindInAllGroups && kind == Kind::Blanks)
        GTEST_SKIP() << "the blank register's search stays in the part chosen";
    if (action == Action::Delete && kind == Kind::FinalGrades)
        GTEST_SKIP() << "the final-grades window deletes grades, not students";
    const KindInfo& info = Info(kind);
    const int filter = kind == Kind::Blanks ? kTitlePart : bigGroup;
    ReferenceWindow* w = Open(kind, action == Action::FindInAllGroups ? smallGroup : filter);
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    if (action == Action::FindInAllGroups) {
        // The sort is chosen in the long group, the search starts in the short one.
        ChooseGroup(*w, bigGroup);
        Settle(*w);
    }
    const int name = HeaderOf(*w, info.nameField);
    ASSERT_GE(name, 2);
    switch (sort) {
    case Sort::AsOpened: break;
    case Sort::ByNameAscending: SortBy(*w, name, false); break;
    case Sort::ByNameDescending: SortBy(*w, name, true); break;
    case Sort::ByAnotherColumn: SortBy(*w, HeaderOf(*w, info.otherField), false); break;
    }
    ASSERT_EQ(list.Model()->IsLazy(), size == Size::Lazy && (kind != Kind::Groups || list.Count() > 16));
    ASSERT_GT(list.Count(), kTarget + 1);
    list.SelectOnly(kTarget);
    list.setFocus();
    QApplication::processEvents();
    const QString acted = list.Key(kTarget);
    const QString next = list.Key(kTarget + 1);
    const QString table = QString::fromLatin1(info.table);
    const QString keyField = QString::fromLatin1(info.key);
    QString expected;

    switch (action) {
    case Action::Save: {
        // The card saves the row as it was: the list is read again and the row selected.
        save = [] {};
        HandleListKey(*w, 13, 0, 0);
        if (kind == Kind::FinalGrades) {
            // Enter there moves to the grades; the toolbar's edit opens the student.
            save = [] {};
            EditRow(*w, list);
        }
        expected = acted;
        break;
    }
    case Action::Add: {
        save = [k = kind] { app::CurRecordId = WriteRow(k, "Новиков", "Новый", "9000"); };
        HandleListKey(*w, 45, 0, 0);
        expected = QStringLiteral("R") + QString::number(app::CurRecordId);
        const int added = app::CurRecordId;
        undos.push_back([table, keyField, added] {
            AppDatabase->Execute("DELETE FROM " + table + " WHERE " + keyField + " = ?", {FieldValue(added)});
        });
        break;
    }
    case Action::FindInAllGroups: {
        ChooseGroup(*w, smallGroup);
        Settle(*w);
        const QString surname = GetSqlValue("SELECT FAM FROM SPSTUD WHERE ID = ?", "FAM", {FieldValue(IdOf(acted))}).toString();
        const int column = int(ColumnFields(w->Descriptor.columns).indexOf("FAM"));
        app::SearchSpravKind = kind == Kind::Students ? 3 : 0;
        blankor::test::StartNewSearch();
        QString text = surname.toLower();
        int field = int(GetSqlValue("SELECT IDNT FROM NAMETABLE WHERE nomTable=? AND xpole=?", "IDNT",
                                    {FieldValue(app::SearchSpravKind), FieldValue(column)})
                            .toLong());
        ASSERT_GT(field, 0);
        int nap = 0, razd = 1, zel = 1;
        ASSERT_TRUE(w->поиск(text, field, nap, razd, zel, app::SearchPosition));
        EXPECT_EQ(ComboItemData(w->Cm1[0], w->Cm1[0]->currentIndex()), bigGroup);
        expected = acted;
        break;
    }
    case Action::Delete: {
        ui::Dialogs::ClearScript();
        for (int i = 0; i < 3; ++i)
            ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        const int id = IdOf(acted);
        // The row as it was, written back after the case (a receipt with its blank).
        const QStringList kept = QString::fromLatin1(info.kept).split(", ");
        dao::Params row;
        for (const QString& field : kept)
            row.push_back(GetSqlValue("SELECT " + field + " AS v FROM " + table + " WHERE " + keyField + " = ?", "v",
                                      {FieldValue(id)}));
        const FieldValue blank = kind == Kind::Blanks
            ? GetSqlValue("SELECT nomser FROM BLANK WHERE IDBD = ?", "nomser", {FieldValue(id)})
            : FieldValue();
        HandleListKey(*w, 46, 0, 0);
        ASSERT_EQ(GetRecordCount("SELECT * FROM " + table + " WHERE " + keyField + " = ?", {FieldValue(id)}), 0);
        if (kind == Kind::Blanks) {
            EXPECT_EQ(GetRecordCount("SELECT * FROM BLANK WHERE IDBD = ?", {FieldValue(id)}), 0);
        }
        undos.push_back([table, kept, row, blank, id] {
            const QString marks = QStringList(kept.size(), QStringLiteral("?")).join(", ");
            AppDatabase->Execute("INSERT INTO " + table + " (" + kept.join(", ") + ") VALUES (" + marks + ")", row);
            if (!blank.isEmpty())
                AppDatabase->Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, 0)", {FieldValue(id), blank});
        });
        // The row after it takes its place.
        expected = next;
        break;
    }
    case Action::ReloadAfterWriteElsewhere: {
        // Another window adds a row that comes first in every order (the final-grades list shows
        // students with a registration number): the row selected moves down.
        const int added = WriteRow(kind, "0 Первый", "0 Первый", "9001");
        undos.push_back([table, keyField, added] {
            AppDatabase->Execute("DELETE FROM " + table + " WHERE " + keyField + " = ?", {FieldValue(added)});
        });
        w->LastActivationTime = QTime::currentTime().addSecs(-2);
        w->Form_Activate();
        expected = acted;
        break;
    }
    }
    Settle(*w);

    // The row selected, and in view.
    const int row = list.SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.Key(row), expected);
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{row});
    EXPECT_TRUE(list.viewport()->rect().intersects(list.visualRect(list.Model()->index(row, 1))));
    // The card opened for it.
    save = nullptr;
    cards = 0;
    if (kind == Kind::FinalGrades)
        EditRow(*w, list);
    else
        HandleListKey(*w, 13, 0, 0);
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(card.record, IdOf(expected));
    if (kind == Kind::FinalGrades) {
        // A grade entered from the lower list is the selected student's.
        cards = 0;
        HandleListKey(*w, 45, 0, 1);
        EXPECT_EQ(cards, 1);
        EXPECT_EQ(card.kind, 0);
        EXPECT_EQ(card.parent, IdOf(expected));
    }
    if (kind == Kind::Blanks) {
        // The lower list holds that receipt's blank.
        const QString blank = GetSqlValue("SELECT nomser FROM BLANK WHERE IDBD = ?", "nomser", {FieldValue(IdOf(expected))}).toString();
        ASSERT_EQ(w->Спр2->Count(), 1);
        EXPECT_EQ(w->Спр2->SubItem(0, 1), blank);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, SelectionFollowsTest,
                         ::testing::Combine(::testing::Values(Kind::Students, Kind::FinalGrades, Kind::Groups, Kind::Blanks),
                                            ::testing::Values(Sort::AsOpened, Sort::ByNameAscending,
                                                              Sort::ByNameDescending, Sort::ByAnotherColumn),
                                            ::testing::Values(Action::Save, Action::Add, Action::FindInAllGroups,
                                                              Action::Delete, Action::ReloadAfterWriteElsewhere),
                                            ::testing::Values(Size::Whole, Size::Lazy)),
                         CaseName);

}  // namespace
