// OK of the Find card on a card double over a real students window of the main window: the
// history of texts, the window brought to the front, the stored criteria, find-next going on.
#include "card/card_dialog.h"
#include "card/card_fields.h"
#include "card/card_openers.h"
#include "card/field_tables.h"
#include "card/find_card.h"

#include "card/fake_card.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/dao_error.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "refbook/combo_lists.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/child_window.h"
#include "shell/database_files.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"
#include "shell/window_openers.h"
#include "support/search_state.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

using namespace card;
using dao::FieldValue;

namespace {

// Runs the OK handler of the Find card, FindNext, against a real main window with the students
// list open, and checks the outcome in the shared app search variables, the selected row and the
// card. SetUp builds the window, seeds three students and fills a card double with a complete set
// of criteria. Some tests pass that double straight to FindNext; the others replace the stub
// openers with the real ones and drive a real CardDialog through the menu. The search variables
// outlive a test and mnuPoiskd goes on from them, so SetUp has to reset them before a search is
// made.
class FindCardTest : public ::testing::Test {
protected:
    // One database serves the whole suite, so rows written by one test are still there for the
    // next, and SetUp has to delete its students before inserting them again.
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
    }
    void SetUp() override
    {
        // With scripted dialogs the tests queue the answers beforehand and read the messages back
        // from Shown(), so no box waits for a user.
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        // Each case starts a search of its own, whatever the one before left.
        app::SearchStartRow = app::SearchPosition = 1;
        app::SearchWrapped = app::SearchRestart = app::SearchKeepGroup = false;
        app::SearchMatchCount = 0;
        app::SearchColumn = -1;
        // Assigning a fresh table drops whatever openers an earlier test registered, so it has to
        // come before the registrations below.
        shell::Openers() = shell::WindowOpeners{};
        refbook::RegisterReferenceWindowOpeners();
        // The lambda holds a pointer to this fixture, which is why TearDown replaces the table
        // before the fixture is gone.
        shell::Openers().ShowFindCard = [this] { ++findShown; };
        // Find-next runs Find when no Find card is loaded. Answering true here lets mnuPoiskd
        // continue the search made through the double, for which no real card exists.
        shell::Openers().FindCardLoaded = [] { return true; };
        main = new shell::MainWindow;
        main->Form_Load();
        main->resize(1100, 720);
        main->show();
        main->Item("mnuSpravStud")->trigger();
        QApplication::processEvents();
        sub = main->FindChildByCaption("Студенты");
        ASSERT_NE(sub, nullptr);
        w = dynamic_cast<refbook::ReferenceWindow*>(sub->widget());
        ASSERT_NE(w, nullptr);
        // Two students of the same name and one whose name only begins alike (those of the case
        // before gone: each case has its own).
        const int group = refbook::ComboItemData(w->Cm1[0], 0);
        AppDatabase->Execute("DELETE FROM SPSTUD WHERE FAM IN ('Иваницкий', 'Иваницкая')");
        // Анна goes in before Борис, and the tests expect the first search to stop at Анна and
        // find-next at Борис.
        for (const char* im : {"Анна", "Борис"})
            AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, 'Иваницкий', ?)",
                                 {FieldValue(group), FieldValue(QString::fromUtf8(im))});
        AppDatabase->Execute("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, 'Иваницкая', 'Вера')", {FieldValue(group)});
        // Entry 0 of filter 0 is the group whose id was read from Cm1[0] above, so the list shows
        // the group the new students belong to. The rows were written straight to the table while
        // the window was open, hence the Ref that follows.
        w->SelectFilter(0, 0);
        w->Ref();

        card = test::FakeCard(kFindCardKind, {{0, FieldTable(kFindCardKind, 0)}});
        // The tests address the controls by these row numbers. If the field table changes its
        // order, SetUp stops here instead of letting a test set the wrong control.
        ASSERT_EQ(card.Row(0, "Найти:"), 0);
        ASSERT_EQ(card.Row(0, "! Поле"), 2);
        ASSERT_EQ(card.Row(0, "! Направление"), 3);
        ASSERT_EQ(card.Row(0, "Только слово целиком"), 4);
        ASSERT_EQ(card.Row(0, "Во всех разделах"), 5);
        std::vector<test::FakeCard::Entry> fields;
        // The field list carries IDNT as its item data, so a chosen field is known by its id and
        // not by its place in the list. The row with xpole 1 gives the surname field that the
        // tests search by.
        auto rs = AppDatabase->OpenRecordset("SELECT IDNT, namePole, xpole FROM NAMETABLE WHERE nomTable=3 ORDER BY IDNT");
        for (; !rs->Eof(); rs->MoveNext()) {
            fields.push_back(test::FakeCard::Entry{(*rs)["namePole"].toString(), (*rs)["IDNT"].toLong()});
            if ((*rs)["xpole"].toLong() == 1)
                surnameField = int((*rs)["IDNT"].toLong());
        }
        // The field starts at 0, so a table without an xpole 1 row fails here rather than as a
        // puzzling search result later.
        ASSERT_GT(surnameField, 0);
        card.SetList(0, 2, fields);
        card.SelectListData(0, 2, surnameField);
        // Вперед carries 0 and Назад 1, and these values are what SearchDirection is compared
        // with.
        card.SetList(0, 3, {{"Вперед", 0}, {"Назад", 1}}, 0);
        card.SetChecked(0, 4, 1);
        card.SetChecked(0, 5, 0);

        // FindNext looks for its window by this caption: AFailedSearchIsTold changes it to send
        // the search to another child window.
        app::SearchCaption = "Студенты";
        app::SearchSpravKind = 3;
        blankor::test::StartNewSearch();
        // A marker value: a search must leave both the record key and the dialog result alone, and
        // the OK test checks that 4321 and true are still there.
        app::CurRecordId = 4321;
        app::DialogResult = true;
    }
    void TearDown() override
    {
        // The child windows are unloaded while the main window still exists, and w and sub must
        // not be used from here on.
        main->UnLoadAll();
        QApplication::processEvents();
        delete main;
        QApplication::processEvents();
        shell::Openers() = shell::WindowOpeners{};
    }
    QStringList History() const
    {
        QStringList out;
        for (int i = 0; i < card.ListCount(0, 0); ++i)
            out << card.ListItemText(0, 0, i);
        return out;
    }
    // Clears the list choice before setting the text, so the card holds typed text with no history
    // entry selected.
    void Type(const QString& text)
    {
        card.SetListIndex(0, 0, -1);
        card.SetText(0, 0, text);
    }
    // Joins sub-items 1 and 2 of the selected row, surname and first name, as in "Иваницкий Анна".
    // With nothing selected it returns an empty string, so a search that found nothing shows up as
    // a failed comparison.
    QString SelectedName() const
    {
        const int row = w->Спр->SelectedRow();
        return row < 0 ? QString() : w->Спр->SubItem(row, 1) + " " + w->Спр->SubItem(row, 2);
    }
    // Turns the whole SPSTUD table into one string, cells parted by "|" and rows by line breaks.
    // Ordering by ID makes two snapshots comparable, so a change in any row's text shows as a
    // difference.
    static QString Students()
    {
        QStringList rows;
        auto rs = AppDatabase->OpenRecordset("SELECT * FROM SPSTUD ORDER BY ID");
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs->FieldCount(); ++i)
                cells << rs->Fields(i).Value().toString();
            rows << cells.join('|');
        }
        return rows.join('\n');
    }

    shell::MainWindow* main = nullptr;
    // Belongs to the main window; AClosedWindowKeepsTheCardShown closes it and does not touch the
    // pointer afterwards.
    QMdiSubWindow* sub = nullptr;
    refbook::ReferenceWindow* w = nullptr;
    test::FakeCard card;
    int surnameField = 0;
    // Counts the calls of the stub ShowFindCard; it stays 0 as long as find-next does not fall
    // back to opening Find.
    int findShown = 0;
};

}  // namespace

