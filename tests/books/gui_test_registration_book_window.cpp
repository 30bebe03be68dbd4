// The registration-book window: groups chosen and remembered per kind, one window per kind, the
// rebuild and its failures, the document commands, the filter and the caption.
#include "books/book_refresh.h"
#include "books/filter_dialog.h"
#include "books/registration_book_layout.h"
#include "books/registration_book_window.h"
#include "books/book_fixture.h"
#include "data/app_database.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/progress_watch.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include <QMdiSubWindow>
#include <QToolBar>

#include <gtest/gtest.h>

namespace books::test {
namespace {

// Drives the registration-book window over a small data set: one group with three graded students
// numbered 1 to 3, and a second with one ungraded student numbered 60. Tests that need the
// child-window area, the openers or the status line create the main window; the others build a
// book directly. Dialogs do not wait for a user: a script fills in the filter dialog and queued
// answers reply to the questions, so both must be in place before the call that opens them.
// Results are read from the list, the caption, the settings and the filter bounds in app, which
// are shared by the whole process.
class RegistrationBookWindowTest : public BookFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the helpers used below, such as Group and Student,
        // belong to it.
        BookFixture::SetUp();
        app::StartupComplete = true;
        app::UseOpenOffice = false;
        // Openers left by another test are dropped and just the book openers registered, so there
        // is no print dialog unless a test supplies one.
        shell::Openers() = shell::WindowOpeners{};
        RegisterBookOpeners();
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        // A group saved by an earlier test would otherwise decide which group a new window starts
        // on.
        for (const char* k : {"ListIndexPFM", "ListIndexPFMMed", "ListIndexPFMPer", "ListIndexPFMSvid"})
            platform::WriteSetting(QStringLiteral("User"), QString::fromLatin1(k), QString());
        g1 = Group(QStringLiteral("Группа 1"));
        g2 = Group(QStringLiteral("Группа 2"));
        const int m5 = Mark(QStringLiteral("5"));
        const int alg = Subject(QStringLiteral("Алгебра"));
        // The numbers 1, 2 and 3 and the one grade column matter to the tests below, which count
        // these rows and filter by these numbers.
        for (int n = 1; n <= 3; ++n) {
            const int s = Student(g1, QStringLiteral("Студент%1").arg(n), QStringLiteral("И"), QString(), QString::number(n));
            Grade(s, alg, QStringLiteral("100"), m5);
        }
        // Number 60 exists only in the second group, which lets a filter find nothing in the first
        // group and something elsewhere.
        Student(g2, QStringLiteral("Другой"), QStringLiteral("Д"), QString(), QStringLiteral("60"));
    }
    void TearDown() override
    {
        // Removed first, because the scripts capture local variables of the test body, and those
        // are gone by now.
        SetFilterDialogScript(nullptr);
        // Stays null in tests that build their book directly.
        if (main) {
            main->UnLoadAll();
            QApplication::processEvents();
            delete main;
            main = nullptr;
        }
        // Takes care of books left without a parent window; those built on the stack have been
        // destroyed with the test body.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<RegistrationBookWindow*>(w)) delete w;
        shell::Openers() = shell::WindowOpeners{};
        // The base fixture goes last, after the windows that use its data.
        BookFixture::TearDown();
    }
    void OpenMain()
    {
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1200, 700);
        main->show();
    }
    // Pending events are delivered first, so that a window just opened or closed is counted
    // correctly.
    std::vector<RegistrationBookWindow*> Books()
    {
        QApplication::processEvents();
        std::vector<RegistrationBookWindow*> out;
        for (QMdiSubWindow* sub : main->ChildWindows())
            if (auto* b = dynamic_cast<RegistrationBookWindow*>(sub->widget())) out.push_back(b);
        return out;
    }
    // Returns null when no book of that kind is open. Med holds the kind the window was built
    // with.
    RegistrationBookWindow* Book(int kind)
    {
        for (RegistrationBookWindow* b : Books())
            if (b->Med == kind) return b;
        return nullptr;
    }
    // The box carries the group id as item data. "Все группы" gives 0, and so would a box with
    // nothing chosen.
    static int GroupOf(const RegistrationBookWindow& w) { return w.Cm1->currentData().toInt(); }
    int g1 = 0, g2 = 0;
    shell::MainWindow* main = nullptr;
};

TEST_F(RegistrationBookWindowTest, OneWindowPerKindTheOpenOneKeepsItsGroup)
{
    OpenMain();
    app::PfmPreselectGroupId = g2;
    OpenRegistrationBookWindow(5);
    ASSERT_EQ(Books().size(), 1u);
    EXPECT_EQ(GroupOf(*Book(5)), g2);
    // The pending group is used up by the opening, so it cannot leak into the next book.
    EXPECT_EQ(app::PfmPreselectGroupId, 0);
    app::PfmPreselectGroupId = g1;
    OpenRegistrationBookWindow(5);
    // The second request finds the open book of kind 5 and leaves its group alone, although
    // another group was pending.
    EXPECT_EQ(Books().size(), 1u);
    EXPECT_EQ(GroupOf(*Book(5)), g2);
    EXPECT_EQ(app::PfmPreselectGroupId, 0);  // the pending group is dropped
    OpenRegistrationBookWindow(0);  // kinds 0 and 5 are separate windows
    EXPECT_EQ(Books().size(), 2u);
    ASSERT_NE(Book(0), nullptr);
    EXPECT_EQ(Book(0)->windowTitle(), QStringLiteral("Книга выданных документов"));
}

