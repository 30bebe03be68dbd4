// Small truths of the lists, as the user sees them: a header clicked far to the right keeps its
// column in sight, and its arrow turns with the rows (a long list sorted by a job of its own shows
// its old order under the old arrow until the new order stands); a list without a selected row
// leaves the status line as it was; the blank register's print of the write-off act stays off
// after a receipt's unissued blanks were deleted.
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
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/reference_windows.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace refbook;
using dao::FieldValue;

namespace {

constexpr int kStudents = 300;

int group = 0;

class ListTruthsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 1));
        AppDatabase->Execute("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('А-группа', 'А-группа')");
        group = int(GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m").toLong());
        // The columns far to the right hold values that sort otherwise than the surnames.
        AppDatabase->BeginTrans();
        for (int i = 0; i < kStudents; ++i)
            AppDatabase->Execute(
                "INSERT INTO SPSTUD (IDG, FAM, IM, typedoc, REGNOM, REGNOMMED, dpoSvid, POSTMED) "
                "VALUES (?, ?, 'Имя', 0, ?, ?, ?, ?)",
                {FieldValue(group), FieldValue(QStringLiteral("Фамилия%1").arg(i, 4, 10, QLatin1Char('0'))),
                 FieldValue(QString::number(1000 + i)), FieldValue((i * 37) % kStudents),
                 FieldValue(QDate(2020, 1, 1).addDays((i * 53) % 700)),
                 FieldValue(QStringLiteral("Квитанция %1").arg((i * 71) % kStudents, 4, 10, QLatin1Char('0')))});
        AppDatabase->CommitTrans();
    }
    static void TearDownTestSuite() { CloseDatabase(); }

    void SetUp() override
    {
        blankor::test::PrepareReferenceWindows();
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1000, 700);
        main->show();
        QApplication::setActiveWindow(main);
    }
    void TearDown() override
    {
        SetListFirstRows(256);
        blankor::test::CloseMainWindow(main);
        shell::Openers() = shell::WindowOpeners{};
    }
    ReferenceWindow* Students()
    {
        ReferenceWindow* w = blankor::test::OpenFromMenu(*main, "mnuSpravStud", QStringLiteral("Студенты"));
        if (!w)
            return nullptr;
        for (int i = 0; i < w->Cm1[0]->count(); ++i)
            if (ComboItemData(w->Cm1[0], i) == group && i != w->Cm1[0]->currentIndex())
                w->SelectFilter(0, i);
        Settle(*w);
        return w;
    }
    static void Settle(ReferenceWindow& w)
    {
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.Спр->Model()->Loading(); }, 20000));
        QApplication::processEvents();
    }
    // The point in the middle of a header's section, as the header's viewport has it.
    static QPoint SectionCentre(const QHeaderView& header, int section)
    {
        return QPoint(header.sectionViewportPosition(section) + header.sectionSize(section) / 2, header.height() / 2);
    }
    static bool ColumnInView(const ListView& list, int section)
    {
        const QHeaderView& h = *list.header();
        const QRect column(h.sectionViewportPosition(section), 0, h.sectionSize(section), list.viewport()->height());
        return column.intersects(list.viewport()->rect());
    }
    // The header's arrow: the section it names and its direction, or -1 when none is shown.
    static std::pair<int, Qt::SortOrder> Arrow(const ListView& list)
    {
        const QHeaderView& h = *list.header();
        return {h.isSortIndicatorShown() ? h.sortIndicatorSection() : -1, h.sortIndicatorOrder()};
    }
    static QStringList Column(const ListView& list, int section)
    {
        QStringList texts;
        for (int r = 0; r < list.Count(); ++r)
            texts << list.SubItem(r, section);
        return texts;
    }

    shell::MainWindow* main = nullptr;
};

// ---- The sorted column in sight ------------------------------------------------------------------

enum class Size { Whole, Lazy };
using SortCase = std::tuple<Size, const char*>;

class SortedColumnTest : public ListTruthsTest, public ::testing::WithParamInterface<SortCase> {};

