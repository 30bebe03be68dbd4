// What the reference-book window shows while the user works its lists with the mouse and the keys:
// the grades of the student clicked or reached with a key, the result of a delete on the status
// line, and a group added meanwhile in the group filter once the window is activated again.
#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/dao_error.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "refbook/combo_lists.h"
#include "refbook/list_view.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/reference_windows.h"
#include "support/renamed_table.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace refbook;
using dao::FieldValue;

namespace {

class ListFollowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 1));
    }
    void SetUp() override
    {
        blankor::test::PrepareReferenceWindows();
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1100, 760);
        main->show();
        QApplication::setActiveWindow(main);
    }
    void TearDown() override
    {
        main->UnLoadAll();
        QApplication::processEvents();
        delete main;
        QApplication::processEvents();
        shell::Openers() = shell::WindowOpeners{};
    }
    ReferenceWindow* Open(const char* menuItem, const QString& caption)
    {
        return blankor::test::OpenFromMenu(*main, menuItem, caption);
    }
    static int Insert(const QString& sql, const dao::Params& params, const QString& table, const QString& key)
    {
        AppDatabase->Execute(sql, params);
        return GetSqlValue(QStringLiteral("SELECT Max(%1) AS m FROM %2").arg(key, table), QStringLiteral("m")).toLong();
    }
    static int Group(const QString& name)
    {
        return Insert("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue(name), FieldValue(name)}, "SPGRUP",
                      "IDG");
    }
    static int Student(int group, const QString& surname)
    {
        return Insert("INSERT INTO SPSTUD (IDG, FAM, IM, REGNOM, typeDoc) VALUES (?, ?, 'Тест', '1', 0)",
                      {FieldValue(group), FieldValue(surname)}, "SPSTUD", "ID");
    }
    // Chooses the filter entry whose item data is `data`, as a choice in the drop-down reports it.
    static void ChooseData(QComboBox* combo, int data)
    {
        const int i = combo->findData(data);
        ASSERT_GE(i, 0) << data;
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        QApplication::processEvents();
    }
    static QStringList Column(const ListView* list, int column)
    {
        QStringList out;
        for (int r = 0; r < list->Count(); ++r)
            out << list->SubItem(r, column);
        return out;
    }
    static void Click(ListView* list, int row)
    {
        const QRect rect = list->visualRect(list->Model()->index(row, 1));
        ASSERT_TRUE(rect.isValid()) << row;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QApplication::processEvents();
    }
    static void Key(ListView* list, Qt::Key key)
    {
        QTest::keyClick(list, key);
        QApplication::processEvents();
    }
    // The texts of the message boxes shown, each a warning.
    static QStringList Warnings()
    {
        QStringList texts;
        for (const ui::ShownBox& box : ui::Dialogs::Shown()) {
            EXPECT_EQ(box.icon, ui::Icon::Warning) << box.text.toStdString();
            texts << box.text;
        }
        return texts;
    }
    shell::MainWindow* main = nullptr;
};

}  // namespace

// The grade list shows the grades of the student the user clicked, or moved to with the keys.
TEST_F(ListFollowTest, GradesFollowTheStudentClickedOrReachedByKey)
{
    const int group = Group("ААА-грейд");
    const int first = Student(group, "Аманов");
    const int second = Student(group, "Бекова");
    Student(group, "Валиев");  // no grades
    int sort = 0;
    for (const auto& [student, discipline] : {std::pair{first, "Алгебра"}, std::pair{first, "Биология"},
                                              std::pair{second, "География"}, std::pair{second, "История"},
                                              std::pair{second, "Химия"}}) {
        const int d = Insert("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue(QString::fromUtf8(discipline))}, "SPPRED",
                             "IDD");
        AppDatabase->Execute("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) VALUES (?, ?, ?, 0)",
                             {FieldValue(student), FieldValue(d), FieldValue(++sort)});
    }
    ReferenceWindow* w = Open("mnuSpravItOc", app::CatalogueWindowCaption(0) + " документов");
    ASSERT_NE(w, nullptr);
    ChooseData(w->Cm1[1], 0);
    ChooseData(w->Cm1[0], group);
    ASSERT_EQ(Column(w->Спр, 1), (QStringList{"Аманов", "Бекова", "Валиев"}));
    const QStringList firstGrades{"Алгебра", "Биология"};
    const QStringList secondGrades{"География", "История", "Химия"};

    Click(w->Спр, 1);
    EXPECT_EQ(Column(w->Спр2, 1), secondGrades);
    Click(w->Спр, 0);
    EXPECT_EQ(Column(w->Спр2, 1), firstGrades);
    Key(w->Спр, Qt::Key_Down);
    EXPECT_EQ(Column(w->Спр2, 1), secondGrades);
    Key(w->Спр, Qt::Key_Down);
    EXPECT_EQ(Column(w->Спр2, 1), QStringList{});
    Key(w->Спр, Qt::Key_Home);
    EXPECT_EQ(Column(w->Спр2, 1), firstGrades);
    Click(w->Спр, 1);
    EXPECT_EQ(Column(w->Спр2, 1), secondGrades);
    EXPECT_TRUE(main->StatusText().startsWith("Строка: 2. Всего строк: 3.")) << main->StatusText().toStdString();
}

