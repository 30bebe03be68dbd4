#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

namespace {
QTemporaryDir* g_root = nullptr;
std::atomic<int> g_counter{0};
}

namespace blankor::test {

QString TempRoot() { return g_root->path(); }

QString NewTempDir(const QString& hint)
{
    QString path = g_root->filePath(QStringLiteral("%1-%2").arg(hint).arg(++g_counter));
    QDir().mkpath(path);
    return path;
}

} // namespace blankor::test

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer tree (BLANKOR_SANITIZE): undefined behaviour is reported with where it happened.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/blankor-test-XXXXXX"));
    g_root = &root;
    QDir().mkpath(root.filePath("home"));
    QDir().mkpath(root.filePath("config"));
    qputenv("BLANKOR_HOME", QFile::encodeName(root.filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath("config")));
    qputenv("BLANKOR_SCRIPTED_DIALOGS", "1");
    // No test reaches the machine's print service: by default the service is down (a socket that
    // does not exist); a printer test points this at a scheduler of its own.
    qputenv("CUPS_SERVER", QFile::encodeName(root.filePath("no-print-service.sock")));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    g_root = nullptr;
    return rc;
}
