// "Обзор..." of a template field on a card double: the dialog it opens, what reaches the field,
// the stored filter, the status line.
#include "card/card_dialog.h"
#include "card/card_fields.h"
#include "card/field_tables.h"
#include "card/template_picker.h"

#include "card/fake_card.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "support/test_support.h"

#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace card;

namespace {

// Two template rows of a print-shop card and one of its page 2 (as on the student card).
const FieldDef kShopPage[] = {
    {"! Наименование", kText, "NAIM", 50, 2, 1, 0},
    {"Диплом", kFile, "Tmp1", 255, 2, 0, 0},
    {"Приложение", kFile, "Tmp2", 255, 2, 0, 0},
};

// Runs BrowseTemplate on a fake card with the file dialog and message boxes scripted. A test
// queues the file and the answers first, calls the picker, and then looks at what the dialog was
// opened with, the text in the field, the stored iTmpExt setting and the status line. The template
// folder lives in an app global that a pick can move, so set-up gives each test fresh folders and
// an empty setting. The main window is there for its status line. The last test in the file uses a
// real card instead of the fake.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        program = blankor::test::NewTempDir("prog");
        templates = program + "/Zivarev Iva";
        QDir().mkpath(templates);
        app::ProgramFolder = program;
        app::TemplateFolder = templates;
        app::UseOpenOffice = false;
        platform::WriteSetting("User", "iTmpExt", "");
        card = test::FakeCard(11, {{0, PageTable(kShopPage)}, {2, PageTable(kShopPage)}});
        main = new shell::MainWindow;
        // Remembered here and compared in TearDown: the picker must leave the current directory as
        // it was.
        cwd = QDir::currentPath();
    }
    void TearDown() override
    {
        delete main;
        EXPECT_EQ(QDir::currentPath(), cwd);
    }
    QString Status() const { return main->StatusText(); }
    // The default tells a missing setting from one stored empty.
    static QString Setting() { return platform::ReadSetting("User", "iTmpExt", "<нет>"); }

    QString program, templates, cwd;
    test::FakeCard card;
    shell::MainWindow* main = nullptr;
};

}  // namespace

TEST_F(PickerTest, APickInTheTemplatesFolderIsStoredByName)
{
    // The second argument is the filter the user ends on, which is found stored as "2" further
    // down.
    ui::Dialogs::QueueFile(templates + "/Диплом.dot", 2);
    BrowseTemplate(card, 0, 1);
    const ui::ShownBox box = ui::Dialogs::Shown().at(0);
    EXPECT_EQ(box.kind, ui::ShownBox::OpenFile);
    EXPECT_EQ(box.filter, "Шаблоны документов MS Word (*.dot);;Все файлы (*.*)");
    EXPECT_EQ(box.filterIndex, 1);
    EXPECT_EQ(box.defaultText, templates);
    EXPECT_EQ(card.Text(0, 1), "Диплом.dot");
    EXPECT_EQ(Setting(), "2");
    EXPECT_EQ(Status(), "Выбран файл шаблона: Диплом.dot");
    EXPECT_TRUE(card.Text(0, 2).isEmpty());

    // The same handler on another page and row; a field with a template already starts on the
    // template filter, in its folder, whatever the stored filter says.
    const QString other = blankor::test::NewTempDir("other");
    card.SetText(2, 2, "Приложение.dot");
    ui::Dialogs::QueueFile(other + "/Приложение.dot", 1);
    BrowseTemplate(card, 2, 2);
    const ui::ShownBox second = ui::Dialogs::Shown().at(1);
    EXPECT_EQ(second.filterIndex, 1);
    EXPECT_EQ(second.defaultText, templates + "/Приложение.dot");
    // This file lies outside the template folder, so the field takes its full path; the first
    // pick, inside it, left just the name.
    EXPECT_EQ(card.Text(2, 2), other + "/Приложение.dot");
    EXPECT_EQ(Setting(), "1");
    EXPECT_EQ(app::TemplateFolder, other);   // the next dialog opens where this one ended
    EXPECT_EQ(card.Text(0, 2), "");
}

