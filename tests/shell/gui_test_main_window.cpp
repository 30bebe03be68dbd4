/*
 * Runs start-up and the main window the way a user would, by menu commands and queued dialog
 * answers, and checks what is left behind: message boxes, stored settings, the log and the open
 * database. Start-up tests put counters in place of the hooks. Window tests share one seeded
 * database, made once and reopened whenever an earlier test switched to another file. A fake child
 * window records which calls the main window forwards to it. Openers, settings and app variables
 * belong to the whole process, so the fixtures reset several of them and a test puts back the INF
 * values it changes in the shared file.
 */
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/child_window.h"
#include "shell/database_files.h"
#include "shell/main_window.h"
#include "shell/main_window_p.h"
#include "shell/placement.h"
#include "shell/shell_data.h"
#include "shell/splash_about.h"
#include "shell/startup.h"
#include "shell/window_openers.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/dao/dao_error.h"
#include "platform/ui/dialogs.h"
#include "support/progress_watch.h"
#include "support/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <mutex>

#include <gtest/gtest.h>

namespace {

// Sections of the settings store. User holds the password, the notice flag and the database
// location; Settings holds the placement of the main window and the state of its bars.
const QString kUser = QStringLiteral("User");
const QString kSettings = QStringLiteral("Settings");

// A child window with every member the main window forwards to, recording the calls.
class FakeChild : public QWidget, public shell::ChildWindow {
public:
    // The caption matters as much as the calls, because the main window picks its target by
    // caption. With hasToolbar false the fake declines toolbar presses, which lets a test tell
    // "right caption, no toolbar" from "right window".
    explicit FakeChild(const QString& caption, bool hasToolbar = true) : hasToolbar_(hasToolbar)
    {
        setWindowTitle(caption);
        auto* layout = new QVBoxLayout(this);
        // Gives the edit commands a real control to work on. The layout's parent widget owns it
        // through Qt, so no destructor is needed.
        edit = new QLineEdit(this);
        layout->addWidget(edit);
    }
    bool Toolbar1_ButtonClick(const QString& key) override
    {
        // Declines before anything is recorded: false tells the caller that the press was not
        // taken, and calls stays empty.
        if (!hasToolbar_)
            return false;
        // Recorded before Fail can throw, so a failed command still leaves its trace in calls. The
        // other failing methods keep the same order.
        calls << QStringLiteral("Toolbar1_ButtonClick:") + key;
        Fail();
        return true;
    }
    bool Ref() override
    {
        calls << QStringLiteral("Ref");
        Fail();
        return true;
    }
    bool bPrint_click() override
    {
        calls << QStringLiteral("bPrint_click");
        Fail();
        return true;
    }
    // The window's commands fail as the database fails them.
    bool failing = false;
    // Does nothing until a test sets failing; then it throws the same error, a missing table named
    // SPSTUD, from each method that calls it. bPrintOOo does not call it and succeeds either way.
    void Fail() const
    {
        if (failing)
            throw dao::DaoError::Make(dao::err::TableNotFound, QStringLiteral("SPSTUD"));
    }
    bool bPrintOOo() override
    {
        calls << QStringLiteral("bPrintOOo");
        return true;
    }
    // Writes down the six arguments as received, then moves dal on by 10 to show that the position
    // travels back through the reference: called with 5, it records 5 and the caller is left with
    // 15. When Fail throws, dal keeps its old value.
    bool поиск(QString& txt1, int& pol, int& nap, int& razd, int& zel, int& dal) override
    {
        calls << QStringLiteral("поиск:%1:%2:%3:%4:%5:%6").arg(txt1).arg(pol).arg(nap).arg(razd).arg(zel).arg(dal);
        Fail();
        dal += 10;
        return true;
    }
    QLineEdit* edit;
    // Calls in the order they came. Tests compare the whole list, so an extra or repeated call
    // fails them too.
    QStringList calls;

private:
    bool hasToolbar_;
};

// Texts of the boxes shown, oldest first. Comparing the whole list with one expected text also
// proves that no second box came up.
QStringList ShownTexts()
{
    QStringList out;
    for (const ui::ShownBox& b : ui::Dialogs::Shown())
        out << b.text;
    return out;
}

// A file that cannot be opened gives an empty string, so a check for some text in the log fails in
// the ordinary way when there is no log.
QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Removes the settings file itself, so that keys count as never written, which is not the same as
// written empty. With no file there yet, the removal just returns false.
void ResetSettings()
{
    QFile::remove(platform::SettingsFilePath());
}

// Replaces the whole set with a default one. The openers installed by tests are lambdas holding
// references to local variables, so none may outlive its test.
void ResetOpeners() { shell::Openers() = shell::WindowOpeners{}; }

// Runs fn once the next modal dialog is up.
template <typename Dialog, typename Fn>
void WhenModal(Fn fn)
{
    // The zero timer fires when events are next processed, which for a modal dialog is inside its
    // own loop. WhenModal therefore has to be called before the command that opens the dialog, as
    // that command does not return until the dialog closes. The lambda keeps its own copy of fn.
    QTimer::singleShot(0, [fn] {
        auto* d = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        // Leaves only this lambda, not the test around it. A caller that must know whether fn ran
        // needs a flag of its own, such as aboutSeen.
        ASSERT_NE(d, nullptr);
        fn(d);
    });
}

// One seeded database for the tests that need rows; start-up makes its own.
class MainWindowTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The path is filled in by the creation and
    // kept in a static member, since googletest builds a new fixture object for each test.
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
        s_path = path;
    }

    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        ResetOpeners();
        // Only a test that switched files makes this necessary. The current database is let go
        // with nullptr before the shared file is opened again, so the two are not held together.
        if (shell::CurrentDatabasePath() != s_path) {
            shell::SetCurrentDatabase(nullptr);
            shell::SetCurrentDatabase(dao::Database::Open(s_path, true));
        }
        app::BuildAllCatalogues();
        // Start-up is not run by most of these tests, so its result is set by hand. A window
        // loaded while this is false hides or disables its data commands, as
        // WindowLoadedBeforeStartUpOffersNoDataCommands checks.
        app::StartupComplete = true;
        app::UseOpenOffice = false;
        app::CurSpravKind = 0;
        // May still point to a child of the previous test's main window, which TearDown has
        // deleted.
        app::SearchWindow = nullptr;
    }

    // The window goes first, so nothing is left that could call an opener while the openers are
    // replaced. Deleting a null pointer does nothing, so a test that made no window passes through
    // as well.
    void TearDown() override
    {
        delete window;
        window = nullptr;
        ResetOpeners();
    }

    // A test installs the openers it needs before this call, because commands without their opener
    // are disabled. Only the latest window is remembered for TearDown; a test that makes a second
    // one deletes the first itself.
    shell::MainWindow* NewWindow()
    {
        window = new shell::MainWindow;
        window->Form_Load();
        window->show();
        return window;
    }

    // Needs NewWindow first, since window is null until then. The child returned is for reading
    // calls and setting up its field; deleting its sub-window ends its life, and the pointer with
    // it.
    FakeChild* AddChild(const QString& caption, bool hasToolbar = true)
    {
        auto* child = new FakeChild(caption, hasToolbar);
        window->AddChild(child);
        return child;
    }

    static QString s_path;
    shell::MainWindow* window = nullptr;
};

