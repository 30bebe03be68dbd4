// Showing the database file in the desktop's file manager: the file manager is asked over the
// session bus (dbus-send) without the window's thread waiting for its answer, and when it does not
// show the file (no file manager answers, or none in time), the file's folder is opened instead.
// A stand-in dbus-send on PATH plays the session bus.
#include "shell/main_window_p.h"
#include "support/test_support.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// What the desktop was asked to open.
class Opened final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

struct Case {
    const char* name;
    const char* script;   // the stand-in dbus-send
    bool folderOpened;
};

TEST(FileManager, TheFileManagerIsAskedWithoutWaitingAndTheFolderOpensWhenItDoesNotShowTheFile)
{
    const Case cases[] = {
        {"the file manager shows the file", "sleep 1; touch \"$ENDED\"; exit 0", false},
        {"no file manager answers", "sleep 1; touch \"$ENDED\"; exit 1", true},
        {"the file manager does not answer in time", "exec sleep 30", true},
    };
    const QString folder = blankor::test::NewTempDir(QStringLiteral("база"));
    const QString file = QDir(folder).filePath(QStringLiteral("bkkaz0.mdb"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QByteArray path = qgetenv("PATH");
    Opened opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.urls.clear();
        const QString bin = blankor::test::NewTempDir(QStringLiteral("bin"));
        const QString asked = QDir(bin).filePath(QStringLiteral("asked"));
        const QString ended = QDir(bin).filePath(QStringLiteral("ended"));
        {
            QFile script(QDir(bin).filePath(QStringLiteral("dbus-send")));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nENDED='%1'\necho \"$@\" > '%2'\n%3\n")
                             .arg(ended, asked, QString::fromUtf8(c.script))
                             .toUtf8());
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        shell::ShowInFileManagerHook(file);
        qputenv("PATH", path);
        // The window's thread did not wait for the answer.
        EXPECT_FALSE(QFileInfo::exists(ended));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(asked); }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty() || QFileInfo::exists(ended); }, 30000));
        QTest::qWait(c.folderOpened ? 0 : 500);   // long enough for a wrong fallback to come
        if (c.folderOpened) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, 30000));
            EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
        } else {
            EXPECT_TRUE(opened.urls.isEmpty());
        }
        QFile a(asked);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(a.readAll()).contains(QStringLiteral("org.freedesktop.FileManager1.ShowItems")));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

}  // namespace

#include "gui_test_file_manager.moc"
