// The end of the session (SIGTERM) as the program takes it: whatever is up (a message box of a
// command, a modal window, a job that stops, a job that does not), the program ends within seconds
// with status 0. Each case runs in a child process of this test program that takes the end of its
// session as the program does and runs its event loop; the child notes what it saw.
#include "platform/ui/close_deferral.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "support/child_case.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const kCaseVariable = "BLANKOR_SESSION_CASE";

// The child's notes: one line per fact.
void Note(const QString& line)
{
    QFile file(qEnvironmentVariable("BLANKOR_SESSION_NOTES"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

// What the program does when its work does not stop: noted (async-signal-safe), from the watch.
char g_lastResortNote[1024];
void LastResort()
{
    const int fd = ::open(g_lastResortNote, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        static const char line[] = "last resort\n";
        [[maybe_unused]] const ssize_t n = ::write(fd, line, sizeof line - 1);
        ::close(fd);
    }
}

// SIGTERM once `ready` holds (looked at every 20 ms).
void SignalWhen(std::function<bool()> ready)
{
    auto* look = new QTimer(qApp);
    QObject::connect(look, &QTimer::timeout, [look, ready] {
        if (!ready())
            return;
        look->stop();
        ::raise(SIGTERM);
    });
    look->start(20);
}

bool MessageUp()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible();
}

void RunChild(const QString& name)
{
    std::snprintf(g_lastResortNote, sizeof g_lastResortNote, "%s",
                  QFile::encodeName(qEnvironmentVariable("BLANKOR_SESSION_NOTES")).constData());
    const bool stubborn = name == QLatin1String("work that does not stop");
    ui::work::TakeSessionEnd(stubborn ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(120000), &LastResort);
    ui::Dialogs::SetScripted(false);
    QMainWindow main;
    main.resize(400, 300);
    main.show();

    if (name == QLatin1String("message of a command")) {
        SignalWhen(&MessageUp);
        QTimer::singleShot(0, &main, [] {
            const ui::Answer a = ui::Dialogs::Message(QStringLiteral("Удалить строку?"), ui::Buttons::YesNo,
                                                      ui::Icon::Question, {}, nullptr, ui::Answer::No);
            Note(a == ui::Answer::No ? QStringLiteral("answer No") : QStringLiteral("answer other"));
        });
    } else if (name == QLatin1String("modal window of a command")) {
        SignalWhen([] { return QApplication::activeModalWidget() != nullptr; });
        QTimer::singleShot(0, &main, [&main] {
            QDialog card(&main);
            card.setWindowTitle(QStringLiteral("Студент"));
            Note(QStringLiteral("card %1").arg(card.exec()));
        });
    } else if (name == QLatin1String("message during work")) {
        SignalWhen(&MessageUp);
        QTimer::singleShot(0, &main, [] {
            ui::LongWork work(QStringLiteral("Идет проверка файла..."), 1000, true);
            work.ShowNow();
            int done = 0;
            for (; done < 1000 && work.Step(done); ++done) {
                if (done == 2)
                    Note(ui::Dialogs::Message(QStringLiteral("Файл используется другим пользователем."), ui::Buttons::OK,
                                              ui::Icon::Warning) == ui::Answer::OK
                             ? QStringLiteral("answer OK")
                             : QStringLiteral("answer other"));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Note(QStringLiteral("steps %1").arg(done));
        });
    } else if (stubborn) {
        SignalWhen([] { return ui::LongWork::Running(); });
        QTimer::singleShot(0, &main, [] {
            ui::LongWork work(QStringLiteral("Идет сохранение..."), 0, false);
            ui::LongWork::Call([] { std::this_thread::sleep_for(std::chrono::seconds(600)); });
            Note(QStringLiteral("the call ended"));
        });
    }
    const int status = QApplication::exec();
    Note(QStringLiteral("loop ended %1").arg(status));
    Note(main.isVisible() ? QStringLiteral("window up") : QStringLiteral("window closed"));
}

struct Case {
    const char* name;
    std::vector<const char*> notes;   // what the child noted, in order
};

TEST(SessionEnd, TheProgramEndsWithinSecondsWithStatusZeroWhateverIsUp)
{
    if (qEnvironmentVariableIsSet(kCaseVariable)) {
        RunChild(qEnvironmentVariable(kCaseVariable));
        return;
    }
    const Case cases[] = {
        {"message of a command", {"answer No", "loop ended 0", "window closed"}},
        {"modal window of a command", {"card 0", "loop ended 0", "window closed"}},
        {"message during work", {"answer OK", "steps 3", "loop ended 0", "window closed"}},
        // The program ends all the same, through its last resort.
        {"work that does not stop", {"last resort"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString notes = QDir(blankor::test::NewTempDir(QStringLiteral("session"))).filePath(QStringLiteral("notes.txt"));
        QStringList expected;
        for (const char* line : c.notes)
            expected << QString::fromUtf8(line);
        EXPECT_EQ(blankor::test::RunCaseInChild(
                      QStringLiteral("SessionEnd.TheProgramEndsWithinSecondsWithStatusZeroWhateverIsUp"),
                      {{QString::fromLatin1(kCaseVariable), QString::fromUtf8(c.name)},
                       {QStringLiteral("BLANKOR_SESSION_NOTES"), notes}},
                      notes, 60000),
                  expected);
    }
}

}  // namespace
