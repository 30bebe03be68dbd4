// The whole print run with a real headless LibreOffice and a real IPP printer on loopback, directly
// and through a queue of a private CUPS scheduler: the print-parameters dialog's OK fills the
// default template, and the document's PDF reaches the printer, or the print is refused or undone
// with the register as it was.
#include "print_fixture.h"

#include "platform/printer/cups_scheduler.h"
#include "platform/printer/ipp_printer.h"

#include "data/office_helpers.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "print/document_output.h"
#include "print/print_dialog.h"
#include "print/print_job.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace print::test {
namespace {

using blankor::test::CupsScheduler;
using blankor::test::IppPrinter;
using blankor::test::WaitUntil;

const QString kTemplate = QStringLiteral("Титул диплома о ТПО.ott");

class PrintRun : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        Exec("UPDATE SPSTUD SET IM = 'Иван', OTCH = 'Иванович' WHERE ID = ?", {s1});
        QDir().mkpath(TemplatesFolder());
        ASSERT_TRUE(QFile::copy(QDir(platform::ResourcesFolder()).filePath("Zivarev Iva/" + kTemplate),
                                QDir(TemplatesFolder()).filePath(kTemplate)));
        app::UseOpenOffice = true;
        app::CurRecordId = s1;
        app::CurDocFamily = 0;
        app::CurStudentDocType = 0;
        app::CurPrintDocKind = 0;
        SetDocumentOutput(&step);
        OfficeDocumentViewer() = [this](const QString& p) { viewed << p; return true; };
    }
    void TearDown() override
    {
        OfficeDocumentViewer() = nullptr;
        SetDocumentOutput(nullptr);
        PrintFixture::TearDown();
    }
    // OK in the dialog with the diploma's title, the proposed blank and the printer at the address.
    bool PrintTo(const QString& printerUri)
    {
        PrintParametersDialog d;
        d.Form_Activate();
        d.Combo1->setEditText(kTemplate);
        d.PrinterCombo->addItem(printerUri);
        d.PrinterCombo->setCurrentIndex(d.PrinterCombo->count() - 1);
        d.Command1_Click();
        return d.result() == QDialog::Accepted;
    }
    QStringList DocFiles() { return QDir(platform::ProgramPath("Документы")).entryList(QDir::Files); }

    OfficeDocumentOutput step;
    QStringList viewed;
};

TEST_F(PrintRun, TheDocumentReachesThePrinterNamedAfterItsFile)
{
    IppPrinter printer;
    ASSERT_TRUE(printer.started()) << printer.Log().toStdString();
    ASSERT_TRUE(PrintTo(printer.Uri())) << ShownTexts().join("\n").toStdString();
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_TRUE(viewed.isEmpty());
    const QStringList jobs = printer.JobFiles();
    ASSERT_EQ(jobs.size(), 1) << printer.Log().toStdString();
    const QString text = blankor::test::PdfText(jobs[0]);
    EXPECT_TRUE(text.contains("Иванов Иван Иванович")) << text.toStdString();
    EXPECT_TRUE(text.contains("АА 9")) << text.toStdString();
    EXPECT_EQ(printer.Job()["job-name"].toStdString(), "Иванов Иван Иванович Титул диплома.odt");
    EXPECT_TRUE(DocFiles().contains("Иванов Иван Иванович Титул диплома.odt"));
}

TEST_F(PrintRun, APrinterGoneSinceItWasChosenFailsThePrint)
{
    IppPrinter printer;
    ASSERT_TRUE(printer.started());
    const QString uri = printer.Uri();
    printer.Stop();
    EXPECT_FALSE(PrintTo(uri));
    EXPECT_EQ(ShownTexts().value(0).toStdString(),
              QStringLiteral("Документ не напечатан. Принтер \"%1\" не отвечает. Проверьте, что он включен и "
                             "подключен, или выберите другой принтер в окне \"Параметры печати\".")
                  .arg(uri)
                  .toStdString());
    EXPECT_EQ(Status("АА 9"), 0);
    EXPECT_TRUE(Field(s1, "DIPL").isEmpty());
    EXPECT_TRUE(DocFiles().isEmpty());
}


