// The main window's long commands (open, create, save as, archive, compact) as the user meets
// them: what arrives while one runs (a menu command, Escape on its dialog, the main window
// closed) is declined or put off, the command ends as it would have, and a window opened after an
// open shows the file that was opened.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/database_files.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"
#include "support/progress_watch.h"
#include "support/reference_windows.h"
#include "support/slow_disk.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of the sample file whose groups and students are named apart: "Другая ..." and "Другой".
QString OtherFile(const QString& name)
{
    const QString path = QDir(blankor::test::NewTempDir(QStringLiteral("other"))).filePath(name);
    EXPECT_TRUE(shell::SaveDatabaseCopy(path));
    auto other = dao::Database::Open(path, true);
    other->Execute(QStringLiteral("UPDATE SPGRUP SET NAIM = 'Другая ' & NAIM"));
    other->Execute(QStringLiteral("UPDATE SPSTUD SET FAM = 'Другой'"));
    other->Close();
    return path;
}

class LongCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        blankor::test::SlowDisk install;  // every connection goes through it
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
        s_path = path;
    }

    void SetUp() override
    {
        blankor::test::PrepareReferenceWindows();
        if (shell::CurrentDatabasePath() != s_path) {
            shell::SetCurrentDatabase(nullptr);
            shell::SetCurrentDatabase(dao::Database::Open(s_path, true));
        }
    }

    void TearDown() override
    {
        if (window) {
            window->UnLoadAll();
            delete window.data();
        }
        QApplication::processEvents();
    }

    shell::MainWindow* NewWindow()
    {
        window = new shell::MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Form_Load();
        window->resize(900, 600);
        window->show();
        return window;
    }

    static QString s_path;
    QPointer<shell::MainWindow> window;
};

QString LongCommands::s_path;

// Every long command of the main window, by what arrives while its dialog is up.
TEST_F(LongCommands, WhatArrivesDuringALongCommandIsDeclinedOrPutOff)
{
    struct Command {
        const char* item;
        std::function<void()> script;            // the answers of its dialogs
        std::function<QString()> done;           // the status line it ends with
        const char* notDone;                     // the one after its "Отмена"; none where it offers none
    };
    QString opened, target;
    const Command commands[] = {
        {"mnuFileOpen", [&] { ui::Dialogs::QueueFile(opened = OtherFile(QStringLiteral("открыть.mdb"))); },
         [&] { return QStringLiteral("Открыта база данных ") + Native(opened); },
         "База данных не открыта. Продолжается работа с прежней базой данных."},
        {"mnuFileCr", [] { ui::Dialogs::QueueAnswer(ui::Answer::No); },
         [] { return QStringLiteral("Создана база данных ") + Native(shell::CurrentDatabasePath()); }, nullptr},
        {"mnuFileSaveAs",
         [&] {
             ui::Dialogs::QueueFile(target = QDir(blankor::test::NewTempDir(QStringLiteral("save"))).filePath("копия.mdb"));
         },
         [&] { return QStringLiteral("База данных сохранена в файл ") + Native(target); }, "База данных не сохранена."},
        {"mnuToolsArh", [] {}, [] { return QStringLiteral("База данных сохранена в архив: "); }, "База данных не архивирована."},
        {"mnuToolsAcc", [] {}, [] { return QStringLiteral("Сжатие базы данных завершено."); }, "База данных не сжата."},
    };
    struct Arrival {
        const char* name;
        std::function<void(shell::MainWindow&, QProgressDialog*)> act;
        bool closes;
        bool cancels;  // the work, where it offers "Отмена"
    };
    const Arrival arrivals[] = {
        {"a menu command pressed by code",
         [](shell::MainWindow& w, QProgressDialog*) {
             w.Item(QStringLiteral("mnuSpravStud"))->trigger();
             w.Item(QStringLiteral("mnuFileOpen"))->trigger();
         },
         false, false},
        {"Escape, the close button and reject() on the dialog",
         [](shell::MainWindow&, QProgressDialog* d) {
             QTest::keyClick(d, Qt::Key_Escape);
             d->close();
             d->reject();
         },
         false, true},
        {"the main window closed", [](shell::MainWindow& w, QProgressDialog*) { w.close(); }, true, true},
    };
    // The work of a command with "Отмена" waits for the disk until what arrives has arrived: it
    // cannot end before.
    blankor::test::SlowDisk disk;
    for (const Command& command : commands) {
        for (const Arrival& arrival : arrivals) {
            SCOPED_TRACE(std::string(command.item) + ": " + arrival.name);
            SetUp();
            shell::MainWindow* w = NewWindow();
            ui::Dialogs::ClearScript();
            command.script();
            bool gone = false;
            bool windows = false;
            bool dismissed = false;
            blankor::test::WhenProgressShows when([&](QProgressDialog* d) {
                arrival.act(*w, d);
                gone = gone || !window || !w->isVisible();
                windows = windows || !w->ChildWindows().isEmpty();
                dismissed = dismissed || !d->isVisible();
                disk.Release();
            });
            if (command.notDone)
                disk.Hold();
            w->Item(QString::fromLatin1(command.item))->trigger();
            disk.Release();
            EXPECT_FALSE(disk.Expired());
            EXPECT_GE(when.Shown(), 1);
            // The command ran to its end in a window that is still there, and nothing else ran.
            ASSERT_TRUE(window);
            EXPECT_FALSE(gone);
            EXPECT_FALSE(windows);
            EXPECT_FALSE(dismissed);
            // Stopped where it offers "Отмена"; ended otherwise.
            const QString ended = command.notDone && arrival.cancels ? QString::fromUtf8(command.notDone) : command.done();
            EXPECT_TRUE(w->StatusText().startsWith(ended)) << w->StatusText().toStdString();
            EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("sbDatabase"))->text(),
                      QStringLiteral("База данных: ") + QFileInfo(shell::CurrentDatabasePath()).fileName());
            EXPECT_FALSE(ui::LongWork::Running());
            // Put off, the close comes once the command has returned.
            if (arrival.closes) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
            }
            QTest::qWait(100);
            EXPECT_EQ(!window, arrival.closes);
            if (window) {
                EXPECT_TRUE(w->Item(QStringLiteral("mnuSpravStud"))->isEnabled());
                TearDown();
            }
        }
    }
}