TEST_F(RegistrationBookWindowTest, SavedGroupPerKind)
{
    // Kinds 0, 4, 5 and 6 read the same key and kind 3 has its own. The last three rows hold
    // values that cannot be restored and must fall back to the first group.
    struct Case {
        int kind;
        const char* key;
        QString saved;
        int expected;  // 1 the first group, 2 the second
    } cases[] = {
        {5, "ListIndexPFM", QString::number(g2), 2},
        {0, "ListIndexPFM", QString::number(g2), 2},
        {4, "ListIndexPFM", QString::number(g2), 2},
        {6, "ListIndexPFM", QString::number(g2), 2},
        {3, "ListIndexPFMSvid", QString::number(g2), 2},
        {5, "ListIndexPFM", QStringLiteral("0"), 1},       // "Все группы" is not restored
        {5, "ListIndexPFM", QStringLiteral("abc"), 1},     // not a number
        {5, "ListIndexPFM", QStringLiteral("99999"), 1},   // a group that is gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        platform::WriteSetting(QStringLiteral("User"), QString::fromLatin1(c.key), c.saved);
        // Built after the setting is written, since the constructor is what reads it.
        RegistrationBookWindow w(c.kind);
        // Item 0 is "Все группы", so the first real group is item 1.
        EXPECT_EQ(GroupOf(w), c.expected == 2 ? g2 : w.Cm1->itemData(1).toInt());
        EXPECT_EQ(w.Cm1->itemText(0), QStringLiteral("Все группы"));
        // Emptied again so that the next case starts without a saved group.
        platform::WriteSetting(QStringLiteral("User"), QString::fromLatin1(c.key), QString());
    }
}

TEST_F(RegistrationBookWindowTest, DeactivationStoresTheGroupOnlyForItsOwnKinds)
{
    for (int kind : {0, 1, 2, 3, 4, 5, 6}) {
        for (const char* k : {"ListIndexPFM", "ListIndexPFMMed", "ListIndexPFMPer", "ListIndexPFMSvid"})
            platform::WriteSetting(QStringLiteral("User"), QString::fromLatin1(k), QString());
        RegistrationBookWindow w(kind);
        // Choosing "Все группы" makes the stored value "0", which can be told from the empty
        // string written above when nothing is stored.
        w.Cm1->setCurrentIndex(0);
        w.Form_Deactivate();
        const QString key = kind == 1 ? QStringLiteral("ListIndexPFMMed")
                            : kind == 2 ? QStringLiteral("ListIndexPFMPer")
                            : kind == 3 ? QStringLiteral("ListIndexPFMSvid")
                                        : QStringLiteral("ListIndexPFM");
        // Kinds 0, 4 and 6 start from the group under ListIndexPFM but do not write it back. Of
        // the kinds that share this key, just 5 updates it.
        const bool stores = kind == 1 || kind == 2 || kind == 3 || kind == 5;
        EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), key), stores ? QStringLiteral("0") : QString()) << kind;
    }
}

TEST_F(RegistrationBookWindowTest, GroupFrameAfterTheShownButtonsListBelowTheToolbar)
{
    for (int kind : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(kind);
        RegistrationBookWindow w(kind);
        w.resize(900, 500);
        // The window has to be shown, since child widgets do not count as visible before that and
        // the layout has not been applied.
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(w.Рамка4->x(), ui::TwipsToPixelsX(GroupFrameLeftTwips(kind)));
        EXPECT_TRUE(w.Рамка4->isVisible());
        int buttonsRight = 0;
        // Finds the right edge of the last shown button. Hidden actions are passed over because
        // their widgets take up no room, and separators because they are no buttons.
        for (QAction* a : w.Toolbar1->actions())
            if (a->isVisible() && !a->isSeparator())
                if (QWidget* b = w.Toolbar1->widgetForAction(a)) buttonsRight = std::max(buttonsRight, b->geometry().right());
        // Without this check a toolbar with no buttons found would leave 0 and pass the next
        // comparison.
        EXPECT_GT(buttonsRight, 0);
        EXPECT_LT(buttonsRight, w.Рамка4->x());  // the frame never covers a button
        EXPECT_EQ(w.Лист->geometry().topLeft(), QPoint(ui::TwipsToPixelsX(50), ui::TwipsToPixelsY(400)));
        // The right edge of a QRect is x + width - 1, so in a window 900 pixels wide the last
        // allowed column is 899.
        EXPECT_LE(w.Лист->geometry().right(), w.width() - 1);
        EXPECT_LE(w.Лист->geometry().bottom(), w.height() - 1);
        EXPECT_GE(w.Лист->geometry().top(), w.Toolbar1->geometry().bottom());
    }
}

