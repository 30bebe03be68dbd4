// The commands of the reference-book window on the sample database: the hand-over to the record
// card, deleting and reordering from the toolbar, find-next from the main window, the status line.
#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "refbook/combo_lists.h"
#include "refbook/list_view.h"
#include "refbook/reference_commands.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/reference_windows.h"
#include "support/search_state.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace refbook;
using dao::FieldValue;

namespace {

// What the record card found in the window parameters when it was shown.
struct CardCall {
    // The members are filled by position, both in the card's double and in the table of expected
    // cases, so their order must stay the same in all three places. The -99 defaults match no
    // expected value, so a card that was never shown cannot pass for a correct hand-over.
    int kind = -99;
    int recordId = -99;
    bool copy = false;
    int groupListIndex = -99;
    int groupId = -99;
    // Stays 0 except when a grade is added: then it is the id of the student selected in the upper
    // list.
    int parentId = -99;
    // Expected as -1 from the students and users windows, 0 from the grades window, and the chosen
    // entry of the second filter from the curriculum window.
    int docFamily = -99;
};

// Runs the window's commands with a double in place of the record card. The database is created
// once for the suite, so rows inserted by one test are still there for the next; tests therefore
// look up the ids they need and compare counts taken before and after. The main window, the
// openers and the dialog script are new for each test.
class CommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
    }
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        app::UseOpenOffice = false;
        // The reset has to come before the registration, because assigning an empty set afterwards
        // would wipe the reference window openers again.
        shell::Openers() = shell::WindowOpeners{};
        RegisterReferenceWindowOpeners();
        // The record card's double: notes the parameters, then does what the test says.
        shell::Openers().ShowRecordCard = [this] {
            // The count tells a test whether the card opened at all; the parameters alone would
            // not, since they stay in `last` until the next card.
            ++cardShown;
            // Copied before `save` runs, because a saving test overwrites app::CurRecordId with
            // the id of its new row.
            last = CardCall{app::CurSpravKind,      app::CurRecordId,     app::CopyRecordFlag, app::CurGroupListIndex,
                            app::CurGroupId,        app::ParentRecordId,  app::CurDocFamily};
            // The card counts as cancelled unless `save` sets the result to true, so this
            // assignment must come before the call.
            app::DialogResult = false;
            if (save)
                save();
        };
    }
    void TearDown() override
    {
        blankor::test::CloseMainWindow(main);
        // The card's double holds a pointer to this fixture, so it must not stay registered once
        // the test is over.
        shell::Openers() = shell::WindowOpeners{};
    }
    // Opens a catalogue window the way a user does, through the main menu. Gives nullptr when the
    // menu item is missing, no child has that caption or the child is not a reference window, so
    // callers assert on the result first.
    ReferenceWindow* Open(const char* menuItem, const QString& caption)
    {
        // The main window is made on the first call only. A test can therefore still change the
        // openers in its body before its first Open, and the windows are built with that change in
        // place.
        if (!main) {
            main = new shell::MainWindow;
            main->Form_Load();
            main->resize(1100, 720);
            main->show();
        }
        QAction* a = main->Item(QString::fromLatin1(menuItem));
        if (!a)
            return nullptr;
        a->trigger();
        // Pending events are handled before the child window is looked up by its caption.
        QApplication::processEvents();
        QMdiSubWindow* sub = main->FindChildByCaption(caption);
        return sub ? dynamic_cast<ReferenceWindow*>(sub->widget()) : nullptr;
    }
    // The filter entry of a group with at least n students.
    static int GroupWithStudents(ReferenceWindow* w, int n)
    {
        // Counts the students in the database, not in the list, so the window's current filter is
        // left alone. The result is the index of the first matching entry, or -1 if no group is
        // large enough.
        for (int i = 0; i < w->Cm1[0]->count(); ++i)
            if (GetRecordCount("SELECT * FROM SPSTUD WHERE IDG=?", {FieldValue(ComboItemData(w->Cm1[0], i))}) >= n)
                return i;
        return -1;
    }
    // Three students of our own in the group of the first filter entry, chosen; their ids.
    static std::vector<int> OwnStudents(ReferenceWindow* w, const QStringList& surnames)
    {
        std::vector<int> ids;
        const int group = ComboItemData(w->Cm1[0], 0);
        for (const QString& s : surnames) {
            AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, ?, 'Тест')", {FieldValue(group), FieldValue(s)});
            // Read after each insert, so the ids come back in the order of the surnames. This
            // relies on a new student getting the highest ID in the table.
            ids.push_back(GetSqlValue("SELECT Max(ID) AS m FROM SPSTUD", "m").toLong());
        }
        // The rows went straight into the database, past the window, so the group is chosen and
        // the list refreshed before callers look for them.
        w->SelectFilter(0, 0);
        w->Ref();
        return ids;
    }
    // Row keys are text with a letter in front: the row with key "R15" gives 15.
    static int Id(const ListView* l, int row) { return int(KeyToId(FieldValue(l->Key(row))).toLong()); }

    // Null until the first Open.
    shell::MainWindow* main = nullptr;
    int cardShown = 0;
    CardCall last;
    // What the user does in the card. Left empty, it stands for a card closed without saving.
    std::function<void()> save;
};

}  // namespace

