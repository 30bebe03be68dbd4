// The office on its own thread, as the program waits for it: the window's thread keeps painting
// while the office starts and works, the start shows the work dialog with "Отмена", and a start
// called off ends its office, the next use starting a new one. The office is watched where it
// runs, also when a wrapper started it, and one that does not answer never holds the end.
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
#include <QUrl>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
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

namespace {

// The processes of a process group that live (zombies aside).
std::vector<long> GroupMembers(long group)
{
    std::vector<long> members;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const long pid = name.toLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLong() == group)
            members.push_back(pid);
    }
    return members;
}

QString LogText()
{
    QFile file(platform::ProgramPath(QStringLiteral("logger")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const QString kKilledAtEnd = QStringLiteral("LibreOffice не завершил работу по запросу программы и завершен принудительно");

}  // namespace

// An office started by a wrapper script that waits for it (BLANKOR_OFFICE_PROGRAM): the wrapper
// does nothing while the office works, and the office is watched where it works, in the process
// group they share; the end takes both.
TEST_F(OfficeThread, AnOfficeStartedByAWrapperIsWatchedWhereItWorks)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(soffice.isEmpty());
    const QString binary = QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath() + QStringLiteral("/soffice.bin");
    ASSERT_TRUE(QFileInfo(binary).isExecutable());
    const QString wrapper = blankor::test::NewTempDir() + QStringLiteral("/офис");
    {
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n'%1' \"$@\"\ncode=$?\nexit $code\n").arg(binary).toUtf8());
        script.close();
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }
    qputenv("BLANKOR_OFFICE_PROGRAM", QFile::encodeName(wrapper));
    struct Unset {
        ~Unset() { qunsetenv("BLANKOR_OFFICE_PROGRAM"); }
    } unset;

    auto doc = office::Current().NewSpreadsheet();
    const long leader = office::LibreOfficeProcessId();
    ASSERT_NE(leader, 0);
    const std::vector<long> members = GroupMembers(leader);
    ASSERT_GE(members.size(), 2u) << "the office runs beside its wrapper";

    // A call that keeps the office at work until the watch has seen it work, looked at from the
    // window's thread while the call is under way: after its first look (which starts the count
    // for the call) a look finds the office at work. The wrapper, waiting all along, never is.
    std::atomic<bool> seenWorking{false};
    std::atomic<bool> inCall{false};
    int looks = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // Only looks made while the call is under way count (after its end nothing is watched).
        const bool before = inCall;
        const long long stalled = office::CallStalledMs();
        if (!before || !inCall)
            return;
        if (looks++ > 0 && stalled == 0)
            seenWorking = true;
    });
    look.start(20);
    office::Sheet& sheet = doc->SheetAt(0);
    office::Block rows;
    for (int r = 0; r < 2000; ++r)
        rows.push_back({office::CellValue(QStringLiteral("Студент %1").arg(r)), office::CellValue(r)});
    office::RunOnOfficeThread([&] {
        inCall = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!seenWorking && std::chrono::steady_clock::now() < until) {
            sheet.SetValues(1, 1, rows);
            (void)sheet.Texts(office::Range{1, 1, 2000, 2});
        }
        inCall = false;
    });
    look.stop();
    EXPECT_TRUE(seenWorking) << looks << " looks at an office at work found it doing nothing";
    doc->Close();
    doc.reset();

    office::ShutdownLibreOffice();
    EXPECT_TRUE(GroupMembers(leader).empty());
    for (const long pid : members)
        EXPECT_TRUE(ProcessGone(pid)) << pid;
}

