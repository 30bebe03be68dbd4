#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/jet_text.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"
#include "platform/ui/twips.h"
#include "refbook/combo_lists.h"
#include "refbook/list_view.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/child_window.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/reference_windows.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace refbook;
using dao::FieldValue;

namespace {

class ReferenceWindowTest : public ::testing::Test {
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
        app::ComboAutoComplete = true;
        app::UseOpenOffice = false;
        shell::Openers() = shell::WindowOpeners{};
        RegisterReferenceWindowOpeners();
    }
    void TearDown() override
    {
        CloseMain();
        shell::Openers() = shell::WindowOpeners{};
    }
    shell::MainWindow* OpenMain()
    {
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1000, 700);
        main->show();
        return main;
    }
    void CloseMain() { blankor::test::CloseMainWindow(main); }
    ReferenceWindow* Child(const QString& caption)
    {
        QApplication::processEvents();
        QMdiSubWindow* sub = main->FindChildByCaption(caption);
        return sub ? dynamic_cast<ReferenceWindow*>(sub->widget()) : nullptr;
    }
    void Choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static QStringList Column(const ListView* list, int column)
    {
        QStringList out;
        for (int r = 0; r < list->Count(); ++r)
            out << list->SubItem(r, column);
        return out;
    }
    shell::MainWindow* main = nullptr;
};

}  // namespace

