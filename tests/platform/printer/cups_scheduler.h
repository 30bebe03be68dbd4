#pragma once
// A private CUPS scheduler for the printer tests, as CUPS's own test scripts run one: Debian's
// cupsd in the foreground with a configuration, spool, cache, state and logs of its own in a
// temporary folder, listening on a loopback port, with no authentication asked of anyone. Its
// queues are made with lpadmin against it and stopped or refused with cupsdisable and cupsreject.
// Its programs are CUPS's own (a ServerBin of links to /usr/lib/cups), with one backend of the
// tests' beside them (see CheckedDevice). The test process talks to it through CUPS_SERVER. The
// scheduler ends with the object.
#include "platform/mail/loopback_peers.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <grp.h>
#include <signal.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace blankor::test {

// Polls a condition every 50 ms until it holds or the time is up (a generous bound: a loaded
// machine is slow, never wrong).
inline bool WaitUntil(const std::function<bool()>& condition, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

class CupsScheduler {
public:
    CupsScheduler() : dir_(QDir::tempPath() + QStringLiteral("/blankor-cups-XXXXXX"))
    {
        // The scheduler's helpers (the ipp backend) run as its User and must reach the spool.
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                               QFile::ExeOther);
        for (const char* sub : {"spool/temp", "cache", "state", "log"})
            QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
        if (!MakeServerBin()) {
            log_ = QStringLiteral("the scheduler's programs were not set up in ") + Path(QStringLiteral("bin"));
            return;
        }
        const bool root = geteuid() == 0;
        const passwd* user = getpwuid(geteuid());
        const group* grp = getgrgid(getegid());
        const QString userName = root ? QStringLiteral("lp") : QString::fromLocal8Bit(user ? user->pw_name : "");
        const QString groupName = root ? QStringLiteral("lp") : QString::fromLocal8Bit(grp ? grp->gr_name : "");
        const QString systemGroup = QString::fromLocal8Bit(grp ? grp->gr_name : "root");
        Write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nStateDir %1/state\nCacheDir %1/cache\nRequestRoot %1/spool\n"
                             "TempDir %1/spool/temp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\nPrintcap %1/printcap\nServerBin %1/bin\nUser %2\nGroup %3\n"
                             "SystemGroup %4\n")
                  .arg(dir_.path(), userName, groupName, systemGroup));
        // A port found free may be taken before the scheduler binds it: then another one.
        for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
            port_ = FreeLoopbackPort();
            Write(QStringLiteral("cupsd.conf"),
                  QStringLiteral("Listen 127.0.0.1:%1\nBrowsing Off\nWebInterface No\nLogLevel debug\nMaxLogSize 0\n"
                                 "DirtyCleanInterval 0\nDefaultAuthType None\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                 "<Policy default>\nJobPrivateValues none\nSubscriptionPrivateValues none\n"
                                 "<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n")
                      .arg(port_));
            const QStringList config = {QStringLiteral("-c"), Path(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                                        Path(QStringLiteral("cups-files.conf"))};
            QProcess check;
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(QStringLiteral("/usr/sbin/cupsd"), QStringList{QStringLiteral("-t")} + config);
            check.waitForFinished(30000);
            if (check.exitCode() != 0) {
                log_ = QString::fromUtf8(check.readAll());
                return;
            }
            started_ = Launch();
        }
    }
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;
    ~CupsScheduler() { Stop(); }

    bool started() const { return started_; }
    // The address CUPS_SERVER names it by. The scheduler gives its queues' addresses as
    // "localhost": the client must know it by that name too, or libcups takes a queue for a device.
    QString Server() const { return QStringLiteral("localhost:%1").arg(port_); }
    QString QueueUri(const QString& queue) const
    {
        return QStringLiteral("ipp://127.0.0.1:%1/printers/%2").arg(port_).arg(queue);
    }
    // What went wrong, for a failed assertion: the scheduler's own words and its error log.
    QString Log()
    {
        QFile f(Path(QStringLiteral("log/error_log")));
        f.open(QIODevice::ReadOnly);
        return log_ + QString::fromUtf8(cupsd_.readAll()) + QString::fromUtf8(f.readAll().right(20000));
    }

    // What the scheduler logged about one job, for a failed assertion.
    QString JobLog(int id)
    {
        QFile f(Path(QStringLiteral("log/error_log")));
        f.open(QIODevice::ReadOnly);
        QString out;
        const QByteArray tag = "[Job " + QByteArray::number(id) + "]";
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.contains(tag))
                out += QString::fromUtf8(line.left(300)) + QLatin1Char('\n');
        return out.right(30000);
    }

    // A CUPS command run against this scheduler ("lpadmin", "cupsdisable", ...); true when it
    // exits with 0.
    bool Run(const QString& program, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), Server());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        log_ += program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                QString::fromUtf8(p.readAll()) + QLatin1Char('\n');
        return ok;
    }
    // The device address of a queue that prints on the IPP printer at the address through the
    // backend "ippcheck": CUPS's ipp backend, whose word on a job the printer ended is checked with
    // the printer. That backend watches the job from its main loop and from a watcher thread, and
    // only the watcher's word fails the job: when the main loop is first to see that the printer
    // aborted or cancelled it, the backend exits as if the job had printed, and the scheduler calls
    // the job completed (on a busy machine one run in five to seven). "ippcheck" then asks the
    // printer, and a job it ended unprinted fails with the backend's own words for it ("Print job
    // canceled at printer."): the scheduler cancels the job, whichever of the two saw it first.
    static QString CheckedDevice(const QString& ippUri)
    {
        return QStringLiteral("ippcheck") + ippUri.mid(ippUri.indexOf(QLatin1Char(':')));
    }
    // A backend of the test's own beside CUPS's: `body`, a shell script's lines, runs for every job of
    // a queue whose device address begins with "<name>:" (the job's file on its standard input, the
    // job's number, user, title, copies and options as its arguments); run without arguments, it
    // names itself as CUPS asks of a backend. True once it is in place.
    bool AddBackend(const QString& name, const QString& body)
    {
        const QString script = Path(QStringLiteral("bin/backend/")) + name;
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(QStringLiteral("#!/bin/sh\nif [ $# -eq 0 ]; then echo 'direct %1 \"Unknown\" \"Test\"'; exit 0; fi\n%2\n")
                    .arg(name, body)
                    .toUtf8());
        f.close();
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    // A queue of this scheduler that prints on the printer at the address, enabled and accepting.
    bool AddQueue(const QString& queue, const QString& deviceUri)
    {
        return Run(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-v"), deviceUri,
                                                          QStringLiteral("-E")});
    }

    struct Job {
        int id = 0;
        QString state;   // "pending", "held", "processing", "processing-stopped", "canceled", "aborted", "completed"
        QString name;
    };
    // Every job of the queue the scheduler knows, finished ones too, by the scheduler's word, in the
    // order they were sent.
    std::vector<Job> Jobs(const QString& queue)
    {
        const QString test = Path(QStringLiteral("get-jobs.test"));
        if (!QFile::exists(test))
            Write(QStringLiteral("get-jobs.test"),
                  QStringLiteral("{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                                 " ATTR charset attributes-charset utf-8\n"
                                 " ATTR naturalLanguage attributes-natural-language en\n"
                                 " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
                                 " ATTR keyword requested-attributes job-id,job-state,job-name\n"
                                 " STATUS successful-ok\n}\n"));
        QProcess tool;
        tool.start(QStringLiteral("ipptool"), {QStringLiteral("-tv"), QueueUri(queue), test});
        tool.waitForFinished(30000);
        // One job's attributes follow each other in any order; a name seen twice starts the next job.
        std::vector<Job> jobs;
        std::map<QString, QString> job;
        auto take = [&] {
            if (!job.empty())
                jobs.push_back({job[QStringLiteral("job-id")].toInt(), job[QStringLiteral("job-state")],
                                job[QStringLiteral("job-name")]});
            job.clear();
        };
        static const QRegularExpression line(QStringLiteral("^\\s+(job-id|job-state|job-name) \\([^)]*\\) = (.*)$"));
        for (const QString& l : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const auto m = line.match(l);
            if (!m.hasMatch())
                continue;
            if (job.count(m.captured(1)))
                take();
            job[m.captured(1)] = m.captured(2);
        }
        take();
        std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
        return jobs;
    }
    // The state of the queue's one job with this id, empty when the scheduler has none.
    QString JobState(const QString& queue, int id)
    {
        for (const Job& j : Jobs(queue))
            if (j.id == id)
                return j.state;
        return {};
    }

    // The scheduler goes away as at a shutdown of the system (its jobs kept for its next start): its
    // port answers no more, and nothing it started runs on.
    void Stop()
    {
        if (cupsd_.state() != QProcess::NotRunning) {
            const pid_t group = pid_t(cupsd_.processId());
            cupsd_.terminate();
            if (!cupsd_.waitForFinished(15000)) {
                cupsd_.kill();
                cupsd_.waitForFinished(5000);
            }
            ::kill(-group, SIGKILL);
        }
        KillBackends();
    }
    // The scheduler ends at once, as at a power cut: what it had saved of its jobs is all it finds at
    // its next start, and a job it was printing is printed again then.
    void Crash()
    {
        if (cupsd_.state() != QProcess::NotRunning) {
            ::kill(-pid_t(cupsd_.processId()), SIGKILL);
            cupsd_.waitForFinished(15000);
        }
        KillBackends();
    }
    // The scheduler started again on its port, with the queues and jobs it kept.
    bool Restart()
    {
        Stop();
        started_ = Launch();
        return started_;
    }