// A student selected while a long statement ticks (a sort landing as long work paints the windows)
// has his grades read once the statement has ended: nothing runs on the connection mid-step.
TEST_F(ListFollowTest, GradesOfAStudentSelectedInsideALongStatementAreReadAfterIt)
{
    const int group = Group("ААА-тик");
    const int first = Student(group, "Аманов");
    const int second = Student(group, "Бекова");
    AppDatabase->BeginTrans();
    int d = 0;
    for (int i = 0; i < 400; ++i)
        d = Insert("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue(QString("Дисциплина %1").arg(i))}, "SPPRED", "IDD");
    AppDatabase->Execute("INSERT INTO EXAM (ID, IDD, SORT, VidDokum, NAIM) VALUES (?, ?, 1, 0, 'первая')",
                         {FieldValue(first), FieldValue(d)});
    AppDatabase->Execute("INSERT INTO EXAM (ID, IDD, SORT, VidDokum, NAIM) VALUES (?, ?, 1, 0, 'вторая')",
                         {FieldValue(second), FieldValue(d)});
    AppDatabase->CommitTrans();
    ReferenceWindow* w = Open("mnuSpravItOc", app::CatalogueWindowCaption(0) + " документов");
    ASSERT_NE(w, nullptr);
    ChooseData(w->Cm1[1], 0);
    ChooseData(w->Cm1[0], group);
    ASSERT_EQ(Column(w->Спр, 1), (QStringList{"Аманов", "Бекова"}));
    Click(w->Спр, 0);
    ASSERT_EQ(Column(w->Спр2, 4), QStringList{"первая"});

    int ticks = 0;
    bool inTick = false;
    int startedInTick = 0;
    QStringList shownInTick;
    AppDatabase->WatchStatements([&](const QString&) { startedInTick += inTick ? 1 : 0; });
    {
        dao::TickScope ticking(*AppDatabase, [&] {
            inTick = true;
            if (++ticks == 1)
                w->Спр->SelectOnly(1);
            QApplication::processEvents();
            shownInTick = Column(w->Спр2, 4);
            inTick = false;
            return true;
        });
        const auto n = AppDatabase->FirstRowValue(QStringLiteral("SELECT Count(*) AS n FROM SPPRED AS a, SPPRED AS b"),
                                                  QStringLiteral("n"));
        ASSERT_TRUE(n.has_value());
    }
    AppDatabase->WatchStatements({});
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(startedInTick, 0);
    EXPECT_EQ(shownInTick, QStringList{"первая"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return Column(w->Спр2, 4) == QStringList{"вторая"}; }, 5000))
        << Column(w->Спр2, 4).join(", ").toStdString();
    EXPECT_EQ(w->Спр->SubItem(w->Спр->SelectedRow(), 1), "Бекова");
}