TEST_F(FindCardTest, HistoryKeepsEachTextOnceAsTyped)
{
    // Five searches leave three entries: the second "Иваницкий" is a repeat, "иваницкий" differs
    // in case and is kept, and the empty text is kept once. Entries stand in the order of first
    // use.
    for (const char* text : {"Иваницкий", "Иваницкий", "иваницкий", "", ""}) {
        Type(QString::fromUtf8(text));
        FindNext(card);
    }
    EXPECT_EQ(History(), (QStringList{"Иваницкий", "иваницкий", ""}));
}

TEST_F(FindCardTest, OkHidesTheCardSearchesTheListAndFindNextGoesOn)
{
    const QString before = Students();
    // Another window in front, as when the card is used from a second list.
    main->Item("mnuSpravGr")->trigger();
    QApplication::processEvents();
    // Without this precondition the later check that the students window is in front would pass
    // even if FindNext never activated it.
    ASSERT_NE(main->ActiveChild(), sub);

    Type("Иваницкий");
    FindNext(card);
    EXPECT_TRUE(card.hidden);
    EXPECT_EQ(main->ActiveChild(), sub);
    EXPECT_EQ(app::SearchWindow.data(), sub);
    EXPECT_EQ(app::SearchText, "Иваницкий");
    // The stored criterion is the item data of the chosen entry, the IDNT, not its index in the
    // list.
    EXPECT_EQ(app::SearchFieldId, surnameField);
    EXPECT_EQ(app::SearchDirection, 0);
    EXPECT_EQ(app::SearchWholeWord, 1);
    EXPECT_EQ(app::SearchAllSections, 0);
    EXPECT_EQ(SelectedName(), "Иваницкий Анна");
    const int position = app::SearchPosition;
    // SetUp starts SearchPosition at 1, so a greater value shows that the search really moved
    // through the list.
    EXPECT_GT(position, 1);

    // Find-next of the main window continues from where the card's search stopped.
    main->Item("mnuPoiskd")->trigger();
    EXPECT_EQ(SelectedName(), "Иваницкий Борис");
    EXPECT_GT(app::SearchPosition, position);
    EXPECT_EQ(findShown, 0);

    // No row changed, and neither the record key nor the dialog result.
    EXPECT_EQ(Students(), before);
    EXPECT_EQ(app::CurRecordId, 4321);
    EXPECT_TRUE(app::DialogResult);
    EXPECT_FALSE(card.modified);
}

