// A student gone from the students window's group through another window (deleted, or moved to
// another group, in "Итоговые оценки документов"): when the registrar comes back to "Студенты",
// a long group (6 000 students, read lazily) read again in its own sort, the row now at the place
// of the one he had selected is selected, in that window's order, and Delete takes that student:
// every sort column and direction the window offers a group of its kind.
#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "refbook/combo_lists.h"
#include "refbook/descriptors.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "refbook/reference_commands.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/reference_windows.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace refbook;
using dao::FieldValue;

namespace {

constexpr int kStudents = 6000;  // the long group
constexpr int kPlace = 3005;     // the row selected, from 0 (the 3006th)
constexpr int kOthers = 20;      // students of the group a student is moved to
constexpr int kFirstKey = 100001;  // the students' keys, beyond those of the file as created

enum class Gone { Deleted, Moved };
// The columns the group is sorted by: the surname (the order the database reads the group in),
// the first name and the date of birth (orders made by the list itself).
enum class Column { Surname, FirstName, BirthDate };

// Delete pressed once the list shows its order, or at once, while the group read again is still
// being put in its order (the command waits for it).
enum class Press { Later, AtOnce };

using Case = std::tuple<Column, bool /*descending*/, Gone, Press>;

const char* FieldOf(Column c)
{
    switch (c) {
    case Column::Surname: return "FAM";
    case Column::FirstName: return "IM";
    case Column::BirthDate: return "D_R";
    }
    return "";
}

// The students' surnames, first names and birth dates each run another way than the others and
// than the order they are entered in; first names and birth dates repeat.
QString Surname(int i) { return QStringLiteral("Фамилия%1").arg((i * 4271) % kStudents, 5, 10, QLatin1Char('0')); }
QString FirstName(int i) { return QStringLiteral("Имя%1").arg((i * 7919) % 997, 4, 10, QLatin1Char('0')); }
QDate BirthDate(int i) { return QDate(1995, 1, 1).addDays((i * 131) % 2000); }

int group = 0;
int otherGroup = 0;

class RowGoneElsewhereTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 1));
        auto addGroup = [](const QString& name) {
            AppDatabase->Execute("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue(name), FieldValue(name)});
            return int(GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m").toLong());
        };
        group = addGroup("А-6000");
        otherGroup = addGroup("Б-другая");
        WriteStudents();
    }
    static void TearDownTestSuite() { CloseDatabase(); }

    // The students of the two groups, each with its key (a case deletes and moves some; those
    // are written back): entered in another order than any of their columns'.
    static void WriteStudents()
    {
        std::vector<int> groupOf(size_t(kStudents + kOthers), 0);
        {
            auto rs = AppDatabase->OpenRecordset("SELECT ID, IDG FROM SPSTUD WHERE ID >= ?", dao::dbOpenSnapshot,
                                                 {FieldValue(kFirstKey)});
            for (; !rs->Eof(); rs->MoveNext()) {
                const int i = int(rs->Fields(0).Value().toLong()) - kFirstKey;
                if (i >= 0 && i < int(groupOf.size()))
                    groupOf[size_t(i)] = int(rs->Fields(1).Value().toLong());
            }
        }
        AppDatabase->BeginTrans();
        for (int i = 0; i < kStudents + kOthers; ++i) {
            const int g = i < kStudents ? group : otherGroup;
            if (groupOf[size_t(i)] == g)
                continue;
            AppDatabase->Execute("DELETE FROM SPSTUD WHERE ID=?", {FieldValue(kFirstKey + i)});
            AppDatabase->Execute(
                "INSERT INTO SPSTUD (ID, IDG, FAM, IM, OTCH, D_R, typedoc, REGNOM) VALUES (?, ?, ?, ?, 'Отчество', ?, 0, ?)",
                {FieldValue(kFirstKey + i), FieldValue(g), FieldValue(Surname(i)), FieldValue(FirstName(i)),
                 FieldValue(BirthDate(i)), FieldValue(QString::number(10000 + i))});
        }
        AppDatabase->CommitTrans();
    }

    void SetUp() override
    {
        blankor::test::PrepareReferenceWindows();
        // The final-grades window's card: a move to another group is what the student's card
        // writes when its group is changed and saved.
        shell::Openers().ShowRecordCard = [this] {
            app::DialogResult = false;
            if (cardSaves) {
                cardSaves();
                app::DialogResult = true;
            }
        };
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1100, 720);
        main->show();
    }
    void TearDown() override
    {
        blankor::test::CloseMainWindow(main);
        shell::Openers() = shell::WindowOpeners{};
        // The students as they were, for the next case.
        WriteStudents();
        ui::Dialogs::ClearScript();
    }

    ReferenceWindow* OpenOnGroup(const char* item, const QString& caption)
    {
        ReferenceWindow* w = blankor::test::OpenFromMenu(*main, item, caption);
        if (!w)
            return nullptr;
        for (int i = 0; i < w->Cm1[0]->count(); ++i)
            if (ComboItemData(w->Cm1[0], i) == group && i != w->Cm1[0]->currentIndex())
                w->SelectFilter(0, i);
        // The final grades of the diplomas (document type 0).
        if (w->Cm1[1]->isVisible())
            for (int i = 0; i < w->Cm1[1]->count(); ++i)
                if (ComboItemData(w->Cm1[1], i) == 0 && i != w->Cm1[1]->currentIndex())
                    w->SelectFilter(1, i);
        Settle(*w);
        return w;
    }
    // The list in its order: every key read, a sort being made landed.
    static void Settle(ReferenceWindow& w)
    {
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.Спр->Model()->Loading(); }, 30000));
        QApplication::processEvents();
    }
    static std::vector<QString> KeysInOrder(const ListView& list)
    {
        std::vector<QString> keys;
        for (int r = 0; r < list.Count(); ++r)
            keys.push_back(list.Key(r));
        return keys;
    }
    static int IdOf(const QString& key) { return key.mid(1).toInt(); }
    static QStringList Questions()
    {
        QStringList texts;
        for (const ui::ShownBox& box : ui::Dialogs::Shown())
            texts << box.text;
        return texts;
    }

    shell::MainWindow* main = nullptr;
    std::function<void()> cardSaves;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const auto [column, descending, how, press] = info.param;
    const char* columns[] = {"Surname", "FirstName", "BirthDate"};
    return std::string(columns[int(column)]) + (descending ? "_Descending" : "_Ascending") +
           (how == Gone::Deleted ? "_Deleted" : "_Moved") + (press == Press::AtOnce ? "_DeleteAtOnce" : "_DeleteLater");
}

