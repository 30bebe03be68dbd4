// A long delete as the user runs it: many rows selected in a list, the Delete key, the question
// answered; a progress dialog whose "Отмена" stops between rows, a referenced row in the middle
// handled by its book's rule, and a disk that fills up on the way. Afterwards the file, the list
// and the status line agree.
#include "refbook/reference_delete.h"
#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/progress_watch.h"
#include "support/scoped_mount.h"
#include "support/reference_windows.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace refbook;
using dao::FieldValue;

namespace {

class LongDeleteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        app::StartupComplete = true;
        app::ComboAutoComplete = true;
        app::UseOpenOffice = false;
        shell::Openers() = shell::WindowOpeners{};
        RegisterReferenceWindowOpeners();
    }
    void TearDown() override
    {
        blankor::test::CloseMainWindow(main);
        CloseDatabase();
        SetDeleteChunkRows(1000);
        shell::Openers() = shell::WindowOpeners{};
    }
    // A new database of reference rows in `home`, and the main window over it.
    void OpenNew(const QString& home)
    {
        qputenv("BLANKOR_HOME", home.toUtf8());
        app::BuildAllCatalogues();
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 1));
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1100, 760);
        main->show();
        QApplication::setActiveWindow(main);
    }
    ReferenceWindow* Open(const char* menuItem, const QString& caption)
    {
        return blankor::test::OpenFromMenu(*main, menuItem, caption);
    }
    static int Count(const QString& sql, const dao::Params& params = {})
    {
        return GetSqlValue(sql, QStringLiteral("n"), params).toLong();
    }
    static QString Name(int i) { return QStringLiteral("Студент %1").arg(i, 5, 10, QLatin1Char('0')); }
    // A group of `count` students "Студент 00001" and on, in one transaction; its id.
    static int GroupOfStudents(int count)
    {
        AppDatabase->Execute("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('ААА-большая', 'ААА-большая')");
        const int group = GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m").toLong();
        AppDatabase->BeginTrans();
        for (int i = 1; i <= count; ++i)
            AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, ?, 'Тест')", {FieldValue(group), FieldValue(Name(i))});
        AppDatabase->CommitTrans();
        return group;
    }
    // The students window on that group, every row selected with Ctrl+A.
    ReferenceWindow* StudentsSelected(int group)
    {
        ReferenceWindow* w = Open("mnuSpravStud", "Студенты");
        if (!w)
            return nullptr;
        const int i = w->Cm1[0]->findData(group);
        w->Cm1[0]->setCurrentIndex(i);
        emit w->Cm1[0]->activated(i);
        // The user waits until the list has every row in order.
        if (!QTest::qWaitFor([w] { return !w->Спр->Model()->Loading(); }, 60000))
            return nullptr;
        QApplication::processEvents();
        w->Спр->setFocus();
        QTest::keyClick(w->Спр, Qt::Key_A, Qt::ControlModifier);
        QApplication::processEvents();
        return w;
    }
    static void Key(ListView* list, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(list, key, modifiers);
        QApplication::processEvents();
    }
    static QStringList Column(const ListView* list, int column)
    {
        QStringList out;
        for (int r = 0; r < list->Count(); ++r)
            out << list->SubItem(r, column);
        return out;
    }
    // The surnames the file holds for the group, in the list's order.
    static QStringList InFile(int group)
    {
        QStringList out;
        auto rs = AppDatabase->OpenRecordset("SELECT FAM FROM SPSTUD WHERE IDG=? ORDER BY FAM", dao::dbOpenForwardOnly,
                                             {FieldValue(group)});
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).Value().toString();
        return out;
    }
    shell::MainWindow* main = nullptr;
};

}  // namespace

// "Отмена" in the progress dialog stops between rows: the rows deleted before it are gone for
// good, every other row stays, and the list and the status line say so.
TEST_F(LongDeleteTest, CancelKeepsTheRowsDeletedSoFar)
{
    OpenNew(blankor::test::NewTempDir("home"));
    SetDeleteChunkRows(100);
    const int total = 1500;
    const int group = GroupOfStudents(total);
    ReferenceWindow* w = StudentsSelected(group);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Спр->SelectedRows().size(), size_t(total));

    blankor::test::ProgressWatch watch(777);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    Key(w->Спр, Qt::Key_Delete);
    EXPECT_TRUE(watch.Texts().contains("Идет удаление строк...")) << watch.Texts().join('|').toStdString();
    EXPECT_TRUE(watch.OfferedCancel());
    EXPECT_TRUE(watch.Cancelled());

    const QStringList left = InFile(group);
    const int gone = total - int(left.size());
    EXPECT_GE(gone, 777);
    EXPECT_LT(gone, total);
    // The rows gone are the first ones of the list, and only they.
    ASSERT_FALSE(left.isEmpty());
    EXPECT_EQ(left.first(), Name(gone + 1));
    EXPECT_EQ(main->StatusText(), "Удалено строк: " + QString::number(gone));
    EXPECT_EQ(Column(w->Спр, 1), left);
    EXPECT_EQ(w->Спр->SelectedRow(), 0);
    EXPECT_EQ(ui::Dialogs::Shown().size(), 1u);
}