TEST_F(RegistrationBookWindowTest, BookListsGradedStudentsWithGradeColumnAndTheOthers)
{
    RegistrationBookWindow w(5);
    w.Cm1->setCurrentIndex(0);  // every group
    // Three graded students of the first group and the ungraded one of the second.
    ASSERT_EQ(w.Лист->Count(), 4);
    // The grade columns start at index 8, and their heading joins the discipline with its hours.
    EXPECT_EQ(w.Лист->Model()->headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Алгебра (100)"));
    EXPECT_EQ(w.Лист->SubItem(0, 4), QStringLiteral("Студент1"));
    // The grade cell has a blank before the mark, while the cell of an ungraded student is empty.
    EXPECT_EQ(w.Лист->SubItem(0, 8), QStringLiteral(" 5"));
    EXPECT_EQ(w.Лист->SubItem(3, 4), QStringLiteral("Другой"));  // ungraded after the graded
    EXPECT_EQ(w.Лист->SubItem(3, 8), QString());
    // The saved crosstab holds this rebuild's text.
    bool found = false;
    // The rebuild leaves its crosstab in the database as a saved query, so its text can be looked
    // up by name.
    for (const auto& q : AppDatabase->QueryDefs())
        if (q.name == QStringLiteral("cctrans")) {
            found = true;
            EXPECT_TRUE(q.sql.startsWith(QStringLiteral("TRANSFORM First(SPBALL.OCEN)")));
        }
    EXPECT_TRUE(found);
    auto rs = AppDatabase->OpenRecordset(QStringLiteral("cctrans"), dao::dbOpenSnapshot);
    // One field for the row heading and one for the single discipline that has grades.
    EXPECT_EQ(rs->FieldCount(), 2);
}

TEST_F(RegistrationBookWindowTest, LargeGroupListsGradedStudentsByNameThenTheOthersWithTheirCells)
{
    // Enough students for their rows to be read in one pass over the group, entered in another
    // order than their names'.
    const int g3 = Group(QStringLiteral("Группа 3"));
    const int m4 = Mark(QStringLiteral("4")), m3 = Mark(QStringLiteral("3"));
    const int phys = Subject(QStringLiteral("Физика"));
    // What one line of the book should show, kept beside the id so that the row key can be checked
    // as well.
    struct Row {
        int id;
        QString surname, regnom, grade;
    };
    std::vector<Row> graded, others;
    for (int n = 0; n < 40; ++n) {
        // 17 and 40 share no factor, so n from 0 to 39 gives each number once, out of order: 0,
        // 17, 34, 11 and so on. Two digits make text order and number order agree.
        const QString surname = QStringLiteral("Ф%1").arg((n * 17) % 40, 2, 10, QLatin1Char('0'));
        const QString regnom = QString::number(200 + n);
        const int s = Student(g3, surname, QStringLiteral("И"), QString(), regnom);
        // Every third student, n = 0, 3 up to 39, stays ungraded: 14 of them, against 26 with a
        // grade.
        if (n % 3 == 0) {
            others.push_back({s, surname, regnom, QString()});
            continue;
        }
        // Odd n gets a 4 and even n a 3, so a grade shown on the wrong row is likely to be
        // noticed.
        Grade(s, phys, QStringLiteral("72"), n % 2 ? m4 : m3);
        graded.push_back({s, surname, regnom, n % 2 ? QStringLiteral(" 4") : QStringLiteral(" 3")});
    }
    Student(g3, QStringLiteral("Без номера"), QStringLiteral("Б"), QString(), dao::FieldValue::Null());  // not in the book
    // The graded students are expected by surname. The ungraded ones keep the order they were
    // entered in and are therefore not sorted.
    std::sort(graded.begin(), graded.end(), [](const Row& a, const Row& b) { return a.surname < b.surname; });
    std::vector<Row> expected = graded;
    expected.insert(expected.end(), others.begin(), others.end());  // in the order the file keeps them

    RegistrationBookWindow w(5);
    w.Cm1->setCurrentIndex(w.Cm1->findData(g3));
    // The count is 40, not 41: the student whose number is null must be absent.
    ASSERT_EQ(w.Лист->Count(), int(expected.size()));
    EXPECT_EQ(w.Лист->Model()->headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Физика (72)"));
    for (int r = 0; r < w.Лист->Count(); ++r) {
        const Row& e = expected[size_t(r)];
        SCOPED_TRACE(r);
        // The row key is the letter R followed by the student's id, which ties the line to the
        // right record and not just to matching text.
        EXPECT_EQ(w.Лист->Key(r), QStringLiteral("R%1").arg(e.id));
        EXPECT_EQ(w.Лист->SubItem(r, 2), QStringLiteral("Группа 3"));
        EXPECT_EQ(w.Лист->SubItem(r, 3), e.regnom);
        EXPECT_EQ(w.Лист->SubItem(r, 4), e.surname);
        EXPECT_EQ(w.Лист->SubItem(r, 6), QStringLiteral(" "));  // no patronymic
        EXPECT_EQ(w.Лист->SubItem(r, 8), e.grade);
    }
}

TEST_F(RegistrationBookWindowTest, SavedCrosstabNeverReplacesATableOfThatName)
{
    // A real table takes the name under which the rebuild normally saves its crosstab.
    Exec(QStringLiteral("CREATE TABLE cctrans (x LONG)"));
    Exec(QStringLiteral("INSERT INTO cctrans (x) VALUES (7)"));
    RegistrationBookWindow w(5);
    // The book must still be filled even though its query cannot be saved under that name.
    EXPECT_GT(w.Лист->Count(), 0);
    EXPECT_EQ(GetSqlValue(QStringLiteral("SELECT x FROM cctrans"), QStringLiteral("x")).toLong(), 7);
    // The rebuild must leave no transaction open, whichever way it came round the name clash.
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
}

TEST_F(RegistrationBookWindowTest, HeaderSortFirstClickDescendingHiddenColumnIgnored)
{
    RegistrationBookWindow w(5);
    w.Cm1->setCurrentIndex(1);
    ASSERT_EQ(w.Лист->Count(), 3);
    w.SortListByColumn(1);
    // Column 1 is hidden, so the request is ignored and the sort column stays at its starting
    // value, 2.
    EXPECT_EQ(w.BookSortColumn, 2);
    w.SortListByColumn(4);  // another column keeps the direction: ascending
    EXPECT_FALSE(w.BookSortDescending);
    EXPECT_EQ(w.Лист->SubItem(0, 4), QStringLiteral("Студент1"));
    // The first call moves the sort to column 5 and keeps it ascending; the second, on the same
    // column, turns it to descending.
    w.SortListByColumn(5);
    w.SortListByColumn(5);
    EXPECT_TRUE(w.BookSortDescending);
    RegistrationBookWindow medical(1);
    // The medical book starts out sorted by another column than the book of kind 5.
    EXPECT_EQ(medical.BookSortColumn, 4);
}

TEST_F(RegistrationBookWindowTest, RefusedCrosstabAsksAndYesListsTheBooksOwnStudentsWithoutGrades)
{
    const int many = Group(QStringLiteral("Много"));
    const int s = Student(many, QStringLiteral("Многодисциплинный"), QStringLiteral("М"), QString(), QStringLiteral("77"));
    // Entered second but first by surname, so the order of the list without grades can be seen.
    Student(many, QStringLiteral("Безоценочный"), QStringLiteral("Б"), QString(), QStringLiteral("78"));
    const int m = Mark(QStringLiteral("4"));
    AppDatabase->BeginTrans();
    // 255 disciplines plus the row heading make 256 fields, one more than an Access query can
    // return, so the crosstab is refused. The transaction around the loop keeps this many inserts
    // quick.
    for (int i = 0; i < 255; ++i) Grade(s, Subject(QStringLiteral("Д%1").arg(i, 3, 10, QLatin1Char('0'))), QStringLiteral("2"), m);
    AppDatabase->CommitTrans();
    // Saving the group makes the constructor start on it, so the question appears during the very
    // first build.
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("ListIndexPFM"), QString::number(many));
    for (ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        ui::Dialogs::ClearScript();
        // Queued before the window exists, because its constructor already asks the question.
        ui::Dialogs::QueueAnswer(answer);
        RegistrationBookWindow w(5);
        ASSERT_EQ(GroupOf(w), many);
        const auto box = ui::Dialogs::LastShown();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, kTooManyDisciplinesQuestion);
        EXPECT_EQ(box->icon, ui::Icon::Error);
        // Just the fixed columns remain after either answer; no grade columns are added.
        EXPECT_EQ(w.Лист->Model()->ColumnCount(), BookColumns(5).ColumnCount());
        if (answer == ui::Answer::No) {
            EXPECT_EQ(w.Лист->Count(), 0);
        } else {
            ASSERT_EQ(w.Лист->Count(), 2);  // this group's students only
            // With "Да" the students come by surname, and the student with 255 grades is listed
            // like the other, without them.
            EXPECT_EQ(w.Лист->SubItem(0, 4), QStringLiteral("Безоценочный"));
        }
    }
}