TEST_F(PickerTest, AnotherExtensionIsAskedAbout)
{
    // The field and the setting get known old values, so the refusal below can be seen to leave
    // both alone.
    card.SetText(0, 1, "Старый.dot");
    platform::WriteSetting("User", "iTmpExt", "1");
    ui::Dialogs::QueueFile(templates + "/A.dotx", 2);
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    BrowseTemplate(card, 0, 1);
    const ui::ShownBox q = ui::Dialogs::Shown().back();
    EXPECT_EQ(q.text, "Файл шаблона MS Word должен иметь расширение \"dot\". Вы уверены, что хотите выбрать этот файл?");
    EXPECT_EQ(q.icon, ui::Icon::Warning);
    EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
    EXPECT_EQ(q.defaultButton, ui::Answer::No);
    EXPECT_EQ(card.Text(0, 1), "Старый.dot");
    EXPECT_EQ(Setting(), "1");
    EXPECT_EQ(Status(), "Файл шаблона не был выбран.");

    // The same file again, now accepted: the name without its folder and filter 2 are both stored.
    ui::Dialogs::QueueFile(templates + "/A.dotx", 2);
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    BrowseTemplate(card, 0, 1);
    EXPECT_EQ(card.Text(0, 1), "A.dotx");
    EXPECT_EQ(Setting(), "2");

    // OpenOffice.org mode asks about .ott and takes one without a question.
    app::UseOpenOffice = true;
    // Empties the list of boxes shown so far, so the count of 1 below means the file dialog alone,
    // with no question after it.
    ui::Dialogs::ClearScript();
    // The blanks around the path are trimmed: the field ends up with "Б.ott".
    ui::Dialogs::QueueFile(" " + templates + "/Б.ott ", 1);
    BrowseTemplate(card, 0, 2);
    EXPECT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].filter, "Шаблоны документов OpenOffice Writer (*.ott);;Все файлы (*.*)");
    EXPECT_EQ(card.Text(0, 2), "Б.ott");
    // In this mode dot is the foreign extension, so the kind of template that was right before is
    // now asked about.
    ui::Dialogs::QueueFile(templates + "/В.dot", 2);
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    BrowseTemplate(card, 0, 2);
    EXPECT_EQ(ui::Dialogs::Shown().back().text,
              "Файл шаблона OpenOffice Writer должен иметь расширение \"ott\". Вы уверены, что хотите выбрать этот файл?");
    EXPECT_EQ(card.Text(0, 2), "Б.ott");
}

TEST_F(PickerTest, ACancelledDialogChangesNothing)
{
    card.SetText(0, 1, "Диплом.dot");
    platform::WriteSetting("User", "iTmpExt", "2");
    // An empty path stands for a cancelled dialog.
    ui::Dialogs::QueueFile("");
    BrowseTemplate(card, 0, 1);
    // The stored filter is "2", but the field is filled, so the dialog still starts on the
    // template filter.
    EXPECT_EQ(ui::Dialogs::Shown().at(0).filterIndex, 1);
    EXPECT_EQ(card.Text(0, 1), "Диплом.dot");
    EXPECT_EQ(Setting(), "2");
    EXPECT_EQ(Status(), "Файл шаблона не был выбран.");
    EXPECT_EQ(app::TemplateFolder, templates);
    EXPECT_FALSE(card.modified);
    // A stored "2" opens an empty field's dialog on every file.
    ui::Dialogs::QueueFile("");
    BrowseTemplate(card, 0, 2);
    EXPECT_EQ(ui::Dialogs::Shown().at(1).filterIndex, 2);
}

// The print shop's card: its "Обзор..." buttons run the picker on their own rows.
TEST(PickerOnTheCard, BrowseButtonsOfThePrintShopCard)
{
    QString db;
    ASSERT_TRUE(CreateNewDatabase(db, 1));
    ui::Dialogs::SetScripted(true);
    ui::Dialogs::ClearScript();
    InstallCardRules();
    app::UseOpenOffice = false;
    app::ProgramFolder = blankor::test::NewTempDir("prog");
    app::TemplateFolder = app::ProgramFolder + "/Zivarev Iva";
    QDir().mkpath(app::TemplateFolder);
    // The card takes its kind and record from these globals, so they are set before it loads;
    // record 0 is a new one.
    app::CurSpravKind = kTemplateSetKind;
    app::CurRecordId = 0;
    app::CopyRecordFlag = false;
    CardDialog card;
    ASSERT_TRUE(card.Load());
    const PageTable page = card.Page(0);
    // The row is found by its caption, and the same number then picks the field's kind, its button
    // and its text.
    const int title = card::IndexInNameArray("Шаблон титула", page);
    ASSERT_GT(title, 0);
    ASSERT_EQ(page[std::size_t(title)].kind, kFile);
    QPushButton* browse = card.Controls(0)->cmd[std::size_t(title)];
    ASSERT_NE(browse, nullptr);
    ASSERT_TRUE(browse->isEnabled());
    ui::Dialogs::QueueFile(app::TemplateFolder + "/Титул.dot", 1);
    browse->click();
    EXPECT_EQ(card.Text(0, title), "Титул.dot");
    EXPECT_EQ(ui::Dialogs::Shown().at(0).filter, "Шаблоны документов MS Word (*.dot);;Все файлы (*.*)");
    CloseDatabase();
}
