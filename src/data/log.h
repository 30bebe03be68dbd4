#pragma once
// The action log "logger" in the program folder, and the opener of the user manual.
#include <QString>

#include <cstdint>

// Appends one entry: the date, " (", the time, "): ", the message, then LF and CR LF. When the
// log has grown past 15 MB (its size in MB, rounded to two decimals, above 15) it becomes
// "logger_backup" (one rename over the older backup) and the next entry starts a new log. When
// that fails (a folder of that name, no right to write) the log stays and takes the next entries:
// the failure is logged once, and the move is tried again only after another megabyte of entries.
// An entry's write, the look at the log's size and the move are one step under the log's locks
// (a mutex for the threads of the program, a lock of the file for other copies of it): the log is
// moved once when it passes the limit, whoever writes at that moment. Never fails its caller.
void WriteLog(const QString& message);
// How many times this run tried to move the log to "logger_backup" (for tests).
int LogBackupAttempts();

namespace dao { class DaoError; }

// The log text of a database error: its number and description, then what SQLite reported
// behind it ("3035 Недостаточно места ... [SQLite 13: database or disk is full]").
QString DaoErrorLogText(const dao::DaoError& e);
// Logs what + ": " + DaoErrorLogText(e).
void LogDaoError(const QString& what, const dao::DaoError& e);
// Logs what + ": " + the words of the exception being handled (call it inside a catch): for a step
// whose failure must not stop the steps after it, and must not be passed over either.
void LogHandledError(const QString& what);

// True when a log of that many bytes is moved aside after a write.
bool LogPassesLimit(std::int64_t bytes);

// Logs "Открытие руководства" and opens "Руководство пользователя.pdf" from the program folder in
// the system's PDF viewer, or tells the user where the manual should be.
void OpenUserManual();
