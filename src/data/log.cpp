#include "data/log.h"

#include "platform/dao/dao_error.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

namespace {

const QString kLogName = QStringLiteral("logger");
const QString kBackupName = QStringLiteral("logger_backup");
const QString kManualName = QStringLiteral("Руководство пользователя.pdf");

// The log's state in this run. Its mutex is held for the whole of an entry (the write, the look at
// the size and the move to the backup), so that two threads of the program never both decide to
// move the log: a second move would put a new log of a few lines over the full backup. A backup
// that could not be made is said once in the log, and is tried again only once the log has grown
// by another megabyte, never at every entry.
struct Rotation {
    std::mutex mutex;
    bool failing = false;
    std::int64_t retryAt = 0;  // the log's size from which the next attempt is made
    int attempts = 0;
    bool lockStuck = false;  // the last entry found the log's lock held for its whole wait
};

Rotation& State()
{
    static Rotation rotation;
    return rotation;
}

constexpr std::int64_t kRetryGrowth = 1048576;

QString Entry(const QString& message)
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" (") +
           now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("): ") + message + QStringLiteral("\n\r\n");
}

// Writes all of bytes at the end of the file.
void WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

// Another copy of the program writing into the same folder: the log file itself is locked while an
// entry is written and the move decided. The lock is asked for again for up to a second; a lock
// that is not had then (a copy stopped while it held it) leaves the entry written without it and
// the log where it is, and the next entries ask once only until the lock is had again. A file
// system without locks leaves the move to this program's mutex.
enum class LogLock { Held, Busy, None };
LogLock LockLog(Rotation& state, int fd)
{
    const int attempts = state.lockStuck ? 1 : 1000;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            state.lockStuck = false;
            return LogLock::Held;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return LogLock::None;
        ::usleep(1000);
    }
    state.lockStuck = true;
    return LogLock::Busy;
}

// Why a rename failed, in the user's words.
QString RenameFailure(int error)
{
    switch (error) {
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
        return QStringLiteral("на месте файла находится папка");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("нет права записи в папку программы");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Moves the log of that size (open as fd) to the backup in one rename: the older backup is
// replaced by the whole log at once, and nothing is copied. When that fails the log stays and takes
// the next entries; the failure is logged once. Called with the state's mutex held.
void MoveToBackup(Rotation& state, int fd, const QString& log, const QString& backup, std::int64_t size)
{
    if (state.failing && size < state.retryAt)
        return;
    ++state.attempts;
    if (std::rename(QFile::encodeName(log).constData(), QFile::encodeName(backup).constData()) == 0) {
        state.failing = false;
        return;
    }
    const int error = errno;
    const bool first = !state.failing;
    state.failing = true;
    state.retryAt = size + kRetryGrowth;
    if (first)
        WriteAll(fd, Entry(QStringLiteral("Журнал не перенесен в файл ") + QDir::toNativeSeparators(backup) +
                           QStringLiteral(": ") + RenameFailure(error) +
                           QStringLiteral(". Записи добавляются в прежний журнал."))
                         .toUtf8());
}

// One entry: written at the end of the log, then the log moved to the backup when it has passed
// the limit, both under the log's locks.
void Write(const QString& log, const QString& backup, const QByteArray& entry)
{
    Rotation& state = State();
    const std::lock_guard<std::mutex> hold(state.mutex);
    const QByteArray path = QFile::encodeName(log);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return;
        const LogLock lock = LockLog(state, fd);
        struct stat opened {}, named {};
        if (lock == LogLock::Held && ::fstat(fd, &opened) == 0 &&
            (::stat(path.constData(), &named) != 0 || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)) {
            // Another copy moved the log to the backup while this one waited: the entry goes into
            // the log under the name now.
            ::close(fd);
            continue;
        }
        WriteAll(fd, entry);
        struct stat written {};
        if (lock != LogLock::Busy && ::fstat(fd, &written) == 0 && LogPassesLimit(written.st_size))
            MoveToBackup(state, fd, log, backup, written.st_size);
        ::close(fd);  // lets go of the lock
        return;
    }
}

}  // namespace

QString DaoErrorLogText(const dao::DaoError& e)
{
    QString text = QString::number(e.number()) + QLatin1Char(' ') + e.description();
    if (e.sqliteCode() != 0 || !e.sqliteMessage().isEmpty())
        text += QStringLiteral(" [SQLite ") + QString::number(e.sqliteCode()) + QStringLiteral(": ") + e.sqliteMessage() +
                QLatin1Char(']');
    return text;
}

void LogDaoError(const QString& what, const dao::DaoError& e)
{
    WriteLog(what + QStringLiteral(": ") + DaoErrorLogText(e));
}

void LogHandledError(const QString& what)
{
    QString why;
    try {
        throw;
    } catch (const dao::DaoError& e) {
        why = DaoErrorLogText(e);
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    } catch (...) {
        why = QStringLiteral("неизвестная ошибка");
    }
    WriteLog(what + QStringLiteral(": ") + why);
}

bool LogPassesLimit(std::int64_t bytes)
{
    // bytes / 1 048 576 rounded to hundredths, half to even, compared with 15.
    constexpr std::int64_t mb = 1048576;
    const std::int64_t scaled = bytes * 100;
    std::int64_t hundredths = scaled / mb;
    const std::int64_t rest = scaled % mb;
    if (rest * 2 > mb || (rest * 2 == mb && hundredths % 2 == 1))
        ++hundredths;
    return hundredths > 1500;
}

void WriteLog(const QString& message)
{
    try {
        const QDir folder(platform::ProgramFolder());
        Write(folder.filePath(kLogName), folder.filePath(kBackupName), Entry(message).toUtf8());
    } catch (...) {
        // The log never stops the program.
    }
}

int LogBackupAttempts()
{
    Rotation& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.attempts;
}

void OpenUserManual()
{
    WriteLog(QStringLiteral("Открытие руководства"));
    const QString tail = QStringLiteral(" - Руководство пользователя, либо найдите файл руководства самостоятельно с помощью Проводника.");
    try {
        const QString folder = QDir::toNativeSeparators(platform::ProgramFolder());
        const QString path = QDir(platform::ProgramFolder()).filePath(kManualName);
        if (!QFileInfo::exists(path)) {
            ui::Dialogs::Message(QStringLiteral("Руководство пользователя не найдено. Оно должно находиться в папке программы: ") +
                                     folder + QStringLiteral(" в файле: ") + QStringLiteral("\"") + kManualName +
                                     QStringLiteral("\"") +
                                     QStringLiteral(". Для открытия Руководства пользователя выполните: Пуск - Программы - ") +
                                     ui::kProgramTitle + tail,
                                 ui::Buttons::OK, ui::Icon::Warning);
            return;
        }
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            return;
    } catch (...) {
    }
    ui::Dialogs::Message(QStringLiteral("Не удается открыть Руководство пользователя. Для открытия Руководства пользователя выполните: Пуск - Программы - ") +
                             ui::kProgramTitle + tail,
                         ui::Buttons::OK, ui::Icon::None);
}