TEST_F(ReferenceWindowTest, StudentsFromTheMenuRememberTheGroup)
{
    OpenMain();
    QAction* item = main->Item(QStringLiteral("mnuSpravStud"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ReferenceWindow* w = Child(QStringLiteral("Студенты"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->WindowKind, 3);
    EXPECT_EQ(w->WindowFamily, -1);
    EXPECT_EQ(w->Спр->Model()->ColumnCount(), 62);
    EXPECT_TRUE(w->Cm1[0]->isVisibleTo(w));
    EXPECT_FALSE(w->Cm1[1]->isVisibleTo(w));
    ASSERT_GE(w->Cm1[0]->count(), 2);

    // Pick the group with the most students.
    int best = 0, bestCount = -1;
    for (int i = 0; i < w->Cm1[0]->count(); ++i) {
        const int n = GetRecordCount("SELECT * FROM SPSTUD WHERE IDG=?", {FieldValue(ComboItemData(w->Cm1[0], i))});
        if (n > bestCount) {
            best = i;
            bestCount = n;
        }
    }
    ASSERT_GT(bestCount, 0);
    if (best == 0) {
        // Choose another entry first, so that the choice below changes something.
        Choose(w->Cm1[0], 1);
    }
    Choose(w->Cm1[0], best);
    // The choice is written once the list has painted it.
    QApplication::processEvents();
    EXPECT_EQ(platform::ReadSetting("User", "DG3"), QString::number(best));
    EXPECT_EQ(w->Спр->Count(), bestCount);
    const QStringList surnames = Column(w->Спр, 1);
    // Sorted by surname in the database's order.
    QStringList sorted = surnames;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return dao::CompareText(a, b) < 0;
    });
    EXPECT_EQ(surnames, sorted);
    EXPECT_TRUE(w->Спр->Key(0).startsWith('R'));

    // Opening it again brings the same window to the front.
    item->trigger();
    EXPECT_EQ(main->ChildWindows().size(), 1);

    // The program closed and started again: the group comes back.
    CloseMain();
    OpenMain();
    main->Item(QStringLiteral("mnuSpravStud"))->trigger();
    ReferenceWindow* again = Child(QStringLiteral("Студенты"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Cm1[0]->currentIndex(), best);
    EXPECT_EQ(again->Спр->Count(), bestCount);

    // A stored position beyond the list selects the first entry.
    CloseMain();
    platform::WriteSetting("User", "DG3", "999");
    OpenMain();
    main->Item(QStringLiteral("mnuSpravStud"))->trigger();
    EXPECT_EQ(Child(QStringLiteral("Студенты"))->Cm1[0]->currentIndex(), 0);
}

// The group chosen in the filter is remembered whether the program goes on (the choice is
// written once the list shows it) or the window or the program is closed at once after it.
// The toolbar's buttons show pictures only: the log line of a click names the window alone, in
// parentheses after one blank.
TEST_F(ReferenceWindowTest, ToolbarClickLogLineHasOneBlankBeforeTheWindow)
{
    OpenMain();
    ReferenceWindow* w = blankor::test::OpenFromMenu(*main, "mnuSpravStud", QStringLiteral("Студенты"));
    ASSERT_NE(w, nullptr);
    const QString log = platform::ProgramPath(QStringLiteral("logger"));
    QFile::remove(log);
    ui::Dialogs::QueueAnswer(ui::Answer::No);  // a question of the command deletes nothing
    EXPECT_TRUE(w->Toolbar1_ButtonClick(QStringLiteral("keyDel")));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("): Кнопка тулбара (Студенты)\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("тулбара  ("))) << text.toStdString();
}

TEST_F(ReferenceWindowTest, FilterChoiceIsSavedAfterTheListShowsItAndOnClose)
{
    enum class Then { EventsRun, WindowClosed, ProgramClosed };
    for (const Then then : {Then::EventsRun, Then::WindowClosed, Then::ProgramClosed}) {
        SCOPED_TRACE(int(then));
        platform::WriteSetting("User", "DG3", "0");
        OpenMain();
        main->Item(QStringLiteral("mnuSpravStud"))->trigger();
        ReferenceWindow* w = Child(QStringLiteral("Студенты"));
        ASSERT_NE(w, nullptr);
        ASSERT_GE(w->Cm1[0]->count(), 3);
        const int group = ComboItemData(w->Cm1[0], 2);
        Choose(w->Cm1[0], 1);
        Choose(w->Cm1[0], 2);
        EXPECT_EQ(w->Спр->Count(), GetRecordCount("SELECT * FROM SPSTUD WHERE IDG=?", {FieldValue(group)}));
        switch (then) {
        case Then::EventsRun: QApplication::processEvents(); break;
        case Then::WindowClosed: ui::SubWindowOf(w)->close(); break;
        case Then::ProgramClosed: CloseMain(); break;
        }
        EXPECT_EQ(platform::ReadSetting("User", "DG3"), "2");
        CloseMain();
        // Opened again: the group comes back.
        OpenMain();
        main->Item(QStringLiteral("mnuSpravStud"))->trigger();
        ReferenceWindow* again = Child(QStringLiteral("Студенты"));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->Cm1[0]->currentIndex(), 2);
        EXPECT_EQ(again->Cm1[0]->currentData().toInt(), group);
        CloseMain();
    }
}

TEST_F(ReferenceWindowTest, FinalGradesOncePerFamily)
{
    OpenMain();
    const char* items[] = {"mnuSpravItOc", "mnuSpravItOcPer", "mnuSpravItOcSvid", "mnuSpravItOcAkadem"};
    for (const char* name : items) {
        QAction* a = main->Item(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }
    const QString base = app::CatalogueWindowCaption(0);
    const QStringList words{"документов", "переподготовки", "свидетельств", "академических справок"};
    const int families[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        ReferenceWindow* w = Child(base + ' ' + words[i]);
        ASSERT_NE(w, nullptr) << words[i].toStdString();
        EXPECT_EQ(w->WindowFamily, families[i]);
        EXPECT_EQ(w->Спр->Tag, "3");
        EXPECT_EQ(w->Спр2->Tag, "0");
        EXPECT_EQ(w->Descriptor.sortColumn, 1);
        EXPECT_EQ(w->Cm1[1]->isVisibleTo(w), families[i] == 0);
        EXPECT_FALSE(w->Спр->MultiSelect());
    }
    EXPECT_EQ(main->ChildWindows().size(), 4);
    // The separator in front of the two filters is 6100 twips wide, whatever the decimal separator.
    EXPECT_NEAR(Child(base + " документов")->ToolbarSeparatorWidth, 6100, 0.01);
    EXPECT_EQ(Child(base + " переподготовки")->ToolbarSeparatorWidth, 0);
    // The document-kind filter of family 0 is remembered apart from the group.
    ReferenceWindow* f0 = Child(base + " документов");
    Choose(f0->Cm1[1], 2);
    QApplication::processEvents();
    EXPECT_EQ(platform::ReadSetting("User", "DG00"), "2");
    Choose(f0->Cm1[0], 0);
    QApplication::processEvents();
    EXPECT_EQ(platform::ReadSetting("User", "DG0"), "0");
    EXPECT_EQ(platform::ReadSetting("User", "DG00"), "2");
}

TEST_F(ReferenceWindowTest, EveryReferenceBookOpensWithItsColumns)
{
    OpenMain();
    const struct {
        const char* item;
        int kind;
    } books[] = {{"mnuSpravSpec", 1}, {"mnuSpravPredm", 2}, {"mnuSpravGr", 4}, {"mnuSpravPlan", 5},
                 {"mnuSpravVidOc", 6}, {"mnuSprOU", 7},     {"mnuSprForm", 8},  {"mnuSprUr", 9},
                 {"mnuSprVDoc", 10},   {"mnuSprTpgr", 11},  {"mnuSprUsers", 12}, {"mnuMED", 16},
                 {"mnuSpecCode", 17},  {"mnuRezVIsp", 19},  {"mnuReestr", 21}};
    for (const auto& b : books) {
        SCOPED_TRACE(b.item);
        QAction* a = main->Item(QString::fromLatin1(b.item));
        ASSERT_NE(a, nullptr);
        a->trigger();
        ReferenceWindow* w = Child(app::CatalogueWindowCaption(b.kind));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Спр->Model()->ColumnCount(), int(w->Descriptor.columns.size()));
        EXPECT_EQ(w->Спр->Tag, QString::number(b.kind));
        if (b.kind == 4 || b.kind == 6 || b.kind == 8) {
            EXPECT_GT(w->Спр->Count(), 0);
        }
        // Commands of windows that are not built yet stay disabled.
        EXPECT_FALSE(w->ToolbarButton("keyAdd")->isEnabled());
    }
    // The blank register lists the last seven days.
    ReferenceWindow* reg = Child(app::CatalogueWindowCaption(21));
    EXPECT_EQ(reg->DTPicker2->date(), QDate::currentDate().addDays(-7));
    EXPECT_EQ(reg->DTPicker3->date(), QDate::currentDate());
    EXPECT_TRUE(reg->DTPicker2->isVisibleTo(reg));
    EXPECT_EQ(reg->Cm1[0]->count(), 2);
    // The receipts take 40 % of the free height, the blanks the rest below a gap.
    const double H = ui::PixelsToTwipsY(reg->height());
    const double TH = ui::PixelsToTwipsY(reg->Toolbar1->height());
    EXPECT_NEAR(ui::PixelsToTwipsY(reg->Спр->height()), (H - TH - 150) * 0.4, 30);
    EXPECT_NEAR(ui::PixelsToTwipsY(reg->Спр2->y() - reg->Спр->geometry().bottom() - 1), 50, 30);
    ReferenceWindow* users = Child(app::CatalogueWindowCaption(12));
    EXPECT_NEAR(ui::PixelsToTwipsY(users->Спр->height()), ui::PixelsToTwipsY(users->height()) -
                    ui::PixelsToTwipsY(users->Toolbar1->height()) - 100, 30);
    EXPECT_FALSE(users->Cm1[0]->isVisibleTo(users));
}

TEST_F(ReferenceWindowTest, FrdoItemsFollowTheChosenGroup)
{
    OpenMain();
    main->Item(QStringLiteral("mnuSpravStud"))->trigger();
    ReferenceWindow* w = Child(QStringLiteral("Студенты"));
    ASSERT_NE(w, nullptr);
    const int g = ComboItemData(w->Cm1[0], 0);
    auto state = [&] {
        QString s = w->ToolbarButton("keyFillFrdo")->property("enabledState").toBool() ? "1" : "0";
        for (const char* k : {"keyAddFrdo", "keyAddFrdoDpo", "keyAddFrdopo"})
            s += w->ToolbarMenuItem("keyFillFrdo", k)->isEnabled() ? "1" : "0";
        return s;
    };
    AppDatabase->Execute("UPDATE SPGRUP SET frdo=False, date_S=Null, date_Po=Null WHERE IDG=?", {FieldValue(g)});
    Choose(w->Cm1[0], 0);
    EXPECT_EQ(state(), "0000");
    AppDatabase->Execute("UPDATE SPGRUP SET frdo=True WHERE IDG=?", {FieldValue(g)});
    Choose(w->Cm1[0], 0);
    EXPECT_EQ(state(), "1101");
    AppDatabase->Execute("UPDATE SPGRUP SET date_S=? WHERE IDG=?", {FieldValue(QDate(2024, 9, 1)), FieldValue(g)});
    w->Toolbar1_ButtonDropDown();
    EXPECT_EQ(state(), "1011");
    // The button itself stays hidden in every window.
    EXPECT_FALSE(w->ToolbarButton("keyFillFrdo")->isVisible());
}

TEST_F(ReferenceWindowTest, HeaderClicksSortTheUpperList)
{
    OpenMain();
    main->Item(QStringLiteral("mnuSpravVidOc"))->trigger();
    ReferenceWindow* w = Child(app::CatalogueWindowCaption(6));
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->Спр->Count(), 3);
    w->Спр_ColumnClick(4);  // "Представление (рус.)", ascending
    QStringList names = Column(w->Спр, 3);
    QStringList sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return dao::CompareText(a, b) < 0;
    });
    EXPECT_EQ(names, sorted);
    w->Спр_ColumnClick(4);  // the same header again: descending
    QStringList reversed = Column(w->Спр, 3);
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(reversed.first(), sorted.first());
    EXPECT_TRUE(w->Descriptor.sortDescending);
    w->Спр_ColumnClick(1);  // the hidden key column: nothing
    EXPECT_EQ(w->Descriptor.sortColumn, 4);
    // The reload keeps the order.
    w->Ref();
    EXPECT_EQ(Column(w->Спр, 3), reversed);
}

