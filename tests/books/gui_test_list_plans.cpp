// Every statement the lists run over a file of many students with grade rows and blanks (the upper
// and lower lists of the reference windows, read whole and read lazily, sorted, searched and read
// again after a write; the registration books; the blank register) reads the students, grade rows
// and blanks its filter keeps through an index: SQLite's plan of none of them scans EXAM, SPSTUD
// or BLANK whole.
#include "books/book_queries.h"
#include "books/registration_book_window.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_read.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/reference_windows.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace refbook;
using dao::FieldValue;

namespace {

// Fills one database for the whole suite with 2400 students, 48000 grade rows and 3000 blanks,
// then works the lists as a user would while a watcher collects the text of the statements they
// run. When the windows have been worked through, each collected query that names EXAM, SPSTUD or
// BLANK is handed back to the database for its plan, and a plan step that scans one of those
// tables fails the test. The suite setup also picks the group that the windows and books are
// opened on. The main window is built and torn down around each test, while the data stays.
constexpr int kGroups = 40;
// Must stay between the two first-row limits the test uses, 8 and 256: 60 rows fit under the
// larger and not under the smaller, which is what makes both ways of reading run.
constexpr int kPerGroup = 60;
constexpr int kGradesPerStudent = 20;
constexpr int kReceipts = 100;
constexpr int kBlanksPerReceipt = 30;

class ListPlansTest : public ::testing::Test {
protected:
    // Runs once for the suite, because the filling is slow. It is static, so whatever it hands to
    // the tests has to be static too.
    static void SetUpTestSuite()
    {
        // Set before the database is created, so that code reading the variable from here on finds
        // a fresh temporary folder.
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        QString path;
        // A failed assertion leaves this function at once, so nothing below runs without a
        // database.
        ASSERT_TRUE(CreateNewDatabase(path, 1));
        dao::Database& db = *AppDatabase;
        // One transaction holds all the inserts. Without it SQLite would commit each of more than
        // 53000 statements on its own, which is far slower.
        db.BeginTrans();
        // One discipline for each of the 20 grade rows a student gets.
        for (int d = 1; d <= kGradesPerStudent; ++d)
            db.Execute("INSERT INTO SPPRED (NAIM, isNotPred) VALUES (?, 0)", {FieldValue(QString("Дисциплина %1").arg(d))});
        db.Execute("INSERT INTO SPBALL (OCEN, NAIM) VALUES ('5', 'отлично')");
        db.Execute("INSERT INTO SPUCH (NAIM) VALUES ('Колледж')");
        // The grade rows use firstDiscipline + d for d from 0 to 19, so they count on discipline
        // ids that run without gaps from the smallest.
        const int firstDiscipline = GetSqlValue("SELECT Min(IDD) AS m FROM SPPRED", "m").toLong();
        const int grade = GetSqlValue("SELECT Max(IDB) AS m FROM SPBALL", "m").toLong();
        // Every group is also a group of medical certificates and of retraining.
        const int medical = GetSqlValue("SELECT Min(IDM) AS m FROM SPMED", "m").toLong();
        for (int g = 1; g <= kGroups; ++g) {
            // The group number is padded to three digits so that names sort as text in the order
            // of g. The dates move one day per group: g = 9 gets 10 June 2020, and a period of 10
            // to 12 June covers groups 9, 10 and 11.
            db.Execute("INSERT INTO SPGRUP (NAIM, NAIMKZ, Dat, DatMed, IDM, date_S, date_Po) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       {FieldValue(QString("Группа %1").arg(g, 3, 10, QChar('0'))), FieldValue(QString("Топ %1").arg(g)),
                        FieldValue(QDate(2020, 6, 1).addDays(g)), FieldValue(QDate(2020, 6, 1).addDays(g)),
                        FieldValue(medical), FieldValue(QDate(2020, 1, 1)), FieldValue(QDate(2020, 6, 1))});
            // The row just inserted is found as the one with the largest id, which holds as long
            // as ids grow and nothing else writes meanwhile.
            const int group = GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m").toLong();
            // Group 20 of 40, so the rows looked for lie in the middle of the tables rather than
            // at either end.
            if (g == kGroups / 2)
                chosen = group;
            for (int s = 0; s < kPerGroup; ++s) {
                // Differs for each student of the file: the first group has 60 to 119, the last
                // 2400 to 2459.
                const int n = g * kPerGroup + s;
                // Surnames are scattered so that name order is not insertion order: n = 60 gives
                // 4740 and n = 61 gives 3059. 7919 shares no factor with 4800, so no two students
                // get the same surname. First names repeat after 30 and patronymics after 20,
                // which gives the sorts equal values.
                db.Execute("INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, FAMKZ, D_R, DocYr, typedoc, REGNOM, REGNOMF, "
                           "regnomdoc, regnomsvid, spravser, PROTCH, REGNOMMED, REGNOMAuto) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, 'Пр', ?, ?)",
                           {FieldValue(group), FieldValue(QString("Фамилия%1").arg((n * 7919) % (kGroups * kPerGroup * 2))),
                            FieldValue(QString("Имя%1").arg(n % 30)), FieldValue(QString("Отчество%1").arg(n % 20)),
                            FieldValue(QString("Тегі%1").arg(n)), FieldValue(QDate(2000, 1, 1).addDays(n % 900)),
                            FieldValue(2010 + n % 10), FieldValue(QString::number(n)), FieldValue(QString::number(n)),
                            FieldValue(QString("Д-%1").arg(n)), FieldValue(QString("С-%1").arg(n)),
                            FieldValue(QString("АС %1").arg(n)), FieldValue(QString::number(n)),
                            FieldValue(QString("А-%1").arg(n))});
                const int student = GetSqlValue("SELECT Max(ID) AS m FROM SPSTUD", "m").toLong();
                // VidDokum cycles through 0 to 3, so a student has five rows of each value and a
                // list that filters on it finds some.
                for (int d = 0; d < kGradesPerStudent; ++d)
                    db.Execute("INSERT INTO EXAM (ID, IDD, IDB, IDZ, SORT, VidDokum, NAIM, CH, auto) "
                               "VALUES (?, ?, ?, 1, ?, ?, ?, '72', 1)",
                               {FieldValue(student), FieldValue(firstDiscipline + d), FieldValue(grade), FieldValue(d),
                                FieldValue(d % 4), FieldValue(QString("Оценка %1").arg(d))});
            }
        }
        db.Execute("INSERT INTO SPTPGR (NAIM) VALUES ('Типография')");
        for (int r = 0; r < kReceipts; ++r) {
            // Receipts are dated from today back to 19 days ago, so a period that starts 30 days
            // ago takes in all of them whatever day the test runs.
            db.Execute("INSERT INTO BLANK_DOC (dateDoc, tipDoc, idt, vidDoc, nom_doc) VALUES (?, ?, 1, 0, ?)",
                       {FieldValue(QDate::currentDate().addDays(-(r % 20))), FieldValue(1 + r % 2),
                        FieldValue(QString("Н-%1").arg(r))});
            const int receipt = GetSqlValue("SELECT Max(IDBD) AS m FROM BLANK_DOC", "m").toLong();
            // The number continues from receipt to receipt, 0 to 29 for the first and 30 to 59 for
            // the second, so no blank repeats. Status cycles through 0 to 2, ten blanks of each
            // per receipt.
            for (int b = 0; b < kBlanksPerReceipt; ++b)
                db.Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, ?)",
                           {FieldValue(receipt), FieldValue(QString("ЖБ %1").arg(r * kBlanksPerReceipt + b)), FieldValue(b % 3)});
        }
        db.CommitTrans();
    }
    static void TearDownTestSuite() { CloseDatabase(); }
    void SetUp() override
    {
        blankor::test::PrepareReferenceWindows();
        books::RegisterBookOpeners();
        ui::Dialogs::SetScripted(true);
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1200, 800);
        main->show();
        // Qt gives keyboard focus to a widget only in the active window, and the key presses in
        // Work depend on that focus.
        QApplication::setActiveWindow(main);
    }
    void TearDown() override
    {
        // The test's last round leaves the limit at 8, so it is put back for whatever runs next in
        // this process.
        SetListFirstRows(256);
        // The child windows are closed and their pending events delivered while the main window
        // still exists.
        main->UnLoadAll();
        QApplication::processEvents();
        delete main;
        QApplication::processEvents();
        shell::Openers() = shell::WindowOpeners{};
    }

    // Returns whichever child window is active after the command has run, or null when there is
    // none or it is of another class. Callers check the pointer before using it.
    ReferenceWindow* OpenWindow(const char* item)
    {
        main->Item(item)->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        return sub ? dynamic_cast<ReferenceWindow*>(sub->widget()) : nullptr;
    }
    // Does nothing when the value is not in the box or is already chosen, so no second read is
    // started.
    static void Choose(QComboBox* combo, int data)
    {
        const int i = combo->findData(data);
        if (i < 0 || combo->currentIndex() == i)
            return;
        combo->setCurrentIndex(i);
        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user,
        // so it is sent by hand.
        emit combo->activated(i);
        QApplication::processEvents();
    }
    static void Wait(ListView* list)
    {
        // Runs the event loop until the model has finished loading. After 20 seconds the test is
        // marked failed but goes on.
        EXPECT_TRUE(QTest::qWaitFor([list] { return !list->Model()->Loading(); }, 20000));
        QApplication::processEvents();
    }
    static void Click(ListView* list, int row)
    {
        // A row the model does not have is skipped without a failure, so callers that need the
        // click check its result.
        if (!list->Model()->HasRow(row))
            return;
        // The row is brought into view first, since the click goes to a position within the
        // viewport and would miss a row scrolled out of it.
        list->scrollTo(list->Model()->index(row, 1));
        QApplication::processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->Model()->index(row, 1)).center());
        QApplication::processEvents();
    }
    // What the user does with a list: clicks, keys, a sort by each of a few columns and back,
    // type-ahead, a scroll to its end.
    static void Work(ListView* list, const QStringList& sortFields, const std::vector<ColumnDef>& columns)
    {
        Wait(list);
        Click(list, 1);
        Click(list, 0);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        // Jumping to the end asks a lazily read list for rows far beyond its first ones.
        QTest::keyClick(list, Qt::Key_End);
        QApplication::processEvents();
        QTest::keyClick(list, Qt::Key_Home);
        // The search text is the first eight characters of the middle row, row 30 of 60, so it is
        // known to match something.
        list->keyboardSearch(list->SubItem(list->Count() / 2, list->Model()->TypeAheadColumn()).left(8));
        QApplication::processEvents();
        const QStringList fields = ColumnFields(columns);
        for (const QString& field : sortFields) {
            const int section = int(fields.indexOf(field));
            // A field that is not among the columns gives -1 and is passed over, as is column 0.
            if (section < 1)
                continue;
            emit list->header()->sectionClicked(section);
            Wait(list);
        }
        list->scrollToBottom();
        QApplication::processEvents();
        // Paints at once, so the cells at the end are really requested before the list scrolls
        // back up.
        list->viewport()->repaint();
        list->scrollToTop();
        QApplication::processEvents();
    }

    // The id of group 20, written by the suite setup; 0 until then.
    static inline int chosen = 0;
    shell::MainWindow* main = nullptr;
};

}  // namespace

