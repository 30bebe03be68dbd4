#pragma once
// A real IPP printer on loopback for the printer tests: Debian's ippeveprinter with a spool folder
// of its own that keeps every job's file. It needs a message bus for its service announcements
// (switched off here), so a private dbus-daemon is started beside it. Both end with the object.
#include "platform/mail/loopback_peers.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <map>

namespace blankor::test {

class IppPrinter {
public:
    struct Options {
        QString formats = QStringLiteral("application/pdf");  // the document formats it takes
        QString command = QStringLiteral("/bin/true");        // run for each job; its failure fails the job
    };

    IppPrinter() : IppPrinter(Options{}) {}
    explicit IppPrinter(const Options& options)
    {
        dir_ = NewTempDir(QStringLiteral("ipp"));
        QDir(dir_).mkpath(QStringLiteral("spool"));
        const QString bus = dir_ + QStringLiteral("/bus");
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--address=unix:path=") + bus});
        for (int i = 0; i < 200 && !QFile::exists(bus); ++i)
            QThread::msleep(25);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);
        printer_.setProcessEnvironment(env);
        printer_.setProcessChannelMode(QProcess::MergedChannels);
        // A process group of its own: the commands it runs for its jobs (a gate's script holding a
        // job) end with it.
        printer_.setChildProcessModifier([] { setpgid(0, 0); });
        // A port found free may be taken before the printer binds it: then another one.
        for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
            port_ = FreeLoopbackPort();
            printer_.start(QStringLiteral("/usr/sbin/ippeveprinter"),
                           {QStringLiteral("-p"), QString::number(port_), QStringLiteral("-n"),
                            QStringLiteral("localhost"), QStringLiteral("-d"), Spool(), QStringLiteral("-k"),
                            QStringLiteral("-r"), QStringLiteral("off"), QStringLiteral("-f"), options.formats,
                            QStringLiteral("-c"), options.command, QStringLiteral("Blankor Test")});
            if (!printer_.waitForStarted(10000))
                continue;
            group_ = pid_t(printer_.processId());
            for (int i = 0; i < 400 && printer_.state() == QProcess::Running && !started_; ++i) {
                started_ = Listening(port_);
                if (!started_)
                    QThread::msleep(25);
            }
        }
    }
    IppPrinter(const IppPrinter&) = delete;
    IppPrinter& operator=(const IppPrinter&) = delete;
    ~IppPrinter()
    {
        Stop();
        if (bus_.state() != QProcess::NotRunning) {
            bus_.kill();
            bus_.waitForFinished(5000);
        }
    }

    bool started() const { return started_; }
    QString Log() { return QString::fromUtf8(printer_.readAll()); }
    QString Uri() const { return QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(port_); }
    QString Spool() const { return dir_ + QStringLiteral("/spool"); }

    // The printer goes away, and every command it runs for a job with it: its address answers no
    // more.
    void Stop()
    {
        // Its group also when it has ended by itself: what it started may still run.
        if (group_ > 0)
            ::kill(-group_, SIGKILL);
        group_ = 0;
        if (printer_.state() != QProcess::NotRunning)
            printer_.waitForFinished(5000);
    }

    // The files of the jobs it received, in order.
    QStringList JobFiles() const
    {
        QStringList out;
        for (const QString& f : QDir(Spool()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
            out << QDir(Spool()).filePath(f);
        return out;
    }

    // The attributes of the job it received as the printer reports them ("job-name" -> "..."); a
    // test sends it one job.
    std::map<QString, QString> Job()
    {
        const QString test = dir_ + QStringLiteral("/get-jobs.test");
        QFile f(test);
        f.open(QIODevice::WriteOnly);
        f.write("{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
                " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
                " ATTR keyword requested-attributes job-name,copies,job-state\n STATUS successful-ok\n}\n");
        f.close();
        QProcess tool;
        tool.start(QStringLiteral("ipptool"), {QStringLiteral("-tv"), Uri(), test});
        tool.waitForFinished(30000);
        std::map<QString, QString> job;
        static const QRegularExpression line(QStringLiteral("^\\s+(job-name|copies|job-state) \\([^)]*\\) = (.*)$"));
        for (const QString& l : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const auto m = line.match(l);
            if (m.hasMatch())
                job.emplace(m.captured(1), m.captured(2));
        }
        return job;
    }

private:
    QString dir_;
    QProcess bus_;
    QProcess printer_;
    pid_t group_ = 0;  // the printer's process group while it may run
    int port_ = 0;
    bool started_ = false;
};

// The text of a PDF as pdftotext reads it.
inline QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace blankor::test
