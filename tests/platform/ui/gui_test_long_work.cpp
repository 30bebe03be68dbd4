// Long work as the user meets it: its dialog, the commands that are off while it runs, the
// windows closed in the middle of it, and its calls that block.
#include "platform/ui/long_work.h"
#include "platform/ui/close_deferral.h"
#include "platform/ui/dialogs.h"
#include "support/child_case.h"
#include "support/progress_watch.h"
#include "support/test_support.h"
#include "support/window_manager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <stdexcept>
#include <time.h>
#include <vector>

namespace {

using blankor::test::WhenProgressShows;

const QString kText = QStringLiteral("Идет работа...");

// A main window with a menu item, a toolbar button, a push button and a child window, each
// counting what it runs.
struct Window {
    Window()
    {
        main.setAttribute(Qt::WA_DeleteOnClose, false);
        QMenu* menu = main.menuBar()->addMenu(QStringLiteral("&Файл"));
        item = menu->addAction(QStringLiteral("Открыть"));
        off = menu->addAction(QStringLiteral("Недоступно"));
        off->setEnabled(false);
        tool = main.addToolBar(QStringLiteral("Панель"))->addAction(QStringLiteral("Студенты"));
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        auto* inner = new QWidget;
        button = new QPushButton(QStringLiteral("Удалить"), inner);
        child = area->addSubWindow(inner);
        for (QAction* a : {item, off, tool})
            QObject::connect(a, &QAction::triggered, [this] { ++ran; });
        QObject::connect(button, &QPushButton::clicked, [this] { ++ran; });
        main.resize(600, 400);
        main.show();
        child->show();
    }
    QMainWindow main;
    QAction* item;
    QAction* off;
    QAction* tool;
    QPushButton* button;
    QPointer<QMdiSubWindow> child;
    int ran = 0;
};

// Steps of GUI-thread work until it is cancelled; the number of steps it made.
int RunSteps(ui::LongWork& work, int steps, const std::function<void(int)>& each = {})
{
    int done = 0;
    for (; done < steps && work.Step(done); ++done)
        if (each)
            each(done);
    return done;
}

// Escape, the close button and reject(): nothing on a dialog without "Отмена"; "Отмена" on one with
// it, the dialog staying up (its button off) until the work has stopped.
TEST(LongWork, ADialogWithoutOtmenaStaysAndOneWithItTakesEveryWayOutAsOtmena)
{
    struct Way {
        const char* name;
        std::function<void(QProgressDialog*)> act;
    };
    const Way ways[] = {
        {"Escape", [](QProgressDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close button", [](QProgressDialog* d) { d->close(); }},
        {"reject", [](QProgressDialog* d) { d->reject(); }},
        {"Отмена", [](QProgressDialog* d) { blankor::test::PressCancel(d); }},
    };
    for (const bool cancellable : {false, true}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.name) + (cancellable ? ", with Отмена" : ", without Отмена"));
            WhenProgressShows when([&way](QProgressDialog* d) { QTimer::singleShot(0, d, [d, &way] { way.act(d); }); });
            ui::LongWork work(kText, 10, cancellable);
            bool shownThroughout = true;
            const int steps = RunSteps(work, 10, [&](int) { shownThroughout = shownThroughout && work.Dialog()->isVisible(); });
            // As the work stops (or ends): the dialog still up, saying what happens.
            QProgressDialog* d = work.Dialog();
            ASSERT_TRUE(d);
            shownThroughout = shownThroughout && d->isVisible();
            const QString label = d->labelText();
            const auto* b = d->findChild<QPushButton*>();
            const bool buttonOn = b && b->isVisible() && b->isEnabled();
            EXPECT_EQ(when.Shown(), 1);
            EXPECT_TRUE(shownThroughout);
            EXPECT_EQ(work.Cancelled(), cancellable);
            EXPECT_EQ(steps < 10, cancellable);
            EXPECT_EQ(label, kText);
            if (cancellable) {
                EXPECT_FALSE(buttonOn);
            }
        }
    }
    EXPECT_FALSE(ui::LongWork::Running());
}

