// Start-up in a program folder that takes no database (read-only, or a full disk), as the user
// meets it: every message can be answered from the keyboard, the one shown while the database is
// being made stands above the work's dialog, the program ends by itself, and no file is left that
// would pass for a database. The program runs as a child of this test, with real message boxes.
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/startup.h"
#include "support/child_case.h"
#include "support/scoped_mount.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The user at the keyboard: each message box that comes up, once it has the focus, is answered
// with Return, as pressed on the keyboard (through the window system). Each is noted in `notes`:
// whether a work dialog was up and the box stood above it, then its text.
class User final : public QObject {
public:
    explicit User(const QString& notes) : notes_(notes)
    {
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start(50);
    }

private:
    void Look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle() || box == answered_)
            return;
        answered_ = box;
        QProgressDialog* work = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
                work = d;
        const bool above = work && box->windowHandle()->transientParent() == work->windowHandle();
        QFile file(notes_);
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&file);
            out << (work ? (above ? "над работой" : "под работой") : "без работы") << '|'
                << box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
        }
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    }

    QString notes_;
    QTimer timer_;
    QPointer<QMessageBox> answered_;
};

struct Folder {
    const char* name;
    bool full;  // else read-only
    const char* told;  // what the one message says
};

TEST(StartupFolder, OnAFolderThatTakesNoDatabaseEveryMessageIsAnsweredAndTheProgramEnds)
{
    if (qEnvironmentVariableIsSet("BLANKOR_STARTUP_CHILD")) {
        qputenv("BLANKOR_HOME", qgetenv("BLANKOR_STARTUP_CHILD"));
        ui::Dialogs::SetScripted(false);
        // A user who has seen the office notice: what is told about the folder stands alone.
        platform::WriteSetting(QStringLiteral("User"), QStringLiteral("bMesOOo"), QStringLiteral("-1"));
        User user(qEnvironmentVariable("BLANKOR_STARTUP_NOTES"));
        shell::StartupHooks hooks;
        hooks.showSplashModal = [] {};
        hooks.showSplashModeless = [] {};
        EXPECT_EQ(shell::Main(QApplication::arguments(), hooks), shell::StartupOutcome::NoDatabase);
        return;
    }
    for (const Folder& folder : {Folder{"read-only", false, "недоступна для записи"},
                               Folder{"full", true, "при создании файла базы данных"}}) {
        SCOPED_TRACE(folder.name);
        blankor::test::ScopedTmpfs disk(2 * 1024 * 1024);
        BLANKOR_REQUIRE_MOUNT(disk);
        if (folder.full)
            ASSERT_TRUE(disk.FillLeaving(0));
        else
            ASSERT_TRUE(disk.RemountReadOnly());
        const QString notes = QDir(blankor::test::NewTempDir(QStringLiteral("notes"))).filePath(QStringLiteral("boxes.txt"));
        const QStringList boxes = blankor::test::RunCaseInChild(
            QStringLiteral("StartupFolder.OnAFolderThatTakesNoDatabaseEveryMessageIsAnsweredAndTheProgramEnds"),
            {{QStringLiteral("BLANKOR_STARTUP_CHILD"), disk.path()}, {QStringLiteral("BLANKOR_STARTUP_NOTES"), notes}},
            notes, 180000);
        const QString all = boxes.join(QLatin1Char('\n'));
        // Why no database could be made was told once (no second, empty message), and every box
        // that came while the work's dialog was up stood above it.
        EXPECT_EQ(boxes.size(), 1) << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(folder.told))) << all.toStdString();
        for (const QString& box : boxes) {
            EXPECT_FALSE(box.startsWith(QStringLiteral("под работой"))) << box.toStdString();
            EXPECT_FALSE(box.endsWith(QStringLiteral(".."))) << box.toStdString();
        }
        EXPECT_EQ(QDir(disk.path()).entryList({QStringLiteral("*.mdb*")}, QDir::Files), QStringList());
    }
}

}  // namespace