QString MainWindowTest::s_path;

}  // namespace

// ---- Start-up ------------------------------------------------------------------------------

class Startup : public ::testing::Test {
protected:
    // Starts each test with no stored settings, so the office notice is due again and no password
    // is known. A test that wants otherwise writes the setting before it calls shell::Main.
    void SetUp() override
    {
        ResetSettings();
        ResetOpeners();
        ui::Dialogs::ClearScript();
        // Both kinds of splash share one counter. A run that gets past the password counts 2, a
        // refused password stops it at 1.
        hooks.showSplashModal = [this] { ++splashes; };
        hooks.showSplashModeless = [this] { ++splashes; };
        hooks.checkPassword = [this] {
            ++passwordAsked;
            return passwordOk;
        };
        // Reports failure without making a file, so shell::Main ends with NoDatabase and the main
        // window hook is not reached. The check on referenceOnly holds start-up to asking for a
        // full database.
        hooks.createDatabase = [this](QString&, int referenceOnly) {
            ++created;
            EXPECT_EQ(referenceOnly, 0);
            return false;
        };
        hooks.showMainWindow = [this] { ++mainShown; };
    }

    shell::StartupHooks hooks;
    // No reset is needed in SetUp: each test gets a new fixture object, so the counters start from
    // these values.
    int splashes = 0, passwordAsked = 0, created = 0, mainShown = 0;
    bool passwordOk = true;
};

// Two starts on the same settings. The first shows the notice and stores -1; the second finds that
// value and stays silent. Calling ResetSettings between them would defeat the test.
TEST_F(Startup, OfficeNoticeOnceThenMinusOneStored)
{
    EXPECT_EQ(shell::Main({QStringLiteral("blankor")}, hooks), shell::StartupOutcome::NoDatabase);
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    const ui::ShownBox notice = ui::Dialogs::Shown().front();
    EXPECT_TRUE(notice.text.startsWith(QStringLiteral("Эта программа может работать как с Microsoft Office (Word, Excel), так и с бесплатным офисным пакетом OpenOffice.org (Writer, Calc). Выбрать офисную программу Вы можете: Справочники - Учреждение - Офисная программа.\rПо умолчанию используется Microsoft Office. \rГотовые документы,")));
    EXPECT_EQ(notice.icon, ui::Icon::Information);
    EXPECT_EQ(notice.caption, ui::kProgramTitle);
    EXPECT_EQ(platform::ReadSetting(kUser, QStringLiteral("bMesOOo")), QStringLiteral("-1"));
    EXPECT_EQ(splashes, 2);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(mainShown, 0);

    // Empties the list of shown boxes, so the check after the second start sees that start alone.
    ui::Dialogs::ClearScript();
    shell::Main({QStringLiteral("blankor")}, hooks);
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

// A flag that is not a number raises the type mismatch, error 13. Start-up reports it, goes on as
// if the notice had not been seen, and overwrites the bad value with -1, so the next start is
// quiet.
TEST_F(Startup, UnreadableNoticeFlagIsReportedAndTheNoticeShown)
{
    platform::WriteSetting(kUser, QStringLiteral("bMesOOo"), QStringLiteral("да"));
    shell::Main({QStringLiteral("blankor")}, hooks);
    const QStringList texts = ShownTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("Произошла непредвиденная ошибка. 13 Несоответствие типа"));
    EXPECT_EQ(ui::Dialogs::Shown().front().icon, ui::Icon::Error);
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Эта программа может работать")));
    EXPECT_EQ(platform::ReadSetting(kUser, QStringLiteral("bMesOOo")), QStringLiteral("-1"));
}

TEST_F(Startup, PasswordWindowOnlyWhenAPasswordIsStored)
{
    // Only a missing or empty value means "no password". Two spaces count as one, so the stored
    // text must not be trimmed before the test for emptiness.
    const struct {
        const char* stored;   // nullptr: never written
        bool asked;
    } cases[] = {{nullptr, false}, {"", false}, {"  ", true}, {"x", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "<missing>");
        // Drops the password of the previous round; without it the missing case would only be true
        // while it stands first in the table.
        ResetSettings();
        if (c.stored)
            platform::WriteSetting(kUser, QStringLiteral("Passw"), QString::fromUtf8(c.stored));
        passwordAsked = 0;
        shell::Main({QStringLiteral("blankor")}, hooks);
        EXPECT_EQ(passwordAsked, c.asked ? 1 : 0);
    }
}

// The password comes before the creation of a database. As the real creation is in place here, the
// listing of bkkaz*.mdb files taken before and after proves that a refusal leaves no new file in
// the program folder.
TEST_F(Startup, RefusedPasswordEndsBeforeAnyDatabaseIsCreated)
{
    platform::WriteSetting(kUser, QStringLiteral("Passw"), QStringLiteral("  "));
    passwordOk = false;
    hooks.createDatabase = nullptr;   // the real creation would make a file
    const QStringList before = QDir(platform::ProgramFolder()).entryList({QStringLiteral("bkkaz*.mdb")});
    EXPECT_EQ(shell::Main({QStringLiteral("blankor")}, hooks), shell::StartupOutcome::PasswordRefused);
    EXPECT_EQ(passwordAsked, 1);
    EXPECT_EQ(splashes, 1);
    EXPECT_EQ(mainShown, 0);
    EXPECT_EQ(QDir(platform::ProgramFolder()).entryList({QStringLiteral("bkkaz*.mdb")}), before);
}