// The end of the program asks the office to end and waits for it only while it may: an office
// whose process is stopped is killed at once, also when a document given up waits for it on the
// office thread, and the log says so. Not a check of time: the figures, for the record.
TEST_F(OfficeThread, AnOfficeThatDoesNotAnswerNeverHoldsTheEnd)
{
    const QString path = blankor::test::NewTempDir() + QStringLiteral("/оценки.ods");
    {
        auto doc = office::Current().NewSpreadsheet();
        doc->SheetAt(0).SetValues(1, 1, {{office::CellValue(QStringLiteral("Әлиев"))}});
        doc->SaveAs(path);
        doc->Close();
    }
    enum class Office { Idle, Stopped, StoppedWithADocumentGivenUp };
    for (const Office state : {Office::Idle, Office::Stopped, Office::StoppedWithADocumentGivenUp}) {
        const char* what = state == Office::Idle      ? "an idle office"
                           : state == Office::Stopped ? "a stopped office"
                                                      : "a stopped office, a document given up";
        SCOPED_TRACE(what);
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        std::unique_ptr<office::SpreadsheetDocument> doc = office::Current().OpenSpreadsheet(path);
        const long pid = office::LibreOfficeProcessId();
        ASSERT_NE(pid, 0);
        if (state != Office::StoppedWithADocumentGivenUp) {
            doc->Close();
            doc.reset();
        }
        std::optional<StoppedOffice> stopped;
        if (state != Office::Idle)
            stopped.emplace(pid);
        // A document given up goes away on the office thread, where its close waits for the office.
        doc.reset();
        QElapsedTimer clock;
        clock.start();
        office::ShutdownLibreOffice();
        std::cout << "[ figure ] the end with " << what << " took " << clock.elapsed() << " ms"
                  << (LogText().contains(kKilledAtEnd) ? ", killed" : ", ended by itself") << "\n";
        EXPECT_TRUE(ProcessGone(pid));
        EXPECT_TRUE(GroupMembers(pid).empty());
        EXPECT_FALSE(office::Current().Running());
        if (state != Office::Idle) {
            EXPECT_TRUE(LogText().contains(kKilledAtEnd)) << LogText().toStdString();
        }
    }
    // The next use starts a new office, which works.
    auto next = office::Current().OpenSpreadsheet(path);
    EXPECT_EQ(next->SheetAt(0).Text(1, 1), QStringLiteral("Әлиев"));
    next->Close();
}

namespace {

// The profile folder an office runs on, from its command line.
QString ProfileOf(long pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& arg : cmdline.readAll().split('\0'))
        if (arg.startsWith("-env:UserInstallation="))
            return QUrl(QString::fromUtf8(arg.mid(int(std::strlen("-env:UserInstallation="))))).toLocalFile();
    return {};
}

}  // namespace

// A call cut short kills the office with a document open, whose lock the office leaves beside it.
// Meanwhile other runs of the program take the profile folders that are free; the next office of
// this run starts on the folder of the one killed all the same, so that the lock counts as its own,
// and the document opens again.
TEST_F(OfficeThread, TheDocumentOfACancelledCallOpensInTheNextOffice)
{
    const QString dir = blankor::test::NewTempDir();
    const QString path = dir + QStringLiteral("/справка.odt");
    {
        QFile fodt(dir + QStringLiteral("/справка.fodt"));
        ASSERT_TRUE(fodt.open(QIODevice::WriteOnly));
        fodt.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p>Справка выдана Әлиеву Асқару</text:p></office:text></office:body>
</office:document>
)");
    }
    {
        auto doc = office::Current().OpenText(dir + QStringLiteral("/справка.fodt"), false);
        doc->SaveAs(path);
        doc->Close();
    }
    std::unique_ptr<office::TextDocument> doc = office::Current().OpenText(path, false);
    const long pid = office::LibreOfficeProcessId();
    ASSERT_NE(pid, 0);
    const QString profile = ProfileOf(pid);
    ASSERT_FALSE(profile.isEmpty());
    ASSERT_FALSE(QDir(dir).entryList({QStringLiteral(".~lock.*")}, QDir::Files | QDir::Hidden).isEmpty());
    {
        // The call waits on an office that does nothing, and is cut short.
        const StoppedOffice stopped(pid);
        std::thread cancel([] {
            while (office::CallStalledMs() < 300)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            office::CancelCurrentCall();
        });
        try {
            (void)doc->Text();
            ADD_FAILURE() << "the call to a stopped office was not cut short";
        } catch (const office::Error& e) {
            EXPECT_EQ(e.number(), office::kErrCancelled);
        }
        cancel.join();
        EXPECT_TRUE(ProcessGone(pid));
    }
    doc.reset();
    // Other runs of the program hold the free profile folders up to that of the killed office.
    std::vector<std::unique_ptr<QLockFile>> others;
    const QString base = QFileInfo(profile).absolutePath();
    const QString prefix = QStringLiteral("office-profile-");
    const int own = QFileInfo(profile).fileName().mid(prefix.size()).toInt();
    ASSERT_GT(own, 0);
    for (int n = 1; n <= own; ++n) {
        auto lock = std::make_unique<QLockFile>(QStringLiteral("%1/%2%3.lock").arg(base, prefix).arg(n));
        lock->setStaleLockTime(0);
        if (lock->tryLock(0))
            others.push_back(std::move(lock));
    }

    auto again = office::Current().OpenText(path, false);
    EXPECT_NE(office::LibreOfficeProcessId(), pid);
    EXPECT_EQ(ProfileOf(office::LibreOfficeProcessId()), profile);
    EXPECT_EQ(again->Text().trimmed(), QStringLiteral("Справка выдана Әлиеву Асқару"));
    again->Close();
}
