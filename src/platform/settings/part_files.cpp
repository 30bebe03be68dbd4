#include "platform/settings/part_files.h"

#include "platform/settings/settings_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <mutex>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kKey = QStringLiteral("PartFileFolders");
constexpr qsizetype kMostFolders = 32;

// One remembering or forgetting at a time in this process: each reads the list and writes it back.
std::mutex& ListMutex()
{
    static std::mutex m;
    return m;
}

// The list is one settings value: the folders apart by ";", each with "%", ";" and line breaks
// written as "%25", "%3B", "%0A" and "%0D".
QString Encode(const QStringList& folders)
{
    QStringList out;
    for (QString f : folders) {
        f.replace(QLatin1Char('%'), QStringLiteral("%25"));
        f.replace(QLatin1Char(';'), QStringLiteral("%3B"));
        f.replace(QLatin1Char('\n'), QStringLiteral("%0A"));
        f.replace(QLatin1Char('\r'), QStringLiteral("%0D"));
        out << f;
    }
    return out.join(QLatin1Char(';'));
}

QStringList Decode(const QString& value)
{
    QStringList out;
    for (const QString& item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString f;
        for (qsizetype i = 0; i < item.size(); ++i) {
            if (item[i] == QLatin1Char('%') && i + 2 < item.size()) {
                bool ok = false;
                const int code = item.mid(i + 1, 2).toInt(&ok, 16);
                if (ok) {
                    f += QChar(code);
                    i += 2;
                    continue;
                }
            }
            f += item[i];
        }
        if (!f.isEmpty())
            out << f;
    }
    return out;
}

QString FolderKey(const QString& folder)
{
    const QFileInfo fi(folder);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

// The start time of a running process: clock ticks after boot (field 22 of /proc/<id>/stat);
// nothing when no process has that id or it cannot be read.
std::optional<quint64> StartTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = f.readAll();
    // The command name stands in brackets and may hold blanks and brackets: the fields that
    // follow start after the last ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    constexpr int kStartTime = 22 - 3;  // the first field after ")" is the third
    if (fields.size() <= kStartTime)
        return std::nullopt;
    bool ok = false;
    const quint64 ticks = fields[kStartTime].toULongLong(&ok);
    return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

// Read anew at each call: a child forked from this process is a process of its own.
quint64 OwnStartTicks()
{
    return StartTicks(QCoreApplication::applicationPid()).value_or(0);
}

// The program file a process runs ("" when it cannot be read); a program file replaced since it
// started reads as its old path.
QString ExecutableOf(const QString& pid)
{
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    return exe;
}

// Whether a process with that id exists (also one of another user, which this one may not signal).
bool Exists(qint64 pid)
{
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// When this process started, in seconds after 1970: the boot time (/proc/stat) and its start
// ticks; the first call's time when /proc cannot tell.
qint64 OwnStartSeconds()
{
    static const qint64 seconds = [] {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QFile f(QStringLiteral("/proc/stat"));
        const long hz = sysconf(_SC_CLK_TCK);
        if (!f.open(QIODevice::ReadOnly) || hz <= 0 || OwnStartTicks() == 0)
            return now;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.startsWith("btime "))
                continue;
            bool ok = false;
            const qint64 boot = line.mid(6).trimmed().toLongLong(&ok);
            return ok ? boot + qint64(OwnStartTicks() / quint64(hz)) : now;
        }
        return now;
    }();
    return seconds;
}