TEST_F(Startup, SwitchMIsLowerCaseAnywhereAfterTheProgramName)
{
    // The switch is found by its text anywhere inside an argument, so "c:/my/file" sets it through
    // its "/m". Upper case does not count, and neither does the program's own path: "/mnt/blankor"
    // as the first argument gives false.
    const struct {
        QStringList args;
        bool m;
    } cases[] = {
        {{"/usr/bin/blankor"}, false},
        {{"/usr/bin/blankor", "/m"}, true},
        {{"/usr/bin/blankor", "/M"}, false},
        {{"/usr/bin/blankor", "c:/my/file"}, true},
        {{"/mnt/blankor"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(shell::HasSwitchM(c.args), c.m);
        // One process runs all the cases, so this also shows that a start without the switch puts
        // CommandLineM back to false after a case that set it.
        shell::Main(c.args, hooks);
        EXPECT_EQ(app::CommandLineM, c.m);
    }
}

TEST_F(Startup, SharedStateAndTheFirstLogLine)
{
    // The key here is DB, while the tests of File -> Open and of the database location use BD.
    // They are two separate keys.
    platform::WriteSetting(kUser, QStringLiteral("DB"), QStringLiteral("/data/old.mdb"));
    shell::Main({QStringLiteral("blankor")}, hooks);
    const QString folder = platform::ProgramFolder();
    EXPECT_EQ(app::ProgramFolder, folder);
    EXPECT_EQ(app::DatabasePath, QStringLiteral("/data/old.mdb"));
    EXPECT_EQ(app::TemplateFolder, QDir(folder).filePath(QStringLiteral("Zivarev Iva")));
    EXPECT_EQ(app::AssistantStartPage, QDir(folder).filePath(QStringLiteral("Divazivu Zuz/index.htm")));
    EXPECT_EQ(app::SignInstructionPage, QDir(folder).filePath(QStringLiteral("Инструкция/index.htm")));
    EXPECT_TRUE(app::ComboAutoComplete);
    EXPECT_EQ(app::MainCaption, QStringLiteral("Бланкор Rovaduzar"));
    EXPECT_EQ(app::WindowCaption.size(), 22u);
    const QString log = ReadText(QDir(folder).filePath(QStringLiteral("logger")));
    // The log writes the date in the short form of the current locale, so the expected text is
    // built the same way and not from a fixed pattern.
    const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_TRUE(log.contains(QStringLiteral("Открыта программа ") + today + QStringLiteral(" "))) << log.toStdString();
}

TEST_F(Startup, ProgramFolderThatCannotBeWrittenIsReported)
{
    const QByteArray home = qgetenv("BLANKOR_HOME");
    // A folder below an ordinary file can never be created, whoever runs the test. Taking away
    // write permission would not stop an administrator account.
    const QString file = QDir(blankor::test::NewTempDir(QStringLiteral("ro"))).filePath(QStringLiteral("файл"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("BLANKOR_HOME", QFile::encodeName(file + QStringLiteral("/папка")));   // under a file: never a folder
    // Without this the office notice would be a second box, and the count of one below would fail.
    platform::WriteSetting(kUser, QStringLiteral("bMesOOo"), QStringLiteral("-1"));   // the notice was seen
    const shell::StartupOutcome outcome = shell::Main({QStringLiteral("blankor")}, hooks);
    // Put back before the first check that can leave the test early; otherwise later tests would
    // run with a program folder that cannot exist.
    qputenv("BLANKOR_HOME", home);
    EXPECT_EQ(outcome, shell::StartupOutcome::NoDatabase);
    // The folder's message is the one: no database is attempted where no file can be made.
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_TRUE(ui::Dialogs::Shown().front().text.contains(QStringLiteral("недоступна для записи")));
    EXPECT_EQ(ui::Dialogs::Shown().front().icon, ui::Icon::Warning);
    EXPECT_EQ(created, 0);
}

// The real start: a new seeded database, the main window, the about window through the menu,
// and the shut-down with what it stores.
TEST_F(Startup, RealMainWindowFromStartToShutDown)
{
    // An empty hook makes shell::Main do the real work, so this run creates a database file and a
    // main window.
    hooks.createDatabase = nullptr;
    hooks.showMainWindow = nullptr;
    platform::WriteSetting(kSettings, QStringLiteral("Tool0"), QStringLiteral("False"));
    ASSERT_EQ(shell::Main({QStringLiteral("blankor")}, hooks), shell::StartupOutcome::MainWindowShown);
    // QPointer turns null when the window is destroyed, which is how the end of the test sees that
    // Exit deleted it.
    QPointer<shell::MainWindow> w = shell::MainWindow::Instance();
    ASSERT_TRUE(w);
    EXPECT_TRUE(app::StartupComplete);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Бланкор Rovaduzar"));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Готово"));
    const QString db = shell::CurrentDatabasePath();
    EXPECT_TRUE(QFileInfo(db).fileName().startsWith(QStringLiteral("bkkaz")));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("sbDatabase"))->text(),
              QStringLiteral("База данных: ") + QFileInfo(db).fileName());
    for (const char* folder : {"Архив", "Документы"})
        EXPECT_TRUE(QFileInfo(platform::ProgramPath(QString::fromUtf8(folder))).isDir()) << folder;
    EXPECT_FALSE(w->ToolBar()->isVisible());
    EXPECT_FALSE(w->Item(QStringLiteral("mnuViewToolbar"))->isChecked());
    EXPECT_TRUE(w->statusBar()->isVisible());
    EXPECT_FALSE(app::UseOpenOffice);
    EXPECT_TRUE(w->Item(QStringLiteral("mnuReestr"))->isVisible());   // the sample organisation keeps a register

    bool aboutSeen = false;
    // Set up before the menu command, because trigger() returns only after the dialog has closed.
    // The click on cmdOK at the end of the function is what closes it.
    WhenModal<shell::AboutDialog>([&](shell::AboutDialog* about) {
        aboutSeen = true;
        EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе"));
        EXPECT_EQ(about->lblVersion->text(), QStringLiteral("Версия 1.5.0"));
        EXPECT_EQ(about->lblTitle->text(), QStringLiteral("Бланкор Rovaduzar"));
        about->cmdSysInfo->click();
        EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("System Information Is Unavailable At This Time"));
        EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::None);
        about->cmdOK->click();
    });
    w->Item(QStringLiteral("mnuHelpAbout"))->trigger();
    EXPECT_TRUE(aboutSeen);
    EXPECT_TRUE(ReadText(platform::ProgramPath(QStringLiteral("logger"))).contains(QStringLiteral("Открытие окна о Програме")));

    w->Item(QStringLiteral("mnuViewStatusBar"))->trigger();   // hide the status bar
    // Changed in memory only. Finding it later under sTmpPath shows that the shut-down stores the
    // current value and not the one read at the start.
    app::TemplateFolder = QStringLiteral("/srv/шаблоны");
    w->Item(QStringLiteral("mnuFileExit"))->trigger();
    // The window is deleted by a deferred event, and no event loop is running here to deliver it,
    // so it is sent by hand. Without this line the pointer checked next would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_EQ(platform::ReadSetting(kSettings, QStringLiteral("Tool0")), QStringLiteral("False"));
    EXPECT_EQ(platform::ReadSetting(kSettings, QStringLiteral("StBar")), QStringLiteral("False"));
    EXPECT_EQ(platform::ReadSetting(kSettings, QStringLiteral("MainState")), QStringLiteral("0"));
    EXPECT_EQ(platform::ReadSetting(kUser, QStringLiteral("sTmpPath")), QStringLiteral("/srv/шаблоны"));
    // The position depends on the screen and the window system, so the values are only required to
    // be numbers, and the width to be above zero.
    for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight"})
        EXPECT_TRUE(shell::NumberFromText(platform::ReadSetting(kSettings, QString::fromLatin1(key))).has_value()) << key;
    EXPECT_GT(*shell::NumberFromText(platform::ReadSetting(kSettings, QStringLiteral("MainWidth"))), 0);
}