// While work runs, the other windows' commands are off and a command pressed by code is not
// taken; afterwards they are on again, except what was off before.
TEST(LongWork, CommandsAreOffAndNotTakenWhileWorkRuns)
{
    Window w;
    bool offMeanwhile = false;
    {
        ui::LongWork work(kText, 0, false);
        ASSERT_TRUE(ui::LongWork::Running());
        offMeanwhile = !w.item->isEnabled() && !w.tool->isEnabled() && !w.button->isEnabled();
        w.item->trigger();
        w.tool->trigger();
        w.button->click();
        QTest::keyClick(w.button, Qt::Key_Space);
        ui::LongWork::Call([&w] { QMetaObject::invokeMethod(w.item, &QAction::trigger, Qt::QueuedConnection); });
        work.Step(0);
    }
    EXPECT_TRUE(offMeanwhile);
    EXPECT_EQ(w.ran, 0);
    EXPECT_FALSE(ui::LongWork::Running());
    EXPECT_TRUE(w.item->isEnabled());
    EXPECT_TRUE(w.tool->isEnabled());
    EXPECT_TRUE(w.button->isEnabled());
    EXPECT_FALSE(w.off->isEnabled());
    w.item->trigger();
    w.button->click();
    EXPECT_EQ(w.ran, 2);
}

// A window closed while work runs stays until the work has ended (cancelled where it offers
// "Отмена", waited for where it does not), the dialog says so, and it closes once the command has
// returned. The same for a child window, and for a close that the window manager sends (its close
// of a window that a modal one blocks Qt would drop), in work by steps and in a call that blocks.
TEST(LongWork, AWindowClosedDuringWorkClosesOnceTheWorkHasEnded)
{
    for (const bool byWindowManager : {false, true}) {
    for (const bool blocking : {false, true}) {
    for (const bool cancellable : {false, true}) {
        for (const bool main : {true, false}) {
            if ((byWindowManager || blocking) && !main)
                continue;
            SCOPED_TRACE(std::string(main ? "main window" : "child window") + (cancellable ? ", with Отмена" : "") +
                         (byWindowManager ? ", by the window manager" : "") + (blocking ? ", in a blocking call" : ""));
            Window w;
            QWidget* closed = main ? static_cast<QWidget*>(&w.main) : w.child.data();
            WhenProgressShows when([closed, byWindowManager](QProgressDialog* d) {
                QTimer::singleShot(0, d, [closed, byWindowManager] {
                    if (byWindowManager)
                        EXPECT_TRUE(blankor::test::CloseFromWindowManager(closed));
                    else
                        closed->close();
                });
            });
            bool stayed = true;
            QString label;
            int steps = 0;
            {
                ui::LongWork work(kText, 10, cancellable);
                if (blocking) {
                    // A call that stops once cancelled, or after a while when it cannot be.
                    const std::atomic<bool>& cancel = work.CancelFlag();
                    ui::LongWork::Call([&cancel, cancellable] {
                        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(cancellable ? 60 : 1);
                        while (!cancel && std::chrono::steady_clock::now() < until)
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    });
                    steps = cancellable && work.Cancelled() ? 0 : 10;
                    stayed = closed->isVisible();
                } else {
                    steps = RunSteps(work, 10, [&](int) { stayed = stayed && closed->isVisible(); });
                }
                label = work.Dialog()->labelText();
                if (!qEnvironmentVariableIsEmpty("BLANKOR_SHOTS"))
                    work.Dialog()->grab().save(QDir(qEnvironmentVariable("BLANKOR_SHOTS"))
                                                   .filePath(QStringLiteral("long_work_closing_%1.png").arg(cancellable)));
                EXPECT_EQ(work.Cancelled(), cancellable);
            }
            EXPECT_TRUE(stayed);
            EXPECT_EQ(steps < 10, cancellable);
            EXPECT_TRUE(label.endsWith(QStringLiteral("\nОкно будет закрыто, когда работа завершится."))) << label.toStdString();
            // The command that ran the work has not returned yet: the window is there.
            EXPECT_TRUE(closed->isVisible());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.child || !closed->isVisible(); }, 30000));
        }
    }
    }
    }
}

