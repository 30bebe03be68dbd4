// The office on its own thread, as the program waits for it: the window's thread keeps painting
// while the office starts and works, the start shows the work dialog with "Отмена", and a start
// called off ends its office, the next use starting a new one.
#include "data/office_helpers.h"
#include "platform/office/office.h"
#include "platform/office/office_thread.h"
#include "platform/ui/long_work.h"
#include "support/test_support.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <cerrno>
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
    int ticks = 0;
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
    const int before = ticks;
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
    EXPECT_GE(ticks, before);
    auto read = office::Current().OpenSpreadsheet(path);
    EXPECT_EQ(read->SheetAt(0).Text(2000, 1), QStringLiteral("Строка 1999"));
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