TEST_F(MainWindowTest, OfficeChoiceOfTheOpenedDatabaseHoldsFromTheStart)
{
    // A database whose organisation works with OpenOffice.org.
    const QString copy = QDir(blankor::test::NewTempDir(QStringLiteral("ooo"))).filePath(QStringLiteral("ooo.mdb"));
    ASSERT_TRUE(shell::SaveDatabaseCopy(copy));
    {
        // The choice is written through a connection of its own and closed again, so the hook
        // below opens a file that nobody holds.
        auto other = dao::Database::Open(copy, true);
        other->Execute(QStringLiteral("UPDATE INF SET OOo = 2"));
        other->Close();
    }
    ResetSettings();
    shell::StartupHooks hooks;
    hooks.showSplashModal = [] {};
    hooks.showSplashModeless = [] {};
    // Plays a successful creation: it returns the path, makes the file the current database and
    // answers true. start-up then goes on to the main window hook, unlike with the Startup
    // fixture's hook.
    hooks.createDatabase = [&](QString& path, int) {
        path = copy;
        shell::SetCurrentDatabase(dao::Database::Open(copy, true));
        return true;
    };
    int shown = 0;
    hooks.showMainWindow = [&] { ++shown; };
    // Starts from the opposite value, so true at the end can only have come from the OOo = 2 of
    // the opened file.
    app::UseOpenOffice = false;
    ASSERT_EQ(shell::Main({QStringLiteral("blankor")}, hooks), shell::StartupOutcome::MainWindowShown);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(app::UseOpenOffice);
}

TEST_F(MainWindowTest, PlacementIsRestoredAndStoredInTwips)
{
    // Settings keep lengths in twips, 1440 to the inch. On a screen of 96 dots per inch a pixel is
    // 15 twips, so the left edge of 100 would be stored as 1500 and the width of 400 as 6000.
    const double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
    ResetSettings();
    platform::WriteSetting(kSettings, QStringLiteral("MainLeft"), shell::NumberText(100 * tx));
    platform::WriteSetting(kSettings, QStringLiteral("MainTop"), shell::NumberText(80 * ty));
    platform::WriteSetting(kSettings, QStringLiteral("MainWidth"), shell::NumberText(400 * tx));
    platform::WriteSetting(kSettings, QStringLiteral("MainHeight"), shell::NumberText(300 * ty));
    platform::WriteSetting(kSettings, QStringLiteral("MainState"), QStringLiteral("1"));
    NewWindow();
    // The stored state was 1, which the end of this test shows to mean minimized. The window still
    // comes up unminimized, at the stored place and size.
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(100, 80));
    window->close();
    // Stored values pass through single precision, so the expected text is made from a float as
    // well; the text of the double could differ in its last digits.
    EXPECT_EQ(platform::ReadSetting(kSettings, QStringLiteral("MainLeft")), shell::NumberText(float(100 * tx)));
    EXPECT_EQ(platform::ReadSetting(kSettings, QStringLiteral("MainWidth")), shell::NumberText(float(400 * tx)));
    EXPECT_EQ(platform::ReadSetting(kSettings, QStringLiteral("MainState")), QStringLiteral("0"));

    // Closed while minimized: the state is stored, the position and size are not.
    delete window;
    // A marker value: if closing the minimized window stored its position, 1234 would be gone.
    platform::WriteSetting(kSettings, QStringLiteral("MainLeft"), QStringLiteral("1234"));
    window = new shell::MainWindow;
    window->show();
    window->showMinimized();
    window->close();
    EXPECT_EQ(platform::ReadSetting(kSettings, QStringLiteral("MainState")), QStringLiteral("1"));
    EXPECT_EQ(platform::ReadSetting(kSettings, QStringLiteral("MainLeft")), QStringLiteral("1234"));
}

// ---- Commands -------------------------------------------------------------------------------

TEST_F(MainWindowTest, PrintDocumentsGoesToTheStudentsOrGradesWindowOnly)
{
    NewWindow();
    const QString warning = QStringLiteral("Откройте справочник \"Итоговые оценки\" или \"Студенты\", выберите нужного студента и затем выполните эту команду.");
    // The press needs both a fitting caption and a child that takes it. "Студенты" without a
    // toolbar answers false and ends in the same warning as no child at all, and a window with
    // another caption is not pressed even though it has a toolbar.
    const struct {
        const char* caption;   // nullptr: no child window
        bool hasToolbar;
        bool pressed;
    } cases[] = {
        {nullptr, true, false},
        {"Студенты", true, true},
        {"Учащиеся", true, true},
        {"Итоговые оценки переподготовки", true, true},
        {"Книга выданных документов", true, false},
        {"Студенты", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption ? c.caption : "<none>");
        ui::Dialogs::ClearScript();
        // Clears the children of the previous case, so the active window is the one added next, or
        // none.
        for (QMdiSubWindow* sub : window->ChildWindows())
            delete sub;
        FakeChild* child = c.caption ? AddChild(QString::fromUtf8(c.caption), c.hasToolbar) : nullptr;
        window->mnuFileDip_Click();
        if (c.pressed) {
            EXPECT_EQ(child->calls, QStringList{QStringLiteral("Toolbar1_ButtonClick:PrintV")});
            EXPECT_TRUE(ui::Dialogs::Shown().empty());
        } else {
            ASSERT_EQ(ShownTexts(), QStringList{warning});
            EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Warning);
        }
    }
}

TEST_F(MainWindowTest, RowActionsPrintListAndRefreshGoToTheActiveChild)
{
    NewWindow();
    // No child window: nothing happens.
    for (const char* item : {"mnuDS1", "mnuFilePrint", "mnuViewRefresh"})
        window->Item(QString::fromLatin1(item))->trigger();
    EXPECT_TRUE(ui::Dialogs::Shown().empty());

    FakeChild* child = AddChild(QStringLiteral("Студенты"));
    window->ShowActionsMenu(true);
    for (const char* item : {"mnuDS1", "mnuDS2", "mnuDS3", "mnuDS4", "mnuViewRefresh", "mnuFilePrint"})
        window->Item(QString::fromLatin1(item))->trigger();
    // The same menu item now has to reach bPrintOOo instead of bPrint_click, so the expected list
    // ends with one of each. SetUp turns the flag off again for the next test.
    app::UseOpenOffice = true;
    window->Item(QStringLiteral("mnuFilePrint"))->trigger();
    EXPECT_EQ(child->calls, (QStringList{"Toolbar1_ButtonClick:keyAdd", "Toolbar1_ButtonClick:keyEdit",
                                         "Toolbar1_ButtonClick:keyCopy", "Toolbar1_ButtonClick:keyDel", "Ref",
                                         "bPrint_click", "bPrintOOo"}));
}

// A command of the active window that fails is told and written to the log, not passed over.
TEST_F(MainWindowTest, AFailedCommandOfTheActiveWindowIsTold)
{
    // "Найти далее" reaches the child only when its opener exists, the find card counts as loaded
    // and the active window is the one searched. These lines and the SearchWindow below provide
    // all three; otherwise the last command would not get as far as failing.
    shell::Openers().ShowFindCard = [] {};
    shell::Openers().FindCardLoaded = [] { return true; };
    NewWindow();
    FakeChild* child = AddChild(QStringLiteral("Студенты"));
    window->ShowActionsMenu(true);
    window->EnableFindItems(true);
    app::SearchWindow = window->ChildWindows().last();
    child->failing = true;
    const struct {
        const char* item;
        const char* name;
    } commands[] = {{"mnuViewRefresh", "Обновить"},
                    {"mnuDS4", "Удалить строку"},
                    {"mnuFilePrint", "Печать справочника"},
                    {"mnuFileDip", "Печать документов"},
                    {"mnuPoiskd", "Найти далее"}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.item);
        ui::Dialogs::ClearScript();
        window->Item(QString::fromLatin1(c.item))->trigger();
        // The description comes from the same function and arguments as the error thrown by the
        // fake, so the test holds the wording around it and does not repeat the database text.
        const QString expected = QStringLiteral("Команда \"%1\" не выполнена: %2")
                                     .arg(QString::fromUtf8(c.name), dao::ErrorDescription(dao::err::TableNotFound, QStringLiteral("SPSTUD")));
        ASSERT_EQ(ShownTexts(), QStringList{expected});
        EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Warning);
        EXPECT_TRUE(ReadText(platform::ProgramPath(QStringLiteral("logger"))).contains(expected));
    }
}