TEST_F(RegistrationBookWindowTest, FailingQueryEmptiesTheBookAndSaysSo)
{
    // The main window is needed here because the failure is reported in its status line, not in a
    // message box.
    OpenMain();
    OpenRegistrationBookWindow(5);
    RegistrationBookWindow* w = Book(5);
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->Лист->Count(), 0);
    // Taking away the table of marks makes the next rebuild's query fail while the book still
    // holds rows from the one before.
    AppDatabase->Execute(QStringLiteral("DROP TABLE SPBALL"));
    w->Ref();
    // The old rows must go, or the user would take them for the result of the failed rebuild.
    EXPECT_EQ(w->Лист->Count(), 0);
    EXPECT_TRUE(main->StatusText().startsWith(QStringLiteral("Книга не сформирована. Ошибка: "))) << main->StatusText().toStdString();
}

// The rebuild shows its progress; "Отмена" leaves the list empty, never half filled, and says so.
TEST_F(RegistrationBookWindowTest, RebuildShowsItsProgressAndCancelLeavesTheListEmpty)
{
    OpenMain();
    app::PfmPreselectGroupId = g1;
    OpenRegistrationBookWindow(5);
    RegistrationBookWindow* w = Book(5);
    ASSERT_NE(w, nullptr);
    {
        // The watch made with 0 cancels the run, and the one made without an argument further down
        // lets it finish. The block ends the first before the second is created.
        blankor::test::ProgressWatch watch(0);
        w->Ref();
        EXPECT_TRUE(watch.Cancelled());
        // A single text for the whole run, so the progress message does not change on the way.
        EXPECT_EQ(watch.Texts(), QStringList{QStringLiteral("Идет заполнение отчета...")});
        EXPECT_TRUE(watch.OfferedCancel());
    }
    EXPECT_EQ(w->Лист->Count(), 0);
    EXPECT_EQ(main->StatusText(), QStringLiteral("Отменено пользователем."));
    {
        blankor::test::ProgressWatch watch;
        // Run again on the same window to show that a cancelled rebuild leaves nothing behind that
        // stops the next one.
        w->Ref();
        EXPECT_EQ(watch.Texts(), QStringList{QStringLiteral("Идет заполнение отчета...")});
    }
    EXPECT_EQ(w->Лист->Count(), 3);
    EXPECT_EQ(main->StatusText(), QStringLiteral("Готово."));
}