// Справочники -> Студенты right after an open shows the groups and students of the file opened.
TEST_F(LongCommands, AWindowOpenedRightAfterAnOpenShowsTheNewFile)
{
    const auto groupsOfTheFile = [] {
        QSet<QString> groups;
        for (auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT NAIM FROM SPGRUP"), dao::dbOpenSnapshot);
             !rs->Eof(); rs->MoveNext())
            groups << rs->Fields(0).Value().toString();
        return groups;
    };
    const QSet<QString> previous = groupsOfTheFile();
    shell::MainWindow* w = NewWindow();
    refbook::ReferenceWindow* before = blankor::test::OpenFromMenu(*w, "mnuSpravStud", QStringLiteral("Студенты"));
    ASSERT_NE(before, nullptr);
    const QString other = OtherFile(QStringLiteral("другой.mdb"));
    ui::Dialogs::QueueFile(other);
    w->Item(QStringLiteral("mnuFileOpen"))->trigger();
    ASSERT_EQ(shell::CurrentDatabasePath(), other);

    refbook::ReferenceWindow* students = blankor::test::OpenFromMenu(*w, "mnuSpravStud", QStringLiteral("Студенты"));
    ASSERT_NE(students, nullptr);
    const QSet<QString> groups = groupsOfTheFile();
    int shownGroups = 0;
    for (int i = 0; i < students->Cm1[0]->count(); ++i) {
        // "NAIM(NAIMKZ)"
        const QString text = students->Cm1[0]->itemText(i);
        const QString group = text.left(text.indexOf(QLatin1Char('(')));
        EXPECT_FALSE(previous.contains(group)) << "a group of the previous file: " << text.toStdString();
        shownGroups += groups.contains(group) ? 1 : 0;
    }
    EXPECT_EQ(shownGroups, groups.size());
    for (int i = 0; i < students->Cm1[0]->count(); ++i) {
        students->SelectFilter(0, i);
        QApplication::processEvents();
        for (int r = 0; r < students->Спр->Count(); ++r)
            EXPECT_EQ(students->Спр->SubItem(r, 1), QStringLiteral("Другой"));
    }
}