TEST_F(ReferenceWindowTest, LowerListFollowsTheReceiptAndSortsByHeader)
{
    AppDatabase->Execute("INSERT INTO BLANK_DOC (dateDoc, tipDoc, idt, vidDoc, nom_doc) VALUES (?, 1, 0, 0, ?)",
                         {FieldValue(QDate::currentDate()), FieldValue("Н-окно")});
    const int receipt =
        GetSqlValue("SELECT IDBD FROM BLANK_DOC WHERE nom_doc=?", "IDBD", {FieldValue("Н-окно")}).toLong();
    for (const char* nomser : {"АА 2", "АА 1", "АА 3"})
        AppDatabase->Execute("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, 0)",
                             {FieldValue(receipt), FieldValue(nomser)});
    platform::WriteSetting("User", "DG21", "0");
    OpenMain();
    main->Item(QStringLiteral("mnuReestr"))->trigger();
    ReferenceWindow* w = Child(app::CatalogueWindowCaption(21));
    ASSERT_NE(w, nullptr);
    const int row = w->Спр->Model()->FindKey("R" + QString::number(receipt));
    ASSERT_GE(row, 0);
    w->Спр->SelectOnly(row);
    EXPECT_EQ(Column(w->Спр2, 1), (QStringList{"АА 2", "АА 1", "АА 3"}));
    w->Спр2_ColumnClick(2);
    EXPECT_EQ(Column(w->Спр2, 1), (QStringList{"АА 1", "АА 2", "АА 3"}));
    w->Спр2_ColumnClick(2);
    EXPECT_EQ(Column(w->Спр2, 1), (QStringList{"АА 3", "АА 2", "АА 1"}));
    // A new period reloads the receipts; one outside it leaves both lists empty.
    w->DTPicker2->setDate(QDate::currentDate().addDays(-30));
    w->DTPicker3->setDate(QDate::currentDate().addDays(-20));
    EXPECT_EQ(w->Спр->Count(), 0);
    EXPECT_EQ(w->Спр2->Count(), 0);
    AppDatabase->Execute("DELETE FROM BLANK WHERE IDBD=?", {FieldValue(receipt)});
    AppDatabase->Execute("DELETE FROM BLANK_DOC WHERE IDBD=?", {FieldValue(receipt)});
}