TEST_F(RegistrationBookWindowTest, DocumentCommandsHandTheStudentToThePrintDialog)
{
    // A copy of the four application variables through which the chosen student and document reach
    // the print dialog.
    struct Call {
        int record, family, kind, type;
    };
    std::vector<Call> calls;
    // Stands in for the print dialog and is set before the window is built, since without it the
    // document commands are disabled. It records the values at the moment of the call, as later
    // commands overwrite them.
    shell::Openers().ShowPrintParameters = [&calls] {
        calls.push_back({app::CurRecordId, app::CurDocFamily, app::CurPrintDocKind, app::CurStudentDocType});
    };
    RegistrationBookWindow w(5);
    w.Cm1->setCurrentIndex(1);
    ASSERT_TRUE(w.MenuItem(QStringLiteral("keyPr"))->isEnabled());
    EXPECT_FALSE(w.ToolbarButton(QStringLiteral("Print"))->isEnabled());  // no export yet
    // No selection.
    app::CurStudentDocType = 3;
    w.MenuItem(QStringLiteral("keyPr"))->trigger();
    // Without a selected row the command ends with the message and the dialog is not opened.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Сначала выберите студента, для которого необходимо печатать документы."));
    // A selected student.
    app::CurStudentDocType = 3;
    // The second row is used rather than the first, so code that took the first student regardless
    // would be caught.
    w.Лист->SelectOnly(1);
    w.MenuItem(QStringLiteral("keySvidetelAuto"))->trigger();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].family, 5);
    EXPECT_EQ(calls[0].kind, 16);
    EXPECT_EQ(calls[0].type, 3);  // left as it was
    // The record handed over is the id within the key of the selected row.
    EXPECT_EQ(calls[0].record, KeyToId(w.Лист->Key(1)).toLong() + 0);
    w.Лист->SelectOnly(0);
    w.PrintSelectedStudent();
    ASSERT_EQ(calls.size(), 2u);
    // Printing the selected student sets the kind to 0, so the 16 left by the menu command is not
    // carried over.
    EXPECT_EQ(calls[1].kind, 0);
    // An empty book: each path its own message.
    AppDatabase->Execute(QStringLiteral("DELETE FROM SPSTUD"));
    // The list has to be rebuilt after the deletion, since it still holds the rows read earlier.
    w.Ref();
    ui::Dialogs::ClearScript();
    w.MenuItem(QStringLiteral("keyDp"))->trigger();
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Список студентов пуст. Сначала заполните список студентов, после "
                                                             "чего можно будет распечатать документы."));
    // This path also mentions entering grades, unlike the menu command above, so the two texts are
    // checked separately.
    w.PrintSelectedStudent();
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Список студентов пуст. Сначала заполните список студентов и введите "
                                                             "оценки, после чего можно будет распечатать документы."));
    // Still the two calls made with a selected student; neither attempt on the empty book reached
    // the dialog.
    EXPECT_EQ(calls.size(), 2u);
}

// The toolbar's buttons carry no caption: the log line of a click names the window alone, in
// parentheses after one blank; a menu item's line names the item.
TEST_F(RegistrationBookWindowTest, ToolbarClickLogLineHasOneBlankBeforeTheWindow)
{
    RegistrationBookWindow w(5);
    const QString log = platform::ProgramPath(QStringLiteral("logger"));
    // Deleted after the window is built, so the file read below holds just what the click wrote.
    QFile::remove(log);
    w.ToolbarButton_Click(QStringLiteral("PrintV"));  // no print dialog: the line alone
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("): Кнопка тулбара (") + w.windowTitle() + QStringLiteral(")\n")))
        << text.toStdString();
    // An empty caption put between two blanks would leave both of them in the line.
    EXPECT_FALSE(text.contains(QStringLiteral("тулбара  ("))) << text.toStdString();
}

TEST_F(RegistrationBookWindowTest, DocumentCommandsDisabledWithoutThePrintDialog)
{
    // The fixture registers the book openers alone, so the opener for the print dialog is unset
    // here.
    RegistrationBookWindow w(5);
    EXPECT_FALSE(w.MenuItem(QStringLiteral("keyDp"))->isEnabled());
    EXPECT_FALSE(w.MenuItem(QStringLiteral("keyDr"))->isEnabled());
}

