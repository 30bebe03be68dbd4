// File -> Open, Save as, Compact and the archive on a disk that stops answering: the window keeps
// answering (its event loop runs while the work waits for the disk), the command's dialog shows
// with "Отмена", and "Отмена" leaves every file as it was, with nothing of the work beside it (no
// copy, no hidden part file, no journal), the open database still open and usable.
#include "data/app_database.h"
#include "data/check_db_structure.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"
#include "support/progress_watch.h"
#include "support/reference_windows.h"
#include "support/slow_disk.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file of a folder, hidden ones too.
QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A database of an earlier build (its base tables only: File -> Open upgrades it, writing to it)
// with a user and `students` students, closed.
void OlderFile(const QString& path, int students)
{
    ASSERT_TRUE(CheckDbStructure(path, true));
    auto db = dao::Database::Open(path, true);
    db->BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO USERS (NAIM) VALUES ('прежний')"));
    for (int i = 1; i <= students; ++i)
        db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM) VALUES (1, ?)"), {dao::FieldValue(QStringLiteral("Студент %1").arg(i))});
    db->CommitTrans();
    db->Close();
}

// One command of the main window on its files, made anew for each run.
struct Command {
    const char* name;
    const char* item;          // the menu item
    const char* text;          // its dialog's text
    const char* notDone;       // the status line after "Отмена"
    bool opensAnotherFile = false;
    bool overAFile = false;    // Save as over an existing database file
};

class SlowDiskCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Every connection of the suite is opened through the slow disk.
        blankor::test::SlowDisk install;
        QString made;
        ASSERT_TRUE(CreateNewDatabase(made, 1));
        CloseDatabase();
        s_template = new QString(made);
    }

    // The files of one run: the open database (a copy of the suite's), the file Open opens and the
    // file Save as replaces, in folders of their own; the main window over the open database.
    void Prepare(const Command& c)
    {
        blankor::test::PrepareReferenceWindows();
        ui::Dialogs::ClearScript();
        sourceFolder = blankor::test::NewTempDir(QStringLiteral("source"));
        source = QDir(sourceFolder).filePath(QStringLiteral("колледж.mdb"));
        ASSERT_TRUE(QFile::copy(*s_template, source));
        otherFolder = blankor::test::NewTempDir(QStringLiteral("other"));
        other = QDir(otherFolder).filePath(c.overAFile ? QStringLiteral("итог.mdb") : QStringLiteral("другая.mdb"));
        if (c.opensAnotherFile || c.overAFile)
            OlderFile(other, 2000);
        else
            other.clear();
        archive = platform::ProgramPath(QStringLiteral("Архив"));
        QDir().mkpath(archive);
        sourceBytes = Bytes(source);
        otherBytes = other.isEmpty() ? QByteArray() : Bytes(other);
        shell::SetCurrentDatabase(dao::Database::Open(source, true));
        before = Listing();
        window = new shell::MainWindow;
        window->Form_Load();
        window->resize(900, 600);
        window->show();
        QApplication::processEvents();
        if (c.opensAnotherFile || c.overAFile)
            ui::Dialogs::QueueFile(other);
        else if (QByteArray(c.item) == "mnuFileSaveAs")
            ui::Dialogs::QueueFile(QDir(otherFolder).filePath(QStringLiteral("копия.mdb")));
    }

    void Finish()
    {
        blankor::test::CloseMainWindow(window);
        shell::SetCurrentDatabase(nullptr);
    }

    // The files of the folders the commands read and write.
    QStringList Listing() const
    {
        QStringList out;
        for (const QString& folder : {sourceFolder, otherFolder, archive})
            for (const QString& name : Files(folder))
                out << QDir(folder).filePath(name);
        return out;
    }

    static QString* s_template;
    QString sourceFolder, source, otherFolder, other, archive;
    QByteArray sourceBytes, otherBytes;
    QStringList before;
    shell::MainWindow* window = nullptr;
};

QString* SlowDiskCommands::s_template = nullptr;

const Command kCommands[] = {
    {"File -> Open", "mnuFileOpen", "Идет открытие базы данных...",
     "База данных не открыта. Продолжается работа с прежней базой данных.", true, false},
    {"Save as", "mnuFileSaveAs", "Идет сохранение базы данных...", "База данных не сохранена.", false, false},
    {"Save as over a file", "mnuFileSaveAs", "Идет сохранение базы данных...", "База данных не сохранена.", false, true},
    {"Compact", "mnuToolsAcc", "Идет сжатие базы данных...", "База данных не сжата.", false, false},
    {"Archive", "mnuToolsArh", "Идет архивирование базы данных...", "База данных не архивирована.", false, false},
};

}  // namespace