// Whether the hidden file of that name may still be written by a running program of ours.
Leftover JudgePart(const QString& name)
{
    static const QRegularExpression withStart(
        QStringLiteral("^\\..+\\.(\\d{1,10})-([0-9a-z]{1,13})-[0-9a-f]{4}\\.part(?:-journal|-wal|-shm)?$"));
    static const QRegularExpression withId(QStringLiteral("^\\..+\\.(\\d{1,10})-[0-9a-f]{8}\\.part(?:-journal|-wal|-shm)?$"));
    if (const QRegularExpressionMatch m = withStart.match(name); m.hasMatch()) {
        const qint64 pid = m.captured(1).toLongLong();
        const std::optional<quint64> start = StartTicks(pid);
        if (start)
            return m.captured(2).toULongLong(nullptr, 36) == *start ? Leftover::StillWritten : Leftover::Left;
        // A process that exists but whose start time cannot be read (a /proc that hides other
        // users' processes) may be the writer.
        return Exists(pid) ? Leftover::StillWritten : Leftover::Left;
    }
    if (const QRegularExpressionMatch m = withId.match(name); m.hasMatch()) {
        // The older name: the id alone, which a process of any other program may hold by now.
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid())
            return Leftover::StillWritten;
        if (!Exists(pid))
            return Leftover::Left;
        const QString own = ExecutableOf(QStringLiteral("self"));
        return !own.isEmpty() && ExecutableOf(QString::number(pid)) == own ? Leftover::StillWritten : Leftover::Left;
    }
    return Leftover::Left;  // an older build's name without an id: that build no longer writes it
}

// The ids of the running office processes this user can see.
QList<qint64> OfficeProcesses()
{
    QList<qint64> out;
    const QStringList ids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        bool ok = false;
        const qint64 pid = id.toLongLong(&ok);
        if (!ok)
            continue;
        if (QFileInfo(ExecutableOf(id)).fileName().startsWith(QLatin1String("soffice")))
            out << pid;
    }
    return out;
}

// The office's temporary file of a save: "lu" + the id of the office's process + a few letters
// and digits + ".tmp".
Leftover JudgeOfficeTemporary(const QString& folder, const QString& name, const QString& digitsAndLetters)
{
    const QFileInfo file(QDir(folder).filePath(name));
    if (!file.isFile() || file.lastModified().toSecsSinceEpoch() >= OwnStartSeconds())
        return Leftover::StillWritten;  // written since this start: another copy of the program may be at it
    for (const qint64 pid : OfficeProcesses())
        if (digitsAndLetters.startsWith(QString::number(pid)))
            return Leftover::StillWritten;
    return Leftover::Left;
}

}  // namespace

QString PartFileBeside(const QString& target)
{
    const QFileInfo fi(target);
    RememberPartFolder(fi.absolutePath());
    // One arg() for all four: a "%2" in the target's name stays as it is.
    return fi.absoluteDir().filePath(QStringLiteral(".%1.%2-%3-%4.part")
                                         .arg(fi.fileName(), QString::number(QCoreApplication::applicationPid()),
                                              QString::number(OwnStartTicks(), 36),
                                              QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1u << 16), 4, 16,
                                                                       QLatin1Char('0'))));
}

QStringList PartFolders()
{
    return Decode(ReadSetting(kSection, kKey));
}

void RememberPartFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QString key = FolderKey(folder);
    const std::lock_guard<std::mutex> lock(ListMutex());
    QStringList folders = PartFolders();
    if (folders.contains(key))
        return;
    folders << key;
    while (folders.size() > kMostFolders)
        folders.removeFirst();
    WriteSetting(kSection, kKey, Encode(folders));
}

void ForgetPartFolders(const QStringList& gone)
{
    if (gone.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(ListMutex());
    QStringList folders = PartFolders();
    qsizetype removed = 0;
    for (const QString& f : gone) {
        removed += folders.removeAll(f);
        removed += folders.removeAll(FolderKey(f));
    }
    if (removed > 0)
        WriteSetting(kSection, kKey, Encode(folders));
}

Leftover JudgeLeftover(const QString& folder, const QString& name)
{
    static const QRegularExpression part(QStringLiteral("^\\..+\\.part(?:-journal|-wal|-shm)?$"));
    static const QRegularExpression partLock(QStringLiteral("^\\.~lock\\.(\\..+\\.part)#$"));
    static const QRegularExpression officeTemporary(QStringLiteral("^lu(\\d[0-9a-z]*)\\.tmp$"));
    if (part.match(name).hasMatch())
        return JudgePart(name);
    if (const QRegularExpressionMatch m = partLock.match(name); m.hasMatch())
        return JudgePart(m.captured(1));
    if (const QRegularExpressionMatch m = officeTemporary.match(name); m.hasMatch())
        return JudgeOfficeTemporary(folder, name, m.captured(1));
    return Leftover::None;
}

}  // namespace platform