// The program closed while it opens a file: the close stops the open (as its "Отмена" does), the
// program exits with 0 and leaves no journal beside either file, and the file it did not open is
// not the one the next start opens. The program runs as a child of this test, as the user runs it.
TEST_F(LongCommands, ClosedDuringAnOpenTheProgramExitsCleanly)
{
    if (qEnvironmentVariableIsSet("BLANKOR_CLOSE_CHILD")) {
        // The child: the main window as start-up shows it, File -> Open, then the window closed.
        qputenv("BLANKOR_HOME", qgetenv("BLANKOR_CLOSE_HOME"));
        qputenv("XDG_CONFIG_HOME", qgetenv("BLANKOR_CLOSE_CONFIG"));
        QDir(blankor::test::TempRoot()).removeRecursively();
        shell::SetCurrentDatabase(nullptr);
        shell::SetCurrentDatabase(dao::Database::Open(qEnvironmentVariable("BLANKOR_CLOSE_FROM"), true));
        blankor::test::PrepareReferenceWindows();
        auto* w = new shell::MainWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->Form_Load();
        w->show();
        ui::Dialogs::QueueFile(qEnvironmentVariable("BLANKOR_CLOSE_CHILD"));
        blankor::test::WhenProgressShows when([w](QProgressDialog*) { w->close(); });
        QTimer::singleShot(0, w, [w] { w->Item(QStringLiteral("mnuFileOpen"))->trigger(); });
        // As the program ends: the event loop's result is its exit code, and the open file is
        // closed as the program's objects go.
        EXPECT_EQ(QApplication::exec(), 0);
        return;
    }
    const QString from = OtherFile(QStringLiteral("прежний.mdb"));
    const QString opened = OtherFile(QStringLiteral("новый.mdb"));
    const QByteArray openedBytes = Bytes(opened);
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("BLANKOR_CLOSE_CHILD"), opened);
    e.insert(QStringLiteral("BLANKOR_CLOSE_FROM"), from);
    e.insert(QStringLiteral("BLANKOR_CLOSE_HOME"), qEnvironmentVariable("BLANKOR_HOME"));
    e.insert(QStringLiteral("BLANKOR_CLOSE_CONFIG"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LongCommands.ClosedDuringAnOpenTheProgramExitsCleanly")});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    for (const QString& file : {from, opened})
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal"))) << file.toStdString();
    // The open was stopped: the next start does not open that file.
    EXPECT_NE(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("BD")), Native(opened));
    EXPECT_EQ(Bytes(opened), openedBytes);
}

}  // namespace

namespace {

bool ProgressShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
            return true;
    return false;
}

// The boxes File -> Open shows, each with whether a progress dialog was up under it.
struct Box {
    QString text;
    bool progressUnder = false;
};

std::vector<Box> OpenThroughTheMenu(shell::MainWindow& w, const QString& path)
{
    std::vector<Box> boxes;
    ui::LongWork::SetImmediate(true);
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes.push_back({box->text(), ProgressShown()});
        box->done(QMessageBox::Ok);
    });
    look.start(5);
    // The file is picked as queued; the boxes after it are the program's own, answered above.
    ui::Dialogs::QueueFile(path);
    QTimer::singleShot(0, [] { ui::Dialogs::SetScripted(false); });
    w.Item(QStringLiteral("mnuFileOpen"))->trigger();
    look.stop();
    ui::Dialogs::SetScripted(true);
    ui::LongWork::SetImmediate(false);
    return boxes;
}

}  // namespace

// A file the open refuses (a damaged page): the message that ends File -> Open stands alone, the
// open's dialog closed before it comes; the open database stays the one that was.
TEST_F(LongCommands, TheMessageThatEndsAnOpenHasNoProgressDialogUnderIt)
{
    const QString damaged = OtherFile(QStringLiteral("поврежденный.mdb"));
    {
        auto db = dao::Database::Open(damaged, true);
        db->BeginTrans();
        for (int i = 0; i < 400; ++i)
            db->Execute(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"),
                        {dao::FieldValue(QStringLiteral("Дисциплина %1").arg(i)), dao::FieldValue(QStringLiteral("Пән %1").arg(i))});
        db->CommitTrans();
        db->Close();
    }
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 page = f.size() / 4096 / 2;
        ASSERT_GT(page, 2);
        ASSERT_TRUE(f.seek(page * 4096));
        QByteArray junk(4096, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 37 + 11) & 0xff);
        ASSERT_EQ(f.write(junk), junk.size());
    }
    shell::MainWindow* w = NewWindow();
    const std::vector<Box> boxes = OpenThroughTheMenu(*w, damaged);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Не удалось открыть файл базы данных ") + damaged +
                                 QStringLiteral(". Ошибка: 3343 Нераспознаваемый формат базы данных '") + damaged +
                                 QStringLiteral("'."));
    EXPECT_FALSE(boxes[0].progressUnder);
    EXPECT_EQ(shell::CurrentDatabasePath(), s_path);
}