// Each command is run on a prepared window, and what the card's double noted is compared with the
// ids and filter entries read from the lists beforehand.
TEST_F(CommandsTest, HandOverParameters)
{
    // A group whose first listed student has final grades.
    ReferenceWindow* grades = Open("mnuSpravItOc", app::CatalogueWindowCaption(0) + " документов");
    ASSERT_NE(grades, nullptr);
    int gIndex = -1;
    // The condition on gIndex ends the loop before another entry is chosen, so the window stays on
    // the group that was found, with its first student selected and the grades loaded.
    for (int i = 0; i < grades->Cm1[0]->count() && gIndex < 0; ++i) {
        grades->SelectFilter(0, i);
        if (grades->Спр->Count() == 0)
            continue;
        // The lower list shows the grades of the student selected above, so the selection comes
        // before the load.
        grades->Спр->SelectOnly(0);
        grades->LoadDetailList();
        if (grades->Спр2->Count() > 0)
            gIndex = i;
    }
    ASSERT_GE(gIndex, 0);
    const int groupId = ComboItemData(grades->Cm1[0], gIndex);
    const int gradeStudent = Id(grades->Спр, 0);
    grades->Спр2->SelectOnly(0);
    const int grade = Id(grades->Спр2, 0);

    ReferenceWindow* students = Open("mnuSpravStud", "Студенты");
    ASSERT_NE(students, nullptr);
    // The same group is looked up by id, because each window has its own filter box and the index
    // there need not equal gIndex.
    const int g = students->Cm1[0]->findData(groupId);
    ASSERT_GE(g, 0);
    students->SelectFilter(0, g);
    ASSERT_GT(students->Спр->Count(), 0);
    students->Спр->SelectOnly(students->Спр->Count() - 1);
    const int student = Id(students->Спр, students->Спр->Count() - 1);

    ReferenceWindow* users = Open("mnuSprUsers", app::CatalogueWindowCaption(12));
    ASSERT_NE(users, nullptr);
    ASSERT_GT(users->Спр->Count(), 0);
    users->Спр->SelectOnly(0);
    const int user = Id(users->Спр, 0);

    ReferenceWindow* plan = Open("mnuSpravPlan", app::CatalogueWindowCaption(5));
    ASSERT_NE(plan, nullptr);
    ASSERT_GE(plan->Cm1[1]->count(), 2);
    plan->SelectFilter(1, 1);
    const int docType = ComboItemData(plan->Cm1[1], 1);
    // Read after the second filter is set, so that the expected group is the one in force when the
    // command runs.
    const int planIndex = plan->Cm1[0]->currentIndex();
    const int planGroup = ComboItemData(plan->Cm1[0], planIndex);

    using Command = void (*)(ReferenceWindow&, ListView&);
    struct Case {
        const char* name;
        ReferenceWindow* w;
        bool lower;
        Command command;
        CardCall expected;
    };
    // The order of the cases matters: "add user" expects planGroup, which the curriculum case
    // before it leaves in app::CurGroupId. Adding hands over record id 0, while a copy hands over
    // the id of its source with the flag set. A window without a filter gives -1 as the list
    // index. "add student in grades" starts from the upper list of the grades window, so the card
    // gets kind 3 and not the window's own kind.
    const Case cases[] = {
        {"add student", students, false, &AddRow, {3, 0, false, g, groupId, 0, -1}},
        {"edit student", students, false, &EditRow, {3, student, false, g, groupId, 0, -1}},
        {"copy student", students, false, &CopyRow, {3, student, true, g, groupId, 0, -1}},
        {"add grade", grades, true, &AddRow, {0, 0, false, gIndex, groupId, gradeStudent, 0}},
        {"edit grade", grades, true, &EditRow, {0, grade, false, gIndex, groupId, 0, 0}},
        {"add student in grades", grades, false, &AddRow, {3, 0, false, gIndex, groupId, 0, 0}},
        {"add curriculum row", plan, false, &AddRow, {5, 0, false, planIndex, planGroup, 0, docType}},
        // Adding in a window without a filter keeps the group of the command before.
        {"add user", users, false, &AddRow, {12, 0, false, -1, planGroup, 0, -1}},
        {"edit user", users, false, &EditRow, {12, user, false, -1, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Focus changes may activate and reload a window: the rows are chosen again first.
        if (c.w == grades) {
            // The student has to be selected and the grades loaded before a grade can be chosen in
            // the lower list. The curriculum window below needs no selection, as its only case
            // adds a row.
            grades->Спр->SelectOnly(0);
            grades->LoadDetailList();
            grades->Спр2->SelectOnly(0);
        } else if (c.w == plan) {
        } else if (c.w == students) {
            students->Спр->SelectOnly(students->Спр->Count() - 1);
        } else {
            users->Спр->SelectOnly(0);
        }
        const int before = cardShown;
        c.command(*c.w, c.lower ? *c.w->Спр2 : *c.w->Спр);
        // Fatal on purpose: without a new card, `last` would still hold the previous case and the
        // comparisons below would mislead.
        ASSERT_EQ(cardShown, before + 1);
        EXPECT_EQ(last.kind, c.expected.kind);
        EXPECT_EQ(last.recordId, c.expected.recordId);
        EXPECT_EQ(last.copy, c.expected.copy);
        EXPECT_EQ(last.groupListIndex, c.expected.groupListIndex);
        EXPECT_EQ(last.groupId, c.expected.groupId);
        EXPECT_EQ(last.parentId, c.expected.parentId);
        EXPECT_EQ(last.docFamily, c.expected.docFamily);
    }

    // The toolbar and the action menu hand over the same way.
    main->FindChildByCaption("Студенты")->widget()->setFocus();
    // The toolbar call names a button but no list, so the list is given the focus first. The
    // student selected by the last students case is still the current row.
    students->Спр->setFocus();
    ASSERT_TRUE(students->Toolbar1_ButtonClick("keyCopy"));
    EXPECT_EQ(last.recordId, student);
    EXPECT_TRUE(last.copy);

    // Adding a grade with no student selected is refused before the card.
    grades->Спр->SelectOnly(-1);
    const int before = cardShown;
    // The command gets the lower list, but whether it may run depends on the selection in the
    // upper one.
    AddRow(*grades, *grades->Спр2);
    EXPECT_EQ(cardShown, before);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, "Сначала выберите студента, для которого необходимо ввести отметки.");
}

// After a successful save the window follows the record: it takes the id left in app::CurRecordId,
// switches the filter to the group of that record and selects its row. A cancelled card must leave
// filter, rows and selection as they were.
TEST_F(CommandsTest, SavedRowIsFoundInItsGroup)
{
    ReferenceWindow* w = Open("mnuSpravStud", "Студенты");
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->Cm1[0]->count(), 2);
    w->SelectFilter(0, 0);
    const int otherGroup = ComboItemData(w->Cm1[0], 1);
    // The card saves a new student into the second group.
    save = [otherGroup] {
        AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, 'Яковлев', 'Ян')", {FieldValue(otherGroup)});
        // The id goes back through the same variable that carried the parameters in; the window
        // has no other word of which row was saved.
        app::CurRecordId = GetSqlValue("SELECT Max(ID) AS m FROM SPSTUD", "m").toLong();
        app::DialogResult = true;
    };
    AddRow(*w, *w->Спр);
    const int id = app::CurRecordId;
    // The window stood on entry 0 when the command began, so entry 1 shows that the filter moved
    // to the group of the new student.
    EXPECT_EQ(w->Cm1[0]->currentIndex(), 1);
    const int row = w->Спр->SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(Id(w->Спр, row), id);
    EXPECT_EQ(w->Спр->SubItem(row, 1), "Яковлев");
    // The new row is the only one selected; nothing remains of an earlier selection.
    EXPECT_EQ(w->Спр->SelectedRows().size(), 1u);

    // Cancelled: nothing moves.
    save = nullptr;
    w->SelectFilter(0, 0);
    w->Спр->SelectOnly(0);
    const int count = w->Спр->Count();
    // With `save` empty the double leaves app::DialogResult false, which is the cancelled case.
    EditRow(*w, *w->Спр);
    EXPECT_EQ(w->Cm1[0]->currentIndex(), 0);
    EXPECT_EQ(w->Спр->Count(), count);
    EXPECT_EQ(w->Спр->SelectedRow(), 0);
}