TEST_F(FindCardTest, UnchosenListsTakeTheirFirstEntries)
{
    // Index -1 means nothing is chosen. FindNext then takes entry 0, so the field becomes that
    // entry's item data and the direction becomes 0.
    card.SetListIndex(0, 2, -1);
    card.SetListIndex(0, 3, -1);
    // Both boxes are the reverse of what SetUp set, so the expected 0 and 1 can come only from
    // reading the card again.
    card.SetChecked(0, 4, 0);
    card.SetChecked(0, 5, 1);
    Type("Ив*");
    FindNext(card);
    EXPECT_EQ(app::SearchFieldId, int(card.ListItemData(0, 2, 0)));
    EXPECT_EQ(app::SearchDirection, 0);
    EXPECT_EQ(app::SearchWholeWord, 0);
    EXPECT_EQ(app::SearchAllSections, 1);
}

TEST_F(FindCardTest, AClosedWindowKeepsTheCardShown)
{
    sub->close();
    QApplication::processEvents();
    // Emptied by hand so that the isNull check below tells whether FindNext stored a window
    // although it found none.
    app::SearchWindow = nullptr;
    Type("Иваницкий");
    FindNext(card);
    EXPECT_FALSE(card.hidden);
    EXPECT_EQ(main->StatusText(), "Окно поиска закрыто.");
    EXPECT_TRUE(app::SearchWindow.isNull());
    // The text is remembered even though no search could be run.
    EXPECT_EQ(History(), QStringList{"Иваницкий"});
}