// A group typed into the filter of "Студенты" is applied when the typing ends (Enter, Tab or a
// click in the list): the list shows that group's students and the choice is remembered; a text
// that names no group gives way to the group that is shown.
TEST_F(ReferenceWindowTest, GroupTypedIntoTheFilterIsApplied)
{
    enum class End { Enter, Tab, ClickInList };
    struct Case {
        const char* name;
        const char* typed;
        End end;
        bool matches;
    } cases[] = {
        {"completed and Enter", "з", End::Enter, true},
        {"completed and Tab", "з", End::Tab, true},
        {"completed and a click in the list", "з", End::ClickInList, true},
        {"no such group and Tab", "qqq", End::Tab, false},
        {"no such group and Enter", "qqq", End::Enter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::WriteSetting("User", "DG3", "0");
        OpenMain();
        QApplication::setActiveWindow(main);
        main->Item(QStringLiteral("mnuSpravStud"))->trigger();
        ReferenceWindow* w = Child(QStringLiteral("Студенты"));
        ASSERT_NE(w, nullptr);
        QComboBox* combo = w->Cm1[0];
        const int before = combo->currentIndex();
        const QString beforeText = combo->currentText();
        const int beforeRows = w->Спр->Count();
        ASSERT_FALSE(beforeText.startsWith(QStringLiteral("З"))) << beforeText.toStdString();

        // Entered with Tab: the whole text is selected, and typing replaces it.
        combo->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(combo->hasFocus() || combo->lineEdit()->hasFocus());
        // Typed as the keyboard types: each key to the widget that has the focus.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QKeyEvent press(QEvent::KeyPress, int(ch.toUpper().unicode()), Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, int(ch.toUpper().unicode()), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(focus, &press);
            QApplication::sendEvent(focus, &release);
        }
        switch (c.end) {
        case End::Enter: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
        case End::Tab: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); break;
        case End::ClickInList: {
            w->Спр->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(w->Спр->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
            break;
        }
        }
        QApplication::processEvents();

        if (c.matches) {
            ASSERT_TRUE(combo->currentText().startsWith(QStringLiteral("З 31"))) << combo->currentText().toStdString();
            const int group = ComboItemData(combo, combo->currentIndex());
            EXPECT_EQ(w->Спр->Count(), GetRecordCount("SELECT * FROM SPSTUD WHERE IDG=?", {FieldValue(group)}));
            EXPECT_EQ(platform::ReadSetting("User", "DG3"), QString::number(combo->currentIndex()));
        } else {
            EXPECT_EQ(combo->currentIndex(), before);
            EXPECT_EQ(combo->currentText(), beforeText);
            EXPECT_EQ(w->Спр->Count(), beforeRows);
            EXPECT_EQ(platform::ReadSetting("User", "DG3"), QString::number(before));
        }
        if (c.end == End::Enter) {
            EXPECT_TRUE(w->Спр->hasFocus());
        }
        CloseMain();
    }
}