std::string SortCaseName(const ::testing::TestParamInfo<SortCase>& info)
{
    return std::string(std::get<0>(info.param) == Size::Lazy ? "Lazy_" : "Whole_") + std::get<1>(info.param);
}

TEST_P(SortedColumnTest, AHeaderClickedFarRightKeepsItsColumnInSightAndItsArrowTurnsWithTheRows)
{
    const auto [size, field] = GetParam();
    // A long list is one with more rows than its first screen read at once.
    SetListFirstRows(size == Size::Lazy ? 16 : 100000);
    ReferenceWindow* w = Students();
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    ASSERT_EQ(list.Model()->IsLazy(), size == Size::Lazy);
    ASSERT_EQ(list.Count(), kStudents);
    QHeaderView& header = *list.header();
    const int section = int(ColumnFields(w->Descriptor.columns).indexOf(QString::fromLatin1(field)));
    ASSERT_GE(section, 40);
    const auto before = Arrow(list);
    ASSERT_EQ(before.first, w->Descriptor.sortColumn - 1);
    const QStringList oldOrder = Column(list, section);

    // A row chosen, the list scrolled right until the column is in sight.
    list.SelectOnly(150);
    list.EnsureVisible(150);
    list.horizontalScrollBar()->setValue(header.sectionPosition(section) - list.viewport()->width() / 2);
    QApplication::processEvents();
    const int scrolled = list.horizontalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    ASSERT_TRUE(ColumnInView(list, section));

    // Its header clicked: first in the list's direction, then again, reversed.
    const bool descending = w->Descriptor.sortDescending;
    for (const bool reversed : {false, true}) {
        const Qt::SortOrder wanted = descending != reversed ? Qt::DescendingOrder : Qt::AscendingOrder;
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, SectionCentre(header, section));
        // A long list's order is made by a job of its own, which the click waits for as long work:
        // the rows and the arrow turn together once it lands.
        if (size == Size::Lazy) {
            EXPECT_FALSE(list.Model()->Sorting());
        }
        Settle(*w);
        EXPECT_EQ(Arrow(list), std::make_pair(section, wanted));
        EXPECT_EQ(w->Descriptor.sortColumn, section + 1);
        EXPECT_NE(Column(list, section), oldOrder);
        // The column stays where it was, in sight; the selected row is in sight too.
        EXPECT_EQ(list.horizontalScrollBar()->value(), scrolled);
        EXPECT_TRUE(ColumnInView(list, section));
        const int row = list.SelectedRow();
        ASSERT_GE(row, 0);
        EXPECT_TRUE(list.viewport()->rect().intersects(list.visualRect(list.Model()->index(row, section))));
        if (!qEnvironmentVariableIsEmpty("BLANKOR_SHOTS"))
            main->grab().save(QDir(qEnvironmentVariable("BLANKOR_SHOTS"))
                                  .filePath(QStringLiteral("sorted_far_right_%1_%2_%3.png")
                                                .arg(size == Size::Lazy ? "lazy" : "whole", QString::fromLatin1(field))
                                                .arg(int(reversed))));
    }

    // Read again (the window activated anew): the column stays in sight.
    w->LastActivationTime = QTime::currentTime().addSecs(-2);
    w->Form_Activate();
    Settle(*w);
    EXPECT_EQ(list.horizontalScrollBar()->value(), scrolled);
    EXPECT_TRUE(ColumnInView(list, section));
    EXPECT_EQ(Arrow(list).first, section);
    // A row chosen with the keyboard: the list moves up or down only.
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_End);
    QApplication::processEvents();
    EXPECT_EQ(list.SelectedRow(), kStudents - 1);
    EXPECT_EQ(list.horizontalScrollBar()->value(), scrolled);
}

INSTANTIATE_TEST_SUITE_P(Columns, SortedColumnTest,
                         ::testing::Combine(::testing::Values(Size::Whole, Size::Lazy),
                                            ::testing::Values("REGNOMMED", "dpoSvid", "POSTMED")),
                         SortCaseName);

// ---- The status line ------------------------------------------------------------------------