TEST_F(CommandsTest, WithoutTheCardAddEditCopyStayDisabled)
{
    // Cleared before Open, since the state of the toolbar buttons is checked on the window built
    // there.
    shell::Openers().ShowRecordCard = nullptr;
    ReferenceWindow* w = Open("mnuSpravPredm", app::CatalogueWindowCaption(2));
    ASSERT_NE(w, nullptr);
    for (const char* key : {"keyAdd", "keyEdit", "keyCopy"})
        EXPECT_FALSE(w->ToolbarButton(key)->isEnabled()) << key;
    // Deleting does not go through the record card, so its button does not depend on the opener.
    EXPECT_TRUE(w->ToolbarButton("keyDel")->isEnabled());
    // With a row selected, the missing card is what keeps Enter from doing anything, not an empty
    // selection.
    w->Спр->SelectOnly(0);
    HandleListKey(*w, 13, 0, 0);  // Enter: no card, nothing shown
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST_F(CommandsTest, TheFaceOfThePrintButtonOpensThePrintParameters)
{
    int shown = 0;
    shell::Openers().ShowPrintParameters = [&shown] { ++shown; };
    ReferenceWindow* w = Open("mnuSpravStud", "Студенты");
    ASSERT_NE(w, nullptr);
    // One student is enough, but the group must not be empty, because row 0 is selected below.
    const int g = GroupWithStudents(w, 1);
    ASSERT_GE(g, 0);
    w->SelectFilter(0, g);
    w->Ref();
    w->Спр->SelectOnly(0);
    QAction* print = w->ToolbarButton("PrintV");
    ASSERT_NE(print, nullptr);
    QToolButton* face = nullptr;
    // The toolbar makes its own button for the action, and associatedObjects is the way from the
    // action to it. Clicking that button tests the face itself, which triggering the action would
    // bypass.
    for (QObject* o : print->associatedObjects())
        if (auto* b = qobject_cast<QToolButton*>(o))
            face = b;
    ASSERT_NE(face, nullptr);
    face->click();
    QApplication::processEvents();
    EXPECT_EQ(shown, 1);
    // The print parameters learn the student from app::CurRecordId, so it must hold the id of the
    // selected row.
    EXPECT_EQ(app::CurRecordId, Id(w->Спр, 0));
}

TEST_F(CommandsTest, AKindTheCardCannotAddKeepsAddIdle)
{
    // Refuses one kind only. The second window, of kind 2, then shows that the button goes idle by
    // kind and not for every window.
    shell::Openers().CardCanAdd = [](int kind) { return kind != 21; };
    ReferenceWindow* w = Open("mnuReestr", app::CatalogueWindowCaption(21));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ToolbarButton("keyAdd")->isEnabled());
    // The key does not pass through the disabled button, so it needs a check of its own.
    HandleListKey(*w, 45, 0, 0);  // Insert
    EXPECT_EQ(cardShown, 0);
    ReferenceWindow* d = Open("mnuSpravPredm", app::CatalogueWindowCaption(2));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->ToolbarButton("keyAdd")->isEnabled());
}

