// A print whose document is being filled while LibreOffice does not answer (its process stopped):
// the window manager's close of the main window, or SIGTERM, ends the program by its own way (not
// by the last resort of the end of the session) and leaves the register and the student as they
// were before the print; a close of the print dialog closes it, the register put back.
#include "print_fixture.h"

#include "data/log.h"
#include "data/office_helpers.h"
#include "platform/office/office.h"
#include "platform/office/office_process.h"
#include "platform/office/office_thread.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/close_deferral.h"
#include "print/document_output.h"
#include "print/print_dialog.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "support/child_case.h"
#include "support/session_end_case.h"
#include "support/window_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace print::test {
namespace {

const char* const kCaseVariable = "BLANKOR_PRINT_STOPPED_OFFICE_CASE";

bool ProcessGone(long pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The job's dialog while it fills the document, or nullptr.
QProgressDialog* FillingDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible() && d->labelText().startsWith("Подготовка документа..."))
            return d;
    return nullptr;
}

// Every row of a query as text, one line each.
QString Rows(const QString& sql, const dao::Params& params = {})
{
    QString out;
    auto rs = AppDatabase->OpenRecordset(sql, dao::dbOpenSnapshot, params);
    for (; !rs->Eof(); rs->MoveNext()) {
        for (int i = 0; i < rs->FieldCount(); ++i)
            out += rs->Fields(i).Name() + QLatin1Char('=') + rs->Fields(i).Text() + QLatin1Char(';');
        out += QLatin1Char('\n');
    }
    return out;
}

class PrintOnAStoppedOffice : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        Exec("DELETE FROM SPTPGR");  // shop 1 without templates: the built names
        QDir().mkpath(TemplatesFolder());
        for (const char* f : {"Титул диплома.dot", "Приложение к диплому.dot", "Медицинский сертификат.dot"}) {
            QFile file(QDir(TemplatesFolder()).filePath(QString::fromUtf8(f)));
            file.open(QIODevice::WriteOnly);
        }
        app::UseOpenOffice = false;
        app::CurRecordId = s1;
        app::CurDocFamily = 0;
        app::CurStudentDocType = 0;
        app::CurPrintDocKind = 0;
        office::SetCurrent(nullptr);
        InstallOfficeWaiter();
        ui::Dialogs::SetLog(&WriteLog);
    }
    void TearDown() override
    {
        SetDocumentOutput(nullptr);
        ui::Dialogs::SetLog(nullptr);
        office::SetWaiter({});
        PrintFixture::TearDown();
    }
    // The blanks and the student as the register keeps them.
    QString Register() { return Rows("SELECT * FROM BLANK ORDER BY nomser") + Rows("SELECT * FROM SPSTUD WHERE ID = ?", {s1}); }
    int DocumentsLeft() { return int(QDir(platform::ProgramPath("Документы")).entryList(QDir::Files).size()); }
    // The title of the diploma printed before through the output double: "АА 9" issued.
    void PrintedBefore()
    {
        SetDocumentOutput(&output);
        ASSERT_TRUE(Print(s1, 0));
        ASSERT_EQ(Status("АА 9"), 1);
    }
    // Starts LibreOffice and stops its process; its id.
    long StoppedOffice()
    {
        office::Current().Start();
        const long pid = office::LibreOfficeProcessId();
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGSTOP);
        return pid;
    }
    // "Параметры печати" for the current student and its OK, once it is up; the question of a
    // reprint ("... будет списан") answered "Да"; `then` once the document's fill waits on the
    // office.
    std::unique_ptr<QTimer> PrintAndThen(std::function<void()> then)
    {
        auto timer = std::make_unique<QTimer>();
        auto pressed = std::make_shared<bool>(false);
        auto done = std::make_shared<bool>(false);
        QObject::connect(timer.get(), &QTimer::timeout, [this, pressed, done, then] {
            if (*done)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                box && box->isVisible() && box->text().contains("будет списан")) {
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    ++writeOffAsked;
                    yes->click();
                }
                return;
            }
            auto* d = dynamic_cast<PrintParametersDialog*>(QApplication::activeModalWidget());
            if (d && !*pressed) {
                *pressed = true;
                QTimer::singleShot(0, d, [d] { d->Command1_Click(); });
                return;
            }
            if (FillingDialog() && office::CallStalledMs() >= 300) {
                *done = true;
                then();
            }
        });
        timer->start(20);
        return timer;
    }
    int writeOffAsked = 0;   // the reprint's questions answered
};

// The end of the session did not come by the program's own way (the child notes it).
void LastResort()
{
    blankor::test::NoteLine(QStringLiteral("the last resort"));
    office::detail::KillGuarded();
}

}  // namespace

