// A grade sheet whose used range reaches the sheet's last cell (a small .xlsx with one cell at
// XFD1048576, made by LibreOffice here) read through the import window: the sheet is read by the
// cells that hold something, so the office stays small; the opening and the reading of the sheet
// offer "Отмена", which cuts an office that does not answer short; SIGTERM meanwhile ends the
// program by its own way.
#include "import/grade_sheet.h"
#include "import/import_window.h"

#include "data/log.h"
#include "data/office_helpers.h"
#include "platform/office/office.h"
#include "platform/office/office_process.h"
#include "platform/office/office_thread.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/close_deferral.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"
#include "support/child_case.h"
#include "support/session_end_case.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr long long kGiB = 1024LL * 1024 * 1024;

bool ProcessGone(long pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A field of /proc/<pid>/status in bytes ("VmRSS", "VmHWM"); -1 when there is no such process.
long long StatusBytes(long pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Watches the office's memory while it lives: the most it held, and an office that goes past
// 1 GB is killed (so that a read that would take the machine's memory ends here).
class MemoryWatch {
public:
    explicit MemoryWatch(long pid) : pid_(pid)
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                const long long rss = StatusBytes(pid_, "VmRSS");
                if (rss > peak_)
                    peak_ = rss;
                if (rss > kGiB) {
                    ::kill(-static_cast<pid_t>(pid_), SIGKILL);
                    ::kill(static_cast<pid_t>(pid_), SIGKILL);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~MemoryWatch() { Stop(); }
    // The most the office held: its own high-water mark while it lives.
    long long Peak()
    {
        Stop();
        return std::max(peak_.load(), StatusBytes(pid_, "VmHWM"));
    }

private:
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    long pid_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> peak_{0};
    std::thread thread_;
};

// The job's dialog while it shows `text` alone, with its "Отмена" in reach, or nullptr.
QPushButton* OtmenaUnder(const QString& text)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QProgressDialog*>(w);
        if (!d || !d->isVisible() || d->labelText() != text)
            continue;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Отмена") && b->isVisible() && b->isEnabled())
                return b;
    }
    return nullptr;
}

const char* const kEndCase = "BLANKOR_GRADE_SHEET_END_CASE";

class GradeSheetToTheLastCell : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(1);
        ui::Dialogs::SetScripted(true);
        office::SetCurrent(nullptr);
        InstallOfficeWaiter();
        Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
        app::CurSpravKind = 100;
        app::ImportGroupId = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
        // Students in rows 2 to the sheet's last row, disciplines in columns 2 to 30.
        for (const auto& [key, value] : {std::pair{"nom_list", "Ведомость"}, {"nom_str_fio", "2"}, {"nom_str2_fio", "1048576"},
                                         {"nom_st_fio", "1"}, {"fio3", "0"}, {"nom_str_dis", "1"}, {"nom_st1_dis", "2"},
                                         {"nom_st2_dis", "30"}, {"nam_dis2", "0"}})
            platform::WriteSetting(QStringLiteral("User"), QString::fromLatin1(key), QString::fromUtf8(value));
        import::GradeSheetLayoutDialog() = [](const QString&, QWidget*) { return false; };
        path = blankor::test::NewTempDir() + QStringLiteral("/ведомость.xlsx");
        auto doc = office::Current().NewSpreadsheet();
        office::Sheet& sheet = doc->SheetAt(0);
        sheet.SetName(QStringLiteral("Ведомость"));
        sheet.SetValues(1, 1, {{office::CellValue("ФИО"), office::CellValue("Физика"), office::CellValue("Химия")},
                               {office::CellValue("Әлиев Асқар"), office::CellValue(5), office::CellValue(4)},
                               {office::CellValue("Иванов Иван"), office::CellValue(3), office::CellValue()}});
        sheet.SetValues(1048576, 16384, {{office::CellValue(1)}});
        ASSERT_EQ(sheet.UsedRange(), (office::Range{1, 1, 1048576, 16384}));
        doc->SaveAs(path);
        doc->Close();
    }
    void TearDown() override
    {
        import::GradeSheetLayoutDialog() = nullptr;
        office::SetWaiter({});
        DatabaseFixture::TearDown();
    }
    QString path;
};

}  // namespace