TEST_F(CommandsTest, DeleteStudentWithGradesFromTheToolbar)
{
    ReferenceWindow* w = Open("mnuSpravStud", "Студенты");
    ASSERT_NE(w, nullptr);
    // The three surnames differ only in their endings and sort next to each other. Deleting the
    // middle one makes it known which student must move up into its place.
    const std::vector<int> own = OwnStudents(w, {"Аабаев", "Аабаева", "Аабаевский"});
    const int count = w->Спр->Count();
    const int row = w->Спр->Model()->FindKey("R" + QString::number(own[1]));
    ASSERT_GE(row, 0);
    const int id = own[1];
    const QString name = w->Спр->SubItem(row, 1);
    const QString next = w->Спр->SubItem(row + 1, 1);
    ASSERT_EQ(next, "Аабаевский");
    // Starts from no grades for this id, so that the counts of 3 and 0 below are exact.
    AppDatabase->Execute("DELETE * FROM EXAM WHERE ID=?", {FieldValue(id)});
    for (int d = 1; d <= 3; ++d)
        AppDatabase->Execute("INSERT INTO EXAM (ID, IDD, IDB) VALUES (?, ?, 5)", {FieldValue(id), FieldValue(d)});
    w->Спр->SelectOnly(row);
    w->Спр->setFocus();

    // No: nothing changes.
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    // The second answer is for the question about the grades; the first one only confirms the
    // delete.
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    // A different text is put there first, so "Удалено строк: 0" can only come from this command.
    main->SetStatusText("Готово");
    ASSERT_TRUE(main->Item("mnuDS4") != nullptr);
    // The refused delete goes through the main menu and the accepted one below through the
    // toolbar, so both routes are covered.
    main->Item("mnuDS4")->trigger();
    EXPECT_EQ(w->Спр->Count(), count);
    EXPECT_EQ(GetRecordCount("SELECT * FROM EXAM WHERE ID=?", {FieldValue(id)}), 3);
    EXPECT_EQ(main->StatusText(), "Удалено строк: 0");

    // Yes: the student and the three grades go, the next student takes the place.
    ui::Dialogs::ClearScript();
    w->Спр->SelectOnly(row);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ASSERT_TRUE(w->Toolbar1_ButtonClick("keyDel"));
    // The script was cleared after the refused delete, so the two dialogs are the confirmation at
    // index 0 and the question about the grades at index 1.
    ASSERT_EQ(ui::Dialogs::Shown().size(), 2u);
    EXPECT_EQ(ui::Dialogs::Shown()[1].text, "Cтрока \"" + name +
                                                "\" используется в справочнике \"Итоговые оценки\". Все равно удалить?");
    EXPECT_EQ(GetRecordCount("SELECT * FROM EXAM WHERE ID=?", {FieldValue(id)}), 0);
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPSTUD WHERE ID=?", {FieldValue(id)}), 0);
    EXPECT_EQ(w->Спр->Count(), count - 1);
    // The selection keeps its row number, not its student: if row 1 is deleted, the former row 2
    // is now row 1 and is selected.
    EXPECT_EQ(w->Спр->SelectedRow(), row);
    EXPECT_EQ(w->Спр->SubItem(row, 1), next);
    EXPECT_EQ(main->StatusText(), "Удалено строк: 1");
}