// In a group longer than the window shows, each student with 40 grade rows of his own, the grade
// list shows the grades of the student clicked, reached with the keys, found by typing his
// surname (each key lands on the student the whole text typed so far names) or chosen by code.
TEST_F(ListFollowTest, GradesFollowTheStudentInALongGroupWithManyGradeRows)
{
    constexpr int kStudents = 400;
    constexpr int kGrades = 40;
    const int group = Group("ААА-много");
    const int discipline = Insert("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue("Дисциплина")}, "SPPRED", "IDD");
    AppDatabase->BeginTrans();
    for (int i = 0; i < kStudents; ++i) {
        // Entered in another order than their surnames sort in.
        const int n = (i * 7) % kStudents;
        const int student = Student(group, QString("Студент %1").arg(n, 3, 10, QChar('0')));
        for (int g = 0; g < kGrades; ++g)
            AppDatabase->Execute("INSERT INTO EXAM (ID, IDD, SORT, VidDokum, NAIM) VALUES (?, ?, ?, 0, ?)",
                                 {FieldValue(student), FieldValue(discipline), FieldValue(kGrades - g),
                                  FieldValue(QString("%1: работа %2").arg(n, 3, 10, QChar('0')).arg(kGrades - g, 2, 10, QChar('0')))});
    }
    AppDatabase->CommitTrans();
    ReferenceWindow* w = Open("mnuSpravItOc", app::CatalogueWindowCaption(0) + " документов");
    ASSERT_NE(w, nullptr);
    ChooseData(w->Cm1[1], 0);
    ChooseData(w->Cm1[0], group);
    ASSERT_EQ(w->Спр->Count(), kStudents);
    // The grades of the student numbered n, in their order.
    auto grades = [](int n) {
        QStringList out;
        for (int g = 1; g <= kGrades; ++g)
            out << QString("%1: работа %2").arg(n, 3, 10, QChar('0')).arg(g, 2, 10, QChar('0'));
        return out;
    };
    const int shown = 4;  // the column of the grade rows' own texts
    // The grade list as painted: every row on its screen, then its whole column.
    auto expectGradesOf = [&](int n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(w->Спр->SubItem(w->Спр->SelectedRow(), 1), QString("Студент %1").arg(n, 3, 10, QChar('0')));
        w->Спр2->viewport()->repaint();
        const QModelIndex top = w->Спр2->indexAt(QPoint(0, 0));
        ASSERT_TRUE(top.isValid());
        EXPECT_EQ(w->Спр2->Model()->data(w->Спр2->Model()->index(top.row(), shown), Qt::DisplayRole).toString(),
                  grades(n).at(top.row()));
        EXPECT_EQ(Column(w->Спр2, shown), grades(n));
    };

    Click(w->Спр, 3);
    expectGradesOf(3);
    Key(w->Спр, Qt::Key_Down);
    expectGradesOf(4);
    Key(w->Спр, Qt::Key_End);
    expectGradesOf(kStudents - 1);
    Key(w->Спр, Qt::Key_PageUp);
    const int afterPageUp = w->Спр->SelectedRow();
    ASSERT_LT(afterPageUp, kStudents - 1);
    expectGradesOf(afterPageUp);
    Click(w->Спр, afterPageUp + 2);
    expectGradesOf(afterPageUp + 2);
    // Typed key by key, as fast as the keyboard gives them.
    for (const char* typed : {"Студент 27", "Студент 1", "Студент 305"}) {
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        for (const QChar c : QString::fromUtf8(typed)) {
            // A key whose text is the letter (keyboards give Cyrillic letters no key code of their own).
            const int key = c.unicode() < 128 && c.isLetterOrNumber() ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
            QTest::sendKeyEvent(QTest::Click, w->Спр, Qt::Key(key), QString(c), Qt::NoModifier);
        }
        QApplication::processEvents();
        const QString expected = QString::fromUtf8(typed).leftJustified(11, '0');
        EXPECT_EQ(w->Спр->SubItem(w->Спр->SelectedRow(), 1), expected) << typed;
        expectGradesOf(expected.right(3).toInt());
    }
    w->Спр->SelectOnly(123);
    QApplication::processEvents();
    expectGradesOf(123);
    Key(w->Спр, Qt::Key_Home);
    expectGradesOf(0);
}

// The grade window opened again on the group chosen last time, and "Студенты", open with their
// first row selected and the grades of that student shown, as a click on it would leave them; a
// closed window's position and count leave the status line.
TEST_F(ListFollowTest, ListsOpenOnASelectedRowAndLeaveTheStatusLineWhenClosed)
{
    constexpr int kGrades = 40;
    const int group = Group("ААА-открытие");
    const int first = Student(group, "Абаев");
    Student(group, "Бабаев");
    const int discipline = Insert("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue("Черчение")}, "SPPRED", "IDD");
    for (int i = 1; i <= kGrades; ++i)
        AppDatabase->Execute("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) VALUES (?, ?, ?, 0)",
                             {FieldValue(first), FieldValue(discipline), FieldValue(i)});
    const QString grades = app::CatalogueWindowCaption(0) + " документов";
    auto close = [&](ReferenceWindow* w) {
        QMdiSubWindow* sub = main->FindChildByCaption(w->Caption());
        ASSERT_NE(sub, nullptr);
        sub->close();
        QApplication::processEvents();
        QTRY_COMPARE(main->FindChildByCaption(grades), nullptr);
    };
    {
        ReferenceWindow* w = Open("mnuSpravItOc", grades);
        ASSERT_NE(w, nullptr);
        ChooseData(w->Cm1[1], 0);
        ChooseData(w->Cm1[0], group);
        Click(w->Спр, 1);
        QTRY_VERIFY(main->StatusText().startsWith("Строка: 2. Всего строк: 2."));
        close(w);
        EXPECT_EQ(main->StatusText(), "Готово");
    }
    {
        ReferenceWindow* w = Open("mnuSpravItOc", grades);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Cm1[0]->currentData().toInt(), group);
        ASSERT_EQ(Column(w->Спр, 1), (QStringList{"Абаев", "Бабаев"}));
        EXPECT_EQ(w->Спр->SelectedRow(), 0);
        EXPECT_EQ(w->Спр->SelectedRows(), std::vector<int>{0});
        EXPECT_EQ(Column(w->Спр2, 1).size(), kGrades);
        QTRY_VERIFY(main->StatusText().startsWith("Строка: 1. Всего строк: 2."));
        close(w);
        EXPECT_EQ(main->StatusText(), "Готово");
    }
    {
        ReferenceWindow* w = Open("mnuSpravStud", "Студенты");
        ASSERT_NE(w, nullptr);
        ChooseData(w->Cm1[0], group);
        Click(w->Спр, 1);
        QTRY_COMPARE(main->StatusText(), QString("Строка: 2. Всего строк: 2. Выделено строк: 1."));
        main->FindChildByCaption("Студенты")->close();
        QApplication::processEvents();
        EXPECT_EQ(main->StatusText(), "Готово");
        w = Open("mnuSpravStud", "Студенты");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Cm1[0]->currentData().toInt(), group);
        EXPECT_EQ(w->Спр->SelectedRows(), std::vector<int>{0});
        QTRY_COMPARE(main->StatusText(), QString("Строка: 1. Всего строк: 2. Выделено строк: 1."));
    }
}

