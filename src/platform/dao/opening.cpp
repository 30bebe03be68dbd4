// Creating and opening a database file, and telling a database file by its header.
#include "platform/dao/dao_internal.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstring>

namespace dao {

using namespace detail;

namespace {

constexpr int kApplicationId = 0x424C4E4B;  // "BLNK"

quint64 NextConnection()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

}  // namespace

namespace detail {

void CheckFolder(const QString& path)
{
    const QFileInfo fi(path);
    if (path.trimmed().isEmpty() || !fi.absoluteDir().exists()) throw DaoError::Make(err::PathNotFound, path);
}

}  // namespace detail

static sqlite3* OpenHandle(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    const QByteArray p = QFile::encodeName(path);
    // A connection is only ever used by the thread that opened it: SQLite need not lock it.
    const int rc = sqlite3_open_v2(p.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw MapError(rc, QString(), QString(), path);
    }
    if (const int prc = PrepareConnection(db); prc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        throw MapError(prc, msg, QString(), path);
    }
    // Sorts of a long list (ORDER BY over every student of a group) stay in memory instead of
    // going through temporary files.
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // A connection that writes keeps up to 32 MB of the file's pages (SQLite's default is 2 MB):
    // a transaction that touches thousands of pages (deleting or writing tens of thousands of
    // rows) then neither spills them to the file before its commit nor reads them back.
    if (flags & SQLITE_OPEN_READWRITE)
        sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    return db;
}

std::shared_ptr<Database> Database::Create(const QString& path)
{
    CheckFolder(path);
    // The name is taken with an exclusive create, so that two programs creating the same file at
    // once cannot both get it. An empty file is a name its caller took that way beforehand.
    bool made = false;
    {
        const QFileInfo fi(path);
        if (fi.exists() || fi.isSymLink()) {
            if (!fi.isFile() || fi.size() != 0) throw DaoError::Make(err::ObjectExists, path);
        } else {
            QFile claim(path);
            if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (QFileInfo::exists(path)) throw DaoError::Make(err::ObjectExists, path);
                throw DaoError::Make(err::CannotOpen, path);
            }
            made = true;
        }
    }
    auto impl = std::make_unique<Impl>();
    impl->connection = NextConnection();
    impl->path = path;
    try {
        impl->db = OpenHandle(path, SQLITE_OPEN_READWRITE);
    } catch (...) {
        if (made) QFile::remove(path);
        throw;
    }
    // Writing the header makes the database; a failure leaves no file that this call made.
    const std::string init = "PRAGMA application_id = " + std::to_string(kApplicationId);
    const int rc = sqlite3_exec(impl->db, init.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int ext = sqlite3_extended_errcode(impl->db);
        const QString msg = QString::fromUtf8(sqlite3_errmsg(impl->db));
        impl->closeHandle();
        if (made) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        const int code = (ext & 0xff) == SQLITE_CANTOPEN || (ext & 0xff) == SQLITE_READONLY ? SQLITE_CANTOPEN : ext;
        throw MapError(code, msg, QString(), path);
    }
    sqlite3_busy_timeout(impl->db, 1000);
    return std::shared_ptr<Database>(new Database(std::move(impl)));
}

std::shared_ptr<Database> Database::Open(const QString& path, bool exclusive, bool readOnly, const ProgressTick& tick,
                                         const SchemaGate& gate, const BlockingCall& blocking)
{
    return OpenFile(path, exclusive, readOnly, tick, gate, blocking, true);
}

std::shared_ptr<Database> Database::OpenWrittenCopy(const QString& path)
{
    return OpenFile(path, true, false, {}, {}, {}, false);
}