// Each command on a disk that stops answering at its first read or write, again half-way through
// the reads and writes the command makes, and at its first write of the journal of the file it
// opens or replaces: while the disk holds the work, the window's event loop goes on running and the
// dialog shows with "Отмена"; "Отмена" ends the command with nothing changed and nothing left.
TEST_F(SlowDiskCommands, EachCommandShowsItsDialogAndLeavesEverythingOnCancel)
{
    blankor::test::SlowDisk disk;
    for (const Command& c : kCommands) {
        // How many reads and writes the command makes when it runs to its end.
        long long all = 0;
        {
            SCOPED_TRACE(std::string(c.name) + ": to its end");
            Prepare(c);
            const long long start = disk.Count(), window = disk.OnThisThread();
            this->window->Item(QString::fromLatin1(c.item))->trigger();
            all = disk.Count() - start;
            EXPECT_NE(this->window->StatusText(), QString::fromUtf8(c.notDone));
            // Every read and write of the command was made off the window's thread.
            EXPECT_EQ(disk.OnThisThread() - window, 0);
            Finish();
        }
        ASSERT_GT(all, 2);
        // Where the disk stops: at a read or write of the command's, counted from its first; or at
        // the first write of the other file's journal (the lock that Open and Save as over a file
        // take writes it, before any change of the file).
        std::vector<std::pair<std::string, std::function<void()>>> stops;
        for (const long long from : {1LL, all / 2})
            stops.push_back({"at its read or write " + std::to_string(from) + " of " + std::to_string(all),
                             [&disk, from] { disk.HoldFrom(from); }});
        if (c.opensAnotherFile || c.overAFile)
            stops.push_back({"at the first write of the other file's journal", [&disk, &c] {
                                 disk.HoldWritesTo(c.overAFile ? "итог.mdb-journal" : "другая.mdb-journal");
                             }});
        for (const auto& [where, stop] : stops) {
            SCOPED_TRACE(std::string(c.name) + ": the disk stops " + where);
            const bool first = &stop == &stops.front().second;
            Prepare(c);
            int ticks = 0;        // the window's event loop, while the disk holds the work
            int shownAt = -1;     // the tick the dialog was first seen at
            int pressedAt = -1;   // the tick "Отмена" was pressed at
            bool held = false, pressed = false;
            QString shown, stopping;
            QTimer look;
            look.setInterval(10);
            const auto shot = [&](const QString& name) {
                if (!qEnvironmentVariableIsEmpty("BLANKOR_SHOTS") && first)
                    window->screen()->grabWindow(0).save(QDir(qEnvironmentVariable("BLANKOR_SHOTS"))
                                                             .filePath(QStringLiteral("slow-disk-%1%2-%3.png")
                                                                           .arg(QString::fromLatin1(c.item),
                                                                                QString::fromLatin1(c.overAFile ? "-over" : ""), name)));
            };
            QObject::connect(&look, &QTimer::timeout, [&] {
                held = held || disk.Waiting() > 0;
                if (!held || disk.Waiting() == 0)
                    return;
                ++ticks;
                if (pressed) {
                    // Stopping, the disk still holding the work: the dialog says so.
                    if (ticks < pressedAt + 10)
                        return;
                    for (QProgressDialog* d : blankor::test::ShownProgressDialogs())
                        stopping = d->labelText();
                    shot(QStringLiteral("stopping"));
                    disk.Release();
                    return;
                }
                if (ticks < 20)
                    return;
                for (QProgressDialog* d : blankor::test::ShownProgressDialogs()) {
                    // It stays up, painted, as the event loop goes on.
                    if (shownAt < 0)
                        shownAt = ticks;
                    if (ticks < shownAt + 10)
                        continue;
                    shown = d->labelText();
                    shot(QStringLiteral("shown"));
                    pressed = blankor::test::PressCancel(d);
                    pressedAt = ticks;
                }
            });
            look.start();
            stop();
            window->Item(QString::fromLatin1(c.item))->trigger();
            look.stop();
            disk.Release();
            EXPECT_TRUE(held);
            EXPECT_TRUE(pressed) << "no dialog with \"Отмена\" while the disk held the work";
            EXPECT_FALSE(disk.Expired()) << "the window waited for the disk";
            EXPECT_EQ(shown, QString::fromUtf8(c.text));
            EXPECT_EQ(stopping, QString::fromUtf8(c.text) + QStringLiteral("\nОперация прерывается..."));
            EXPECT_EQ(window->StatusText(), QString::fromUtf8(c.notDone));
            // Nothing to tell: the user stopped it.
            for (const ui::ShownBox& box : ui::Dialogs::Shown())
                EXPECT_NE(box.kind, ui::ShownBox::Message) << box.text.toStdString();
            // Nothing of the work is left beside the files; the open database is the one that was.
            EXPECT_EQ(Listing(), before);
            ASSERT_TRUE(shell::CurrentDatabase());
            EXPECT_EQ(shell::CurrentDatabasePath(), source);
            EXPECT_TRUE(shell::SqlHasRows(QStringLiteral("SELECT * FROM SPBALL")));
            Finish();
            EXPECT_EQ(Bytes(source), sourceBytes);
            if (!other.isEmpty()) {
                EXPECT_EQ(Bytes(other), otherBytes);
            }
        }
    }
}