// "Удалено строк: n" stays on the status line after a delete until the user acts on the list again.
TEST_F(ListFollowTest, DeleteResultStaysOnTheStatusLine)
{
    // Students: one row goes.
    {
        const int group = Group("ААА-удаление");
        for (const char* s : {"Аюпов", "Бурова", "Ветров"})
            Student(group, QString::fromUtf8(s));
        ReferenceWindow* w = Open("mnuSpravStud", "Студенты");
        ASSERT_NE(w, nullptr);
        ChooseData(w->Cm1[0], group);
        Click(w->Спр, 1);
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        Key(w->Спр, Qt::Key_Delete);
        QApplication::processEvents();
        EXPECT_EQ(main->StatusText(), "Удалено строк: 1");
        EXPECT_EQ(Column(w->Спр, 1), (QStringList{"Аюпов", "Ветров"}));
        // The user's next click brings the list's own status line back.
        Click(w->Спр, 0);
        EXPECT_EQ(main->StatusText(), "Строка: 1. Всего строк: 2. Выделено строк: 1.");
    }
    // A receipt that holds an issued blank stays: only its unissued blanks go.
    {
        AppDatabase->Execute("INSERT INTO BLANK_DOC (dateDoc, tipDoc, idt, vidDoc, nom_doc) VALUES (?, 1, 0, 0, ?)",
                             {FieldValue(QDate::currentDate()), FieldValue("Н-статус")});
        const int receipt = GetSqlValue("SELECT IDBD FROM BLANK_DOC WHERE nom_doc=?", "IDBD", {FieldValue("Н-статус")}).toLong();
        AppDatabase->Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, 'ЖБ 1', 1)", {FieldValue(receipt)});
        AppDatabase->Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, 'ЖБ 2', 0)", {FieldValue(receipt)});
        platform::WriteSetting("User", "DG21", "0");
        ReferenceWindow* w = Open("mnuReestr", app::CatalogueWindowCaption(21));
        ASSERT_NE(w, nullptr);
        const int row = w->Спр->Model()->FindKey("R" + QString::number(receipt));
        ASSERT_GE(row, 0);
        Click(w->Спр, row);
        ASSERT_EQ(Column(w->Спр2, 1).size(), 2);
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        Key(w->Спр, Qt::Key_Delete);
        QApplication::processEvents();
        EXPECT_EQ(ui::Dialogs::Shown().size(), 2u);
        EXPECT_EQ(main->StatusText(), "Удалено строк: 0");
        EXPECT_EQ(Column(w->Спр2, 1), QStringList{"ЖБ 1"});
    }
}

