#include "platform/dao/file_look.h"

#include "platform/dao/dao_internal.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dao {

namespace {

// Where SQLite's locks of a database file lie (its pending byte, reserved byte and shared range),
// as its unix layer takes them with fcntl().
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kLockBytes = 2 + 510;

// Whether another process holds a lock of SQLite's on the open file: fcntl(F_GETLK) asks without
// taking one.
bool Locked(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kPendingByte;
    lock.l_len = kLockBytes;
    if (::fcntl(fd, F_GETLK, &lock) != 0)
        return true;  // not known: taken as in use
    return lock.l_type != F_UNLCK;
}

// The tables of the file's schema, read as of the file's own bytes (immutable: no lock, no
// journal), with nothing of the schema run.
QStringList Tables(const QString& path)
{
    QStringList out;
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("immutable=1"));
    const QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK &&
        detail::PrepareConnection(db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return out;
}

}  // namespace

FileLook LookAtFile(const QString& path)
{
    FileLook look;
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return look;
    static const char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    char head[sizeof kHeader] = {};
    ssize_t n;
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    look.database = n == ssize_t(sizeof head) && std::memcmp(head, kHeader, sizeof kHeader) == 0;
    if (look.database)
        look.inUse = Locked(fd);
    ::close(fd);
    if (look.database)
        look.tables = Tables(path);
    return look;
}

}  // namespace dao
