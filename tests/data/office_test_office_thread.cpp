// The office on its own thread, as the program waits for it: the window's thread keeps painting
// while the office starts and works, the start shows the work dialog with "Отмена", and a start
// called off ends its office, the next use starting a new one.
#include "data/office_helpers.h"
#include "platform/settings/program_folder.h"
#include "platform/office/office.h"
#include "platform/office/office_thread.h"
#include "platform/ui/long_work.h"
#include "support/test_support.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

namespace {

QProgressDialog* WorkDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

bool ProcessGone(long pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

class OfficeThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        office::SetCurrent(nullptr);
        InstallOfficeWaiter();
        // A cold office for every test.
        office::ShutdownLibreOffice();
    }
    void TearDown() override { office::SetWaiter({}); }
};

}  // namespace

TEST_F(OfficeThread, TheWindowPaintsWhileTheOfficeStartsAndWorksDuringAJob)
{
    ui::LongWork job(QStringLiteral("Идет создание печатной формы книги..."), 0, false);
    std::atomic<int> ticks{0};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QString shown;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&shown] {
        if (QProgressDialog* d = WorkDialog(); d && shown.isEmpty())
            shown = d->labelText();
    });
    look.start(5);

    office::Current().Start();
    EXPECT_TRUE(office::Current().Running());
    EXPECT_NE(office::LibreOfficeProcessId(), 0);
    EXPECT_EQ(shown, QStringLiteral("Запуск LibreOffice..."));
    // A cold start takes seconds: the window's thread went on all the while.
    EXPECT_GE(ticks, 10);

    // Documents and sheets are worked on the office's thread, the window's thread waiting.
    auto doc = office::Current().NewSpreadsheet();
    office::Block block;
    for (int r = 0; r < 2000; ++r)
        block.push_back({office::CellValue(QStringLiteral("Строка %1").arg(r)), office::CellValue(r)});
    doc->SheetAt(0).SetValues(1, 1, block);
    const std::vector<QStringList> texts = doc->SheetAt(0).Texts(office::Range{1999, 1, 2000, 2});
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], (QStringList{QStringLiteral("Строка 1999"), QStringLiteral("1999")}));
    const QString path = blankor::test::NewTempDir() + QStringLiteral("/строки.ods");
    doc->SaveAs(path);
    doc->Close();
    doc.reset();
    auto read = office::Current().OpenSpreadsheet(path);
    EXPECT_EQ(read->SheetAt(0).Text(2000, 1), QStringLiteral("Строка 1999"));

    // While a call is under way on the office's thread the window's thread goes on: this call
    // (reading the sheet there) ends only once the window's thread has ticked, or gives up after
    // a while when it does not.
    const int before = ticks;
    bool tickedMeanwhile = false;
    QString readThere;
    office::RunOnOfficeThread([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ticks.load() == before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tickedMeanwhile = ticks.load() != before;
        readThere = read->SheetAt(0).Text(1, 1);
    });
    EXPECT_TRUE(tickedMeanwhile);
    EXPECT_EQ(readThere, QStringLiteral("Строка 0"));
    read->Close();
}

TEST_F(OfficeThread, OtmenaDuringTheStartEndsTheOfficeAndTheNextUseStartsAnew)
{
    // "Отмена" once the office's process runs and it has not answered yet.
    long cancelled = 0;
    QString shown;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        QProgressDialog* d = WorkDialog();
        if (!d || cancelled)
            return;
        shown = d->labelText();
        const long pid = office::LibreOfficeProcessId();
        if (pid == 0)
            return;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Отмена") && b->isEnabled()) {
                cancelled = pid;
                b->click();
            }
    });
    press.start(5);
    try {
        office::Current().Start();
        ADD_FAILURE() << "the start was not called off";
    } catch (const office::Error& e) {
        EXPECT_EQ(e.number(), office::kErrCancelled);
        EXPECT_EQ(e.description(), QStringLiteral("Запуск LibreOffice отменен"));
    }
    press.stop();
    EXPECT_EQ(shown, QStringLiteral("Запуск LibreOffice..."));
    ASSERT_NE(cancelled, 0);
    EXPECT_TRUE(ProcessGone(cancelled));
    EXPECT_FALSE(office::Current().Running());
    EXPECT_EQ(WorkDialog(), nullptr);

    // The next use starts a new office, which works.
    auto doc = office::Current().NewSpreadsheet();
    EXPECT_TRUE(office::Current().Running());
    EXPECT_NE(office::LibreOfficeProcessId(), cancelled);
    doc->SheetAt(0).SetValues(1, 1, {{office::CellValue(QStringLiteral("Әлиев"))}});
    EXPECT_EQ(doc->SheetAt(0).Text(1, 1), QStringLiteral("Әлиев"));
    doc->Close();
}

