// Copies of a database file: CopyDatabase and CompactDatabaseInto.
#include "platform/dao/dao_internal.h"
#include "platform/settings/part_files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace dao {

using namespace detail;

QString PartFileBeside(const QString& target) { return platform::PartFileBeside(target); }

namespace {

QString TempBeside(const QString& target) { return PartFileBeside(target); }

// How many pages a copy's next part takes: the parts grow while they take little time and shrink
// while they take long, between one page and a few tens of megabytes.
struct PartSize {
    int pages = 64;
    void Took(std::chrono::steady_clock::duration spent)
    {
        using std::chrono::milliseconds;
        if (spent < milliseconds(50))
            pages = std::min(pages * 2, 8192);
        else if (spent > milliseconds(200))
            pages = std::max(pages / 2, 1);
    }
};

void RemoveFileSet(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

// Checks the finished copy (through blocking when given) and moves it into place.
void FinishCopy(const QString& temp, const QString& target, const BlockingCall& blocking, bool replace)
{
    sqlite3* db = nullptr;
    const QByteArray p = QFile::encodeName(temp);
    bool ok = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
              PrepareConnection(db) == SQLITE_OK;  // the indexes use the RUNOCASE collation
    // The user may stop the check (CancelScope), also in the middle of the pages.
    std::optional<InterruptOnCancel> interruptible(std::in_place, db);
    if (ok) {
        const auto check = [db, &ok] {
            QString finding;
            ok = RunQuickCheck(db, ok, finding) == SQLITE_OK && ok;
        };
        try {
            if (blocking)
                blocking(check);
            else
                check();
        } catch (...) {
            interruptible.reset();
            sqlite3_close_v2(db);
            RemoveFileSet(temp);
            throw;
        }
    }
    interruptible.reset();
    sqlite3_close_v2(db);
    // Stopped by the user before the copy took its name: nothing of it stays. Once it has taken the
    // name the copy is made, whatever comes after.
    if (CancelScope::Raised()) {
        RemoveFileSet(temp);
        throw DaoError::Make(err::Cancelled);
    }
    if (!ok) {
        RemoveFileSet(temp);
        throw DaoError::Make(err::UnrecognizedFormat, target);
    }
    // Over an existing file in one step (rename(2) replaces it atomically): at every moment a
    // whole file is under the name, the old one or the copy.
    const bool moved = replace ? std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0
                               : QFile::rename(temp, target);
    if (!moved) {
        RemoveFileSet(temp);
        throw DaoError::Make(!replace && QFileInfo::exists(target) ? err::DatabaseExists : err::CannotOpen, target);
    }
}

void CheckTarget(Database& source, const QString& target, bool replace)
{
    if (!source.IsOpen()) throw DaoError::Make(err::ObjectClosed);
    CheckFolder(target);
    if (!replace && QFileInfo::exists(target)) throw DaoError::Make(err::DatabaseExists, target);
    if (replace && QFileInfo(target).isDir()) throw DaoError::Make(err::CannotOpen, target);
}

}  // namespace

void CopyDatabase(Database& source, const QString& targetPath, const ProgressTick& tick, const BlockingCall& blocking,
                  bool replace)
{
    CancelScope::ThrowIfRaised();
    CheckTarget(source, targetPath, replace);
    // The user may stop the copy (a CancelScope on this thread).
    const bool stoppable = CancelScope::Active();
    const QString temp = TempBeside(targetPath);
    sqlite3* dest = nullptr;
    const QByteArray p = QFile::encodeName(temp);
    int rc = sqlite3_open_v2(p.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = PrepareConnection(dest);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", source.Handle(), "main");
        if (!b) {
            rc = sqlite3_errcode(dest);
        } else if (!tick && !stoppable) {
            rc = sqlite3_backup_step(b, -1);
            const int fin = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? fin : rc;
        } else {
            // In parts, with a tick and a look at the user's stop before each: parts of about a
            // tenth of a second, down to a page each on a disk that answers slowly, so that a stop
            // waits for one read or write at most.
            PartSize part;
            do {
                if ((tick && !tick()) || CancelScope::Raised()) {
                    rc = SQLITE_INTERRUPT;
                } else {
                    const auto began = std::chrono::steady_clock::now();
                    rc = sqlite3_backup_step(b, part.pages);
                    part.Took(std::chrono::steady_clock::now() - began);
                }
            } while (rc == SQLITE_OK);
            const int fin = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? fin : rc;
        }
    }
    const QString msg = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QString();
    sqlite3_close_v2(dest);
    if (rc != SQLITE_OK) {
        RemoveFileSet(temp);
        if ((rc & 0xff) == SQLITE_INTERRUPT) throw DaoError::Make(err::Cancelled);
        if ((rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_READONLY) throw DaoError::Make(err::CannotOpen, targetPath);
        throw MapError(rc, msg, QString(), targetPath);
    }
    FinishCopy(temp, targetPath, blocking, replace);
}

void CompactDatabaseInto(Database& source, const QString& targetPath, const BlockingCall& blocking, bool replace)
{
    CheckTarget(source, targetPath, replace);
    CancelScope::ThrowIfRaised();
    const QString temp = TempBeside(targetPath);
    sqlite3* db = source.Handle();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray p = QFile::encodeName(temp);
        sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        const InterruptOnCancel interruptible(db);  // the user may stop it (CancelScope)
        rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    const int ext = sqlite3_extended_errcode(db);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
        RemoveFileSet(temp);
        if ((rc & 0xff) == SQLITE_CANTOPEN) throw DaoError::Make(err::CannotOpen, targetPath);
        throw MapError((ext & 0xff) == (rc & 0xff) ? ext : rc, msg, QString(), targetPath);
    }
    FinishCopy(temp, targetPath, blocking, replace);
}

}  // namespace dao