// A command begun outside any event loop (start-up, or code that presses it) whose window was
// closed during its work, and that goes on after the work with a wait of its own (a call, work
// handed elsewhere): its window closes once the command has returned, never in that wait, however
// long the wait is.
TEST(LongWork, AWindowClosedDuringWorkStaysThroughTheCommandsLaterWaits)
{
    ASSERT_EQ(QThread::currentThread()->loopLevel(), 0);
    for (const bool handedElsewhere : {false, true}) {
        SCOPED_TRACE(handedElsewhere ? "work handed elsewhere" : "a call");
        Window w;
        {
            ui::LongWork work(kText, 0, false);
            w.main.close();
            EXPECT_TRUE(w.main.isVisible());
        }
        // The wait lasts until the window's thread has served its timers well past the time a
        // close put off is first tried again.
        std::atomic<int> ticks{0};
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(50);
        const auto longWait = [&ticks] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (ticks < 6 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        bool stayed = false;
        if (handedElsewhere) {
            std::thread elsewhere;
            ui::LongWork::Await([&](std::function<void()> done) {
                elsewhere = std::thread([&longWait, done = std::move(done)] {
                    longWait();
                    done();
                });
            });
            stayed = w.main.isVisible();
            elsewhere.join();
        } else {
            ui::LongWork::Call(longWait);
            stayed = w.main.isVisible();
        }
        tick.stop();
        EXPECT_GE(ticks, 6);
        EXPECT_TRUE(stayed);
        // The command has returned: the window closes.
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.main.isVisible(); }, 30000));
    }
}

// The end of the session (SIGTERM) while work runs: the work stops where it offers "Отмена" and is
// waited for where it does not, the dialog says the window will close, and then the windows close.
TEST(LongWork, TheSessionsEndDuringWorkStopsItAndClosesTheWindows)
{
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable ? "with Отмена" : "without Отмена");
        Window w;
        QString label;
        int steps = 0;
        {
            ui::LongWork work(kText, 10, cancellable);
            work.ShowNow();
            steps = RunSteps(work, 10, [&](int done) {
                if (done == 1)
                    ::raise(SIGTERM);
                if (done == 5 || done == 1)
                    QTest::qWait(50);
            });
            label = work.Dialog()->labelText();
        }
        EXPECT_EQ(steps < 10, cancellable);
        EXPECT_TRUE(label.endsWith(QStringLiteral("\nОкно будет закрыто, когда работа завершится."))) << label.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.main.isVisible(); }, 30000));
    }
}

// The end of the session while a job's message is up: the box takes the answer that changes
// nothing (whatever Enter would press), a box asked for afterwards takes it at once (unshown), the
// work stops where it offers "Отмена" and is waited for where it does not, and the windows close.
TEST(LongWork, TheSessionsEndAnswersTheMessageThatIsUpDuringWork)
{
    struct Case {
        const char* name;
        ui::Buttons buttons;
        ui::Answer defaultButton;
        ui::Answer expected;
        bool cancellable;
    };
    const Case cases[] = {
        {"OK", ui::Buttons::OK, ui::Answer::OK, ui::Answer::OK, true},
        {"Да/Нет, Нет by default", ui::Buttons::YesNo, ui::Answer::No, ui::Answer::No, true},
        {"Да/Нет/Отмена, the first by default", ui::Buttons::YesNoCancel, ui::Answer::OK, ui::Answer::Cancel, false},
        {"Повтор/Отмена, Отмена by default", ui::Buttons::RetryCancel, ui::Answer::Cancel, ui::Answer::Cancel, true},
    };
    ui::Dialogs::SetScripted(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        int boxesUp = 0;
        bool stuck = false;
        QPointer<QMessageBox> signalled;
        QElapsedTimer sinceSignal;
        // The signal comes while the box is up; any other box that comes up is counted and closed,
        // and so is one still up long after the signal, so that the test cannot hang on it.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box == signalled && box->isVisible() && sinceSignal.elapsed() > 20000) {
                stuck = true;
                box->done(0);
            }
            if (!box || !box->isVisible() || box == signalled)
                return;
            ++boxesUp;
            if (!signalled) {
                signalled = box;
                sinceSignal.start();
                ::raise(SIGTERM);
            } else {
                box->done(0);
            }
        });
        look.start(20);
        std::optional<ui::Answer> answer;
        std::optional<ui::Answer> later;
        int steps = 0;
        {
            ui::LongWork work(kText, 10, c.cancellable);
            work.ShowNow();
            steps = RunSteps(work, 10, [&](int done) {
                if (done != 1)
                    return;
                answer = ui::Dialogs::Message(QStringLiteral("Файл используется другим пользователем."), c.buttons,
                                              ui::Icon::Warning, {}, nullptr, c.defaultButton, ui::SafeAnswer{c.expected});
                later = ui::Dialogs::Message(QStringLiteral("Продолжить?"), ui::Buttons::YesNo, ui::Icon::Question, {},
                                             nullptr, ui::Answer::No, ui::SafeAnswer{ui::Answer::No});
            });
        }
        EXPECT_FALSE(stuck);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(later, ui::Answer::No);
        EXPECT_EQ(boxesUp, 1);
        EXPECT_EQ(steps < 10, c.cancellable);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.main.isVisible(); }, 30000));
        look.stop();
        // The session went on (a test's): boxes show again.
        EXPECT_FALSE(ui::work::SessionEnding());
    }
    ui::Dialogs::SetScripted(true);
}

