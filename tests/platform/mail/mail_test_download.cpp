/*
 * Checks that a download replaces its target only when it completes. Each test puts an old file in
 * place, calls Download against a loopback peer or an unused port, and compares the target's bytes
 * afterwards. The first also lists the folder, and sets the trusted CA file before its HTTPS round
 * because the peer's certificate is self-signed.
 */
#include "platform/mail/download.h"
#include "platform/mail/loopback_peers.h"
#include "platform/mail/smtp.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace platform::mail;
using blankor::test::HttpPeer;
using blankor::test::NewTempDir;

namespace {

// A file that cannot be opened reads as empty, so the tests compare with non-empty content.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// The folder holds only the target: no temporary file is left behind.
QStringList Entries(const QString& dir)
{
    // Hidden files are listed too, so a leftover with a dot name would show.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(MailDownload, CompleteFileReplacesTheOldOneAndBrokenOnesKeepIt)
{
    SetTrustedCaFile(blankor::test::LoopbackCertificate::Get().cert);
    const QString served = NewTempDir(QStringLiteral("served"));
    QByteArray payload;
    // The period of 251 does not divide common block sizes: losing 4096 bytes would shift the
    // pattern by 80.
    for (int i = 0; i < 200000; ++i)
        payload.append(static_cast<char>(i % 251));
    Write(served + QStringLiteral("/stampel.exe"), payload);

    for (bool tls : {false, true}) {
        HttpPeer peer(served, tls);
        ASSERT_TRUE(peer.started());
        const QString dir = NewTempDir(QStringLiteral("target"));
        const QString target = dir + QStringLiteral("/stampel.exe");
        Write(target, "old installer");

        // Cut off in the middle, and a missing file: the old file stays, nothing else appears.
        for (const QString& path : {QStringLiteral("cut/stampel.exe"), QStringLiteral("missing.exe")}) {
            const DownloadResult r = Download(peer.Url(path), target);
            EXPECT_FALSE(r.ok) << path.toStdString();
            EXPECT_TRUE(r.error.startsWith(QStringLiteral("Не удается загрузить файл с адреса ")))
                << r.error.toStdString();
            EXPECT_EQ(ReadAll(target), QByteArray("old installer"));
            EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("stampel.exe")});
        }

        // Same folder as the failed attempts, so this also shows that they do not block a later
        // success.
        const DownloadResult r = Download(peer.Url(QStringLiteral("stampel.exe")), target);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(ReadAll(target), payload);
        EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("stampel.exe")});
    }
}

TEST(MailDownload, NoServerKeepsTheOldFile)
{
    const QString dir = NewTempDir();
    const QString target = dir + QStringLiteral("/f.bin");
    Write(target, "kept");
    // The port was bound and released again, so the connection finds no listener.
    const DownloadResult r =
        Download(QStringLiteral("http://127.0.0.1:%1/f.bin").arg(blankor::test::FreeLoopbackPort()), target);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ReadAll(target), QByteArray("kept"));
}