std::shared_ptr<Database> Database::OpenFile(const QString& path, bool exclusive, bool readOnly, const ProgressTick& tick,
                                             const SchemaGate& gate, const BlockingCall& blocking, bool checkPages)
{
    CheckFolder(path);
    const QFileInfo fi(path);
    if (!fi.exists()) throw DaoError::Make(err::FileNotFound, path);
    if (fi.isDir()) throw DaoError::Make(err::CannotOpen, path);
    if (fi.size() == 0) throw DaoError::Make(err::UnrecognizedFormat, path);
    CancelScope::ThrowIfRaised();
    // A damaged file is refused now rather than read as empty values later. A file that needs
    // recovery is checked once the open below has rolled its interrupted write back.
    // A file opened to be written (the program's work on it) also has the order of its indexes
    // looked at beside that check (IndexesOutOfOrder).
    std::optional<QStringList> outOfOrder;
    const bool checked = !checkPages || QuickCheck(path, gate, blocking, exclusive && !readOnly ? &outOfOrder : nullptr);
    CancelScope::ThrowIfRaised();
    auto impl = std::make_unique<Impl>();
    impl->connection = NextConnection();
    impl->path = path;
    impl->exclusive = exclusive;
    impl->readOnly = readOnly;
    if (checked) impl->outOfOrder = std::move(outOfOrder);
    impl->db = OpenHandle(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    sqlite3* db = impl->db;
    // Each step below reads the file: one that the user stops ends the open (the connection closes
    // as impl goes).
    const InterruptOnCancel interruptible(db);
    const auto stopIfCancelled = [] { CancelScope::ThrowIfRaised(); };
    // The error of the step that failed, read from the connection before anything else runs on
    // it (a ROLLBACK would put its own in its place).
    struct Failure {
        int rc, ext;
        QString msg;
    };
    const auto failureOf = [&](int rc) {
        return Failure{rc, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
    };
    auto openFailure = [&](const Failure& f) {
        impl->closeHandle();
        const int primary = f.rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            return DaoError::Make(exclusive ? err::FileInUse : err::LockedByAnotherUser, path).WithCause(f.ext, f.msg);
        return MapError((f.ext & 0xff) == primary ? f.ext : f.rc, f.msg, QString(), path);
    };
    int rc = SQLITE_OK;
    if (exclusive) {
        rc = sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
        // Take the lock now and keep it until Close: a write in exclusive locking mode holds it.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, readOnly ? "SELECT count(*) FROM sqlite_master"
                                           : "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master; COMMIT",
                              nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const Failure failure = failureOf(rc);
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw openFailure(failure);
        }
    } else {
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw openFailure(failureOf(rc));
        sqlite3_busy_timeout(db, 1000);
    }
    stopIfCancelled();
    // The schema as the file holds it now that no other connection can change it (and before the
    // check below, when the file needed recovery first).
    impl->installLookup();
    PassGate(*impl, gate);
    stopIfCancelled();
    if (!checked) {
        bool ok = true;
        QString finding;
        InstallTick(db, &tick);
        rc = RunQuickCheck(db, ok, finding);
        InstallTick(db, nullptr);
        if ((rc & 0xff) == SQLITE_INTERRUPT) {
            impl->closeHandle();
            throw DaoError::Make(err::Cancelled);
        }
        if (!ok || IsDamage(rc, finding)) {
            impl->closeHandle();
            ThrowIfDamaged(rc, ok, finding, path);
        }
        if (rc != SQLITE_OK) throw openFailure(Failure{rc, rc, finding});
    }
    // A file opened for writing must take writes: one change of the header, undone at once (the
    // file itself is not written; the journal beside it is made and removed).
    if (!readOnly) {
        rc = SQLITE_OK;
        int ext = SQLITE_OK;
        QString msg;
        const auto note = [&] {
            ext = sqlite3_extended_errcode(db);
            msg = QString::fromUtf8(sqlite3_errmsg(db));
        };
        if (sqlite3_db_readonly(db, "main") == 1) {
            rc = SQLITE_READONLY;
            ext = rc;
            msg = QStringLiteral("the file can only be opened for reading");
        }
        int version = 0;
        if (rc == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
            if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
                version = sqlite3_column_int(st, 0);
                rc = SQLITE_OK;
            }
            if (rc != SQLITE_OK) note();
            sqlite3_finalize(st);
        }
        if (rc == SQLITE_OK) {
            const std::string probe = std::string(exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE") +
                                      "; PRAGMA user_version = " + std::to_string(version) + ";";
            rc = sqlite3_exec(db, probe.c_str(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) note();
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        const int primary = rc & 0xff;
        if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
            primary == SQLITE_AUTH) {
            impl->closeHandle();
            throw DaoError::Make(err::NotUpdatable).WithCause(ext, msg);
        }
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            // Another connection writes just now: the file can be written, only not this instant.
        } else if (rc != SQLITE_OK) {
            impl->closeHandle();
            throw MapError((ext & 0xff) == primary ? ext : rc, msg, QString(), path);
        }
    }
    stopIfCancelled();
    return std::shared_ptr<Database>(new Database(std::move(impl)));
}

bool LooksLikeDatabase(const QString& path)
{
    static const char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.size() < qint64(sizeof kHeader)) return false;
    // Read through SQLite's own handle of the file: opening and closing the file by other means
    // would drop the locks that a connection of this process holds on it. Only the header is
    // read: a file that needs recovery or is damaged further on is still a database, and its
    // open says what is wrong with it.
    sqlite3* db = nullptr;
    const QByteArray p = QFile::encodeName(path);
    bool looks = false;
    if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
        PrepareConnection(db) == SQLITE_OK) {
        sqlite3_file* file = nullptr;
        char head[sizeof kHeader] = {};
        looks = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
                file->pMethods && file->pMethods->xRead(file, head, int(sizeof head), 0) == SQLITE_OK &&
                std::memcmp(head, kHeader, sizeof kHeader) == 0;
    }
    sqlite3_close_v2(db);
    return looks;
}

}  // namespace dao