// The dialog shows by itself during a call that blocks, once the work has run its half second
// (nothing makes it show at once here).
TEST(LongWork, TheDialogShowsDuringACallThatBlocks)
{
    ui::LongWork work(kText, 0, false);
    std::atomic<bool> shown{false};
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (work.Dialog() && work.Dialog()->isVisible())
            shown = true;
    });
    look.start(10);
    ui::LongWork::Call([&shown] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!shown && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_TRUE(shown);
    ASSERT_TRUE(work.Dialog());
    EXPECT_EQ(work.Dialog()->labelText(), kText);
    EXPECT_EQ(work.Dialog()->windowTitle(), ui::kProgramTitle);
}

// The dialog of work of the main window bears the program's caption, also while the main
// window's title carries a child window's.
TEST(LongWork, TheDialogOfTheMainWindowsWorkBearsTheProgramsCaption)
{
    Window w;
    w.main.setWindowTitle(ui::kProgramTitle + QStringLiteral(" - [Студенты]"));
    ui::LongWork work(kText, 0, false, w.child.data());
    work.ShowNow();
    ASSERT_TRUE(work.Dialog());
    EXPECT_EQ(work.Dialog()->windowTitle(), ui::kProgramTitle);
}

// A window made while work runs, the work's dialog standing above it, and closed before the work
// ends: the dialog stays the work's, and the work ends as it would have.
TEST(LongWork, AWindowMadeAndClosedDuringWorkLeavesTheDialogToTheWork)
{
    Window w;
    ui::LongWork work(kText, 10, false, &w.main);
    auto* made = new QWidget;
    made->setAttribute(Qt::WA_DeleteOnClose);
    made->setWindowTitle(QStringLiteral("Сделано"));
    made->show();
    {
        ui::LongWork stage(QStringLiteral("Идет проверка..."), 0, false, made);
        stage.ShowNow();
        EXPECT_EQ(stage.Dialog()->labelText(), QStringLiteral("Идет проверка..."));
        EXPECT_EQ(stage.Dialog()->windowTitle(), QStringLiteral("Сделано"));
    }
    QPointer<QWidget> gone(made);
    made->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gone; }, 30000));
    EXPECT_EQ(RunSteps(work, 10), 10);
    ASSERT_TRUE(work.Dialog());
    EXPECT_TRUE(work.Dialog()->isVisible());
    EXPECT_EQ(work.Dialog()->labelText(), kText);
}

// What the program turns off while work runs stays off after it; what it turns on is on after it
// (and off until then).
TEST(LongWork, WhatTheProgramTurnsOffDuringWorkStaysOff)
{
    Window w;
    auto* other = new QPushButton(QStringLiteral("Печать"), w.button->parentWidget());
    auto* later = w.main.menuBar()->actions().first()->menu()->addAction(QStringLiteral("Позже"));
    later->setEnabled(false);
    // The widget that had the keyboard has it again after the work.
    auto* typing = new QLineEdit(w.button->parentWidget());
    typing->show();
    w.main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.main));
    typing->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing->hasFocus(); }, 30000));
    {
        ui::LongWork work(kText, 0, false);
        work.ShowNow();
        w.button->setEnabled(false);
        later->setEnabled(true);
        EXPECT_FALSE(later->isEnabled());
        EXPECT_TRUE(work.Step(0));
    }
    EXPECT_FALSE(w.button->isEnabled());
    EXPECT_TRUE(other->isEnabled());
    EXPECT_TRUE(later->isEnabled());
    EXPECT_TRUE(w.item->isEnabled());
    EXPECT_FALSE(w.off->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return typing->hasFocus(); }, 30000));
    w.button->click();
    EXPECT_EQ(w.ran, 0);
}