// What the list shows around its rows: whole captions as header tooltips with long ones elided at
// the right, the sort column and direction on the header, a status line that follows the current
// row and the list, a busy cursor while the list loads, and a maximized window that stays
// maximized when it is opened again from the menu.
TEST_F(ReferenceWindowTest, HeaderStatusLineCursorAndReopening)
{
    platform::WriteSetting("User", "DG3", "0");
    OpenMain();
    QApplication::setActiveWindow(main);
    QAction* item = main->Item(QStringLiteral("mnuSpravStud"));
    item->trigger();
    ReferenceWindow* w = Child(QStringLiteral("Студенты"));
    ASSERT_NE(w, nullptr);
    ListView* list = w->Спр;
    QHeaderView* header = list->header();

    // Captions.
    EXPECT_EQ(header->textElideMode(), Qt::ElideRight);
    for (int c = 1; c < list->Model()->ColumnCount(); ++c)
        EXPECT_EQ(list->Model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  list->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());

    // Sort indicator: the list's sort column, then a clicked one, then the same again reversed.
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), w->Descriptor.sortColumn - 1);
    EXPECT_EQ(header->sortIndicatorOrder(), w->Descriptor.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    emit header->sectionClicked(4);
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    emit header->sectionClicked(4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Status line: another group, then another row.
    int other = -1, most = 0;
    for (int i = 0; i < w->Cm1[0]->count(); ++i) {
        const int n = GetRecordCount("SELECT * FROM SPSTUD WHERE IDG=?", {FieldValue(ComboItemData(w->Cm1[0], i))});
        if (i != w->Cm1[0]->currentIndex() && n > most) {
            other = i;
            most = n;
        }
    }
    ASSERT_GE(most, 2);
    // A busy cursor while the list loads.
    std::optional<Qt::CursorShape> during;
    auto cursor = [&] {
        if (QApplication::overrideCursor())
            during = QApplication::overrideCursor()->shape();
    };
    // The list is read anew, or its rows replaced where they stand when it has as many.
    const auto reset = QObject::connect(list->Model(), &QAbstractItemModel::modelReset, cursor);
    const auto replaced = QObject::connect(list->Model(), &ListModel::rowsReplaced, cursor);
    Choose(w->Cm1[0], other);
    QObject::disconnect(reset);
    QObject::disconnect(replaced);
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QApplication::processEvents();
    const QString count = QString::number(list->Count());
    EXPECT_TRUE(main->StatusText().startsWith("Строка: 1. Всего строк: " + count + ".")) << main->StatusText().toStdString();
    list->SelectOnly(1);
    QApplication::processEvents();
    EXPECT_TRUE(main->StatusText().startsWith("Строка: 2. Всего строк: " + count + ".")) << main->StatusText().toStdString();

    // Maximized, and opened again from the menu.
    QMdiSubWindow* sub = main->FindChildByCaption(QStringLiteral("Студенты"));
    ASSERT_NE(sub, nullptr);
    sub->showMaximized();
    QApplication::processEvents();
    item->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(sub->isMaximized());
    sub->showMinimized();
    QApplication::processEvents();
    item->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(sub->isMinimized());
}
