// The end of the session (SIGTERM, or the window manager's close of the main window under a modal
// window) as the program takes it: whatever is up (a message box of a command, a modal window, a
// job that stops, a job that does not), the program ends within seconds with status 0, every
// question taking the answer that changes nothing; a message of work that a close cancelled is
// logged, not shown. Each case runs in a child process of this test program that takes the end of
// its session as the program does and runs its event loop; the child notes what it saw.
#include "platform/ui/close_deferral.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "support/child_case.h"
#include "support/test_support.h"
#include "support/window_manager.h"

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

// What the program closes at the last resort: noted.
void CloseFiles()
{
    Note(QStringLiteral("files closed"));
}

// What the boxes not shown said: noted.
void LogLine(const QString& line)
{
    Note(QStringLiteral("log: ") + line);
}

// `end` once `ready` holds (looked at every 20 ms); by default SIGTERM.
void SignalWhen(std::function<bool()> ready, std::function<void()> end = [] { ::raise(SIGTERM); })
{
    auto* look = new QTimer(qApp);
    QObject::connect(look, &QTimer::timeout, [look, ready, end] {
        if (!ready())
            return;
        look->stop();
        end();
    });
    look->start(20);
}

QString AnswerText(ui::Answer a)
{
    switch (a) {
    case ui::Answer::Yes: return QStringLiteral("answer Yes");
    case ui::Answer::No: return QStringLiteral("answer No");
    case ui::Answer::Cancel: return QStringLiteral("answer Cancel");
    case ui::Answer::OK: return QStringLiteral("answer OK");
    default: return QStringLiteral("answer other");
    }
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
    const bool stubborn = name.startsWith(QLatin1String("work that does not stop"));
    ui::work::TakeSessionEnd(stubborn ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(120000), &LastResort,
                             &CloseFiles);
    ui::Dialogs::SetScripted(false);
    ui::Dialogs::SetLog(&LogLine);
    QMainWindow main;
    main.resize(400, 300);
    main.show();
    const auto closeMain = [&main] { blankor::test::CloseFromWindowManager(&main); };

    if (name == QStringLiteral("message of a command")) {
        SignalWhen(&MessageUp);
        QTimer::singleShot(0, &main, [] {
            const ui::Answer a = ui::Dialogs::Message(QStringLiteral("Удалить строку?"), ui::Buttons::YesNo,
                                                      ui::Icon::Question, {}, nullptr, ui::Answer::No,
                                                      ui::SafeAnswer{ui::Answer::No});
            Note(a == ui::Answer::No ? QStringLiteral("answer No") : QStringLiteral("answer other"));
        });
    } else if (name == QStringLiteral("modal window of a command")) {
        SignalWhen([] { return QApplication::activeModalWidget() != nullptr; });
        QTimer::singleShot(0, &main, [&main] {
            QDialog card(&main);
            card.setWindowTitle(QStringLiteral("Студент"));
            Note(QStringLiteral("card %1").arg(card.exec()));
        });
    } else if (name == QStringLiteral("message during work")) {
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
    } else if (name == QStringLiteral("question whose Да writes")) {
        SignalWhen(&MessageUp);
        QTimer::singleShot(0, &main, [] {
            Note(AnswerText(ui::Dialogs::Message(QStringLiteral("Очистить список?"), ui::Buttons::YesNo, ui::Icon::Question,
                                                 {}, nullptr, ui::Answer::No, ui::SafeAnswer{ui::Answer::No})));
            Note(AnswerText(ui::Dialogs::Message(QStringLiteral("Сохранить?"), ui::Buttons::YesNoCancel, ui::Icon::Question,
                                                 {}, nullptr, ui::Answer::OK, ui::SafeAnswer{ui::Answer::Cancel})));
        });
    } else if (name == QStringLiteral("question whose Да keeps things as they are")) {
        SignalWhen(&MessageUp);
        QTimer::singleShot(0, &main, [] {
            Note(AnswerText(ui::Dialogs::Message(QStringLiteral("Оставить пустые строки?"), ui::Buttons::YesNo,
                                                 ui::Icon::Question, {}, nullptr, ui::Answer::No,
                                                 ui::SafeAnswer{ui::Answer::Yes})));
        });
    } else if (name == QStringLiteral("window manager's close under a modal window")) {
        SignalWhen([] { return QApplication::activeModalWidget() != nullptr; }, closeMain);
        QTimer::singleShot(0, &main, [&main] {
            QDialog card(&main);
            card.setWindowTitle(QStringLiteral("Студент"));
            Note(QStringLiteral("card %1").arg(card.exec()));
        });
    } else if (name == QStringLiteral("window manager's close under a question")) {
        SignalWhen(&MessageUp, closeMain);
        QTimer::singleShot(0, &main, [] {
            Note(AnswerText(ui::Dialogs::Message(QStringLiteral("Удалить строку?"), ui::Buttons::YesNo, ui::Icon::Question,
                                                 {}, nullptr, ui::Answer::No, ui::SafeAnswer{ui::Answer::No})));
        });
    } else if (name == QStringLiteral("message of work a close cancelled")) {
        SignalWhen(
            [] {
                if (!ui::LongWork::Running())
                    return false;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
                        return true;
                return false;
            },
            closeMain);
        QTimer::singleShot(0, &main, [] {
            int done = 0;
            {
                ui::LongWork work(QStringLiteral("Идет выгрузка списка..."), 1000, true);
                work.ShowNow();
                for (; done < 1000 && work.Step(done); ++done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Note(done < 1000 ? QStringLiteral("work cancelled") : QStringLiteral("work done"));
            ui::Dialogs::Message(QStringLiteral("Печатная форма не создана: работа отменена."), ui::Buttons::OK,
                                 ui::Icon::Warning);
            Note(ui::Dialogs::LastShown() && ui::Dialogs::LastShown()->unshown ? QStringLiteral("message not shown")
                                                                              : QStringLiteral("message shown"));
        });
    } else if (name == QStringLiteral("work that does not stop")) {
        SignalWhen([] { return ui::LongWork::Running(); });
        QTimer::singleShot(0, &main, [] {
            ui::LongWork work(QStringLiteral("Идет сохранение..."), 0, false);
            ui::LongWork::Call([] { std::this_thread::sleep_for(std::chrono::seconds(600)); });
            Note(QStringLiteral("the call ended"));
        });
    } else if (name == QStringLiteral("work that does not stop, on the window's thread")) {
        SignalWhen([] { return ui::LongWork::Running(); });
        QTimer::singleShot(0, &main, [] {
            ui::LongWork work(QStringLiteral("Идет сохранение..."), 0, false);
            for (int done = 0;; ++done) {
                work.Step(done);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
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
        {"message of a command",
         {"log: Завершение сеанса: на вопрос \"Удалить строку?\" принят ответ \"Нет\"", "answer No", "loop ended 0",
          "window closed"}},
        {"modal window of a command", {"card 0", "loop ended 0", "window closed"}},
        {"message during work",
         {"log: Завершение сеанса: сообщение закрыто: Файл используется другим пользователем.", "answer OK", "steps 3",
          "loop ended 0", "window closed"}},
        // Every question takes the answer that changes nothing, whatever Enter would press.
        {"question whose Да writes",
         {"log: Завершение сеанса: на вопрос \"Очистить список?\" принят ответ \"Нет\"", "answer No",
          "log: Завершение сеанса: на вопрос \"Сохранить?\" принят ответ \"Отмена\"", "answer Cancel", "loop ended 0",
          "window closed"}},
        {"question whose Да keeps things as they are",
         {"log: Завершение сеанса: на вопрос \"Оставить пустые строки?\" принят ответ \"Да\"", "answer Yes",
          "loop ended 0", "window closed"}},
        // The window manager's close of the main window, which a modal window blocks, is taken.
        {"window manager's close under a modal window", {"card 0", "loop ended 0", "window closed"}},
        {"window manager's close under a question",
         {"log: Завершение сеанса: на вопрос \"Удалить строку?\" принят ответ \"Нет\"", "answer No", "loop ended 0",
          "window closed"}},
        // The close of the main window cancels the work; what the work has to say goes to the log.
        {"message of work a close cancelled",
         {"work cancelled", "log: Окно закрывается: сообщение не показано: Печатная форма не создана: работа отменена.",
          "message not shown", "loop ended 0", "window closed"}},
        // The program ends all the same, through its last resort; its files are closed where no
        // call made off the window's thread may be using them.
        {"work that does not stop", {"last resort"}},
        {"work that does not stop, on the window's thread", {"last resort", "files closed"}},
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
