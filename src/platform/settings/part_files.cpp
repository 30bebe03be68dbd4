#include "platform/settings/part_files.h"

#include "platform/settings/settings_store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kKey = QStringLiteral("PartFileFolders");
constexpr qsizetype kMostFolders = 32;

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

// Read anew at each call: a child forked from this process is a process of its own. 0 when it
// cannot be read: a name with that start time says its writer's start is not known.
quint64 OwnStartTicks()
{
    return StartTicks(QCoreApplication::applicationPid()).value_or(0);
}

// Whether a process with that id exists (also one of another user, which this one may not signal).
bool Exists(qint64 pid)
{
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// This machine in a signature: 8 hex digits of a hash of its id (/etc/machine-id) and its name,
// so that a file a copy on another machine writes into a shared folder is never judged by the
// processes of this one. Empty ids and names give a mark all the same: the hash of nothing.
QString HostMark()
{
    static const QString mark = [] {
        const QByteArray id = QSysInfo::machineUniqueId() + '\n' + QSysInfo::machineHostName().toUtf8();
        return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex().left(8));
    }();
    return mark;
}

// What a name with this program's signature is: StillWritten while the process it names may be
// its writer, Left once that process is provably gone; None for any other name. A name of another
// machine is never judged gone: its process is not one of this machine's. A name without a
// machine (written by an earlier version) is judged as this machine's, as that version judged it.
Leftover JudgePart(const QString& name)
{
    static const QRegularExpression signature(QStringLiteral(
        "^\\..+\\.(\\d{1,10})-([0-9a-z]{1,13})-[0-9a-f]{4}(?:-([0-9a-f]{8}))?\\.part(?:-journal|-wal|-shm)?$"));
    const QRegularExpressionMatch m = signature.match(name);
    if (!m.hasMatch())
        return Leftover::None;  // no name of this program's (an older build's without its writer's start, a user's)
    bool idRead = false, startRead = false;
    const qint64 pid = m.captured(1).toLongLong(&idRead);
    const quint64 written = m.captured(2).toULongLong(&startRead, 36);
    if (!idRead || !startRead || pid <= 0)
        return Leftover::None;
    // Written on another machine: its writer may run there.
    if (m.hasCaptured(3) && m.captured(3) != HostMark())
        return Leftover::StillWritten;
    // No process has the id: the writer is gone, whenever it started.
    if (!Exists(pid))
        return Leftover::Left;
    // The writer could not read its own start: any process with its id may be it.
    if (written == 0)
        return Leftover::StillWritten;
    // A process that exists but whose start time cannot be read (a /proc that hides other users'
    // processes) may be the writer.
    const std::optional<quint64> start = StartTicks(pid);
    if (!start)
        return Leftover::StillWritten;
    return written == *start ? Leftover::StillWritten : Leftover::Left;
}

}  // namespace

QString PartFileBeside(const QString& target)
{
    const QFileInfo fi(target);
    RememberPartFolder(fi.absolutePath());
    // One arg() for all five: a "%2" in the target's name stays as it is.
    return fi.absoluteDir().filePath(QStringLiteral(".%1.%2-%3-%4-%5.part")
                                         .arg(fi.fileName(), QString::number(QCoreApplication::applicationPid()),
                                              QString::number(OwnStartTicks(), 36),
                                              QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1u << 16), 4, 16,
                                                                       QLatin1Char('0')),
                                              HostMark()));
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
    if (PartFolders().contains(key))
        return;
    // Made under the lock of the settings from the list as the file holds it then: a folder
    // another copy of the program remembered meanwhile stays.
    UpdateSetting(kSection, kKey, [key](const std::optional<QString>& current) -> std::optional<QString> {
        QStringList folders = Decode(current.value_or(QString()));
        if (folders.contains(key))
            return std::nullopt;
        folders << key;
        while (folders.size() > kMostFolders)
            folders.removeFirst();
        return Encode(folders);
    });
}

void ForgetPartFolders(const QStringList& gone)
{
    if (gone.isEmpty())
        return;
    QStringList keys;
    for (const QString& f : gone)
        keys << f << FolderKey(f);
    UpdateSetting(kSection, kKey, [keys](const std::optional<QString>& current) -> std::optional<QString> {
        QStringList folders = Decode(current.value_or(QString()));
        qsizetype removed = 0;
        for (const QString& f : keys)
            removed += folders.removeAll(f);
        if (removed == 0)
            return std::nullopt;
        return Encode(folders);
    });
}

QString PartFolderBeside(const QString& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString folder = PartFileBeside(target);
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
            return folder;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

QString PartHostMark()
{
    return HostMark();
}

Leftover JudgeLeftover(const QString&, const QString& name)
{
    static const QRegularExpression partLock(QStringLiteral("^\\.~lock\\.(\\..+\\.part)#$"));
    if (const QRegularExpressionMatch m = partLock.match(name); m.hasMatch())
        return JudgePart(m.captured(1));
    return JudgePart(name);
}

bool RemoveLeftover(const QString& path)
{
    const QFileInfo file(path);
    if (file.isDir() && !file.isSymLink()) {
        const QDir folder(path);
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(folder.filePath(name));
        QDir().rmdir(path);
    } else {
        QFile::remove(path);
    }
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

}  // namespace platform