TEST_F(RegistrationBookWindowTest, MenuVisibilityAndBookTextPerKind)
{
    // For a kind, one command that must be shown, one that must be hidden, and the text its book
    // command carries.
    struct Case {
        int kind;
        const char* shown;
        const char* hidden;
        const char* bookText;
    } cases[] = {
        {5, "keyDp", "keyDokPer", "Книга выданных документов"},
        {1, "keyMed", "keySvidetel", "Книга выданных документов"},
        {2, "keyUdov", "keyDp", "Книга выданных документов переподготовки"},
        {3, "keySvidetel", "keyDp", "Книга выданных свидетельств"},
        {4, "keyBookAkad", "keyBook", "Книга регистрации выдаваемых документов"},
        {6, "keyDokPer", "keyMed", "Книга регистрации выдаваемых документов"},
    };
    for (const Case& c : cases) {
        RegistrationBookWindow w(c.kind);
        EXPECT_TRUE(w.MenuItem(QString::fromLatin1(c.shown))->isVisible()) << c.kind;
        EXPECT_FALSE(w.MenuItem(QString::fromLatin1(c.hidden))->isVisible()) << c.kind;
        EXPECT_FALSE(w.MenuItem(QStringLiteral("keyBookMed"))->isVisible());
        EXPECT_EQ(w.MenuItem(QStringLiteral("keyBook"))->text(), QString::fromUtf8(c.bookText));
        // Kind 4 is the one book without a filter by registration number.
        EXPECT_EQ(w.ToolbarButton(QStringLiteral("keyFREGNOM"))->isVisible(), c.kind != 4);
        // The filter by date of issue belongs to kinds 0 and 1, the two with stored date bounds.
        EXPECT_EQ(w.ToolbarButton(QStringLiteral("keyFDate"))->isVisible(), c.kind == 0 || c.kind == 1);
    }
}

// ---- Filter --------------------------------------------------------------------------------

void TypeNumbers(const QString& from, const QString& to)
{
    // The texts are captured by value, because the script runs when the dialog opens, after this
    // function has returned.
    SetFilterDialogScript([from, to](FilterDialog& d) {
        d.Text1->setText(from);
        d.Text4->setText(to);
        d.cmdOK_Click();
    });
}

TEST_F(RegistrationBookWindowTest, FilterFoundInTheGroupRebuildsWithCaption)
{
    RegistrationBookWindow w(5);
    w.Cm1->setCurrentIndex(1);
    // The upper bound is typed with blanks in it and must be stored as 50.
    TypeNumbers(QStringLiteral("1"), QStringLiteral(" 5 0"));
    // The argument chooses the filter: 0 for registration numbers, 1 for dates of issue.
    w.SetBookFilter(0);
    EXPECT_EQ(app::DocBookRegFrom, QStringLiteral("1"));
    EXPECT_EQ(app::DocBookRegTo, QStringLiteral("50"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Книга выданных документов - Фильтр по рег.номеру: 1-50"));
    // Numbers 1 to 3 of the first group lie within 1 to 50, so there is nothing to ask.
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    // Rebuilding twice shows that the caption is made anew from the book's own title, not added to
    // the previous caption.
    w.Ref();
    w.Ref();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Книга выданных документов - Фильтр по рег.номеру: 1-50"));  // no repeats
    RegistrationBookWindow retrain(2);
    // The retraining book has its own pair of bounds. They are written directly here and picked up
    // by the next rebuild.
    app::RetrainBookRegFrom = QStringLiteral("1");
    app::RetrainBookRegTo = QStringLiteral("50");
    retrain.Ref();
    EXPECT_EQ(retrain.windowTitle(),
              QStringLiteral("Книга выданных документов переподготовки - Фильтр по рег.номеру док. переподготовки: 1-50"));
}

TEST_F(RegistrationBookWindowTest, FilterQuestionsAndTheirAnswers)
{
    // The parentheses after the group's name are empty for the groups this fixture creates.
    const QString otherGroups = QStringLiteral(
        "В выбранных границах номеров не найдено свидетельств в данной группе \"Группа 1()\", установить фильтр по всем "
        "имеющимся группам? \"Да\" - выбрать из всех групп, \"Нет\" - выбрать другой интервал, \"Отмена\" - оставить "
        "фильтр без изменений.");
    const QString emptyResult = QStringLiteral(
        "В выбранных границах номеров не найдено ни одного свидетельства. \"Да\" - выбрать другие границы интервала, "
        "\"Нет\" - вывести все записи книги без фильтра, \"Отмена\" - оставить фильтр без изменений.");
    struct Case {
        const char* from;
        const char* to;
        ui::Answer answer;
        QString question;
        int groupIndex;   // after the answer
        bool boundsKept;
        int rows;
    } cases[] = {
        {"60", "60", ui::Answer::Yes, otherGroups, 0, true, 1},
        {"60", "60", ui::Answer::Cancel, otherGroups, 1, true, 0},
        {"500", "600", ui::Answer::No, emptyResult, 1, false, 3},
        {"500", "600", ui::Answer::Cancel, emptyResult, 1, true, 0},
        {"3", "1", ui::Answer::No, emptyResult, 1, false, 3},  // lower above upper
    };
    // With 60 to 60 the first group has no match but the second has one, so the other-groups
    // question comes: "Да" switches to all groups and lists one row, "Отмена" keeps the group and
    // shows none. With 500 to 600 nothing matches anywhere, so the second question comes: "Нет"
    // clears the bounds and brings back the three rows. 3 to 1 is not swapped; it matches nothing
    // and is treated the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        // The bounds outlive the window, so those kept by the previous case would carry over into
        // this one.
        ClearAllBounds();
        ui::Dialogs::ClearScript();
        RegistrationBookWindow w(5);
        w.Cm1->setCurrentIndex(1);
        TypeNumbers(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        ui::Dialogs::QueueAnswer(c.answer);
        w.SetBookFilter(0);
        // One question per attempt: after these answers the filter does not ask again.
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text.toStdString(), c.question.toStdString());
        EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Question);
        EXPECT_EQ(ui::Dialogs::Shown()[0].buttons, ui::Buttons::YesNoCancel);
        EXPECT_EQ(w.Cm1->currentIndex(), c.groupIndex);
        EXPECT_EQ(!app::DocBookRegFrom.isEmpty(), c.boundsKept);
        EXPECT_EQ(w.Лист->Count(), c.rows);
    }
}

