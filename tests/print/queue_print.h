#pragma once
// The print of a student's diploma title on a queue of a private CUPS scheduler whose printer
// (ippeveprinter) runs a command of the test's for every job, so that the printer takes its time
// or fails the job; the scheduler then says what the printer did (see
// CupsScheduler::CheckedDevice). The document and its PDF are made by the test itself. The student holds the
// issued blank "ББ 1", which the print on "АА 9" replaces (and writes off once the print counts).
#include "print_fixture.h"

#include "platform/printer/cups_scheduler.h"
#include "platform/printer/ipp_printer.h"

#include "platform/settings/program_folder.h"
#include "print/kept_jobs.h"
#include "print/print_job.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace print::test {

using blankor::test::CupsScheduler;
using blankor::test::IppPrinter;

inline const QString kQueue = QStringLiteral("Kancelyariya");
inline const QString kDocument = QStringLiteral("Иванов Иван Иванович Титул диплома.odt");

// Makes the document and its PDF in "Документы", as the office step does.
class PdfOutput : public DocumentOutput {
public:
    bool Produce(const PrintRequest& request, MadeDocument& made, QWidget*) override
    {
        const QDir folder(platform::ProgramPath(QStringLiteral("Документы")));
        QDir().mkpath(folder.path());
        made.document = folder.filePath(kDocument);
        QFile document(made.document);
        document.open(QIODevice::WriteOnly);
        document.write("Иванов Иван Иванович");
        document.close();
        made.pdf = folder.filePath(QStringLiteral("Иванов Иван Иванович Титул диплома.pdf"));
        QPdfWriter writer(made.pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Иванов Иван Иванович ") + request.blankNumber);
        return true;
    }
};

// A shell script for ippeveprinter's -c, run for every job: its failure fails the job.
inline QString JobScript(const QString& body)
{
    const QString script = blankor::test::NewTempDir(QStringLiteral("job")) + QStringLiteral("/job");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\n%1\n").arg(body).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// The print system's address for a test: the private scheduler's, the dead default again after.
struct ServerScope {
    explicit ServerScope(const QString& server) : saved(qgetenv("CUPS_SERVER"))
    {
        qputenv("CUPS_SERVER", server.toUtf8());
    }
    ~ServerScope() { qputenv("CUPS_SERVER", saved); }
    QByteArray saved;
};

class QueuePrint : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        AddBlank(diplomaReceipt, QStringLiteral("ББ 1"), 1);
        Exec("UPDATE SPSTUD SET IM = 'Иван', OTCH = 'Иванович', DIPL = 'ББ 1' WHERE ID = ?", {s1});
    }
    void TearDown() override
    {
        QFile(gate).open(QIODevice::WriteOnly);  // the printer finishes what it holds
        // A try of the watch of kept jobs ends before the print system it asks goes away.
        RunUntil([] { return !KeptJobsWatchBusy(); });
        PrinterLimits() = {};
        server.reset();
        PrintFixture::TearDown();
    }
    // A new scheduler with an empty queue that prints through a backend of the test's own, running
    // the shell lines `body` for every job, under the printer-error-policy given (what a failed
    // backend does to the job).
    void StartWithBackend(const QString& body, const QString& policy, const platform::printer::Limits& limits)
    {
        gate = blankor::test::NewTempDir(QStringLiteral("gate")) + QStringLiteral("/open");
        scheduler = std::make_unique<CupsScheduler>();
        ASSERT_TRUE(scheduler->started()) << scheduler->Log().toStdString();
        ASSERT_TRUE(scheduler->AddBackend(QStringLiteral("jam"), body));
        ASSERT_TRUE(scheduler->AddQueue(kQueue, QStringLiteral("jam:/printer"))) << scheduler->Log().toStdString();
        ASSERT_TRUE(scheduler->Run(QStringLiteral("/usr/sbin/lpadmin"),
                                   {QStringLiteral("-p"), kQueue, QStringLiteral("-o"),
                                    QStringLiteral("printer-error-policy=") + policy}))
            << scheduler->Log().toStdString();
        server = std::make_unique<ServerScope>(scheduler->Server());
        PrinterLimits() = limits;
    }
    // A new scheduler with an empty queue on a new printer that runs the script for every job (a
    // gate script when empty: it holds the job until the test ends).
    void Start(const QString& script, const platform::printer::Limits& limits)
    {
        gate = blankor::test::NewTempDir(QStringLiteral("gate")) + QStringLiteral("/open");
        IppPrinter::Options options;
        options.command = script.isEmpty() ? blankor::test::GateScript(gate) : script;
        printer = std::make_unique<IppPrinter>(options);
        ASSERT_TRUE(printer->started()) << printer->Log().toStdString();
        scheduler = std::make_unique<CupsScheduler>();
        ASSERT_TRUE(scheduler->started()) << scheduler->Log().toStdString();
        ASSERT_TRUE(scheduler->AddQueue(kQueue, CupsScheduler::CheckedDevice(printer->Uri())))
            << scheduler->Log().toStdString();
        server = std::make_unique<ServerScope>(scheduler->Server());
        PrinterLimits() = limits;
    }
    // The print of the diploma's title on "АА 9" to the queue (of its supplement, kind 1, under the
    // title's number "ББ 1"); true when it counts as done (the print-parameters dialog would
    // close). While the job is watched, whileWatched is called with the progress dialog every 50 ms.
    bool PrintOnQueue(const std::function<void(QProgressDialog&)>& whileWatched = {}, int k = 0)
    {
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<QProgressDialog*>(w);
                    p && p->isVisible() && p->labelText().startsWith(QStringLiteral("Печать документа")))
                    whileWatched(*p);
        });
        if (whileWatched)
            watcher.start(50);
        const StudentContext student{s1, false};
        LoadBlankNumbers(k, student, boxes);
        if (k == 0)
            boxes.text[0] = QStringLiteral("АА 9");
        PrintRequest request;
        request.studentId = s1;
        request.kindIndex = k;
        request.printer = kQueue;
        return RunPrintTransaction(k, student, boxes, pdf, request);
    }
    // The supplement printed under the title's number takes no blank: the title's stays issued to
    // the student, and the free one stays free, whatever became of the print.
    void ExpectTitleUntouched(bool documentKept)
    {
        EXPECT_EQ(Status("ББ 1"), 1);
        EXPECT_TRUE(Comment("ББ 1").isEmpty());
        EXPECT_EQ(Field(s1, "DIPL"), "ББ 1");
        EXPECT_EQ(Status("АА 9"), 0);
        const QStringList documents = QDir(platform::ProgramPath("Документы")).entryList(QDir::Files);
        EXPECT_EQ(documents.contains(kDocument), documentKept) << documents.join(", ").toStdString();
    }
    // The register and the student's row after the print: the blank issued to the student and the
    // replaced one written off, or both as they were before.
    void ExpectIssued(bool issued)
    {
        EXPECT_EQ(Status("АА 9"), issued ? 1 : 0);
        EXPECT_EQ(Field(s1, "DIPL"), issued ? "АА 9" : "ББ 1");
        EXPECT_EQ(Status("ББ 1"), issued ? 2 : 1);
        EXPECT_EQ(Comment("ББ 1"), issued ? "Заменен бланком АА 9 при повторной печати" : "");
        const QStringList documents = QDir(platform::ProgramPath("Документы")).entryList(QDir::Files);
        EXPECT_EQ(documents.contains(kDocument), issued) << documents.join(", ").toStdString();
    }
    // Lets the windows' thread work (the watch of kept jobs and what it finds) until the condition
    // holds or the time is up.
    static bool RunUntil(const std::function<bool()>& condition, int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        return true;
    }
    QString Log()
    {
        QFile f(platform::ProgramPath("logger"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    PdfOutput pdf;
    QString gate;
    std::unique_ptr<IppPrinter> printer;
    std::unique_ptr<CupsScheduler> scheduler;
    std::unique_ptr<ServerScope> server;
};

}  // namespace print::test