TEST_F(MainWindowTest, ChildWindowsCascadeInsideTheArea)
{
    NewWindow();
    window->resize(1000, 700);
    QApplication::processEvents();
    const QSize area = window->MdiArea()->viewport()->size();
    // Nine tenths of the area leaves little room to cascade. In an area of 1000 by 600 the windows
    // are 900 by 540, so a sub-window may move by at most 100 across and 60 down. Six of them
    // force the steps to stay within that room.
    const QSize wanted(area.width() * 9 / 10, area.height() * 9 / 10);
    QList<QMdiSubWindow*> subs;
    for (int i = 0; i < 6; ++i) {
        window->AddChild(new FakeChild(QStringLiteral("Окно %1").arg(i), false), wanted);
        subs.append(window->MdiArea()->activeSubWindow());
    }
    EXPECT_EQ(subs[0]->pos(), QPoint(0, 0));
    EXPECT_GT(subs[1]->pos().x(), 0);
    // Equal offsets mean a diagonal step, so the caption of the window below stays in view.
    EXPECT_EQ(subs[1]->pos().x(), subs[1]->pos().y());
    for (QMdiSubWindow* sub : subs) {
        EXPECT_EQ(sub->size(), wanted);
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(sub->geometry())) << sub->geometry().x();
    }
    // Larger than the area: it takes the area.
    window->AddChild(new FakeChild(QStringLiteral("Большое"), false), area * 2);
    EXPECT_EQ(window->MdiArea()->activeSubWindow()->geometry(), QRect(QPoint(0, 0), area));
}

TEST_F(MainWindowTest, ReferenceBookCommandsSetTheWindowParameters)
{
    QList<std::pair<int, int>> opened;
    // The opener gets no arguments: the kind and the document family travel in app variables. They
    // are copied at the moment of the call, because the next command overwrites them.
    shell::Openers().OpenReferenceWindow = [&] { opened.append({app::CurSpravKind, app::CurDocFamily}); };
    QList<int> books;
    shell::Openers().OpenRegistrationBookWindow = [&](int kind) { books.append(kind); };
    NewWindow();
    // A marker that shows which commands set the family. "mnuSpravStud" leaves it, giving {3, 7};
    // "mnuSpravItOcPer" sets 2, which the next three keep; "New" sets both values to 0.
    app::CurDocFamily = 7;
    for (const char* item : {"mnuSpravStud", "mnuSpravItOcPer", "mnuSprOU", "mnuReestr", "mnuMED"})
        window->Item(QString::fromLatin1(item))->trigger();
    window->Item(QStringLiteral("New"))->trigger();
    EXPECT_EQ(opened, (QList<std::pair<int, int>>{{3, 7}, {0, 2}, {7, 2}, {21, 2}, {16, 2}, {0, 0}}));

    // The drop-down button itself opens nothing; the items of its menu do.
    window->Item(QStringLiteral("keyBook"))->trigger();
    window->Item(QStringLiteral("keyBookMenu.keyBookPerep"))->trigger();
    window->Item(QStringLiteral("mnuRepBookMed"))->trigger();
    EXPECT_EQ(books, (QList<int>{2, 1}));
}

// No openers are installed here, so commands that would open such a window must be disabled, and
// EnableFindItems(true) alone does not bring Find back. About and Open need no opener and stay
// enabled.
TEST_F(MainWindowTest, CommandsWithoutTheirWindowStayDisabled)
{
    NewWindow();
    for (const char* item : {"mnuSpravStud", "mnuSpravItOc", "SpravStud", "frmSpravMe", "mnuRepBook", "keyBook",
                             "mnuTPemail", "mnuStampel"})
        EXPECT_FALSE(window->Item(QString::fromLatin1(item))->isEnabled()) << item;
    window->EnableFindItems(true);
    EXPECT_FALSE(window->Item(QStringLiteral("mnuPoisk"))->isEnabled());
    EXPECT_TRUE(window->Item(QStringLiteral("mnuHelpAbout"))->isEnabled());
    EXPECT_TRUE(window->Item(QStringLiteral("mnuFileOpen"))->isEnabled());
}

