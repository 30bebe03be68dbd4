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
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

namespace {

const QString kLogName = QStringLiteral("logger");
const QString kBackupName = QStringLiteral("logger_backup");
const QString kManualName = QStringLiteral("Руководство пользователя.pdf");

// The rotation's state in this run: a backup that could not be made is said once in the log, and
// is tried again only once the log has grown by another megabyte, never at every entry.
struct Rotation {
    std::mutex mutex;
    bool failing = false;
    std::int64_t retryAt = 0;  // the log's size from which the next attempt is made
    int attempts = 0;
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

void Append(const QString& path, const QString& message)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(Entry(message).toUtf8());
        file.close();
    }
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

// Moves the log of that size to the backup in one rename: the older backup is replaced by the
// whole log at once, and nothing is copied. When that fails the log stays and takes the next
// entries; the failure is logged once.
void MoveToBackup(const QString& log, const QString& backup, std::int64_t size)
{
    Rotation& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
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
        Append(log, QStringLiteral("Журнал не перенесен в файл ") + QDir::toNativeSeparators(backup) + QStringLiteral(": ") +
                        RenameFailure(error) + QStringLiteral(". Записи добавляются в прежний журнал."));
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
        const QString path = QDir(platform::ProgramFolder()).filePath(kLogName);
        Append(path, message);
        const QFileInfo info(path);
        if (info.exists() && LogPassesLimit(info.size()))
            MoveToBackup(path, QDir(platform::ProgramFolder()).filePath(kBackupName), info.size());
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