// The main window closed during a long delete: the delete stops between rows as with "Отмена" (what
// is deleted stays deleted, the rest stays), the list and the status line say so, and the window
// closes once the command has returned, never under it.
TEST_F(LongDeleteTest, TheMainWindowClosedDuringTheDeleteStopsItAndClosesAfter)
{
    OpenNew(blankor::test::NewTempDir("home"));
    SetDeleteChunkRows(100);
    const int total = 1500;
    const int group = GroupOfStudents(total);
    ReferenceWindow* w = StudentsSelected(group);
    ASSERT_NE(w, nullptr);
    QPointer<shell::MainWindow> window = main;
    main->setAttribute(Qt::WA_DeleteOnClose);
    {
        blankor::test::WhenProgressShows when(
            [&window](QProgressDialog* d) { QTimer::singleShot(0, d, [&window] { window->close(); }); });
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        QTest::keyClick(w->Спр, Qt::Key_Delete);
        EXPECT_EQ(when.Shown(), 1);
    }
    main = window.data();  // the command has returned into a window that is still there
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isVisible());
    const QStringList left = InFile(group);
    EXPECT_GT(left.size(), 0);
    EXPECT_EQ(main->StatusText(), "Удалено строк: " + QString::number(total - int(left.size())));
    EXPECT_EQ(Column(w->Спр, 1), left);
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window; }, 5000));
    main = nullptr;
}