// The print system's address for a test: the private scheduler's, the dead default again after.
struct ServerScope {
    explicit ServerScope(const QString& server) : saved(qgetenv("CUPS_SERVER")) { qputenv("CUPS_SERVER", server.toUtf8()); }
    ~ServerScope() { qputenv("CUPS_SERVER", saved); }
    QByteArray saved;
};

const QString kQueue = QStringLiteral("Kancelyariya");
const QString kDocument = QStringLiteral("Иванов Иван Иванович Титул диплома.odt");
// The question after "Отмена" while the printer takes the job.
const QString kCancelledPrinting = "Печать документа \"" + kDocument + "\" на принтере \"" + kQueue +
                                   "\" отменена, когда принтер уже получал задание: документ мог быть напечатан "
                                   "полностью или частично. Проверьте бланк в принтере. \"Да\" - бланк использован: "
                                   "бланк останется выданным. \"Нет\" - бланк чистый: бланк вернется в реестр.";

// The same through a queue of a private scheduler that prints on an IPP printer; the printer may
// hold every job until the test opens its gate.
class QueueRun : public PrintRun {
protected:
    void Start(bool gated)
    {
        gate = blankor::test::NewTempDir("gate") + "/open";
        IppPrinter::Options options;
        if (gated)
            options.command = blankor::test::GateScript(gate);
        printer = std::make_unique<IppPrinter>(options);
        ASSERT_TRUE(printer->started()) << printer->Log().toStdString();
        ASSERT_TRUE(scheduler.started()) << scheduler.Log().toStdString();
        ASSERT_TRUE(scheduler.AddQueue(kQueue, printer->Uri())) << scheduler.Log().toStdString();
        server = std::make_unique<ServerScope>(scheduler.Server());
        // A printer that finishes ends the watch at once; a loaded machine is slow, never wrong.
        PrinterLimits() = {10000, 20000, 120000};
    }
    void TearDown() override
    {
        QFile(gate).open(QIODevice::WriteOnly);   // the printer finishes what it holds
        PrinterLimits() = {};
        server.reset();
        PrintRun::TearDown();
    }
    // OK in the dialog with the diploma's title and the proposed blank on the queue, the dialog's
    // own entry for it chosen by the user; true when the dialog closed (printed).
    bool PrintOnQueue(const std::function<void(PrintParametersDialog&)>& whilePrinting = {})
    {
        PrintParametersDialog d;
        d.Form_Activate();
        d.Combo1->setEditText(kTemplate);
        const int at = d.PrinterCombo->findData(kQueue);
        EXPECT_GT(at, 0) << "the queue is not offered";
        d.PrinterCombo->setCurrentIndex(at);
        emit d.PrinterCombo->activated(at);
        if (whilePrinting)
            whilePrinting(d);
        d.Command1_Click();
        return d.result() == QDialog::Accepted;
    }
    std::vector<CupsScheduler::Job> Jobs() { return scheduler.Jobs(kQueue); }
    // The register and the student's row as they were before the print.
    void ExpectNothingKept()
    {
        EXPECT_EQ(Status("АА 9"), 0);
        EXPECT_TRUE(GetSqlValue("SELECT dateVid FROM BLANK WHERE nomser = 'АА 9'", "dateVid").isNull());
        EXPECT_TRUE(Field(s1, "DIPL").isEmpty());
        EXPECT_TRUE(platform::ReadSetting("User", "DIPL").isEmpty());
        EXPECT_TRUE(DocFiles().isEmpty()) << DocFiles().join(", ").toStdString();
    }

    QString gate;
    std::unique_ptr<IppPrinter> printer;
    CupsScheduler scheduler;
    std::unique_ptr<ServerScope> server;
};