TEST_F(RegistrationBookWindowTest, FilterNoAsksAgainWithTheStoredBounds)
{
    RegistrationBookWindow w(5);
    w.Cm1->setCurrentIndex(1);
    int shown = 0;
    QStringList prefilled;
    // The script is called for each dialog that opens: the first time it types the range 60 to 60,
    // the second time it cancels, which ends the exchange.
    SetFilterDialogScript([&](FilterDialog& d) {
        prefilled << d.Text1->text();
        if (++shown == 1) {
            d.Text1->setText(QStringLiteral("60"));
            d.Text4->setText(QStringLiteral("60"));
            d.cmdOK_Click();
        } else {
            d.cmdCancel_Click();
        }
    });
    ui::Dialogs::QueueAnswer(ui::Answer::No);  // other-groups: choose another range
    w.SetBookFilter(0);
    EXPECT_EQ(shown, 2);
    // The second dialog starts with 60, so the bounds had been stored before the question was
    // asked.
    EXPECT_EQ(prefilled, (QStringList{QString(), QStringLiteral("60")}));
    EXPECT_EQ(app::DocBookRegFrom, QStringLiteral("60"));  // Cancel keeps the bounds
}

TEST_F(RegistrationBookWindowTest, FilterCancelKeepsBoundsWithoutChildrenBadInputStoresNothing)
{
    // Set before the window is built, so the list is already filtered when its rows are counted.
    app::DocBookRegFrom = QStringLiteral("1");
    app::DocBookRegTo = QStringLiteral("2");
    RegistrationBookWindow w(5);
    w.Cm1->setCurrentIndex(1);
    const int rows = w.Лист->Count();
    SetFilterDialogScript([](FilterDialog& d) { d.cmdCancel_Click(); });
    w.SetBookFilter(0);
    EXPECT_EQ(app::DocBookRegFrom, QStringLiteral("1"));
    EXPECT_EQ(w.Лист->Count(), rows);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Книга выданных документов - Фильтр по рег.номеру: 1-2"));
    // No digits, nothing but blanks, and 16 digits, one more than is accepted.
    for (const char* bad : {"abc", "   ", "1234567890123456"}) {
        ui::Dialogs::ClearScript();
        bool open = false;
        SetFilterDialogScript([&](FilterDialog& d) {
            d.Text1->setText(QString::fromLatin1(bad));
            d.Text4->setText(QStringLiteral("5"));
            d.cmdOK_Click();
            // The dialog's result stays 0 while it has not been accepted, which shows that OK
            // refused the text and did not close it.
            open = !d.result();
        });
        w.SetBookFilter(0);
        EXPECT_TRUE(open) << bad;
        ASSERT_TRUE(ui::Dialogs::LastShown().has_value());
        EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Введите в поле целое число."));
        // The earlier bound survives a refused entry.
        EXPECT_EQ(app::DocBookRegFrom, QStringLiteral("1"));
    }
}

// A typed bound: its digits (blanks and other characters dropped, leading zeros kept), or the
// warning with nothing stored when no digit is left or too many are.
TEST_F(RegistrationBookWindowTest, FilterTakesTheDigitsOfWhatIsTyped)
{
    const QString warning = QStringLiteral("Введите в поле целое число.");
    const struct {
        const char* typed;
        const char* stored;  // nullptr: the warning
    } cases[] = {
        {"12 3", "123"},
        {"1a5", "15"},
        {"007", "007"},
        {" 5 0 ", "50"},
        {"-5", "5"},
        {"1,5", "15"},
        {"1e300", "1300"},
        {"123456789012345", "123456789012345"},
        {"nan", nullptr},
        {"inf", nullptr},
        {"-inf", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"\u0663", nullptr},  // an Arabic-Indic three is no digit 0-9
        {"1234567890123456", nullptr},
    };
    // One window serves all cases, so each case clears the bounds and the recorded boxes before it
    // types.
    RegistrationBookWindow w(5);
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(typed.toStdString());
        ClearAllBounds();
        ui::Dialogs::ClearScript();
        SetFilterDialogScript([&](FilterDialog& d) {
            d.Text1->setText(typed);
            d.Text4->setText(QStringLiteral("99"));
            d.cmdOK_Click();
            // A refused entry leaves the dialog open, so the script has to close it itself.
            if (!d.result()) d.cmdCancel_Click();
        });
        // Some ranges match nobody in the first group. "1a5" becomes 15 to 99, for example, which
        // takes in just number 60 of the other group, and the question that follows needs an
        // answer.
        ui::Dialogs::QueueAnswer(ui::Answer::Cancel);  // nothing found: keep the filter
        w.SetBookFilter(0);
        if (c.stored) {
            EXPECT_EQ(app::DocBookRegFrom, QString::fromUtf8(c.stored));
            EXPECT_EQ(app::DocBookRegTo, QStringLiteral("99"));
            // Questions about an empty result may appear here, so the check is for the warning
            // alone and not for the absence of boxes.
            for (const ui::ShownBox& m : ui::Dialogs::Shown()) EXPECT_NE(m.text, warning);
        } else {
            ASSERT_FALSE(ui::Dialogs::Shown().empty());
            EXPECT_EQ(ui::Dialogs::Shown()[0].text, warning);
            EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
            EXPECT_TRUE(app::DocBookRegFrom.isEmpty());
            // The upper bound was valid, yet it must not be stored without the lower one.
            EXPECT_TRUE(app::DocBookRegTo.isEmpty());
        }
    }
}