// The sheet is read by what it holds, under both office choices' rules: the students and their
// grades, the disciplines the layout names past the sheet's header as empty columns, and the
// office never past 1 GB.
TEST_F(GradeSheetToTheLastCell, IsReadByTheCellsThatHoldDataWithTheOfficeUnder1GB)
{
    std::printf("[ figure ] the sheet's file takes %lld bytes\n", static_cast<long long>(QFileInfo(path).size()));
    for (const bool calc : {true, false}) {
        SCOPED_TRACE(calc ? "OpenOffice.org rules" : "Microsoft Office rules");
        app::UseOpenOffice = calc;
        // A fresh office, so that its high-water mark is this read's.
        office::ShutdownLibreOffice();
        office::Current().Start();
        const long pid = office::LibreOfficeProcessId();
        ASSERT_GT(pid, 0);
        MemoryWatch watch(pid);
        ui::Dialogs::QueueFile(path);
        import::ImportWindow window(nullptr);
        const bool loaded = window.Load();
        const long long peak = watch.Peak();
        std::printf("[ figure ] the office held at most %lld MB\n", peak / (1024 * 1024));
        EXPECT_LT(peak, kGiB);
        ASSERT_TRUE(loaded) << (ui::Dialogs::LastShown() ? ui::Dialogs::LastShown()->text.toStdString() : std::string());
        ASSERT_EQ(window.Rows().size(), 2);
        EXPECT_EQ(window.Rows()[0].cells.mid(0, 6), (QStringList{"Б 31", "Әлиев", "Асқар", "", "5", "4"}));
        EXPECT_EQ(window.Rows()[1].cells.mid(0, 6), (QStringList{"Б 31", "Иванов", "Иван", "", "3", ""}));
        EXPECT_EQ(window.Rows()[0].cells.size(), 4 + 29);
        EXPECT_EQ(window.Label1->text(), QStringLiteral("Строк: 2. Требуется проверка качества данных. Нажмите кнопку \"Проверка\"."));
    }
}

// An office that stops answering as the sheet opens, and as it is read: the job's dialog offers
// "Отмена" with its own text (before any word that the office does not answer), and "Отмена"
// cuts the office short at once: the import is called off, nothing is loaded, and the next use
// starts a new office.
TEST_F(GradeSheetToTheLastCell, OtmenaEndsTheOpeningAndTheReadingOfAnOfficeThatDoesNotAnswer)
{
    app::UseOpenOffice = true;
    for (const QString& stage : {QStringLiteral("Открытие таблицы для импорта..."), QStringLiteral("Идет импорт данных...")}) {
        SCOPED_TRACE(stage.toStdString());
        office::Current().Start();
        const long pid = office::LibreOfficeProcessId();
        ASSERT_GT(pid, 0);
        // The office stops before the file opens, or once the layout is chosen.
        const bool opening = stage.startsWith(QStringLiteral("Открытие"));
        if (opening)
            ::kill(static_cast<pid_t>(pid), SIGSTOP);
        else
            import::GradeSheetLayoutDialog() = [pid](const QString&, QWidget*) {
                ::kill(static_cast<pid_t>(pid), SIGSTOP);
                return false;
            };
        // An office that is not cut short would hold the import for good: after a minute it is
        // killed (the import then fails otherwise than called off).
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [pid] {
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        });
        limit.start(60000);
        bool pressed = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (QPushButton* otmena = OtmenaUnder(stage); otmena && !pressed) {
                pressed = true;
                if (!qEnvironmentVariableIsEmpty("BLANKOR_SHOTS"))
                    otmena->window()->grab().save(QDir(qEnvironmentVariable("BLANKOR_SHOTS"))
                                                      .filePath(QStringLiteral("import_%1.png").arg(opening ? "opening" : "reading")));
                otmena->click();
            }
        });
        look.start(20);
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(path);
        import::ImportWindow window(nullptr);
        EXPECT_FALSE(window.Load());
        look.stop();
        EXPECT_TRUE(pressed);
        EXPECT_EQ(window.ResultStatus(), QStringLiteral("Импорт отменен."));
        EXPECT_TRUE(window.Rows().isEmpty());
        // Nothing was told but the file's choice: the import was called off.
        ASSERT_TRUE(ui::Dialogs::LastShown());
        EXPECT_TRUE(ui::Dialogs::LastShown()->kind == ui::ShownBox::OpenFile);
        EXPECT_TRUE(ProcessGone(pid));
        if (!ProcessGone(pid)) {
            ::kill(static_cast<pid_t>(pid), SIGCONT);
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        }
        import::GradeSheetLayoutDialog() = [](const QString&, QWidget*) { return false; };
    }
    // The next import starts a new office and reads the sheet.
    ui::Dialogs::QueueFile(path);
    import::ImportWindow window(nullptr);
    ASSERT_TRUE(window.Load());
    EXPECT_EQ(window.Rows().size(), 2);
}