// The document of a first print, and of a reprint whose question the user answered "Да" (the
// student's blank to be written off), is being filled when the office stops answering; the window
// manager closes the main window, or SIGTERM comes. The program ends by its own way within the
// grace of the program's end (the last resort would end it without the notes after the loop), the
// office is gone, no document is left, the register and the student are as before the print, and
// the log says the blank went back. Each case runs in a child process of this program, as the
// program runs.
TEST_F(PrintOnAStoppedOffice, TheEndDuringTheFillEndsTheProgramWithTheRegisterAsBefore)
{
    if (qEnvironmentVariableIsSet(kCaseVariable)) {
        const QString name = qEnvironmentVariable(kCaseVariable);
        if (name.contains("reprint"))
            PrintedBefore();
        SetDocumentOutput(nullptr);
        InstallDocumentOutput();
        const QString before = Register();
        const long pid = StoppedOffice();
        ASSERT_GT(pid, 0);
        // As the program takes the end of its session, with its grace.
        ui::work::TakeSessionEnd(std::chrono::seconds(5), &LastResort);
        ui::Dialogs::SetScripted(false);
        ui::Dialogs::ClearScript();
        app::StartupComplete = true;
        QPointer<shell::MainWindow> main = new shell::MainWindow;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->Form_Load();
        main->show();
        QElapsedTimer sinceEnd;
        const std::unique_ptr<QTimer> look = PrintAndThen([&] {
            sinceEnd.start();
            if (name.contains("SIGTERM"))
                ::raise(SIGTERM);
            else
                blankor::test::CloseFromWindowManager(main);
        });
        QTimer::singleShot(0, qApp, [] { ShowPrintParameters(); });
        const int status = QApplication::exec();
        std::printf("[ figure ] the program's loop ended %lld ms after the end began\n",
                    static_cast<long long>(sinceEnd.elapsed()));
        blankor::test::NoteLine(QStringLiteral("loop ended %1").arg(status));
        blankor::test::NoteLine(QStringLiteral("write-off asked %1 time(s)").arg(writeOffAsked));
        blankor::test::NoteLine(Register() == before ? QStringLiteral("register as before")
                                                     : QStringLiteral("register changed:\n") + Register());
        blankor::test::NoteLine(QStringLiteral("documents left: %1").arg(DocumentsLeft()));
        blankor::test::NoteLine(ProcessGone(pid) ? QStringLiteral("office gone") : QStringLiteral("office left"));
        blankor::test::NoteLine(
            blankor::test::LinesWith(platform::ProgramPath("logger"), "возвращен в реестр").isEmpty()
                ? QStringLiteral("not logged")
                : QStringLiteral("blank back logged"));
        if (!ProcessGone(pid)) {
            ::kill(static_cast<pid_t>(pid), SIGCONT);
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        }
        return;
    }
    for (const char* c : {"the main window's close, first print", "SIGTERM, first print",
                          "the main window's close, reprint", "SIGTERM, reprint"}) {
        SCOPED_TRACE(c);
        const bool reprint = QString::fromUtf8(c).contains("reprint");
        const QString notes = QDir(blankor::test::NewTempDir("session")).filePath("notes.txt");
        EXPECT_EQ(blankor::test::RunCaseInChild(
                      "PrintOnAStoppedOffice.TheEndDuringTheFillEndsTheProgramWithTheRegisterAsBefore",
                      {{kCaseVariable, c}, {blankor::test::kSessionNotes, notes}}, notes, 120000),
                  (QStringList{"loop ended 0", reprint ? "write-off asked 1 time(s)" : "write-off asked 0 time(s)",
                               "register as before", "documents left: 0", "office gone", "blank back logged"}));
    }
}

// The window manager's close of "Параметры печати" while the document is being filled and the
// office does not answer: the fill is cut short, the register and the student are as before the
// print, no document is left, what the print would have said goes to the log, and the dialog
// closes. The next print starts a new office.
TEST_F(PrintOnAStoppedOffice, TheDialogsCloseDuringTheFillClosesItWithTheRegisterAsBefore)
{
    InstallDocumentOutput();
    const QString before = Register();
    const long pid = StoppedOffice();
    ASSERT_GT(pid, 0);
    bool closed = false;
    // A close that does not cut the fill short would leave it waiting for good: after a minute
    // the office is killed (the fill then fails otherwise than cut short).
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [pid] { ::kill(-static_cast<pid_t>(pid), SIGKILL); });
    const std::unique_ptr<QTimer> look = PrintAndThen([&closed, &limit] {
        if (auto* d = dynamic_cast<PrintParametersDialog*>(QApplication::activeModalWidget()))
            closed = blankor::test::CloseFromWindowManager(d);
        limit.start(60000);
    });
    ShowPrintParameters();
    EXPECT_TRUE(closed);
    EXPECT_EQ(Register(), before);
    EXPECT_EQ(DocumentsLeft(), 0);
    EXPECT_TRUE(ProcessGone(pid));
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, "Документ не подготовлен: 18 Работа с LibreOffice отменена пользователем");
    EXPECT_TRUE(ui::Dialogs::LastShown()->unshown);
    EXPECT_FALSE(blankor::test::LinesWith(platform::ProgramPath("logger"), "Документ не напечатан: бланк \"АА 9\" возвращен в реестр")
                     .isEmpty());
    if (!ProcessGone(pid)) {
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    }
    // The next use of the office starts a new one, which answers.
    office::Current().Start();
    EXPECT_NE(office::LibreOfficeProcessId(), pid);
    EXPECT_TRUE(office::Current().Running());
}

}  // namespace print::test
