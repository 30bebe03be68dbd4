#pragma once
// Runs one case of this test program again in a child process, with the environment given added,
// and gives back the lines the child wrote into its notes file. The child must end by itself with
// status 0 (a child still running after `waitMs` is killed and the case fails).
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace blankor::test {

inline QStringList RunCaseInChild(const QString& gtestFilter, const std::vector<std::pair<QString, QString>>& environment,
                                  const QString& notes, int waitMs)
{
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        e.insert(name, value);
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
    const bool ended = child.waitForFinished(waitMs);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    QFile file(notes);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "the child wrote no notes: " << notes.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace blankor::test