// A message shown from inside the work stands above the work's dialog and takes the answer that
// the user gives it with the keyboard.
TEST(LongWork, AMessageDuringWorkStandsAboveItsDialogAndTakesTheAnswer)
{
    Window w;
    ui::Dialogs::SetScripted(false);
    ui::LongWork work(kText, 0, false, &w.main);
    work.ShowNow();
    QString text;
    bool enabled = false;
    bool aboveTheDialog = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answer.stop();
        text = box->text();
        enabled = box->isEnabled();
        aboveTheDialog = box->windowHandle() && box->windowHandle()->transientParent() == work.Dialog()->windowHandle();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    answer.start(20);
    const ui::Answer a = ui::Dialogs::Message(QStringLiteral("Сохранить?"), ui::Buttons::YesNo, ui::Icon::Question, {}, &w.main,
                                              ui::Answer::No, ui::SafeAnswer{ui::Answer::No});
    ui::Dialogs::SetScripted(true);
    EXPECT_EQ(text, QStringLiteral("Сохранить?"));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(aboveTheDialog);
    EXPECT_EQ(a, ui::Answer::No);
}

// A call that blocks runs on another thread and gives its result or its exception back here,
// with running work or without.
TEST(LongWork, CallsThatBlockRunOffTheGuiThread)
{
    QThread* here = QThread::currentThread();
    EXPECT_NE(ui::LongWork::Call([] { return QThread::currentThread(); }), here);
    EXPECT_THROW(ui::LongWork::Call([] { throw std::runtime_error("диск полон"); }), std::runtime_error);
    ui::LongWork work(kText, 0, false);
    EXPECT_NE(ui::LongWork::Call([] { return QThread::currentThread(); }), here);
    EXPECT_EQ(ui::LongWork::Call([] { return 7 * 6; }), 42);
    EXPECT_THROW(ui::LongWork::Call([] { throw std::runtime_error("диск полон"); }), std::runtime_error);
    // A stage of the same work: one dialog, its own text while it lives.
    work.ShowNow();
    {
        ui::LongWork stage(QStringLiteral("Идет проверка..."), 0, false);
        EXPECT_EQ(work.Dialog()->labelText(), QStringLiteral("Идет проверка..."));
    }
    EXPECT_EQ(work.Dialog()->labelText(), kText);
}

// Without running work (no dialog) the window's thread waits for a call that blocks as it does in
// work: the windows are served meanwhile (their timers, their painting), and no input is taken
// until the call has ended; a close that the window manager sends meanwhile is taken after it.
TEST(LongWork, ACallThatBlocksWithoutWorkTakesNoInputMeanwhile)
{
    Window w;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    QTimer::singleShot(20, &w.main, [&w] { EXPECT_TRUE(blankor::test::CloseFromWindowManager(&w.main)); });
    QThread* ran = ui::LongWork::Call([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return QThread::currentThread();
    });
    EXPECT_NE(ran, QThread::currentThread());
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(w.main.isVisible());
    EXPECT_FALSE(ui::LongWork::Running());
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.main.isVisible(); }, 5000));
}

