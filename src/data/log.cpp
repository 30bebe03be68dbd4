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

#include <cstdio>
#include <exception>

namespace {

const QString kLogName = QStringLiteral("logger");
const QString kBackupName = QStringLiteral("logger_backup");
const QString kManualName = QStringLiteral("Руководство пользователя.pdf");

// Copies the log beside the backup and then puts the copy in the backup's place, so that an
// older backup is only replaced by a complete copy.
bool CopyToBackup(const QString& log, const QString& backup)
{
    const QString temp = backup + QStringLiteral(".tmp");
    QFile::remove(temp);
    if (!QFile::copy(log, temp))
        return false;
    if (QFileInfo(temp).size() != QFileInfo(log).size()) {
        QFile::remove(temp);
        return false;
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(backup).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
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
        const QDateTime now = QDateTime::currentDateTime();
        const QString entry = now.date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" (") +
                              now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("): ") + message +
                              QStringLiteral("\n\r\n");
        {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                file.write(entry.toUtf8());
                file.close();
            }
        }
        const QFileInfo info(path);
        if (info.exists() && LogPassesLimit(info.size())) {
            if (CopyToBackup(path, QDir(platform::ProgramFolder()).filePath(kBackupName)))
                QFile::remove(path);
        }
    } catch (...) {
        // The log never stops the program.
    }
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