TEST_P(RowGoneElsewhereTest, TheRowAtItsPlaceInThisWindowsOrderIsSelectedAndDeleteTakesIt)
{
    const auto [column, descending, how, press] = GetParam();
    ReferenceWindow* students = OpenOnGroup("mnuSpravStud", QStringLiteral("Студенты"));
    ASSERT_NE(students, nullptr);
    QMdiSubWindow* studentsWindow = main->FindChildByCaption(QStringLiteral("Студенты"));
    ListView& list = *students->Спр;
    ASSERT_TRUE(list.Model()->IsLazy());
    ASSERT_EQ(list.Count(), kStudents);

    // Sorted by the column, in the direction (header clicks, as the user gives them).
    const int header = int(ColumnFields(students->Descriptor.columns).indexOf(QString::fromLatin1(FieldOf(column)))) + 1;
    ASSERT_GE(header, 2);
    for (int click = 0; click < 2; ++click)
        if (students->Descriptor.sortColumn != header || students->Descriptor.sortDescending != descending)
            students->Спр_ColumnClick(header);
    ASSERT_EQ(students->Descriptor.sortColumn, header);
    ASSERT_EQ(students->Descriptor.sortDescending, descending);
    Settle(*students);

    // The registrar chooses the 3006th student.
    list.SelectOnly(kPlace);
    list.EnsureVisible(kPlace);
    QApplication::processEvents();
    std::vector<QString> order = KeysInOrder(list);
    const QString chosen = order[size_t(kPlace)];
    const int chosenId = IdOf(chosen);

    // In "Итоговые оценки документов" that student is deleted, or moved to another group.
    ReferenceWindow* grades = OpenOnGroup("mnuSpravItOc", ReferenceWindowCaption(0, 0));
    ASSERT_NE(grades, nullptr);
    ASSERT_EQ(main->MdiArea()->activeSubWindow()->widget(), grades);
    const int there = grades->Спр->Model()->FindKey(chosen);
    ASSERT_GE(there, 0);
    grades->Спр->SelectOnly(there);
    ui::Dialogs::ClearScript();
    if (how == Gone::Deleted) {
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        HandleListKey(*grades, 46, 0, 0);
        ASSERT_EQ(Questions(), QStringList{"Удалить выделенную строку?"});
        ASSERT_EQ(GetRecordCount("SELECT * FROM SPSTUD WHERE ID=?", {FieldValue(chosenId)}), 0);
    } else {
        cardSaves = [chosenId] {
            AppDatabase->Execute("UPDATE SPSTUD SET IDG=? WHERE ID=?", {FieldValue(otherGroup), FieldValue(chosenId)});
            app::CurRecordId = chosenId;
        };
        EditRow(*grades, *grades->Спр);
        cardSaves = nullptr;
        ASSERT_EQ(GetRecordCount("SELECT * FROM SPSTUD WHERE ID=? AND IDG=?", {FieldValue(chosenId), FieldValue(otherGroup)}), 1);
    }

    // Back in "Студенты" a moment later: the group is read again in its sort.
    students->LastActivationTime = QTime::currentTime().addSecs(-2);
    main->MdiArea()->setActiveSubWindow(studentsWindow);
    ASSERT_EQ(main->MdiArea()->activeSubWindow(), studentsWindow);
    order.erase(std::find(order.begin(), order.end(), chosen));
    const QString expected = order[size_t(kPlace)];
    auto placeSelected = [&list](const std::vector<QString>& keys) {
        ASSERT_EQ(KeysInOrder(list), keys);
        const int row = list.SelectedRow();
        EXPECT_EQ(row, kPlace);
        ASSERT_GE(row, 0);
        EXPECT_EQ(list.Key(row), keys[size_t(kPlace)]);
        EXPECT_EQ(list.SelectedRows(), std::vector<int>{row});
        EXPECT_TRUE(list.viewport()->rect().intersects(list.visualRect(list.Model()->index(row, 1))));
    };
    if (press == Press::Later) {
        Settle(*students);
        placeSelected(order);
    } else if (column != Column::Surname || descending) {
        // Its own order (any but the database's) is still being made: the place waits for it.
        EXPECT_TRUE(list.Model()->HoldsPlaces());
    }

    // Delete takes that student, and no other.
    const int expectedId = IdOf(expected);
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(Questions(), QStringList{"Удалить выделенную строку?"});
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPSTUD WHERE ID=?", {FieldValue(expectedId)}), 0);
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPSTUD WHERE IDG=?", {FieldValue(group)}), kStudents - 2);
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPSTUD WHERE IDG=?", {FieldValue(otherGroup)}),
              kOthers + (how == Gone::Moved ? 1 : 0));
    // And the row that moved up into its place is selected.
    Settle(*students);
    order.erase(std::find(order.begin(), order.end(), expected));
    placeSelected(order);
}

INSTANTIATE_TEST_SUITE_P(Sorts, RowGoneElsewhereTest,
                         ::testing::Combine(::testing::Values(Column::Surname, Column::FirstName, Column::BirthDate),
                                            ::testing::Bool(), ::testing::Values(Gone::Deleted, Gone::Moved),
                                            ::testing::Values(Press::Later, Press::AtOnce)),
                         CaseName);

}  // namespace
