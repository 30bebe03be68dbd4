// Long work as the user meets it: its dialog, the commands that are off while it runs, the
// windows closed in the middle of it, and its calls that block.
#include "platform/ui/long_work.h"
#include "support/progress_watch.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <stdexcept>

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
// returned. The same for a child window.
TEST(LongWork, AWindowClosedDuringWorkClosesOnceTheWorkHasEnded)
{
    for (const bool cancellable : {false, true}) {
        for (const bool main : {true, false}) {
            SCOPED_TRACE(std::string(main ? "main window" : "child window") + (cancellable ? ", with Отмена" : ""));
            Window w;
            QWidget* closed = main ? static_cast<QWidget*>(&w.main) : w.child.data();
            WhenProgressShows when([closed](QProgressDialog* d) { QTimer::singleShot(0, d, [closed] { closed->close(); }); });
            bool stayed = true;
            QString label;
            int steps = 0;
            {
                ui::LongWork work(kText, 10, cancellable);
                steps = RunSteps(work, 10, [&](int) { stayed = stayed && closed->isVisible(); });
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
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.child || !closed->isVisible(); }, 5000));
        }
    }
}

// A call that blocks runs on another thread and gives its result or its exception back here;
// without running work it is simply made here.
TEST(LongWork, CallsThatBlockRunOffTheGuiThread)
{
    QThread* here = QThread::currentThread();
    EXPECT_EQ(ui::LongWork::Call([] { return QThread::currentThread(); }), here);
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

}  // namespace