private:
    // cupsd runs each job's backend in a process group of its own: a backend still sending to a
    // printer (or waiting for one) outlives the scheduler's group. Every process whose command line
    // names this scheduler's folder is its own, and goes with it.
    void KillBackends() const
    {
        const QByteArray mine = dir_.path().toLocal8Bit();
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            if (!number || pid <= 0 || pid == ::getpid())
                continue;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(mine))
                ::kill(pid, SIGKILL);
        }
    }
    // Starts cupsd on the configuration written for port_, in a process group of its own (see Stop);
    // true once it listens.
    bool Launch()
    {
        const QStringList config = {QStringLiteral("-c"), Path(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                                    Path(QStringLiteral("cups-files.conf"))};
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.setChildProcessModifier([] { setpgid(0, 0); });
        cupsd_.start(QStringLiteral("/usr/sbin/cupsd"), QStringList{QStringLiteral("-f")} + config);
        if (!cupsd_.waitForStarted(10000))
            return false;
        return WaitUntil([&] { return cupsd_.state() != QProcess::Running || Listening(port_); }, 30000) &&
               cupsd_.state() == QProcess::Running;
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    // The scheduler's ServerBin: links to CUPS's programs, and the backend "ippcheck" (see
    // CheckedDevice). A scheduler run by root runs only programs in folders that root owns and no
    // one else may write to.
    bool MakeServerBin()
    {
        const QString cups = QStringLiteral("/usr/lib/cups");
        const QString bin = Path(QStringLiteral("bin"));
        const QString backends = bin + QStringLiteral("/backend");
        const auto program = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (!QDir().mkpath(backends) || !QFile::setPermissions(bin, program) ||
            !QFile::setPermissions(backends, program))
            return false;
        for (const QFileInfo& entry : QDir(cups).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (entry.fileName() != QStringLiteral("backend") &&
                !QFile::link(entry.filePath(), bin + QLatin1Char('/') + entry.fileName()))
                return false;
        for (const QFileInfo& entry :
             QDir(cups + QStringLiteral("/backend")).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (!QFile::link(entry.filePath(), backends + QLatin1Char('/') + entry.fileName()))
                return false;
        Write(QStringLiteral("printer-jobs.test"),
              QStringLiteral("{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                             " ATTR charset attributes-charset utf-8\n"
                             " ATTR naturalLanguage attributes-natural-language en\n"
                             " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
                             " ATTR keyword requested-attributes job-id,job-name,job-state\n"
                             " STATUS successful-ok\n}\n"));
        // The printer's word on the job: the state of its newest job named as this one (ipptool
        // writes a name's quotes and backslashes with a backslash before them).
        const QString checked = QStringLiteral(R"(#!/bin/sh
[ $# -ge 5 ] || exec %1/backend/ipp "$@"
DEVICE_URI="ipp:${DEVICE_URI#ippcheck:}"
export DEVICE_URI
cancelled=
backend=
trap 'cancelled=1; [ -z "$backend" ] || kill -TERM "$backend"' TERM
%1/backend/ipp "$@" <&0 &
backend=$!
[ -z "$cancelled" ] || kill -TERM "$backend"
while :; do
    wait "$backend"
    status=$?
    kill -0 "$backend" 2>/dev/null || break
done
if [ "$status" -ne 0 ] || [ -n "$cancelled" ]; then
    exit "$status"
fi
name=$(printf '%s' "$3" | sed 's/[\\"]/\\&/g')
state=$(ipptool -tv "${DEVICE_URI%%\?*}" '%2' | name=$name awk '
    function take() {
        if (job == ENVIRON["name"] && id + 0 > newest) { newest = id + 0; found = state }
        id = job = state = ""
    }
    $1 == "job-id" { id = $NF }
    $1 == "job-state" { state = $NF }
    $1 == "job-name" { job = $0; sub(/^[^=]*= /, "", job) }
    /-- separator --/ { take() }
    END { take(); print found }')
echo "DEBUG: The printer says the job is ${state:-unknown}." >&2
case $state in
aborted | canceled)
    echo "ERROR: Print job canceled at printer." >&2
    exit 5
    ;;
esac
exit 0
)")
                                    .arg(cups, Path(QStringLiteral("printer-jobs.test")));
        const QString script = backends + QStringLiteral("/ippcheck");
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly) || f.write(checked.toUtf8()) < 0)
            return false;
        f.close();
        return f.setPermissions(program);
    }
    void Write(const QString& name, const QString& text)
    {
        QFile f(Path(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }

    QTemporaryDir dir_;
    QProcess cupsd_;
    QString log_;
    int port_ = 0;
    bool started_ = false;
};

// A port that takes connections and never answers on them: the kernel accepts, nobody reads.
struct SilentPort {
    SilentPort()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = LoopbackAddress(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 16);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentPort() { close(fd); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int fd = -1;
    int port = 0;
};

// A script for ippeveprinter's -c that holds every job until the gate file exists: the printer
// stays busy with it, and the jobs behind it wait in the queue.
inline QString GateScript(const QString& gate)
{
    const QString script = NewTempDir(QStringLiteral("gate")) + QStringLiteral("/hold");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.05; done\nexit 0\n").arg(gate).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

}  // namespace blankor::test