TEST_F(QueueRun, TheDocumentReachesThePrinterThroughTheQueue)
{
    Start(false);
    ASSERT_TRUE(PrintOnQueue()) << ShownTexts().join("\n").toStdString() << scheduler.Log().toStdString();
    EXPECT_TRUE(ShownTexts().isEmpty()) << ShownTexts().join("\n").toStdString();
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    EXPECT_EQ(platform::ReadSetting("User", "sPrinter"), kQueue);
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, "completed");
    EXPECT_EQ(jobs[0].name, kDocument);
    const QStringList files = printer->JobFiles();
    ASSERT_EQ(files.size(), 1) << printer->Log().toStdString();
    const QString text = blankor::test::PdfText(files[0]);
    EXPECT_TRUE(text.contains("Иванов Иван Иванович")) << text.toStdString();
    EXPECT_TRUE(text.contains("АА 9")) << text.toStdString();
    const auto job = printer->Job();
    EXPECT_EQ(job.count("job-name") ? job.at("job-name") : QString(), kDocument);
    EXPECT_EQ(job.count("copies") ? job.at("copies") : QString("1"), "1");
    EXPECT_TRUE(DocFiles().contains(kDocument));
}

// A queue that cannot print now is refused before anything is reserved or made: no job, the blank
// free, the student's row and the folder as they were, the dialog open.
TEST_F(QueueRun, AStoppedOrRefusingQueueIsRefusedBeforeAnythingIsReserved)
{
    Start(false);
    const QString prefix = "Документ не напечатан. Принтер \"" + kQueue + "\" ";
    const struct {
        const char* name;
        std::vector<std::pair<QString, QStringList>> commands;
        QString message;
    } cases[] = {
        {"stopped",
         {{"/usr/sbin/cupsdisable", {kQueue}}},
         prefix + "остановлен (Paused): задания на нем не печатаются. Запустите принтер или выберите другой принтер "
                  "в окне \"Параметры печати\"."},
        {"refusing jobs",
         {{"/usr/sbin/cupsenable", {kQueue}}, {"/usr/sbin/cupsreject", {"-r", "Заменяется картридж", kQueue}}},
         prefix + "не принимает задания (Заменяется картридж). Выберите другой принтер в окне \"Параметры печати\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Dialogs::ClearScript();
        // Each case starts from an empty queue, whatever an earlier case left in it.
        ASSERT_TRUE(scheduler.Run("/usr/bin/cancel", {"-a", "-x", kQueue})) << scheduler.Log().toStdString();
        ASSERT_TRUE(Jobs().empty());
        for (const auto& [tool, args] : c.commands) {
            ASSERT_TRUE(scheduler.Run(tool, args)) << scheduler.Log().toStdString();
        }
        EXPECT_FALSE(PrintOnQueue());
        EXPECT_EQ(ShownTexts(), QStringList{c.message});
        EXPECT_TRUE(Jobs().empty());
        EXPECT_TRUE(printer->JobFiles().isEmpty());
        ExpectNothingKept();
    }
}

// The print service down when the dialog opens: the user's printer stays chosen and named, OK
// says the service does not answer and keeps nothing, and the choice stays as the user made it.
TEST_F(QueueRun, ThePrintServiceDownWhenTheDialogOpens)
{
    Start(false);
    platform::WriteSetting("User", "sPrinter", kQueue);
    scheduler.Stop();
    PrintParametersDialog d;
    d.Form_Activate();
    d.Combo1->setEditText(kTemplate);
    EXPECT_EQ(d.PrinterCombo->currentText(), kQueue + " (недоступен)");
    d.Command1_Click();
    EXPECT_NE(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(ShownTexts(), QStringList{"Документ не напечатан. Служба печати не отвечает, принтер \"" + kQueue +
                                        "\" недоступен. Проверьте, что служба печати (CUPS) запущена, или выберите "
                                        "другой принтер в окне \"Параметры печати\"."});
    ExpectNothingKept();
    EXPECT_EQ(platform::ReadSetting("User", "sPrinter"), kQueue);
}

// The printer busy with another job: the document's job still waits in the queue when the watch
// ends, and the user decides. Да cancels it and puts the blank back; Нет leaves it queued, the
// blank issued, and the log says so.
TEST_F(QueueRun, AJobStillWaitingIsCancelledOrLeftQueuedAsTheUserSays)
{
    Start(true);
    const QString other = blankor::test::NewTempDir("other") + "/other.pdf";
    {
        QPdfWriter writer(other);
        QPainter painter(&writer);
        painter.drawText(100, 100, "Другой документ");
    }
    ASSERT_TRUE(scheduler.Run("/usr/bin/lp", {"-d", kQueue, "-t", "Занимает принтер", other}));
    ASSERT_TRUE(WaitUntil([&] { return !Jobs().empty() && Jobs().front().state == "processing"; }))
        << scheduler.Log().toStdString();
    PrinterLimits().watchMs = 300;   // the job waits as long as the printer is busy: the watch ends first
    const QString question = "Документ \"" + kDocument + "\" еще не напечатан на принтере \"" + kQueue +
                             "\": задание ожидает в очереди";

    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    EXPECT_FALSE(PrintOnQueue());
    ASSERT_EQ(ShownTexts().size(), 1) << ShownTexts().join("\n").toStdString();
    EXPECT_TRUE(ShownTexts()[0].startsWith(question)) << ShownTexts()[0].toStdString();
    ASSERT_EQ(Jobs().size(), 2u);
    EXPECT_EQ(Jobs()[1].state, "canceled");
    EXPECT_EQ(Jobs()[1].name, kDocument);
    ExpectNothingKept();

    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_TRUE(PrintOnQueue());
    ASSERT_EQ(ShownTexts().size(), 1);
    EXPECT_TRUE(ShownTexts()[0].startsWith(question));
    ASSERT_EQ(Jobs().size(), 3u);
    EXPECT_EQ(Jobs()[2].state, "pending");
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    EXPECT_TRUE(DocFiles().contains(kDocument));
    QFile log(platform::ProgramPath("logger"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("Задание %1 (документ \"%2\") оставлено в очереди принтера \"%3\": задание "
                                             "ожидает в очереди")
                                  .arg(Jobs()[2].id)
                                  .arg(kDocument, kQueue)));
    // The printer free again: the job left queued prints.
    QFile(gate).open(QIODevice::WriteOnly);
    EXPECT_TRUE(WaitUntil([&] { return Jobs()[2].state == "completed"; })) << scheduler.Log().toStdString();
}

// While the printer prints, the window stays live: the progress dialog shows, and its "Отмена"
// cancels the job in the scheduler; the printer had it, so the user says whether the blank was
// used, and "Нет" puts it back.
TEST_F(QueueRun, OtmenaInTheProgressDialogCancelsTheJob)
{
    Start(true);
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    bool pressed = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QProgressDialog* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible())
                progress = p;
        // The job with the printer, the dialog up and saying so: the user presses "Отмена".
        if (!pressed && progress && progress->labelText().contains(kDocument) &&
            progress->labelText().endsWith("документ печатается") && !Jobs().empty() &&
            Jobs().front().state == "processing") {
            pressed = true;
            if (!qEnvironmentVariableIsEmpty("BLANKOR_SHOTS"))
                progress->grab().save(QDir(qEnvironmentVariable("BLANKOR_SHOTS")).filePath("print_progress.png"));
            QPushButton* cancel = progress->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            EXPECT_EQ(cancel->text(), "Отмена");
            cancel->click();
        }
    });
    watcher.start(50);
    EXPECT_FALSE(PrintOnQueue());
    watcher.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ShownTexts(), QStringList{kCancelledPrinting});
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(Jobs()[0].state, "canceled");
    ExpectNothingKept();
}

// The main window closed while the printer prints: the job is cancelled as with "Отмена" (the user
// says the blank is clean: it goes back), and the window closes once the print has returned, never
// under it.
TEST_F(QueueRun, TheMainWindowClosedDuringThePrintCancelsItAndClosesAfter)
{
    Start(true);
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    QPointer<shell::MainWindow> main = new shell::MainWindow;
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
    bool closed = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible() && !closed &&
                                                              p->labelText().endsWith("документ печатается") &&
                                                              !Jobs().empty() && Jobs().front().state == "processing") {
                closed = true;
                main->close();
            }
    });
    watcher.start(50);
    EXPECT_FALSE(PrintOnQueue());
    watcher.stop();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(main);
    EXPECT_EQ(ShownTexts(), QStringList{kCancelledPrinting});
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(Jobs()[0].state, "canceled");
    ExpectNothingKept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main; }, 5000));
}

}  // namespace
}  // namespace print::test
