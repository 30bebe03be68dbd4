#pragma once
// A small tmpfs of a test's own, mounted on a new temporary folder for the life of the object:
// a disk that fills up at a chosen size, or a file system that refuses every write (also to the
// superuser). Mounting needs CAP_SYS_ADMIN; ok() tells whether it worked.
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace blankor::test {

class ScopedTmpfs {
public:
    explicit ScopedTmpfs(long long bytes) : dir_(NewTempDir(QStringLiteral("mnt")))
    {
        options_ = "size=" + std::to_string(bytes) + ",mode=0777";
        ok_ = ::mount("tmpfs", Native().c_str(), "tmpfs", 0, options_.c_str()) == 0;
        if (!ok_)
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~ScopedTmpfs()
    {
        if (ok_)
            ::umount2(Native().c_str(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool ok() const { return ok_; }
    const QString& error() const { return error_; }
    QString path() const { return dir_; }
    QString file(const QString& name) const { return QDir(dir_).filePath(name); }

    // Fills the file system with a filler file until at most `keep` bytes stay free.
    bool FillLeaving(long long keep)
    {
        struct statvfs s{};
        if (::statvfs(Native().c_str(), &s) != 0)
            return false;
        const long long free = static_cast<long long>(s.f_bavail) * static_cast<long long>(s.f_frsize);
        if (free <= keep)
            return true;
        QFile filler(file(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(4096, 'x');
        for (long long left = free - keep; left > 0; left -= block.size())
            if (filler.write(block.constData(), std::min<long long>(left, block.size())) < 0)
                break;
        filler.close();
        return true;
    }

    // Makes the mounted file system read-only (open files are not allowed then).
    bool RemountReadOnly()
    {
        return ::mount("tmpfs", Native().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options_.c_str()) == 0;
    }

private:
    std::string Native() const { return QFile::encodeName(dir_).toStdString(); }

    QString dir_;
    std::string options_;
    bool ok_ = false;
    QString error_;
};

}  // namespace blankor::test

// In a test body: the mount must work for the superuser (the tests run as root); others skip.
#define BLANKOR_REQUIRE_MOUNT(disk)                                                    \
    do {                                                                               \
        if (!(disk).ok() && ::geteuid() != 0)                                          \
            GTEST_SKIP() << "mounting a file system needs the superuser";              \
        ASSERT_TRUE((disk).ok()) << (disk).error().toStdString();                      \
    } while (false)