// The text box of the card searches and remembers what was typed, key by key, whatever entry of
// its history differs from it only in letter case.
TEST_F(FindCardTest, TypedTextIsSearchedAndKeptAsTyped)
{
    // Throws away the stubs from SetUp, since this test needs the real card: completion in an
    // editable combo box reacts to key events, which the double does not have.
    shell::Openers() = shell::WindowOpeners{};
    refbook::RegisterReferenceWindowOpeners();
    RegisterCardOpeners();
    RegisterFindAndFrameShiftOpeners();
    // The second text differs from the first in case alone, and "иван" is the beginning of both
    // when case is ignored. An inline completion that replaced or lengthened the text would change
    // what is searched.
    for (const char* typed : {"Иваницкий", "иваницкий", "иван"}) {
        // Find works for the window in front, so the students window is activated again on every
        // pass before the menu item is triggered.
        main->MdiArea()->setActiveSubWindow(sub);
        app::CurSpravKind = 3;
        main->Item("mnuPoisk")->trigger();
        CardDialog* findCard = LoadedFindCard();
        ASSERT_NE(findCard, nullptr);
        // Keyboard focus takes effect only in the active window, so the card is activated before
        // its text box asks for focus.
        QApplication::setActiveWindow(findCard);
        QComboBox* text = findCard->Controls(0)->cm1[0];
        text->setFocus();
        text->lineEdit()->clear();
        // The key code comes from the capital letter while the event's text keeps the letter as
        // typed: "и" is sent as the key of "И" with the text "и". The char overload of keyClick
        // could not carry Cyrillic letters.
        for (QChar c : QString::fromUtf8(typed))
            QTest::sendKeyEvent(QTest::Click, text->lineEdit(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        findCard->OkButton()->click();
        EXPECT_EQ(app::SearchText, QString::fromUtf8(typed));
    }
    CardDialog* findCard = LoadedFindCard();
    QStringList history;
    for (int i = 0; i < findCard->ListCount(0, 0); ++i)
        history << findCard->ListItemText(0, 0, i);
    EXPECT_EQ(history, (QStringList{"Иваницкий", "иваницкий", "иван"}));
}

TEST_F(FindCardTest, FindAndFindNextInTheProgram)
{
    shell::Openers() = shell::WindowOpeners{};
    refbook::RegisterReferenceWindowOpeners();
    RegisterCardOpeners();
    RegisterFindAndFrameShiftOpeners();
    main->MdiArea()->setActiveSubWindow(sub);
    app::CurSpravKind = 3;
    main->Item("mnuPoisk")->trigger();
    CardDialog* findCard = LoadedFindCard();
    ASSERT_NE(findCard, nullptr);
    EXPECT_TRUE(findCard->isVisible());
    EXPECT_EQ(findCard->windowTitle(), "Найти: Студенты");
    EXPECT_EQ(findCard->OkButton()->text(), "Найти далее");
    ASSERT_TRUE(findCard->OkButton()->isEnabled());
    ASSERT_TRUE(findCard->SelectListData(0, 2, surnameField));
    QComboBox* text = findCard->Controls(0)->cm1[0];
    ASSERT_NE(text, nullptr);
    text->setEditText("Иваницкий");
    for (QPushButton* b : findCard->findChildren<QPushButton*>())
        if (b->isVisible()) {
            EXPECT_TRUE(findCard->rect().contains(b->geometry())) << b->text().toStdString() << " lies outside the card";
        }
    // The picture goes to the folder named in BLANKOR_CARD_SHOTS, or to the temporary root when
    // that is not set. No check depends on it.
    findCard->grab().save(qEnvironmentVariable("BLANKOR_CARD_SHOTS", blankor::test::TempRoot()) + "/find_card.png");
    findCard->OkButton()->click();
    // OK hides the card but leaves it loaded, and find-next relies on that: an unloaded card would
    // make mnuPoiskd open Find instead.
    EXPECT_FALSE(findCard->isVisible());
    EXPECT_TRUE(FindCardLoaded());
    EXPECT_EQ(main->ActiveChild(), sub);
    EXPECT_EQ(SelectedName(), "Иваницкий Анна");
    main->Item("mnuPoiskd")->trigger();
    EXPECT_EQ(SelectedName(), "Иваницкий Борис");

    // Find again over the same list: the same card, with its history and choices.
    main->Item("mnuPoisk")->trigger();
    // The pointer comparison shows that the hidden card itself is shown again, which is how its
    // history and chosen field survive.
    EXPECT_EQ(LoadedFindCard(), findCard);
    EXPECT_TRUE(findCard->isVisible());
    EXPECT_EQ(findCard->ListCount(0, 0), 1);
    EXPECT_EQ(findCard->ListItemText(0, 0, 0), "Иваницкий");
    EXPECT_EQ(findCard->ListData(0, 2), surnameField);

    // Find over another list: a new card for that list.
    main->Item("mnuSpravItOc")->trigger();
    QApplication::processEvents();
    QMdiSubWindow* grades = main->ActiveChild();
    ASSERT_NE(grades, sub);
    app::CurSpravKind = 0;
    main->Item("mnuPoisk")->trigger();
    QApplication::processEvents();
    ASSERT_NE(LoadedFindCard(), nullptr);
    EXPECT_EQ(LoadedFindCard()->windowTitle(), "Найти: " + shell::WindowCaptionOf(grades));
    // An empty history confirms that the card was built anew and not merely given another title.
    EXPECT_EQ(LoadedFindCard()->ListCount(0, 0), 0);
    main->MdiArea()->setActiveSubWindow(sub);
    app::CurSpravKind = 3;
    main->Item("mnuPoisk")->trigger();
    QApplication::processEvents();
    findCard = LoadedFindCard();
    ASSERT_NE(findCard, nullptr);

    // Cancel unloads it; find-next then runs Find.
    findCard->CancelButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(FindCardLoaded());
    main->Item("mnuPoiskd")->trigger();
    ASSERT_TRUE(FindCardLoaded());
    EXPECT_NE(LoadedFindCard(), nullptr);
    // The cancelled card took its history with it, so the one opened by find-next starts with
    // none.
    EXPECT_EQ(LoadedFindCard()->ListCount(0, 0), 0);

    // A row's card unloads the Find card.
    QString opened;
    // Once the card is the modal window (it may read the database on a thread of its own before
    // it shows, the windows' events going on meanwhile).
    QTimer look;
    // ShowRecordCard does not return until its modal card is closed, so the closing has to come
    // from inside its event loop. A timer with interval 0 fires whenever that loop has no other
    // events waiting.
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* modal = dynamic_cast<card::CardDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the close, because the question asked on closing may run events of
            // its own and the handler must not enter again.
            look.stop();
            opened = modal->windowTitle();
            // A new row's card asks whether to save when it is closed: "Нет".
            ui::Dialogs::QueueAnswer(ui::Answer::No);
            modal->close();
        }
    });
    look.start();
    app::CurSpravKind = 3;
    app::CurRecordId = 0;
    app::CopyRecordFlag = false;
    shell::Openers().ShowRecordCard();
    // Covers the case in which no card appeared: the handler, which refers to local variables,
    // would otherwise still be running, and the empty title then fails the check below.
    look.stop();
    QApplication::processEvents();
    EXPECT_FALSE(opened.isEmpty());
    EXPECT_FALSE(FindCardLoaded());
}