// A group added while "Студенты" is open shows in its group filter once the window is activated
// again; the group the list shows stays chosen, and the list is not read twice for it.
TEST_F(ListFollowTest, NewGroupAppearsInTheFilterOnActivation)
{
    const int group = Group("ВВВ-группа");
    for (const char* s : {"Иванов", "Петров"})
        Student(group, QString::fromUtf8(s));
    ReferenceWindow* w = Open("mnuSpravStud", "Студенты");
    ASSERT_NE(w, nullptr);
    ChooseData(w->Cm1[0], group);
    const QString chosenText = w->Cm1[0]->currentText();
    int resets = 0;
    QObject::connect(w->Спр->Model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    auto activateAgain = [&] {
        Open("mnuSpravGr", app::CatalogueWindowCaption(4));
        w->LastActivationTime = QTime::currentTime().addSecs(-2);
        resets = 0;
        ASSERT_EQ(Open("mnuSpravStud", "Студенты"), w);
    };

    // The same groups: the filter and the list as they were.
    const int entries = w->Cm1[0]->count();
    activateAgain();
    EXPECT_EQ(w->Cm1[0]->count(), entries);
    EXPECT_EQ(w->Cm1[0]->currentText(), chosenText);
    EXPECT_LE(resets, 1);

    // A group whose name sorts first: offered, while the chosen group stays chosen and remembered.
    const int added = Group("АААА-новая");
    activateAgain();
    EXPECT_EQ(w->Cm1[0]->count(), entries + 1);
    EXPECT_GE(w->Cm1[0]->findData(added), 0);
    EXPECT_EQ(w->Cm1[0]->currentText(), chosenText);
    EXPECT_EQ(w->Cm1[0]->currentData().toInt(), group);
    EXPECT_EQ(platform::ReadSetting("User", "DG3"), QString::number(w->Cm1[0]->currentIndex()));
    EXPECT_EQ(Column(w->Спр, 1), (QStringList{"Иванов", "Петров"}));
    EXPECT_LE(resets, 1);

    // The new group can be chosen at once.
    Student(added, "Сидоров");
    ChooseData(w->Cm1[0], added);
    EXPECT_EQ(Column(w->Спр, 1), QStringList{"Сидоров"});
}

// Tables of the lists renamed under the open window (as another program would change the file):
// the user is told that a list could not be read, and it shows no rows instead of rows it could
// not read; once the tables are back, a refresh shows the rows again and says nothing.
TEST_F(ListFollowTest, AListTheDatabaseCannotReadIsToldAndShownEmpty)
{
    const int group = Group("ААА-сбой");
    const int first = Student(group, "Аманов");
    Student(group, "Бекова");
    const int d = Insert("INSERT INTO SPPRED (NAIM) VALUES (?)", {FieldValue("Алгебра")}, "SPPRED", "IDD");
    AppDatabase->Execute("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) VALUES (?, ?, 1, 0)", {FieldValue(first), FieldValue(d)});
    ReferenceWindow* w = Open("mnuSpravItOc", app::CatalogueWindowCaption(0) + " документов");
    ASSERT_NE(w, nullptr);
    ChooseData(w->Cm1[1], 0);
    ChooseData(w->Cm1[0], group);
    const QStringList students{"Аманов", "Бекова"};
    ASSERT_EQ(Column(w->Спр, 1), students);
    ASSERT_EQ(Column(w->Спр2, 1), QStringList{"Алгебра"});
    auto refresh = [&] {
        ui::Dialogs::ClearScript();
        main->Item("mnuViewRefresh")->trigger();
        QApplication::processEvents();
    };

    // The grades gone: the student clicked shows none, and the user is told why.
    blankor::test::RenamedTable grades("EXAM");
    ASSERT_TRUE(grades.ok());
    ui::Dialogs::ClearScript();
    Click(w->Спр, 1);
    EXPECT_EQ(Warnings(), QStringList{"Не удалось прочитать строки выбранной записи: " +
                                      dao::ErrorDescription(dao::err::TableNotFound, "EXAM")});
    EXPECT_EQ(Column(w->Спр2, 1), QStringList{});
    EXPECT_EQ(Column(w->Спр, 1), students);

    // The students gone too: both lists are empty, and one message says why.
    blankor::test::RenamedTable studentTable("SPSTUD");
    ASSERT_TRUE(studentTable.ok());
    refresh();
    EXPECT_EQ(Warnings(), QStringList{"Не удалось прочитать список: " +
                                      dao::ErrorDescription(dao::err::TableNotFound, "SPSTUD")});
    EXPECT_EQ(w->Спр->Count(), 0);
    EXPECT_EQ(w->Спр2->Count(), 0);

    // Both back: the rows are there again, and nothing is said.
    studentTable.Back();
    grades.Back();
    refresh();
    EXPECT_EQ(Warnings(), QStringList{});
    EXPECT_EQ(Column(w->Спр, 1), students);
    EXPECT_EQ(Column(w->Спр2, 1), QStringList{"Алгебра"});
}
