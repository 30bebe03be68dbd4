// The reference window's book and document drop-down items on the sample database: books open
// through the shell's book opener with the window's group named, documents through the print
// dialog.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/toolbar.h"
#include "refbook/combo_lists.h"
#include "refbook/list_view.h"
#include "refbook/reference_book_menus.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

using namespace refbook;

namespace {

TEST(BookMenuItems, BookKindByItemAndWindow)
{
    // Family matters for kind 0: keyBook gives 5, 2, 3 and 4 for families 0, 2, 3 and 4. The kind
    // 3 rows pass family -1 and the item alone picks the book, so keyBook gives 0 there. A result
    // of -1 means the item opens no book.
    struct Case {
        const char* key;
        int spravKind;
        int family;
        int book;
    } cases[] = {
        {"keyBook", 0, 0, 5},  {"keyBook", 0, 2, 2},      {"keyBook", 0, 3, 3},      {"keyBook", 0, 4, 4},
        {"keyBook", 3, -1, 0}, {"keyBookMed", 3, -1, 1},  {"keyBookAkadem", 0, 4, 4}, {"keySvidet", 0, 3, 3},
        {"keySvidetAuto", 3, -1, 6}, {"keyBookPerep", 3, -1, 2}, {"keyBooksvid", 3, -1, 3},
        {"keyBooksvidAuto", 3, -1, 6}, {"keyBookakad", 3, -1, 4}, {"keyDp", 3, -1, -1}, {"keyFRDO", 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BookKindOfMenuItem(QString::fromLatin1(c.key), c.spravKind, c.family), c.book) << c.key << " " << c.spravKind;
}

// Runs menu items in real windows but swaps two shell openers for recorders, so a triggered item
// leaves an entry in opened or printed. The recorders read the app globals at the moment of the
// call, which proves the menu code set them before calling the opener.
class BookMenusTest : public ::testing::Test {
protected:
    // One database serves the whole suite; windows and openers are made anew for each test.
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
    }
    void SetUp() override
    {
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        // Order matters: clear the openers, register the reference windows so the menu can open
        // them, then assign the recorders so that they are what remains in place.
        shell::Openers() = shell::WindowOpeners{};
        RegisterReferenceWindowOpeners();
        shell::Openers().OpenRegistrationBookWindow = [this](int kind) { opened.push_back({kind, app::PfmPreselectGroupId}); };
        shell::Openers().ShowPrintParameters = [this] {
            printed.push_back({app::CurPrintDocKind, app::CurDocFamily, app::CurRecordId});
        };
    }
    void TearDown() override
    {
        if (main) {
            // Child windows are unloaded and pending events processed while the main window still
            // exists; only then is it deleted.
            main->UnLoadAll();
            QApplication::processEvents();
            delete main;
            main = nullptr;
        }
        // The recorders capture this fixture, so they must not outlive it.
        shell::Openers() = shell::WindowOpeners{};
    }
    // Creates the main window on the first call in a test and reuses it afterwards. Returns null
    // when no child has the caption or its widget is not a ReferenceWindow, so callers assert the
    // result.
    ReferenceWindow* Open(const char* menuItem, const QString& caption)
    {
        if (!main) {
            main = new shell::MainWindow;
            main->Form_Load();
            main->resize(1100, 720);
            main->show();
        }
        main->Item(QString::fromLatin1(menuItem))->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = main->FindChildByCaption(caption);
        return sub ? dynamic_cast<ReferenceWindow*>(sub->widget()) : nullptr;
    }
    struct Call {
        int a, b, c;
    };
    std::vector<std::pair<int, int>> opened;
    std::vector<Call> printed;
    shell::MainWindow* main = nullptr;
};

TEST_F(BookMenusTest, StudentsWindowOpensBooksWithItsGroup)
{
    ReferenceWindow* w = Open("mnuSpravStud", QStringLiteral("Студенты"));
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->Cm1[0]->count(), 2);
    // Picks the second filter entry, hence the count check above; its item data is the group id
    // each opener call must see.
    w->SelectFilter(0, 1);
    const int group = ComboItemData(w->Cm1[0], 1);
    struct Case {
        const char* button;
        const char* item;
        int book;
    } cases[] = {{"PrintV", "keyBook", 0}, {"keyBook", "keyBookPerep", 2}, {"keyBook", "keyBooksvidAuto", 6},
                 {"keyBook", "keyBookakad", 4}};
    for (const Case& c : cases) {
        // Emptied for each case, so a size of 1 below counts this item's call alone.
        opened.clear();
        QAction* item = w->ToolbarMenuItem(QString::fromLatin1(c.button), QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr) << c.item;
        if (item->isVisible()) {  // hidden actions report themselves disabled
            EXPECT_TRUE(item->isEnabled()) << c.item;
        }
        // Hidden items are triggered too and must still reach the opener.
        item->trigger();
        ASSERT_EQ(opened.size(), 1u) << c.item;
        EXPECT_EQ(opened[0].first, c.book);
        EXPECT_EQ(opened[0].second, group);
    }
}

// The window of family 0 must give book 5, the same pairing as the first row of the table in
// BookKindByItemAndWindow, here through the real menu.
TEST_F(BookMenusTest, FinalGradesOfEducationDocumentsOpenBookFive)
{
    ReferenceWindow* w = Open("mnuSpravItOc", app::CatalogueWindowCaption(0) + QStringLiteral(" документов"));
    ASSERT_NE(w, nullptr);
    QAction* item = w->ToolbarMenuItem(QStringLiteral("PrintV"), QStringLiteral("keyBook"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, 5);
}

TEST_F(BookMenusTest, DocumentItemsNeedASelectedStudent)
{
    ReferenceWindow* w = Open("mnuSpravStud", QStringLiteral("Студенты"));
    ASSERT_NE(w, nullptr);
    int index = -1;
    // The first group may have no students, so filters are tried in turn. The loop ends at the
    // first one listing a row and leaves it selected, for the steps below to use.
    for (int i = 0; i < w->Cm1[0]->count() && index < 0; ++i) {
        w->SelectFilter(0, i);
        if (w->Спр->Count() > 0) index = i;
    }
    ASSERT_GE(index, 0);
    QAction* item = w->ToolbarMenuItem(QStringLiteral("PrintV"), QStringLiteral("keyPr"));
    ASSERT_NE(item, nullptr);
    // Row -1 clears the selection. The item must then show the message and leave the print opener
    // uncalled.
    w->Спр->SelectOnly(-1);
    item->trigger();
    EXPECT_TRUE(printed.empty());
    ASSERT_TRUE(ui::Dialogs::LastShown().has_value());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Сначала выберите студента, для которого необходимо печатать документы."));
    EXPECT_EQ(app::CurPrintDocKind, 2);  // already set
    w->Спр->SelectOnly(0);
    item->trigger();
    // The refused attempt recorded nothing, so the single entry comes from the second trigger,
    // made with row 0 selected.
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].a, 2);
    EXPECT_EQ(printed[0].b, w->WindowFamily);
    // A positive record id shows that the selected student reached the print dialog.
    EXPECT_GT(printed[0].c, 0);
}

}  // namespace