// A search that fails is not passed over: the user is told, as the failure of the card's "Найти
// далее", in the error's own words, and the log keeps it.
TEST_F(FindCardTest, AFailedSearchIsTold)
{
    // A child window whose search always throws. FindNext is called directly, so the test also
    // needs it to catch the error: one that escaped would end the test as a failure.
    class BrokenList : public QWidget, public shell::ChildWindow {
    public:
        bool поиск(QString&, int&, int&, int&, int&, int&) override
        {
            throw dao::DaoError::Make(dao::err::TableNotFound, "NAMETABLE");
        }
    };
    auto* broken = new BrokenList;
    broken->setWindowTitle("Группы");
    main->AddChild(broken);
    app::SearchCaption = "Группы";
    Type("Иваницкий");
    FindNext(card);
    const QString expected = "Команда \"Найти далее\" не выполнена: " +
                             dao::ErrorDescription(dao::err::TableNotFound, "NAMETABLE");
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text, expected);
    EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
    // The log may hold lines from elsewhere, so the text is looked for anywhere in the file rather
    // than compared with the whole of it.
    QFile log(platform::ProgramPath("logger"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(expected));
}

// Opening another database file unloads the Find card, shown or hidden: it searched a window of the
// database closed, by the fields of that database.
TEST_F(FindCardTest, OpeningADatabaseClosesTheFindCard)
{
    shell::Openers() = shell::WindowOpeners{};
    refbook::RegisterReferenceWindowOpeners();
    RegisterCardOpeners();
    RegisterFindAndFrameShiftOpeners();
    // There are two copies because each pass must open a file other than the current one;
    // otherwise the path check would hold without anything being opened. Both are saved before the
    // first switch.
    const QDir dir(blankor::test::NewTempDir(QStringLiteral("find")));
    const QString copies[] = {dir.filePath(QStringLiteral("другая.mdb")), dir.filePath(QStringLiteral("третья.mdb"))};
    for (const QString& copy : copies)
        ASSERT_TRUE(shell::SaveDatabaseCopy(copy));
    for (const bool hidden : {false, true}) {
        const QString& copy = copies[hidden ? 1 : 0];
        SCOPED_TRACE(hidden ? "hidden after its OK" : "shown");
        // The first pass ends with the students window closed along with its database, so the
        // second opens it again from the new one.
        if (!main->FindChildByCaption("Студенты"))
            main->Item("mnuSpravStud")->trigger();
        QApplication::processEvents();
        QMdiSubWindow* students = main->FindChildByCaption("Студенты");
        ASSERT_NE(students, nullptr);
        main->MdiArea()->setActiveSubWindow(students);
        app::CurSpravKind = 3;
        main->Item("mnuPoisk")->trigger();
        // A QPointer turns null when the card is destroyed, so the test can wait for that without
        // touching freed memory.
        QPointer<CardDialog> findCard = LoadedFindCard();
        ASSERT_FALSE(findCard.isNull());
        ASSERT_TRUE(findCard->isVisible());
        if (hidden) {
            findCard->Controls(0)->cm1[0]->setEditText("Иваницкий");
            findCard->OkButton()->click();
            ASSERT_FALSE(findCard->isVisible());
            ASSERT_TRUE(FindCardLoaded());
        }
        ui::Dialogs::ClearScript();
        // Answers the file dialog that mnuFileOpen is about to show; the script is cleared first
        // so that no older answer is taken instead.
        ui::Dialogs::QueueFile(copy);
        main->Item("mnuFileOpen")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(shell::CurrentDatabasePath(), copy);
        EXPECT_FALSE(FindCardLoaded());
        // The card counts as unloaded at once, but the object may be destroyed later from the
        // event loop, so this check and the next keep processing events until they hold or time
        // out.
        QTRY_VERIFY(findCard.isNull());
        QTRY_COMPARE(main->FindChildByCaption("Студенты"), nullptr);
    }
}

