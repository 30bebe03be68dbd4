/*
 * Works out where the program keeps its data and where its shipped resources lie, then fills the
 * first from the second. Both lookups let an environment variable win and otherwise start from the
 * executable's folder. InstallResources joins them, walking the resource tree and recreating its
 * relative paths in the program folder.
 */
#include "platform/settings/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

bool WritableFolder(const QString& path)
{
    QFileInfo fi(path);
    return fi.isDir() && fi.isWritable();
}

QString ExecutableFolder()
{
    // applicationDirPath needs the application object; before there is one, the /proc link is
    // resolved and its last part cut: /opt/b/app gives /opt/b.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

}  // namespace

QString ProgramFolder()
{
    QString folder = qEnvironmentVariable("BLANKOR_HOME");
    if (folder.isEmpty()) {
        const QString exe = ExecutableFolder();
        if (!exe.isEmpty() && WritableFolder(exe))
            folder = exe;
        else
            folder = QDir::homePath() + QStringLiteral("/.local/share/blankor");
    }
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

QString ProgramPath(const QString& relative)
{
    return QDir(ProgramFolder()).filePath(relative);
}

QString ResourcesFolder()
{
    const QString env = qEnvironmentVariable("BLANKOR_RESOURCES");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    QDir dir(ExecutableFolder());
    // Five folders at most are tried: the executable's own and four above it; cdUp fails earlier
    // at the root.
    for (int up = 0; up < 5; ++up) {
        if (QFileInfo(dir.filePath(QStringLiteral("resources"))).isDir())
            return dir.filePath(QStringLiteral("resources"));
        if (!dir.cdUp())
            break;
    }
    return QStringLiteral(BLANKOR_INSTALL_SHARE);
}

bool InstallResources()
{
    const QString from = ResourcesFolder();
    const QString to = ProgramFolder();
    if (!QFileInfo(from).isDir())
        return false;
    bool ok = true;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = QDir(to).filePath(rel);
        if (QFileInfo::exists(dst))
            continue;
        QDir().mkpath(QFileInfo(dst).absolutePath());
        // The copy stands before && so that one failure doesn't stop the remaining files from
        // being copied.
        ok = QFile::copy(src, dst) && ok;
    }
    return ok;
}

}  // namespace platform