// A call made outside any job that runs long becomes a job of its own after about a second: its
// dialog shows the caller's text (a plain one when it gives none), the windows' commands are off
// meanwhile, "Отмена" is offered only where the call can stop and stops it, and a window closed
// meanwhile closes once the command has returned.
TEST(LongWork, ACallOutsideAnyJobShowsTheWorkDialogAfterAboutASecond)
{
    struct Case {
        const char* name;
        QString text;      // empty: the caller gives none
        bool cancellable;
        bool closed;       // the window manager closes the main window once the dialog is up
    };
    const Case cases[] = {
        {"no text, no Отмена, the window closed meanwhile", {}, false, true},
        {"its text, Отмена", QStringLiteral("Идет чтение параметров учреждения..."), true, false},
    };
    const QString closingNote = QStringLiteral("\nОкно будет закрыто, когда работа завершится.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        std::atomic<bool> cancel{false};
        std::atomic<bool> proceed{false};  // what the case does with the dialog is done
        QElapsedTimer clock;
        qint64 shownAfter = -1;
        QString label;
        bool offered = false;
        bool commandsOff = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            const QList<QProgressDialog*> shown = blankor::test::ShownProgressDialogs();
            if (shown.isEmpty() || proceed)
                return;
            QProgressDialog* d = shown.first();
            if (shownAfter < 0) {
                shownAfter = clock.elapsed();
                label = d->labelText();
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    offered = offered || (b->isVisible() && b->text() == QStringLiteral("Отмена"));
                commandsOff = !w.item->isEnabled() && !w.button->isEnabled();
                if (!qEnvironmentVariableIsEmpty("BLANKOR_SHOTS"))
                    d->grab().save(QDir(qEnvironmentVariable("BLANKOR_SHOTS"))
                                       .filePath(QStringLiteral("long_work_call_%1.png").arg(c.cancellable)));
                if (c.closed) {
                    EXPECT_TRUE(blankor::test::CloseFromWindowManager(&w.main));
                } else if (c.cancellable) {
                    EXPECT_TRUE(blankor::test::PressCancel(d));
                }
                return;
            }
            if (!c.closed || d->labelText().endsWith(closingNote))
                proceed = true;
        });
        look.start(10);
        // Runs until the case is done with the dialog, until cancelled, or for ten seconds at most.
        const auto work = [&proceed, &cancel] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!proceed && !cancel && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return cancel ? QStringLiteral("stopped") : QStringLiteral("done");
        };
        clock.start();
        const QString result = c.text.isEmpty()
                                   ? ui::LongWork::Call(work)
                                   : ui::LongWork::Call({c.text, c.cancellable ? &cancel : nullptr}, work);
        look.stop();
        std::printf("the dialog showed after %lld ms\n", shownAfter);
        EXPECT_GE(shownAfter, 0);
        EXPECT_EQ(label, c.text.isEmpty() ? ui::LongWork::kWaitingText : c.text);
        EXPECT_EQ(offered, c.cancellable);
        EXPECT_TRUE(commandsOff);
        EXPECT_EQ(result, c.cancellable ? QStringLiteral("stopped") : QStringLiteral("done"));
        EXPECT_FALSE(ui::LongWork::Running());
        EXPECT_TRUE(blankor::test::ShownProgressDialogs().isEmpty());
        if (c.closed) {
            // The command that made the call has not returned yet: the window is there.
            EXPECT_TRUE(w.main.isVisible());
            EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.main.isVisible(); }, 30000));
        } else {
            EXPECT_TRUE(w.item->isEnabled());
            EXPECT_TRUE(w.button->isEnabled());
        }
    }
}

// Work handed to a thread that lives longer than the call (as the office's does): the GUI thread
// waits, painting, until the work says it has ended, also when it ends before the wait begins.
TEST(LongWork, WorkHandedElsewhereIsWaitedForUntilItEnds)
{
    std::thread elsewhere;
    std::atomic<bool> ended{false};
    ui::LongWork work(kText, 0, false);
    int timerRuns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++timerRuns; });
    tick.start(5);
    ui::LongWork::Await([&](std::function<void()> done) {
        elsewhere = std::thread([&ended, done = std::move(done)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ended = true;
            done();
        });
    });
    EXPECT_TRUE(ended);
    EXPECT_GT(timerRuns, 0);  // the GUI thread's events ran meanwhile
    elsewhere.join();
    ui::LongWork::Await([](std::function<void()> done) { done(); });  // ended before the wait
}