// A click selects a row and the status line says where it is; a click with Ctrl on the same row
// leaves no row selected: the line stays as it was.
TEST_F(ListTruthsTest, WithNothingSelectedTheStatusLineStaysAsItWas)
{
    ReferenceWindow* w = Students();
    ASSERT_NE(w, nullptr);
    ListView& list = *w->Спр;
    list.setFocus();
    const QPoint third = list.visualRect(list.Model()->index(2, 1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third);
    QApplication::processEvents();
    const QString said = QStringLiteral("Строка: 3. Всего строк: %1. Выделено строк: 1.").arg(kStudents);
    EXPECT_EQ(main->StatusText(), said);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, third);
    QApplication::processEvents();
    ASSERT_TRUE(list.SelectedRows().empty());
    EXPECT_EQ(main->StatusText(), said);
    // Nor does the line of the list shown again while no row is selected.
    ShowListStatus(list);
    EXPECT_EQ(main->StatusText(), said);
    // A row selected again: the line follows it.
    const QPoint fifth = list.visualRect(list.Model()->index(4, 1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, fifth);
    QApplication::processEvents();
    EXPECT_EQ(main->StatusText(), QStringLiteral("Строка: 5. Всего строк: %1. Выделено строк: 1.").arg(kStudents));
}

// ---- The blank register's print of the write-off act ------------------------------------------

// A receipt that holds an issued blank keeps it: Yes to the question deletes its unissued blanks
// only. The write-off act's button, shown and off in the register, is off after it as before.
TEST_F(ListTruthsTest, TheWriteOffActStaysOffAfterAReceiptsUnissuedBlanksAreDeleted)
{
    ReferenceWindow* w = blankor::test::OpenFromMenu(*main, "mnuReestr", app::CatalogueWindowCaption(21));
    ASSERT_NE(w, nullptr);
    const int part = ComboItemData(w->Cm1[0], w->Cm1[0]->currentIndex());
    const int shop = int(GetSqlValue("SELECT Min(IDT) AS m FROM SPTPGR", "m").toLong());
    ASSERT_GT(shop, 0);
    AppDatabase->Execute("INSERT INTO BLANK_DOC (idt, tipDoc, dateDoc, nom_doc) VALUES (?, ?, ?, 'Накладная 1')",
                         {FieldValue(shop), FieldValue(part), FieldValue(QDate::currentDate())});
    const int receipt = int(GetSqlValue("SELECT Max(IDBD) AS m FROM BLANK_DOC", "m").toLong());
    AppDatabase->Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, '0000001', 1)", {FieldValue(receipt)});
    AppDatabase->Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, '0000002', 0)", {FieldValue(receipt)});
    AppDatabase->Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, '0000003', 0)", {FieldValue(receipt)});
    w->Ref();
    QAction* print = w->ToolbarButton(QStringLiteral("PrintV3"));
    ASSERT_NE(print, nullptr);
    QWidget* button = w->Toolbar1->widgetForAction(print);
    ASSERT_NE(button, nullptr);
    auto off = [&] { return print->isVisible() && !print->isEnabled() && button->isVisible() && !button->isEnabled(); };
    ASSERT_TRUE(off());

    const int row = w->Спр->Model()->FindKey("R" + QString::number(receipt));
    ASSERT_GE(row, 0);
    w->Спр->SelectOnly(row);
    w->Спр->setFocus();
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    w->Toolbar1_ButtonClick(QStringLiteral("keyDel"));
    QApplication::processEvents();
    ASSERT_EQ(ui::Dialogs::Shown().size(), 2u);
    EXPECT_EQ(ui::Dialogs::Shown()[1].text,
              "Невозможно удалить выбранный документ прихода, так как он содержит номера выданных либо списанных бланков. "
              "Удалить номера бланков со статусом \"Не выдан\"?");
    EXPECT_EQ(GetRecordCount("SELECT * FROM BLANK WHERE IDBD=?", {FieldValue(receipt)}), 1);
    EXPECT_EQ(main->StatusText(), "Удалено строк: 0");
    EXPECT_TRUE(off());
    // Its menu shows nothing, and a press does nothing.
    ui::Dialogs::ClearScript();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