// A row that another book refers to, in the middle of a long selection: in the students window
// the user is asked whether the student goes with the grades; elsewhere the row is refused and the
// user may go on with the others or stop there.
TEST_F(LongDeleteTest, ReferencedRowInTheMiddle)
{
    struct Case {
        const char* name;
        int kind;
        ui::Answer answer;
        int deleted;   // of 30 rows, the 15th referenced
        bool referencedKept;
        QString message;
    } cases[] = {
        {"student kept", 3, ui::Answer::No, 29, true,
         "Cтрока \"Студент 00015\" используется в справочнике \"Итоговые оценки\". Все равно удалить?"},
        {"student deleted with the grades", 3, ui::Answer::Yes, 30, false,
         "Cтрока \"Студент 00015\" используется в справочнике \"Итоговые оценки\". Все равно удалить?"},
        {"discipline refused, the others go", 2, ui::Answer::Yes, 29, true,
         "Невозможно удалить строку \"ААА-дисциплина 15\", так как она используется в справочнике \"Учебный "
         "план\".\r\n\r\nУдалить остальные выделенные строки?"},
        {"discipline refused, stop there", 2, ui::Answer::No, 14, true,
         "Невозможно удалить строку \"ААА-дисциплина 15\", так как она используется в справочнике \"Учебный "
         "план\".\r\n\r\nУдалить остальные выделенные строки?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenNew(blankor::test::NewTempDir("home"));
        SetDeleteChunkRows(4);
        ui::Dialogs::ClearScript();
        ReferenceWindow* w = nullptr;
        int referenced = 0;
        QString table, key;
        if (c.kind == 3) {
            const int group = GroupOfStudents(30);
            referenced = GetSqlValue("SELECT ID FROM SPSTUD WHERE FAM=?", "ID", {FieldValue(Name(15))}).toLong();
            for (int d = 1; d <= 3; ++d)
                AppDatabase->Execute("INSERT INTO EXAM (ID, IDD) VALUES (?, ?)", {FieldValue(referenced), FieldValue(d)});
            w = StudentsSelected(group);
            table = "SPSTUD";
            key = "ID";
        } else {
            for (int i = 1; i <= 30; ++i)
                AppDatabase->Execute("INSERT INTO SPPRED (NAIM) VALUES (?)",
                                     {FieldValue(QStringLiteral("ААА-дисциплина %1").arg(i, 2, 10, QLatin1Char('0')))});
            referenced = GetSqlValue("SELECT IDD FROM SPPRED WHERE NAIM='ААА-дисциплина 15'", "IDD").toLong();
            AppDatabase->Execute("INSERT INTO SPGRUP (NAIM) VALUES ('П-1')");
            AppDatabase->Execute("INSERT INTO SPNAGR (IDG, IDD) VALUES (?, ?)",
                                 {FieldValue(GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m")), FieldValue(referenced)});
            w = Open("mnuSpravPredm", app::CatalogueWindowCaption(2));
            ASSERT_NE(w, nullptr);
            // Our rows sort first: the first row, then 29 more with Shift+Down.
            w->Спр->setFocus();
            Key(w->Спр, Qt::Key_Home);
            for (int i = 0; i < 29; ++i)
                Key(w->Спр, Qt::Key_Down, Qt::ShiftModifier);
            table = "SPPRED";
            key = "IDD";
        }
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->Спр->SelectedRows().size(), 30u);
        const int before = w->Спр->Count();
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        ui::Dialogs::QueueAnswer(c.answer);
        Key(w->Спр, Qt::Key_Delete);

        ASSERT_EQ(ui::Dialogs::Shown().size(), 2u);
        EXPECT_EQ(ui::Dialogs::Shown()[1].text, c.message);
        EXPECT_EQ(ui::Dialogs::Shown()[1].buttons, ui::Buttons::YesNo);
        EXPECT_EQ(ui::Dialogs::Shown()[1].defaultButton, ui::Answer::No);
        EXPECT_EQ(Count("SELECT Count(*) AS n FROM " + table + " WHERE " + key + "=?", {FieldValue(referenced)}),
                  c.referencedKept ? 1 : 0);
        if (c.kind == 3) {
            EXPECT_EQ(Count("SELECT Count(*) AS n FROM EXAM WHERE ID=?", {FieldValue(referenced)}), c.referencedKept ? 3 : 0);
        }
        EXPECT_EQ(main->StatusText(), "Удалено строк: " + QString::number(c.deleted));
        EXPECT_EQ(w->Спр->Count(), before - c.deleted);
        EXPECT_EQ(Count("SELECT Count(*) AS n FROM " + table), w->Спр->Count())
            << "the list shows what the file holds";
        main->UnLoadAll();
        QApplication::processEvents();
        delete main;
        main = nullptr;
        QApplication::processEvents();
        CloseDatabase();
    }
}

// A disk that fills up in the middle: the chunks committed before stay deleted, the failing one is
// undone, the user is told, and the list shows what the file holds.
TEST_F(LongDeleteTest, FullDiskStopsWithTheCommittedRowsDeleted)
{
    blankor::test::ScopedTmpfs disk(64 * 1024 * 1024);
    BLANKOR_REQUIRE_MOUNT(disk);
    OpenNew(disk.path());
    SetDeleteChunkRows(250);
    const int total = 2000;
    const int group = GroupOfStudents(total);
    ReferenceWindow* w = StudentsSelected(group);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Спр->SelectedRows().size(), size_t(total));

    // The disk fills up once two chunks are done.
    ui::LongWork::SetImmediate(true);
    bool filled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(top); dialog && dialog->isVisible() && !filled &&
                                                                    dialog->value() >= 500)
                filled = disk.FillLeaving(0);
    });
    watch.start(0);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    Key(w->Спр, Qt::Key_Delete);
    watch.stop();
    ui::LongWork::SetImmediate(false);
    ASSERT_TRUE(filled);

    // Whole chunks are gone, the first rows of the list; the rest is there.
    const QStringList left = InFile(group);
    const int gone = total - int(left.size());
    EXPECT_GE(gone, 500);
    EXPECT_LT(gone, total);
    EXPECT_EQ(gone % 250, 0) << gone;
    EXPECT_EQ(left.value(0), Name(gone + 1));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 2u);
    const QString message = ui::Dialogs::Shown()[1].text;
    EXPECT_TRUE(message.startsWith("Не удалось удалить строку \"" + Name(gone + 1) +
                                   "\" и следующие за ней выделенные строки. Удаление остановлено. 3035 "))
        << message.toStdString();
    EXPECT_EQ(main->StatusText(), "Удалено строк: " + QString::number(gone));
    EXPECT_EQ(Column(w->Спр, 1), left);
}