TEST_F(CommandsTest, StatusLineOfAList)
{
    EXPECT_EQ(ListStatusText(3, 10, 2, true), "Строка: 3. Всего строк: 10. Выделено строк: 2.");
    // Without the selection part the text still ends in a space after the total.
    EXPECT_EQ(ListStatusText(3, 10, 1, false), "Строка: 3. Всего строк: 10. ");
    ReferenceWindow* w = Open("mnuSpravVidOc", app::CatalogueWindowCaption(6));
    ASSERT_NE(w, nullptr);
    // Rows are counted from 0 in the list and from 1 in the status line, so row 2 is shown as 3.
    w->Спр->SelectOnly(2);
    ShowListStatus(*w->Спр);
    EXPECT_EQ(main->StatusText(), QString("Строка: 3. Всего строк: %1. Выделено строк: 1.").arg(w->Спр->Count()));
}

TEST_F(CommandsTest, ReorderTheCurriculum)
{
    ReferenceWindow* w = Open("mnuSpravPlan", app::CatalogueWindowCaption(5));
    ASSERT_NE(w, nullptr);
    int entry = -1;
    // Stops at the first group with three or more rows and leaves the window on it. The third row
    // lets the test see that a move swaps two neighbours and leaves the others in place.
    for (int i = 0; i < w->Cm1[0]->count() && entry < 0; ++i) {
        w->SelectFilter(0, i);
        if (w->Спр->Count() >= 3)
            entry = i;
    }
    ASSERT_GE(entry, 0);
    w->Спр->setFocus();
    w->Спр->SelectOnly(-1);
    // The call returns true even though nothing can move: the button was recognised, and the
    // refusal is told in a message.
    ASSERT_TRUE(w->Toolbar1_ButtonClick("keyDown"));
    EXPECT_EQ(ui::Dialogs::LastShown()->text, "Не выделена строка. Сначала выделите строку, которую нужно переместить.");

    // The order is compared by row keys, which stay with their rows even if two rows show the same
    // text.
    auto keys = [w] {
        QStringList k;
        for (int r = 0; r < w->Спр->Count(); ++r)
            k << w->Спр->Key(r);
        return k;
    };
    const QStringList before = keys();
    w->Спр->SelectOnly(0);
    w->Toolbar1_ButtonClick("keyDown");
    QStringList expected = before;
    // Moving the first row down turns a, b, c into b, a, c.
    expected.swapItemsAt(0, 1);
    EXPECT_EQ(keys(), expected);
    // The selection travels with the row, so keyUp below moves the same row back without selecting
    // it again.
    EXPECT_EQ(w->Спр->SelectedRow(), 1);
    w->Toolbar1_ButtonClick("keyUp");
    EXPECT_EQ(keys(), before);
    EXPECT_EQ(w->Спр->SelectedRow(), 0);
    w->Toolbar1_ButtonClick("keyUp");  // the first row stays first
    EXPECT_EQ(keys(), before);
    // With the focus away from the list nothing moves.
    w->Cm1[0]->setFocus();
    // A row is selected here, so the missing focus is the only thing left to stop the move.
    w->Спр->SelectOnly(0);
    w->Toolbar1_ButtonClick("keyDown");
    EXPECT_EQ(keys(), before);
}