TEST_F(ListPlansTest, EveryListStatementUsesAnIndexForItsFilter)
{
    // A set, so a statement run many times with the same text is planned once.
    std::set<QString> statements;
    AppDatabase->WatchStatements([&statements](const QString& sql) { statements.insert(sql); });
    platform::WriteSetting("User", "DG21", "0");
    for (const int firstRows : {256, 8}) {
        SCOPED_TRACE(firstRows);
        // A group of 60 students is read whole, then lazily.
        SetListFirstRows(firstRows);
        ReferenceWindow* students = OpenWindow("mnuSpravStud");
        ASSERT_NE(students, nullptr);
        Choose(students->Cm1[0], chosen);
        // The full count is expected in the lazy round too, when the first read is limited to 8
        // rows.
        ASSERT_EQ(students->Спр->Count(), kPerGroup);
        Work(students->Спр, {"FAMKZ", "D_R", "DocYr", "IM", "FAM"}, students->Descriptor.columns);
        // A student written elsewhere: the list is read again when the window comes back.
        AppDatabase->Execute("UPDATE SPSTUD SET FAM = FAM & 'а' WHERE ID = ?",
                             {FieldValue(students->Спр->Key(3).mid(1).toInt())});
        OpenWindow("mnuSpravGr");
        // Moved two seconds back so that the gap between the two activations does not depend on
        // how fast the test runs.
        students->LastActivationTime = QTime::currentTime().addSecs(-2);
        main->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(students->parentWidget()));
        QApplication::processEvents();
        Wait(students->Спр);
        // The changed surname may move the student within the list but must not drop the row.
        EXPECT_EQ(students->Спр->Count(), kPerGroup);

        for (const char* item : {"mnuSpravItOc", "mnuSpravItOcPer", "mnuSpravItOcSvid", "mnuSpravItOcAkadem"}) {
            SCOPED_TRACE(item);
            ReferenceWindow* grades = OpenWindow(item);
            ASSERT_NE(grades, nullptr);
            // The second box is not shown in all of these windows, so it is set just where the
            // user could reach it.
            if (grades->Cm1[1]->isVisible())
                Choose(grades->Cm1[1], 0);
            Choose(grades->Cm1[0], chosen);
            EXPECT_EQ(grades->Спр->Count(), kPerGroup);
            Work(grades->Спр, {}, grades->Descriptor.columns);
            Click(grades->Спр, 5);
            // The click on an upper row must have filled the lower list, or its statement would
            // not be among those collected.
            EXPECT_GT(grades->Спр2->Count(), 0);
        }
        ReferenceWindow* plan = OpenWindow("mnuSpravPlan");
        ASSERT_NE(plan, nullptr);
        Choose(plan->Cm1[1], 0);
        Choose(plan->Cm1[0], chosen);
        ReferenceWindow* groups = OpenWindow("mnuSpravGr");
        ASSERT_NE(groups, nullptr);
        Work(groups->Спр, {"NAIMKZ"}, groups->Descriptor.columns);
        ReferenceWindow* blanks = OpenWindow("mnuReestr");
        ASSERT_NE(blanks, nullptr);
        blanks->DTPicker2->setDate(QDate::currentDate().addDays(-30));
        QApplication::processEvents();
        ASSERT_GT(blanks->Спр->Count(), 0);
        Work(blanks->Спр, {}, blanks->Descriptor.columns);
        Click(blanks->Спр, 2);
        EXPECT_EQ(blanks->Спр2->Count(), kBlanksPerReceipt);
        Work(blanks->Спр2, {}, blanks->Descriptor.detailColumns);
        // Closing the windows makes the next round open new ones under the other limit.
        main->UnLoadAll();
        QApplication::processEvents();
    }
    // The registration books of the group, and those of the groups issued in a few days.
    for (const int kind : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(kind);
        // Set again for each kind, because opening a book uses up the pending group.
        app::PfmPreselectGroupId = chosen;
        books::OpenRegistrationBookWindow(kind);
        QApplication::processEvents();
        auto* book = dynamic_cast<books::RegistrationBookWindow*>(main->MdiArea()->activeSubWindow()->widget());
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(book->Cm1->currentData().toInt(), chosen);
        if (kind == 0 || kind == 1) {
            QString& from = kind == 0 ? app::DocBookDateFrom : app::MedBookDateFrom;
            QString& to = kind == 0 ? app::DocBookDateTo : app::MedBookDateTo;
            // The references lead to the application's own bounds. They are filled before the box
            // changes, because that change rebuilds the book, and emptied afterwards.
            from = QDate(2020, 6, 10).toString("dd.MM.yyyy");
            to = QDate(2020, 6, 12).toString("dd.MM.yyyy");
            book->Cm1->setCurrentIndex(0);  // "Все группы"
            QApplication::processEvents();
            from.clear();
            to.clear();
        }
    }
    // Watching stops before the plans are requested, so the set holds what the windows ran and
    // nothing from the check itself.
    AppDatabase->WatchStatements({});
    // The statements that read students, grade rows or blanks, each with its plan.
    static const QRegularExpression table(QStringLiteral("\\b(EXAM|SPSTUD|BLANK)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    // A step that walks a whole index also begins with SCAN and is counted, while a lookup begins
    // with SEARCH and is not. The closing word boundary keeps BLANK_DOC from matching as BLANK.
    static const QRegularExpression fullScan(QStringLiteral("^SCAN (EXAM|SPSTUD|BLANK)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    QStringList scans;
    int planned = 0;
    bool gradeList = false;
    // Inserts and updates are left out, such as the surname change made above.
    static const QRegularExpression query(QStringLiteral("^\\s*(SELECT|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& sql : statements) {
        if (!query.match(sql).hasMatch() || !table.match(sql).hasMatch())
            continue;
        const QStringList plan = AppDatabase->QueryPlan(sql);
        ++planned;
        // Looks for one statement that joins grades, marks and SPUCH, as proof that the grade
        // lists were really reached.
        gradeList = gradeList || (sql.contains("EXAM") && sql.contains("SPBALL") && sql.contains("SPUCH"));
        for (const QString& step : plan)
            if (fullScan.match(step).hasMatch())
                scans << sql + "\n    " + plan.join("\n    ");
    }
    // Guards against an empty pass: had the watcher or the windows collected little, there would
    // be no scans to report either.
    EXPECT_GT(planned, 20);
    EXPECT_TRUE(gradeList);
    EXPECT_TRUE(scans.isEmpty()) << scans.join("\n\n").toStdString();
}