namespace {

// The end of the session did not come by the program's own way (the child notes it).
void LastResort()
{
    blankor::test::NoteLine(QStringLiteral("the last resort"));
    office::detail::KillGuarded();
}

}  // namespace

// SIGTERM while the sheet opens in an office that does not answer: the program ends by its own
// way within the grace of its end (the last resort would end it without the notes after its
// loop), and the office is gone. Each case runs in a child process of this program, as the
// program runs.
TEST_F(GradeSheetToTheLastCell, SigtermWhileTheSheetWaitsOnTheOfficeEndsTheProgram)
{
    if (qEnvironmentVariableIsSet(kEndCase)) {
        app::UseOpenOffice = true;
        const QString stage = qEnvironmentVariable(kEndCase);
        office::Current().Start();
        const long pid = office::LibreOfficeProcessId();
        ASSERT_GT(pid, 0);
        if (stage.startsWith(QStringLiteral("Открытие")))
            ::kill(static_cast<pid_t>(pid), SIGSTOP);
        else
            import::GradeSheetLayoutDialog() = [pid](const QString&, QWidget*) {
                ::kill(static_cast<pid_t>(pid), SIGSTOP);
                return false;
            };
        ui::work::TakeSessionEnd(std::chrono::seconds(5), &LastResort);
        ui::Dialogs::SetLog(&WriteLog);
        ui::Dialogs::ClearScript();
        QMainWindow main;
        main.show();
        ui::Dialogs::QueueFile(path);
        QElapsedTimer sinceEnd;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (OtmenaUnder(stage) && !sinceEnd.isValid()) {
                sinceEnd.start();
                ::raise(SIGTERM);
            }
        });
        look.start(20);
        bool loaded = true;
        QTimer::singleShot(0, qApp, [&] {
            import::ImportWindow window(nullptr, &main);
            loaded = window.Load();
        });
        const int status = QApplication::exec();
        look.stop();
        std::printf("[ figure ] the program's loop ended %lld ms after SIGTERM\n", static_cast<long long>(sinceEnd.elapsed()));
        blankor::test::NoteLine(QStringLiteral("loop ended %1").arg(status));
        blankor::test::NoteLine(loaded ? QStringLiteral("loaded") : QStringLiteral("not loaded"));
        blankor::test::NoteLine(ProcessGone(pid) ? QStringLiteral("office gone") : QStringLiteral("office left"));
        if (!ProcessGone(pid)) {
            ::kill(static_cast<pid_t>(pid), SIGCONT);
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        }
        return;
    }
    for (const char* stage : {"Открытие таблицы для импорта...", "Идет импорт данных..."}) {
        SCOPED_TRACE(stage);
        const QString notes = QDir(blankor::test::NewTempDir("session")).filePath("notes.txt");
        EXPECT_EQ(blankor::test::RunCaseInChild("GradeSheetToTheLastCell.SigtermWhileTheSheetWaitsOnTheOfficeEndsTheProgram",
                                                {{kEndCase, QString::fromUtf8(stage)}, {blankor::test::kSessionNotes, notes}},
                                                notes, 120000),
                  (QStringList{"loop ended 0", "not loaded", "office gone"}));
    }
}