TEST_F(RegistrationBookWindowTest, FilterSpinnersStepTheNumbers)
{
    FilterDialog d(5, 0);
    d.Text1->setText(QStringLiteral("9"));
    // Stepping works on the number and not on the text, so 9 becomes 10.
    d.UpDown1[0]->click();
    EXPECT_EQ(d.Text1->text(), QStringLiteral("10"));
    d.UpDown2[1]->click();  // an empty box counts as 0, never below
    EXPECT_EQ(d.Text4->text(), QStringLiteral("0"));
}

TEST_F(RegistrationBookWindowTest, FilterWithoutButtonClearsAndDrivingSchoolPairIsItsOwn)
{
    app::DocBookRegFrom = QStringLiteral("1");
    app::DocBookRegTo = QStringLiteral("2");
    RegistrationBookWindow w(5);
    SetFilterDialogScript([](FilterDialog& d) { d.Without_Click(); });
    // The button for no filter clears the bounds, and the caption loses its addition in the same
    // step.
    w.SetBookFilter(0);
    EXPECT_TRUE(app::DocBookRegFrom.isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Книга выданных документов"));
    RegistrationBookWindow autoBook(6);
    QString shownFrom;
    SetFilterDialogScript([&](FilterDialog& d) {
        shownFrom = d.Text1->text();
        d.Text1->setText(QStringLiteral("1"));
        d.Text4->setText(QStringLiteral("9"));
        d.cmdOK_Click();
    });
    // Changed after the window was built; the dialog must show these values, so it reads the
    // bounds when it opens.
    app::AutoCertRegFrom = QStringLiteral("4");
    app::AutoCertRegTo = QStringLiteral("5");
    ui::Dialogs::QueueAnswer(ui::Answer::Cancel);  // nothing found: keep the filter
    autoBook.SetBookFilter(0);
    EXPECT_EQ(shownFrom, QStringLiteral("4"));
    EXPECT_EQ(app::AutoCertRegFrom, QStringLiteral("1"));
    EXPECT_EQ(app::AutoCertRegTo, QStringLiteral("9"));
    // The bounds of the other certificate book must stay untouched, which shows that kind 6 does
    // not share them.
    EXPECT_TRUE(app::CertBookRegFrom.isEmpty());
    EXPECT_EQ(autoBook.windowTitle(), QStringLiteral("Книга выданных свидетельств автошколы - Фильтр по рег.номеру: 1-9"));
}

TEST_F(RegistrationBookWindowTest, DatePeriodSwappedAndStoredAsDayMonthYear)
{
    RegistrationBookWindow w(1);
    // The dialog opens with today's date. The script then enters the period the wrong way round,
    // 20 May before 1 May, and the bounds must come out in order.
    SetFilterDialogScript([](FilterDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Фильтр по Дате выдачи"));
        EXPECT_EQ(d.DT1->date(), QDate::currentDate());
        d.DT1->setDate(QDate(2024, 5, 20));
        d.DT2->setDate(QDate(2024, 5, 1));
        d.cmdOK_Click();
    });
    // Number bounds are set beforehand to show that taking a date period clears them; the two
    // filters of this book do not add up.
    app::MedBookRegFrom = QStringLiteral("1");
    app::MedBookRegTo = QStringLiteral("2");
    ui::Dialogs::QueueAnswer(ui::Answer::Cancel);
    w.SetBookFilter(1);
    EXPECT_EQ(app::MedBookDateFrom, QStringLiteral("01.05.2024"));
    EXPECT_EQ(app::MedBookDateTo, QStringLiteral("20.05.2024"));
    EXPECT_TRUE(app::MedBookRegFrom.isEmpty());
}

TEST_F(RegistrationBookWindowTest, MedicalBookOpensTheEducationBookWithItsGroup)
{
    OpenMain();
    OpenRegistrationBookWindow(1);
    RegistrationBookWindow* med = Book(1);
    ASSERT_NE(med, nullptr);
    // "Все группы" becomes the group handed on to the other book.
    med->Cm1->setCurrentIndex(0);
    // The command opens the book of kind 0 beside the medical one. No group is saved under its
    // key, so it has just the handed-on choice to go by.
    med->Toolbar1_ButtonMenuClick(QStringLiteral("keyBook"));
    RegistrationBookWindow* edu = Book(0);
    ASSERT_NE(edu, nullptr);
    EXPECT_EQ(edu->Cm1->currentIndex(), 1);  // "Все группы" named: the first group
}

}  // namespace
}  // namespace books::test