TEST_F(CommandsTest, FindNextFromTheMainWindow)
{
    shell::Openers().ShowFindCard = [] {};
    // Find-next is to run on the search settings given below, so the find card is reported as
    // loaded and its opener does nothing.
    shell::Openers().FindCardLoaded = [] { return true; };
    ReferenceWindow* w = Open("mnuSpravStud", "Студенты");
    ASSERT_NE(w, nullptr);
    // "Зуева" contains the searched surname and would be hit by a search for part of a cell.
    OwnStudents(w, {"Жуковский", "Зуев", "Зуева"});
    const QString surname = "Зуев";
    app::SearchWindow = w;
    app::SearchSpravKind = 3;
    // The text is in upper case while the cell is not, so the match has to ignore case.
    app::SearchText = surname.toUpper();
    // The search takes the id of a field description, not a column number. This one describes
    // field 1 of catalogue 3, and the match is checked in column 1 below.
    app::SearchFieldId = GetSqlValue("SELECT IDNT FROM NAMETABLE WHERE nomTable=3 AND xpole=1", "IDNT").toLong();
    app::SearchDirection = 0;
    app::SearchAllSections = 0;
    app::SearchWholeWord = 1;
    // Search positions count from 1, so this starts at the first row.
    app::SearchStartRow = app::SearchPosition = 1;
    app::SearchWrapped = false;
    app::SearchMatchCount = 0;
    main->Item("mnuPoiskd")->trigger();
    const int row = w->Спр->SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(w->Спр->SubItem(row, 1), surname);
    // The position is that of the row after the match, counted from 1. A match in row 4 of 10 is
    // the fifth row, so the next search starts at 6; a match in the last row wraps round to 1.
    EXPECT_EQ(app::SearchPosition, row + 1 == w->Спр->Count() ? 1 : row + 2);
    EXPECT_EQ(w->Спр->SelectedRows().size(), 1u);
    // The whole cell: "Зуева" is not a second match.
    main->Item("mnuPoiskd")->trigger();
    EXPECT_EQ(ui::Dialogs::LastShown()->text, "Поиск завершен.");
}

