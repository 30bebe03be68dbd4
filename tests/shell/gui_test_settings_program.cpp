// The program itself (the `blankor` executable, offscreen, its messages answered by themselves) on a
// settings file another program or a damaged disk wrote: a line of 10 MB, 10 MB of NULs, a NUL in a
// key's line, bytes that are no UTF-8 (a section's line of them too). It starts, and SIGTERM ends it
// with status 0, the main window's placement saved; every such line is in the file as it was, byte
// for byte, and each line it could not read as it stands is in the log once.
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file's lines, each ending at CR LF, LF or a lone CR.
QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        out << bytes.mid(start, i - start);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        out << bytes.mid(start);
    return out;
}

}  // namespace

TEST(SettingsProgram, OnADamagedSettingsFileTheProgramStartsAndSigtermEndsItWithThePlacementSaved)
{
    const QString home = blankor::test::NewTempDir(QStringLiteral("home"));
    const QString config = blankor::test::NewTempDir(QStringLiteral("config"));
    const QString ini = QDir(config).filePath(QStringLiteral("blankor/blankor.ini"));
    // Lines the program does not read as they stand: too long, bytes that are no UTF-8 (a
    // section's line too); and a NUL in a line it reads.
    const QList<QByteArray> unreadable = {
        "BD=" + QByteArray(10 * 1024 * 1024, 'x'),
        QByteArray("sPrinter=PDF\0HP", 15),
        "DB=\xCF\xF0\xE8\xEC\xE5\xF0.mdb",
        "[\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8]",
        "Junk=" + QByteArray(10 * 1024 * 1024, '\0'),
    };
    const QByteArray typed = "[User]\r\nbMesOOo=-1\r\n" + unreadable[0] + "\r\n" + unreadable[1] + "\r\n" + unreadable[2] +
                             "\r\n" + unreadable[3] + "\r\nMainLeft=1\r\n" + unreadable[4] +
                             "\r\n[Settings]\r\nMainLeft=1000\r\nMainTop=1000\r\n";
    QDir().mkpath(QFileInfo(ini).absolutePath());
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(typed);
    }

    QProcess program;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("BLANKOR_HOME"), home);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("BLANKOR_SCRIPTED_DIALOGS"), QStringLiteral("1"));
    program.setProcessEnvironment(e);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(BLANKOR_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The main window is up once it has opened the assistant (its last step but the register's).
    const QString log = QDir(home).filePath(QStringLiteral("logger"));
    QElapsedTimer waited;
    waited.start();
    while (!QString::fromUtf8(ReadAll(log)).contains(QStringLiteral("Открытие помощника"))) {
        ASSERT_EQ(program.state(), QProcess::Running);
        ASSERT_LT(waited.elapsed(), 120000);
        QThread::msleep(20);
    }
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const QByteArray now = ReadAll(ini);
    const QList<QByteArray> lines = Lines(now);
    for (const QByteArray& line : unreadable)
        EXPECT_EQ(lines.count(line), 1) << line.left(40).toPercentEncoding().constData();
    // The placement was written under [Settings], whose lines were readable; the line after the
    // unreadable section's line stays as it was.
    const qsizetype settings = lines.indexOf("[Settings]");
    ASSERT_GE(settings, 0);
    for (const char* key : {"MainLeft=", "MainTop=", "MainWidth=", "MainHeight=", "MainState="}) {
        const auto found = std::find_if(lines.begin() + settings, lines.end(),
                                        [key](const QByteArray& l) { return l.startsWith(key); });
        ASSERT_NE(found, lines.end()) << key;
        bool number = false;
        found->mid(qsizetype(std::strlen(key))).toDouble(&number);
        EXPECT_TRUE(number) << found->constData();
    }
    EXPECT_EQ(lines.count("MainLeft=1"), 1);

    const QString logged = QString::fromUtf8(ReadAll(log));
    const QString path = QDir::toNativeSeparators(ini);
    const QString tooLong =
        QStringLiteral("Строка %1 файла настроек %2 не прочитана (в ней %3 байт, больше 1 МБ) и оставлена в файле как есть");
    const QString notUtf8 =
        QStringLiteral("Строка %1 файла настроек %2 прочитана с заменой байтов не в кодировке UTF-8 и оставлена в файле как есть");
    for (const QString& line : {tooLong.arg(3).arg(path).arg(unreadable[0].size()), notUtf8.arg(5).arg(path), notUtf8.arg(6).arg(path),
                                tooLong.arg(8).arg(path).arg(unreadable[4].size())})
        EXPECT_EQ(logged.count(line), 1) << line.toStdString() << "\n" << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("Строка 4 "))) << logged.toStdString();
}