// Outside work waited on (an office call) that does not answer is told on the dialog, with
// "Отмена" also where the job offers none; "Отмена" there, like any cancel of the job, cuts that
// work short.
TEST(LongWork, OutsideWorkThatDoesNotAnswerIsToldAndCutShort)
{
    std::atomic<bool> stalled{false};
    std::atomic<bool> cut{false};
    int cuts = 0;
    ui::LongWork::SetOutsideWork([&stalled] { return stalled ? QStringLiteral("Не отвечает.") : QString(); },
                                 [&cut, &cuts] {
                                     ++cuts;
                                     cut = true;
                                 });
    // Waits until the work is cut short.
    const auto outside = [&cut](std::thread& worker) {
        ui::LongWork::Await([&cut, &worker](std::function<void()> done) {
            worker = std::thread([&cut, done = std::move(done)] {
                while (!cut)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                done();
            });
        });
    };
    enum class Job { OffersNoOtmena, OffersOtmena, CancelledBefore };
    for (const Job kind : {Job::OffersNoOtmena, Job::OffersOtmena, Job::CancelledBefore}) {
        SCOPED_TRACE(int(kind));
        const bool offersOtmena = kind != Job::OffersNoOtmena;
        ui::LongWork work(kText, 0, offersOtmena);
        if (kind == Job::CancelledBefore) {
            // Cancelled between two calls: the next call, that does not answer, is still cut short.
            work.ShowNow();
            blankor::test::PressCancel(work.Dialog());
            ASSERT_TRUE(work.Cancelled());
        }
        cut = false;
        cuts = 0;
        stalled = true;
        QString told;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            QProgressDialog* d = work.Dialog();
            if (!d || !told.isEmpty() || !d->labelText().contains(QStringLiteral("Не отвечает.")))
                return;
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Отмена") && b->isEnabled() && b->isVisible()) {
                    told = d->labelText();
                    b->click();
                }
        });
        press.start(10);
        std::thread worker;
        outside(worker);
        worker.join();
        EXPECT_EQ(told, kText + QStringLiteral("\nНе отвечает."));
        EXPECT_EQ(cuts, 1);
        EXPECT_EQ(work.Cancelled(), offersOtmena);
    }

    // A job cancelled while it waits cuts the outside work short, answering or not.
    stalled = false;
    cut = false;
    cuts = 0;
    {
        ui::LongWork work(kText, 0, true);
        // The dialog shows as the wait begins (at once meanwhile), and "Отмена" is pressed in it.
        WhenProgressShows when([](QProgressDialog* d) { QTimer::singleShot(0, d, [d] { blankor::test::PressCancel(d); }); });
        std::thread worker;
        outside(worker);
        worker.join();
        EXPECT_EQ(cuts, 1);
        EXPECT_TRUE(work.Cancelled());
    }
    ui::LongWork::SetOutsideWork({}, {});
}

// A window closed, or the end of the session, while a job waits on outside work (an office call
// that does not end by itself): that work is cut short at once, whether the job offers "Отмена"
// or not; the outside work the job would start afterwards is refused until the job has ended, and
// then accepted again.
TEST(LongWork, ACloseOrTheEndCutsTheJobsOutsideWorkAndRefusesMoreUntilItEnds)
{
    std::atomic<bool> cut{false};
    int cuts = 0;
    std::vector<bool> refusals;   // what the job said: true refuses, false accepts again
    ui::LongWork::SetOutsideWork([] { return QString(); },
                                 [&cut, &cuts] {
                                     ++cuts;
                                     cut = true;
                                 },
                                 [&refusals](bool refuse) { refusals.push_back(refuse); });
    // Outside work that waits until it is cut short (half a minute at most: a wait not cut short
    // fails the case).
    const auto outside = [&cut] {
        std::thread worker;
        ui::LongWork::Await([&cut, &worker](std::function<void()> done) {
            worker = std::thread([&cut, done = std::move(done)] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!cut && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                done();
            });
        });
        worker.join();
    };
    enum class End { MainWindowClosed, ChildWindowClosed, SessionEnds };
    for (const End end : {End::MainWindowClosed, End::ChildWindowClosed, End::SessionEnds}) {
        for (const bool offersOtmena : {false, true}) {
            SCOPED_TRACE(std::string(end == End::MainWindowClosed    ? "the main window closed"
                                     : end == End::ChildWindowClosed ? "a child window closed"
                                                                     : "the end of the session") +
                         (offersOtmena ? ", the job offers Отмена" : ", the job offers no Отмена"));
            Window w;
            cut = false;
            cuts = 0;
            refusals.clear();
            {
                ui::LongWork work(kText, 0, offersOtmena);
                QTimer::singleShot(50, &w.main, [&w, end] {
                    if (end == End::MainWindowClosed)
                        w.main.close();
                    else if (end == End::ChildWindowClosed)
                        w.child->close();
                    else
                        ::raise(SIGTERM);
                });
                outside();
                EXPECT_TRUE(cut);
                EXPECT_EQ(work.Cancelled(), offersOtmena);
                EXPECT_EQ(refusals, std::vector<bool>{true});
                // The job's next outside work: cut short as it begins (the office refuses it).
                cut = false;
                outside();
                EXPECT_TRUE(cut);
                EXPECT_EQ(refusals, std::vector<bool>{true});
            }
            EXPECT_EQ(refusals, (std::vector<bool>{true, false}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.main.isVisible() || !w.child; }, 30000));
        }
    }
    ui::LongWork::SetOutsideWork({}, {});
}

// The program told to end while the window's thread waits for a call: the wait takes no more of
// the processor than any wait, the call's result comes back, work that may stop stops, and the
// program ends. Each case runs in a child process of this test program, which runs the program's
// event loop and notes what it saw.
const char* const kEndCase = "BLANKOR_LONG_WORK_END_CASE";