// Copying is refused by every route tried here: the command itself, the key handler and the main
// menu. The message depends on which of the two lists the copy was asked for.
TEST_F(CommandsTest, BlankRegisterRefusesCopies)
{
    ReferenceWindow* w = Open("mnuReestr", app::CatalogueWindowCaption(21));
    ASSERT_NE(w, nullptr);
    // The receipt inserted below gets this document type, because the list shows only what the
    // current filter entry lets through.
    const int part = ComboItemData(w->Cm1[0], w->Cm1[0]->currentIndex());
    const int shop = GetSqlValue("SELECT Min(IDT) AS m FROM SPTPGR", "m").toLong();
    ASSERT_GT(shop, 0);
    AppDatabase->Execute("INSERT INTO BLANK_DOC (idt, tipDoc, dateDoc) VALUES (?, ?, ?)",
                         {FieldValue(shop), FieldValue(part), FieldValue(QDate::currentDate())});
    const int receipt = GetSqlValue("SELECT Max(IDBD) AS m FROM BLANK_DOC", "m").toLong();
    // Exactly one blank belongs to the new receipt, which is why the lower list must have one row.
    AppDatabase->Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, '0001234', 0)", {FieldValue(receipt)});
    w->Ref();
    const int row = w->Спр->Model()->FindKey("R" + QString::number(receipt));
    ASSERT_GE(row, 0);
    w->Спр->SelectOnly(row);
    // The lower list is filled from the receipt selected above, so it is loaded only after that
    // selection.
    w->LoadDetailList();
    ASSERT_EQ(w->Спр2->Count(), 1);
    w->Спр2->SelectOnly(0);
    const QString f9 = "Функция копирования документа прихода бланков недоступна! Воспользуйтесь функцией добавления "
                       "новой записи.";
    const int before = cardShown;
    CopyRow(*w, *w->Спр2);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, f9);
    HandleListKey(*w, 120, 0, 1);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, f9);
    // The main menu's copy, with either list active.
    ui::Dialogs::ClearScript();
    // The menu command names no list either; the focus decides which one is meant, and so which
    // refusal appears. The script is cleared before each try so that LastShown cannot return the
    // message of the one before.
    w->Спр2->setFocus();
    main->Item("mnuDS3")->trigger();
    EXPECT_EQ(ui::Dialogs::LastShown()->text, f9);
    ui::Dialogs::ClearScript();
    w->Спр->setFocus();
    main->Item("mnuDS3")->trigger();
    EXPECT_EQ(ui::Dialogs::LastShown()->text,
              "Копирование документа прихода бланков невозможно. Для добавления нового документа на панели инструментов "
              "нажмите кнопку \"Новая строка\".");
    EXPECT_EQ(cardShown, before);
    // A single blank opens in its own card.
    EditRow(*w, *w->Спр2);
    // The lower list of this kind 21 window hands over a kind of its own.
    EXPECT_EQ(last.kind, 22);
}

TEST_F(CommandsTest, FindNextThroughAllGroups)
{
    ReferenceWindow* w = Open("mnuSpravStud", "Студенты");
    ASSERT_NE(w, nullptr);
    const int groups = w->Cm1[0]->count();
    // With three groups the second and the last are different entries, and neither is the first,
    // where the search begins.
    ASSERT_GE(groups, 3);
    // One student to find in the second group and one in the last.
    for (int entry : {1, groups - 1})
        AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, 'Щукин', 'Тест')",
                             {FieldValue(ComboItemData(w->Cm1[0], entry))});
    w->SelectFilter(0, 0);
    app::SearchSpravKind = 3;
    // Forgets the position and progress of earlier searches; without this the pass could begin in
    // the middle.
    blankor::test::StartNewSearch();
    QString text = "щукин";
    int field = GetSqlValue("SELECT IDNT FROM NAMETABLE WHERE nomTable=3 AND xpole=1", "IDNT").toLong();
    // razd = 1 lets the search go on into the other groups once the current one has no further
    // match.
    int nap = 0, razd = 1, zel = 1;
    for (int entry : {1, groups - 1}) {
        SCOPED_TRACE(entry);
        // Each call continues from app::SearchPosition as the previous one left it, so the second
        // round finds the student in the last group and not the first one again.
        ASSERT_TRUE(w->поиск(text, field, nap, razd, zel, app::SearchPosition));
        EXPECT_EQ(w->Cm1[0]->currentIndex(), entry);
        const int row = w->Спр->SelectedRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(w->Спр->SubItem(row, 1), "Щукин");
    }
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    // No match is left, so the pass ends: the message is shown, the filter returns to the first
    // group and the position to its first row.
    w->поиск(text, field, nap, razd, zel, app::SearchPosition);
    EXPECT_EQ(ui::Dialogs::LastShown()->text, "Поиск завершен.");
    EXPECT_EQ(w->Cm1[0]->currentIndex(), 0);
    EXPECT_EQ(app::SearchPosition, 1);
    // Later filter choices of the user start a new pass again.
    EXPECT_FALSE(app::SearchKeepGroup);
}