TEST_F(OfficeThread, EveryCallIsMadeOnTheOfficeThreadFromAnyThread)
{
    bool there = false;
    office::RunOnOfficeThread([&there] { there = office::OnOfficeThread(); });
    EXPECT_TRUE(there);
    EXPECT_FALSE(office::OnOfficeThread());

    // Another thread of the program simply waits for its call, and gets what it threw.
    int number = 0;
    std::thread other([&number] {
        try {
            office::Current().OpenSpreadsheet(QStringLiteral("/нет/такого/файла.ods"));
        } catch (const office::Error& e) {
            number = e.number();
        }
    });
    other.join();
    EXPECT_EQ(number, office::kErrFileNotFound);
}

namespace {

// The office's process, stopped (SIGSTOP) as a hung office stands; at the end of the test it runs
// again and is ended, whatever the test left.
class StoppedOffice {
public:
    explicit StoppedOffice(long pid) : pid_(static_cast<pid_t>(pid)) { ::kill(pid_, SIGSTOP); }
    ~StoppedOffice()
    {
        if (ProcessGone(pid_))
            return;
        ::kill(pid_, SIGCONT);
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }
    StoppedOffice(const StoppedOffice&) = delete;
    StoppedOffice& operator=(const StoppedOffice&) = delete;

private:
    pid_t pid_;
};

QPushButton* OtmenaOf(QProgressDialog* dialog)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Отмена") && b->isVisible())
            return b;
    return nullptr;
}

}  // namespace

// An office that stops answering during a job's call (its process stopped) is told on the work
// dialog, "Отмена" is in reach also where the job offers none, and it cuts the call short at once:
// the office is killed, the call fails as cancelled, and the next use starts a new office.
TEST_F(OfficeThread, OtmenaCutsShortACallToAnOfficeThatDoesNotAnswer)
{
    for (const bool jobOffersOtmena : {true, false}) {
        SCOPED_TRACE(jobOffersOtmena ? "the job offers Отмена" : "the job offers no Отмена");
        auto doc = office::Current().NewSpreadsheet();
        const long pid = office::LibreOfficeProcessId();
        ASSERT_NE(pid, 0);

        ui::LongWork job(QStringLiteral("Идет создание печатной формы книги..."), 0, jobOffersOtmena);
        QString told;
        QElapsedTimer clock;
        clock.start();
        qint64 pressedAt = -1;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            QProgressDialog* d = WorkDialog();
            if (!d || pressedAt >= 0 || !d->labelText().contains(kOfficeNotAnswering))
                return;
            QPushButton* otmena = OtmenaOf(d);
            if (!otmena || !otmena->isEnabled())
                return;
            told = d->labelText();
            pressedAt = clock.elapsed();
            otmena->click();
        });
        press.start(20);
        office::Block rows;
        for (int r = 0; r < 5000; ++r)
            rows.push_back({office::CellValue(QStringLiteral("Студент %1").arg(r)), office::CellValue(r)});
        {
            const StoppedOffice stopped(pid);
            try {
                doc->SheetAt(0).SetValues(1, 1, rows);
                ADD_FAILURE() << "the call to a stopped office was not cut short";
            } catch (const office::Error& e) {
                EXPECT_EQ(e.number(), office::kErrCancelled);
                EXPECT_EQ(e.description(), QStringLiteral("Работа с LibreOffice отменена пользователем"));
            }
            ASSERT_GE(pressedAt, 0);
            // Not a check: the figure, for the record.
            std::cout << "[ figure ] cancel of a call to a stopped office took " << clock.elapsed() - pressedAt
                      << " ms\n";
            EXPECT_EQ(told, QStringLiteral("Идет создание печатной формы книги...\n") + kOfficeNotAnswering);
            EXPECT_TRUE(ProcessGone(pid));
        }
        press.stop();
        EXPECT_FALSE(office::Current().Running());
        doc.reset();

        // The next use starts a new office, which works.
        auto next = office::Current().NewSpreadsheet();
        EXPECT_NE(office::LibreOfficeProcessId(), pid);
        next->SheetAt(0).SetValues(1, 1, {{office::CellValue(QStringLiteral("Әлиев"))}});
        EXPECT_EQ(next->SheetAt(0).Text(1, 1), QStringLiteral("Әлиев"));
        next->Close();
    }
}

// A failed office call is written to the program's log, with its number.
TEST_F(OfficeThread, AFailedCallIsLogged)
{
    const QString log = platform::ProgramPath(QStringLiteral("logger"));
    QFile::remove(log);
    const QString missing = blankor::test::NewTempDir() + QStringLiteral("/нет такого файла.ods");
    EXPECT_THROW(office::Current().OpenSpreadsheet(missing), office::Error);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("Ошибка LibreOffice 53: Файл не найден: ") + missing));
}