void NoteLine(const QString& line)
{
    QFile file(qEnvironmentVariable("BLANKOR_LONG_WORK_NOTES"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

qint64 ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void LastResortNothing() {}

void RunEndCase(const QString& name)
{
    const bool sessionEnds = name.startsWith(QLatin1String("the end of the session"));
    const bool inJob = name.contains(QLatin1String("in a job"));
    const bool offersOtmena = name.contains(QStringLiteral("Отмена"));
    if (sessionEnds)
        ui::work::TakeSessionEnd(std::chrono::milliseconds(120000), &LastResortNothing);
    QMainWindow main;
    main.resize(400, 300);
    main.show();
    if (sessionEnds) {
        auto* look = new QTimer(qApp);
        QObject::connect(look, &QTimer::timeout, [look] {
            if (!ui::LongWork::CallUnderWay())
                return;
            look->stop();
            ::raise(SIGTERM);
        });
        look->start(20);
    }
    QTimer::singleShot(0, &main, [&main, sessionEnds, inJob, offersOtmena] {
        if (!sessionEnds)
            QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
        std::optional<ui::LongWork> work;
        if (inJob)
            work.emplace(QStringLiteral("Идет сохранение..."), 0, offersOtmena);
        const std::atomic<bool>* cancel = work ? &work->CancelFlag() : nullptr;
        bool stopped = false;
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = ThreadCpuMs();
        // Three seconds of work, stopping early once cancelled.
        const int result = ui::LongWork::Call([cancel, &stopped] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < until) {
                if (cancel && *cancel) {
                    stopped = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return 42;
        });
        const qint64 cpuMs = ThreadCpuMs() - cpu;
        const qint64 wallMs = wall.elapsed();
        NoteLine(QStringLiteral("the call gave %1%2").arg(result).arg(stopped ? QStringLiteral(", stopped early") : QString()));
        NoteLine(main.isVisible() ? QStringLiteral("its window up") : QStringLiteral("its window closed"));
        // A wait that spins takes the processor for all of its time; one that waits, next to none.
        std::printf("the window's thread took %lld ms of the processor in a wait of %lld ms\n", cpuMs, wallMs);
        NoteLine(cpuMs * 4 < wallMs ? QStringLiteral("the processor idle") : QStringLiteral("the processor busy"));
    });
    const int status = QApplication::exec();
    NoteLine(QStringLiteral("loop ended %1").arg(status));
    NoteLine(main.isVisible() ? QStringLiteral("window up") : QStringLiteral("window closed"));
}

TEST(LongWork, ACallUnderWayWhenTheProgramIsToldToEndIsWaitedForWithoutSpinning)
{
    if (qEnvironmentVariableIsSet(kEndCase)) {
        RunEndCase(qEnvironmentVariable(kEndCase));
        return;
    }
    struct Case {
        const char* name;
        std::vector<const char*> notes;
    };
    const Case cases[] = {
        // The end of the session waits for the call, as for a job, before it closes the windows.
        {"the end of the session, no job",
         {"the call gave 42", "its window up", "the processor idle", "loop ended 0", "window closed"}},
        // Told to end by anything else: the wait ends, and the call is waited for without events.
        {"exit, no job", {"the call gave 42", "its window up", "the processor idle", "loop ended 0", "window up"}},
        {"exit, in a job", {"the call gave 42", "its window up", "the processor idle", "loop ended 0", "window up"}},
        {"exit, in a job with Отмена",
         {"the call gave 42, stopped early", "its window up", "the processor idle", "loop ended 0", "window up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString notes = QDir(blankor::test::NewTempDir(QStringLiteral("end"))).filePath(QStringLiteral("notes.txt"));
        QStringList expected;
        for (const char* line : c.notes)
            expected << QString::fromUtf8(line);
        EXPECT_EQ(blankor::test::RunCaseInChild(
                      QStringLiteral("LongWork.ACallUnderWayWhenTheProgramIsToldToEndIsWaitedForWithoutSpinning"),
                      {{QString::fromLatin1(kEndCase), QString::fromUtf8(c.name)},
                       {QStringLiteral("BLANKOR_LONG_WORK_NOTES"), notes}},
                      notes, 60000),
                  expected);
    }
}

}  // namespace