TEST_F(MainWindowTest, FindTakesTheKindFromTheCaptionOrFinalGrades)
{
    int cards = 0;
    shell::Openers().ShowFindCard = [&] { ++cards; };
    NewWindow();
    window->EnableFindItems(true);
    EXPECT_TRUE(window->Item(QStringLiteral("mnuPoisk"))->isEnabled());
    AddChild(QStringLiteral("Студенты"));
    // The caption decides the kind searched, except that a current kind of 0 stands for final
    // grades whatever the caption: the registration book gives -1 with kind 4 but 0 with kind 0.
    // Kind 6 is recognised, yet opens no card.
    const struct {
        int curKind;
        const char* active;
        int searched;
        bool card;
    } cases[] = {
        {3, "Студенты", 3, true},
        {6, "Виды оценок", 6, false},                  // no searchable fields
        {4, "Книга выданных документов", -1, false},  // not a reference book
        {0, "Книга выданных документов", 0, true},    // a final-grade window was opened last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active);
        for (QMdiSubWindow* sub : window->ChildWindows())
            delete sub;
        AddChild(QString::fromUtf8(c.active));
        cards = 0;
        app::CurSpravKind = c.curKind;
        window->mnuPoisk_Click();
        EXPECT_EQ(app::SearchSpravKind, c.searched);
        EXPECT_EQ(app::SearchCaption, QString::fromUtf8(c.active));
        EXPECT_EQ(cards, c.card ? 1 : 0);
        // The card is itself opened with kind 18, so the current kind changes only when a card
        // appears. The kind to search is kept apart in SearchSpravKind.
        EXPECT_EQ(app::CurSpravKind, c.card ? 18 : c.curKind);
    }
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST_F(MainWindowTest, FindNextRepeatsTheSearchOnlyInTheSearchedWindow)
{
    int cards = 0;
    bool cardLoaded = false;
    shell::Openers().ShowFindCard = [&] { ++cards; };
    shell::Openers().FindCardLoaded = [&] { return cardLoaded; };
    NewWindow();
    window->EnableFindItems(true);
    FakeChild* students = AddChild(QStringLiteral("Студенты"));
    app::CurSpravKind = 3;

    // Before any search: Find runs.
    window->Item(QStringLiteral("mnuPoiskd"))->trigger();
    EXPECT_EQ(cards, 1);

    // From here the state is that of a finished search, set by hand: the card is loaded and the
    // search belongs to the window of students. Find next must repeat it without showing the card
    // again.
    cardLoaded = true;
    app::SearchWindow = window->ChildWindows().last();
    app::SearchText = QStringLiteral("Иванов");
    app::SearchFieldId = 4;
    app::SearchDirection = 1;
    app::SearchAllSections = 1;
    app::SearchWholeWord = 0;
    app::SearchPosition = 5;
    window->Item(QStringLiteral("mnuPoiskd"))->trigger();
    // The values stand in the order of the parameters: text, field 4, direction 1, all sections 1,
    // whole word 0, position 5. Swapping two of the int arguments would still compile, and only
    // this text would show it.
    EXPECT_EQ(students->calls, QStringList{QStringLiteral("поиск:Иванов:4:1:1:0:5")});
    // The fake moves the position from 5 to 15. If it were not written back, each further "Найти
    // далее" would start from the same place.
    EXPECT_EQ(app::SearchPosition, 15);

    // Another window active: nothing.
    FakeChild* other = AddChild(QStringLiteral("Дисциплины"));
    window->Item(QStringLiteral("mnuPoiskd"))->trigger();
    EXPECT_TRUE(other->calls.isEmpty());
    EXPECT_EQ(students->calls.size(), 1);
    EXPECT_EQ(cards, 1);
}

TEST_F(MainWindowTest, EditCommandsWorkOnTheWholeTextOfTheActiveControl)
{
    NewWindow();
    FakeChild* child = AddChild(QStringLiteral("Студенты"));
    window->ShowEditItems();
    child->edit->setText(QStringLiteral("Петров Пётр"));
    child->edit->setFocus();
    // Only the first three letters are selected, yet the copy has to take the whole text: the
    // commands ignore the selection. The paste below does the same, replacing all of "abc" though
    // only "b" is selected.
    child->edit->setSelection(0, 3);
    window->Item(QStringLiteral("mnuEditCopy"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Петров Пётр"));
    window->Item(QStringLiteral("mnuEditCut"))->trigger();
    EXPECT_EQ(child->edit->text(), QString());
    child->edit->setText(QStringLiteral("abc"));
    child->edit->setSelection(1, 1);
    window->Item(QStringLiteral("mnuEditPaste"))->trigger();
    EXPECT_EQ(child->edit->text(), QStringLiteral("Петров Пётр"));
    // Copy from an empty field puts an empty text on the clipboard.
    child->edit->clear();
    window->Item(QStringLiteral("mnuEditCopy"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

TEST_F(MainWindowTest, ViewAndWindowCommands)
{
    NewWindow();
    QAction* toolbar = window->Item(QStringLiteral("mnuViewToolbar"));
    // The starting state may come from stored settings, so the test compares with it and does not
    // assume a visible toolbar.
    const bool first = toolbar->isChecked();
    toolbar->trigger();
    EXPECT_EQ(window->ToolBar()->isVisible(), !first);
    toolbar->trigger();
    EXPECT_EQ(toolbar->isChecked(), first);
    EXPECT_EQ(window->ToolBar()->isVisible(), first);

    window->Item(QStringLiteral("mnuFileClose"))->trigger();   // no child: nothing
    AddChild(QStringLiteral("Студенты"));
    AddChild(QStringLiteral("Дисциплины"));
    window->Item(QStringLiteral("mnuWindowTileVertical"))->trigger();
    const QList<QMdiSubWindow*> subs = window->ChildWindows();
    EXPECT_NE(subs[0]->geometry().x(), subs[1]->geometry().x());
    EXPECT_EQ(window->FindChildByCaption(QStringLiteral("Дисциплины")), subs[1]);
    // Closes the active child, which is the one added last; the other has to survive.
    window->Item(QStringLiteral("mnuFileClose"))->trigger();
    EXPECT_EQ(window->FindChildByCaption(QStringLiteral("Дисциплины")), nullptr);
    EXPECT_NE(window->FindChildByCaption(QStringLiteral("Студенты")), nullptr);
}

// Relies on the program folder of the tests not holding the tool. The message is expected to carry
// the folder, a slash and the file name just as they are joined.
TEST_F(MainWindowTest, RemoteAccessWithoutTheToolWarnsWithThePathAsBuilt)
{
    NewWindow();
    window->Item(QStringLiteral("mnuTeamViewer"))->trigger();
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("К сожалению, файл: ") + platform::ProgramFolder() +
                                                   QStringLiteral("/TeamViewerQS_ru.exe не найден. Удаленный доступ невозможен."));
    EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Warning);
}

TEST_F(MainWindowTest, DatabaseLocationComesFromTheStoredSetting)
{
    QStringList shown;
    shell::FileManagerOpener() = [&](const QString& path) { shown << path; };
    NewWindow();
    platform::WriteSetting(kUser, QStringLiteral("BD"), QString());
    // Removes the empty value just written together with the file, so the first command runs with
    // nothing stored and has to pass on an empty path, not the one from an earlier test.
    QFile::remove(platform::SettingsFilePath());
    window->Item(QStringLiteral("mnuFileOpenR"))->trigger();
    EXPECT_EQ(app::DatabasePath, QString());
    platform::WriteSetting(kUser, QStringLiteral("BD"), QStringLiteral("/x/y.mdb"));
    window->Item(QStringLiteral("mnuFileOpenR"))->trigger();
    EXPECT_EQ(shown, (QStringList{QString(), QStringLiteral("/x/y.mdb")}));
    // This opener is not part of Openers(), so TearDown does not reset it, and its lambda refers
    // to the local list.
    shell::FileManagerOpener() = nullptr;
}

TEST_F(MainWindowTest, OrganisationAndTemplateCardsTakeTheirRows)
{
    QList<std::pair<int, int>> cards;
    // Like the reference window, the card takes its kind and row from app variables, so they are
    // noted when it is called: kind 15, row 1 for the organisation, kind 11, row 1 for the
    // templates.
    shell::Openers().ShowRecordCard = [&] { cards.append({app::CurSpravKind, app::CurRecordId}); };
    NewWindow();
    window->frmSpravMe_Click();
    window->Item(QStringLiteral("frmToolsTmp"))->trigger();
    EXPECT_EQ(cards, (QList<std::pair<int, int>>{{15, 1}, {11, 1}}));
    EXPECT_FALSE(app::CopyRecordFlag);

    // The print shop of the organisation is gone: the message, no card.
    ASSERT_TRUE(shell::SqlExecute(QStringLiteral("UPDATE INF SET IDT = 99")));
    window->Item(QStringLiteral("frmToolsTmp"))->trigger();
    EXPECT_EQ(cards.size(), 2);
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(QStringLiteral("Сначала добавьте наименование типографии в справочник \"Типографии\"")));
    EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Information);
    EXPECT_TRUE(ReadText(platform::ProgramPath(QStringLiteral("logger"))).contains(QStringLiteral("Открытие окна Шаблоны документов")));
    // The database is shared by the suite, so the print shop is put back for the tests that
    // follow.
    shell::SqlExecute(QStringLiteral("UPDATE INF SET IDT = 1"));
}

TEST_F(MainWindowTest, BlankRegisterCommandFollowsTheOrganisation)
{
    NewWindow();
    QAction* reestr = window->Item(QStringLiteral("mnuReestr"));
    ASSERT_TRUE(shell::SqlExecute(QStringLiteral("UPDATE INF SET reestr = 0")));
    window->ПоказатьРеестр();
    EXPECT_FALSE(reestr->isVisible());
    // Null counts as "keeps a register": of the values tried, only 0 hides the command. A reading
    // that turned Null into 0 would fail here.
    ASSERT_TRUE(shell::SqlExecute(QStringLiteral("UPDATE INF SET reestr = Null")));
    window->ПоказатьРеестр();
    EXPECT_TRUE(reestr->isVisible());
    ASSERT_TRUE(shell::SqlExecute(QStringLiteral("UPDATE INF SET reestr = 1")));
}

// The organisation's settings the window goes by after File -> Open (the office program, the
// register command) are read in the open's own work, off the window's thread: reaching them
// passes the organisation's texts stored ahead of them in the row, of any length. A write to INF
// has them read anew, off the window's thread too.
TEST_F(MainWindowTest, OrganisationSettingsOfAnOpenedFileAreReadOffTheWindowsThread)
{
    NewWindow();
    QAction* reestr = window->Item(QStringLiteral("mnuReestr"));
    const QString copy = QDir(blankor::test::NewTempDir(QStringLiteral("settings"))).filePath(QStringLiteral("other.mdb"));
    // The copy is taken while both settings differ from the usual ones, then the shared file goes
    // back to 1 and 1. After the open, each value therefore tells which file it was read from.
    ASSERT_TRUE(shell::SqlExecute(QStringLiteral("UPDATE INF SET reestr = 0, OOo = 2")));
    ASSERT_TRUE(shell::SaveDatabaseCopy(copy));
    ASSERT_TRUE(shell::SqlExecute(QStringLiteral("UPDATE INF SET reestr = 1, OOo = 1")));
    window->ПоказатьРеестр();
    ASSERT_TRUE(reestr->isVisible());

    ASSERT_TRUE(shell::OpenDatabaseFile(copy));
    const auto db = shell::CurrentDatabase();
    ASSERT_TRUE(db);
    // Statements may be reported from another thread than the window's, so the counters are
    // changed under a lock.
    std::mutex lock;
    int onWindowsThread = 0, elsewhere = 0;
    db->WatchStatements([&](const QString& sql) {
        if (!sql.contains(QStringLiteral("INF"), Qt::CaseInsensitive))
            return;
        const std::lock_guard<std::mutex> hold(lock);
        ++(QThread::currentThread() == qApp->thread() ? onWindowsThread : elsewhere);
    });
    // What the window does after the open.
    shell::LoadOfficeChoice();
    window->ПоказатьРеестр();
    EXPECT_TRUE(app::UseOpenOffice);
    EXPECT_FALSE(reestr->isVisible());
    EXPECT_EQ(onWindowsThread + elsewhere, 0);  // taken from the open's reading

    ASSERT_TRUE(shell::SqlExecute(QStringLiteral("UPDATE INF SET reestr = 1")));
    // The UPDATE names INF too and was counted on the window's thread, so that counter is cleared
    // before the reading which follows the write is judged.
    onWindowsThread = 0;  // the update itself
    window->ПоказатьРеестр();
    EXPECT_TRUE(reestr->isVisible());
    EXPECT_EQ(onWindowsThread, 0);
    EXPECT_GT(elsewhere, 0);
    // Takes the watcher off before the counters and the lock it refers to go out of scope.
    db->WatchStatements({});
}

TEST_F(MainWindowTest, WindowLoadedBeforeStartUpOffersNoDataCommands)
{
    // With the opener present, a disabled "SpravStud" can only be due to StartupComplete being
    // false, which has to be set before the window loads.
    shell::Openers().OpenReferenceWindow = [] {};
    app::StartupComplete = false;
    NewWindow();
    for (const char* item : {"mnuEdit", "mnuView", "mnuSpravohnik", "mnuRep", "mnuFilePrint"})
        EXPECT_FALSE(window->Item(QString::fromLatin1(item))->isVisible()) << item;
    EXPECT_FALSE(window->Item(QStringLiteral("mnuFileSaveAs"))->isEnabled());
    EXPECT_FALSE(window->Item(QStringLiteral("Print"))->isEnabled());
    EXPECT_FALSE(window->Item(QStringLiteral("SpravStud"))->isEnabled());
    EXPECT_TRUE(window->Item(QStringLiteral("Open"))->isEnabled());
    EXPECT_TRUE(window->Item(QStringLiteral("keyNew"))->isEnabled());
}

// ---- Database files -------------------------------------------------------------------------

TEST_F(MainWindowTest, OpeningAFileThatIsNotADatabaseKeepsTheOpenOne)
{
    const QString dir = blankor::test::NewTempDir(QStringLiteral("open"));
    const QString text = QDir(dir).filePath(QStringLiteral("письмо.mdb"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("это не база данных");
    }
    NewWindow();
    ui::Dialogs::QueueFile(text);
    window->Item(QStringLiteral("mnuFileOpen"))->trigger();
    EXPECT_EQ(shell::CurrentDatabasePath(), s_path);
    EXPECT_TRUE(ShownTexts().last().contains(QStringLiteral("не является базой данных программы")));
    // The refused file must keep its bytes: the attempt to open it may not turn it into a database
    // or add anything to it.
    EXPECT_EQ(ReadText(text), QStringLiteral("это не база данных"));
    // Counting the nine sample students shows that the old connection still answers, not just that
    // its path is unchanged.
    EXPECT_EQ(shell::SqlValue(QStringLiteral("SELECT COUNT(*) AS n FROM SPSTUD"), QStringLiteral("n")).toLong(), 9);

    // A missing file, and Cancel.
    ui::Dialogs::QueueFile(QDir(dir).filePath(QStringLiteral("нет.mdb")));
    window->Item(QStringLiteral("mnuFileOpen"))->trigger();
    EXPECT_TRUE(ShownTexts().last().endsWith(QStringLiteral(" не найден!")));
    // An empty file name is how the script plays Cancel in the file dialog.
    ui::Dialogs::QueueFile(QString());
    window->Item(QStringLiteral("mnuFileOpen"))->trigger();
    EXPECT_EQ(shell::CurrentDatabasePath(), s_path);
}

TEST_F(MainWindowTest, OpeningACopyTakesItsOfficeChoiceAndLocation)
{
    const QString dir = blankor::test::NewTempDir(QStringLiteral("copy"));
    const QString copy = QDir(dir).filePath(QStringLiteral("вчера.mdb"));
    ASSERT_TRUE(shell::SaveDatabaseCopy(copy));
    {
        auto other = dao::Database::Open(copy, true);
        other->Execute(QStringLiteral("UPDATE INF SET OOo = 2"));
        // Leaves two students in place of nine, so the count after the open proves that queries go
        // to the copy.
        other->Execute(QStringLiteral("DELETE FROM SPSTUD WHERE ID > 2"));
        other->Close();
    }
    NewWindow();
    AddChild(QStringLiteral("Студенты"));
    ui::Dialogs::QueueFile(copy);
    window->Item(QStringLiteral("mnuFileOpen"))->trigger();
    EXPECT_EQ(shell::CurrentDatabasePath(), copy);
    EXPECT_TRUE(app::UseOpenOffice);
    EXPECT_EQ(app::DatabasePath, copy);
    EXPECT_EQ(platform::ReadSetting(kUser, QStringLiteral("BD")), copy);
    EXPECT_EQ(shell::SqlValue(QStringLiteral("SELECT COUNT(*) AS n FROM SPSTUD"), QStringLiteral("n")).toLong(), 2);
    // Closing a child may only hide it until its deferred deletion is handled, so either state
    // passes.
    EXPECT_TRUE(window->ChildWindows().isEmpty() || !window->ChildWindows().first()->isVisible());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("sbDatabase"))->text(), QStringLiteral("База данных: вчера.mdb"));
    EXPECT_TRUE(window->StatusText().startsWith(QStringLiteral("Открыта база данных ")));

    // A file held by another program: the check's message, the copy stays open.
    auto held = dao::Database::Open(s_path, true);
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueFile(s_path);
    window->Item(QStringLiteral("mnuFileOpen"))->trigger();
    EXPECT_EQ(shell::CurrentDatabasePath(), copy);
    EXPECT_FALSE(ui::Dialogs::Shown().empty());
    // Released so that the SetUp of the next test can open the shared file again; the copy is the
    // current database at this point.
    held->Close();
}

// Opening a large file shows that the program works while the file is checked, with "Отмена":
// the user may stop the open, the open database then kept.
TEST_F(MainWindowTest, OpeningALargeFileShowsItsProgress)
{
    const QString copy = QDir(blankor::test::NewTempDir(QStringLiteral("large"))).filePath(QStringLiteral("колледж.mdb"));
    ASSERT_TRUE(shell::SaveDatabaseCopy(copy));
    {
        auto other = dao::Database::Open(copy, true);
        // One transaction for all 3000 rows: committing each insert on its own would make
        // preparing the file far slower.
        other->BeginTrans();
        for (int s = 1; s <= 3000; ++s)
            other->Execute(QStringLiteral("INSERT INTO EXAM (ID, IDD, SORT) VALUES (?, 1, 1)"), {dao::FieldValue(s)});
        other->CommitTrans();
        other->Close();
    }
    NewWindow();
    ui::Dialogs::QueueFile(copy);
    {
        // Must exist before the command starts, as the progress dialog comes and goes while
        // trigger() is still running.
        blankor::test::ProgressWatch watch;
        window->Item(QStringLiteral("mnuFileOpen"))->trigger();
        EXPECT_EQ(watch.Texts(), QStringList{QStringLiteral("Идет открытие базы данных...")});
        EXPECT_TRUE(watch.OfferedCancel());
    }
    EXPECT_EQ(shell::CurrentDatabasePath(), copy);
    EXPECT_TRUE(window->StatusText().startsWith(QStringLiteral("Открыта база данных ")));
}

TEST_F(MainWindowTest, CreatingANewDatabaseSwitchesToIt)
{
    NewWindow();
    // Cancel creates nothing and leaves the shared file open. The second command, sent through
    // another menu item, then does the switch.
    ui::Dialogs::QueueAnswer(ui::Answer::Cancel);
    window->Item(QStringLiteral("mnuFileCr"))->trigger();
    EXPECT_EQ(shell::CurrentDatabasePath(), s_path);

    ui::Dialogs::QueueAnswer(ui::Answer::No);   // the reference rows only
    window->Item(QStringLiteral("mnuNevDB"))->trigger();
    const QString created = shell::CurrentDatabasePath();
    EXPECT_NE(created, s_path);
    EXPECT_TRUE(QFileInfo(created).fileName().startsWith(QStringLiteral("bkkaz")));
    // Answering No leaves out the sample people but keeps the lists the program needs: no
    // students, yet 12 rows in SPBALL.
    EXPECT_EQ(shell::SqlValue(QStringLiteral("SELECT COUNT(*) AS n FROM SPSTUD"), QStringLiteral("n")).toLong(), 0);
    EXPECT_EQ(shell::SqlValue(QStringLiteral("SELECT COUNT(*) AS n FROM SPBALL"), QStringLiteral("n")).toLong(), 12);
    EXPECT_EQ(window->StatusText(), QStringLiteral("Создана база данных ") + QDir::toNativeSeparators(created));
    EXPECT_EQ(platform::ReadSetting(kUser, QStringLiteral("BD")), QDir::toNativeSeparators(created));
}

TEST_F(MainWindowTest, SaveCopyArchiveAndCompactKeepTheDatabaseWorking)
{
    NewWindow();
    const QString dir = blankor::test::NewTempDir(QStringLiteral("save"));
    // Given without an extension, so the save has to add ".mdb" and name the completed path in its
    // message.
    const QString target = QDir(dir).filePath(QStringLiteral("копия"));
    ui::Dialogs::QueueFile(target);
    window->Item(QStringLiteral("mnuFileSaveAs"))->trigger();
    EXPECT_TRUE(dao::LooksLikeDatabase(target + QStringLiteral(".mdb")));
    EXPECT_EQ(ShownTexts().last(), QStringLiteral("База данных сохранена в файл: ") + target + QStringLiteral(".mdb"));
    // Saving over the open file is refused.
    ui::Dialogs::QueueFile(s_path);
    window->Item(QStringLiteral("mnuFileSaveAs"))->trigger();
    EXPECT_EQ(ShownTexts().last(), QStringLiteral("Эта база данных сейчас открыта в программе. Выберите для копии другое имя файла."));

    window->Item(QStringLiteral("mnuToolsArh"))->trigger();
    const QStringList archived = QDir(platform::ProgramPath(QStringLiteral("Архив"))).entryList({QStringLiteral("*.mdb")});
    // Stops the test here when the archive is empty, because first() on an empty list is not
    // allowed.
    ASSERT_FALSE(archived.isEmpty());
    EXPECT_TRUE(dao::LooksLikeDatabase(QDir(platform::ProgramPath(QStringLiteral("Архив"))).filePath(archived.first())));

    window->Item(QStringLiteral("mnuToolsAcc"))->trigger();
    EXPECT_EQ(shell::CurrentDatabasePath(), s_path);
    EXPECT_TRUE(window->StatusText().startsWith(QStringLiteral("Сжатие базы данных завершено.")));
    // Compacting rewrites the file under the same path, so the full count of 296 grade rows shows
    // that the data survived and the database is open again.
    EXPECT_EQ(shell::SqlValue(QStringLiteral("SELECT COUNT(*) AS n FROM EXAM"), QStringLiteral("n")).toLong(), 296);
    // Names that begin with a dot are hidden on Unix, so without QDir::Hidden the listing would
    // miss the ".*.part*" files and the check would pass whatever was left.
    const QStringList leftovers = QDir(QFileInfo(s_path).absolutePath())
                                      .entryList({QStringLiteral("*.tmp"), QStringLiteral(".*.part*")},
                                                 QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
}