// "Правка" → "Найти..." over a list, its card left by "Отмена", by Esc or by its OK (hidden then):
// "Найти..." opens it again over the same list, the final grades of each family among them, whose
// captions carry the family's word.
TEST_F(FindCardTest, FindOpensAgainAfterItsCardIsLeft)
{
    shell::Openers() = shell::WindowOpeners{};
    refbook::RegisterReferenceWindowOpeners();
    RegisterCardOpeners();
    RegisterFindAndFrameShiftOpeners();
    const struct {
        const char* item;
        QString caption;
    } lists[] = {{"mnuSpravStud", "Студенты"},
                 {"mnuSpravItOc", refbook::ReferenceWindowCaption(0, 0)},
                 {"mnuSpravItOcPer", refbook::ReferenceWindowCaption(0, 2)},
                 {"mnuSpravItOcSvid", refbook::ReferenceWindowCaption(0, 3)}};
    enum class Leave { Cancel, Escape, Ok };
    for (const auto& list : lists) {
        main->Item(list.item)->trigger();
        QApplication::processEvents();
        ASSERT_EQ(shell::WindowCaptionOf(main->ActiveChild()), list.caption);
        const auto* shown = dynamic_cast<refbook::ReferenceWindow*>(main->ActiveChild()->widget());
        ASSERT_NE(shown, nullptr);
        // Every pass opens Find after the previous way of leaving it. The second Cancel follows
        // OK, so it meets a card that was hidden and shown again, unlike the first.
        for (const Leave leave : {Leave::Cancel, Leave::Escape, Leave::Ok, Leave::Cancel}) {
            // A search through an empty list says so and leaves its card up.
            if (leave == Leave::Ok && shown->Спр->Count() == 0)
                continue;
            SCOPED_TRACE(list.caption.toStdString() + " " + std::to_string(int(leave)));
            main->Item("mnuPoisk")->trigger();
            QApplication::processEvents();
            QPointer<CardDialog> findCard = LoadedFindCard();
            ASSERT_FALSE(findCard.isNull());
            EXPECT_TRUE(findCard->isVisible());
            EXPECT_EQ(findCard->windowTitle(), "Найти: " + list.caption);
            QApplication::setActiveWindow(findCard);
            switch (leave) {
            case Leave::Cancel: findCard->CancelButton()->click(); break;
            // Escape goes to the text box, where a user's focus would be, and has to get from
            // there to the dialog.
            case Leave::Escape: QTest::keyClick(findCard->Controls(0)->cm1[0], Qt::Key_Escape); break;
            case Leave::Ok:
                findCard->Controls(0)->cm1[0]->setEditText("Иваницкий");
                findCard->OkButton()->click();
                break;
            }
            QApplication::processEvents();
            // Cancel and Escape may already have destroyed the card, leaving the pointer null,
            // while OK leaves a live but hidden one; both count as not visible.
            EXPECT_FALSE(findCard && findCard->isVisible());
            EXPECT_EQ(FindCardLoaded(), leave == Leave::Ok);

            QApplication::setActiveWindow(main);
            EXPECT_EQ(shell::WindowCaptionOf(main->ActiveChild()), list.caption);
        }
        // Checks the opening after the last Cancel as well, then closes the card so that the next
        // list starts without one.
        main->Item("mnuPoisk")->trigger();
        QApplication::processEvents();
        ASSERT_NE(LoadedFindCard(), nullptr);
        EXPECT_TRUE(LoadedFindCard()->isVisible());
        LoadedFindCard()->CancelButton()->click();
        QApplication::processEvents();
    }
}
