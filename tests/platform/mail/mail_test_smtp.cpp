/*
 * Sends letters through SendMail to loopback servers and checks both ends: the result code the
 * caller gets and the message the server stored. SmtpPeer is a child process whose parsed messages
 * are read back with Messages(); RawSmtpPeer is a thread that stays silent or hangs up, for
 * timeouts, lost connections and cancelling. The MailSmtp fixture sets the trusted CA file before
 * a test connects, as SmtpPeer uses a self-signed certificate. MailEncoding needs no server and
 * calls the encoders directly.
 */
#include "platform/mail/loopback_peers.h"
#include "platform/mail/smtp.h"

#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace platform::mail;
using blankor::test::FromB64;
using blankor::test::NewTempDir;
using blankor::test::SmtpPeer;

namespace {

const QString kUser = QStringLiteral("support@loopback.test");
// Partly Cyrillic, so a login succeeds only if client and server encode the password alike.
const QString kPassword = QStringLiteral("s3cret-пароль");

// Returns the full path, ready for Letter::attachments. The file is closed on return, so its bytes
// are written out before SendMail reads it.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

SmtpAccount AccountFor(const SmtpPeer& peer, Encryption enc = Encryption::StartTls)
{
    SmtpAccount a;
    a.host = peer.Host();
    a.user = kUser;
    a.password = kPassword;
    a.encryption = enc;
    return a;
}

class MailSmtp : public ::testing::Test {
protected:
    void SetUp() override { SetTrustedCaFile(blankor::test::LoopbackCertificate::Get().cert); }
};

}  // namespace

TEST_F(MailSmtp, LetterArrivesWithSubjectBodyAndAttachmentsIntact)
{
    SmtpPeer peer(QStringLiteral("starttls"), kUser, kPassword);
    ASSERT_TRUE(peer.started());

    const QString dir = NewTempDir();
    QByteArray binary;
    // 37 is odd, so the products run through all 256 byte values before they repeat: 0, 37, 74 and
    // so on, with 7 * 37 = 259 giving 3.
    for (int i = 0; i < 3000; ++i)
        binary.append(static_cast<char>((i * 37) & 0xff));
    // The length is given because a plain C string would end at the inner zero. The 11 bytes are 5
    // for the dot line, the zero, 4 for "tail" and the literal's own closing zero.
    binary.append("\r\n.\r\n\0tail", 11);   // a lone dot line and a zero byte survive
    const QString a0 = WriteFile(dir, QStringLiteral("снимок экрана.png"), binary);
    const QString a1 = WriteFile(dir, QStringLiteral("notes.txt"), "plain\nnotes\n");
    const QString log = WriteFile(dir, QStringLiteral("logger"), "12.12.2026 (09:00:00): Отправка письма в ТП\r\n");

    Letter letter;
    letter.from = kUser;
    letter.to = QStringLiteral("desk@loopback.test");
    letter.subject = QStringLiteral("Бланкор: вопрос по программе, довольно длинная тема письма с кириллицей");
    // The Kazakh letters have no place in KOI8-R, which is why the charset expected below is
    // utf-8.
    letter.body = QStringLiteral("ФИО пользователя: Әлиев Қанат Ұлықбекұлы\r\nТекст сообщения: \r\nғ ң ө ү һ і");
    // Empty paths stand for unused slots: they are neither sent nor reported as skipped, and the
    // three real files keep their order.
    letter.attachments = {a0, QString(), a1, QString(), QString(), log};

    const SendResult r = SendMail(AccountFor(peer), letter);
    ASSERT_EQ(r.code, kSent) << r.detail.toStdString();
    EXPECT_TRUE(r.skipped.isEmpty());

    const auto messages = peer.Messages();
    // Stops the test here if nothing arrived, since messages[0] is read next.
    ASSERT_EQ(messages.size(), 1);
    const QJsonObject m = messages[0];
    EXPECT_EQ(m["mail_from"].toString(), kUser);
    EXPECT_EQ(m["rcpt_tos"].toArray().first().toString(), QStringLiteral("desk@loopback.test"));
    EXPECT_EQ(m["subject"].toString(), letter.subject);
    EXPECT_EQ(m["body_charset"].toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(QString::fromUtf8(FromB64(m["body_b64"])), letter.body);   // CR LF kept

    const QJsonArray atts = m["attachments"].toArray();
    ASSERT_EQ(atts.size(), 3);
    EXPECT_EQ(atts[0].toObject()["filename"].toString(), QStringLiteral("снимок экрана.png"));
    EXPECT_EQ(FromB64(atts[0].toObject()["b64"]), binary);
    EXPECT_EQ(atts[1].toObject()["filename"].toString(), QStringLiteral("notes.txt"));
    EXPECT_EQ(FromB64(atts[1].toObject()["b64"]), QByteArray("plain\nnotes\n"));
    EXPECT_EQ(atts[2].toObject()["filename"].toString(), QStringLiteral("logger"));
    EXPECT_EQ(QString::fromUtf8(FromB64(atts[2].toObject()["b64"])),
              QStringLiteral("12.12.2026 (09:00:00): Отправка письма в ТП\r\n"));
}

TEST_F(MailSmtp, RussianBodyGoesInKoi8rOverSmtps)
{
    SmtpPeer peer(QStringLiteral("smtps"), kUser, kPassword);
    ASSERT_TRUE(peer.started());
    Letter letter;
    letter.from = kUser;
    letter.to = QStringLiteral("desk@loopback.test");
    letter.subject = QStringLiteral("Проверка");
    letter.body = QStringLiteral("Программа: Бланкор Версии:1.5.0\r\nЁлка, съешь ещё этих мягких булок");

    const SendResult r = SendMail(AccountFor(peer, Encryption::Smtps), letter);
    ASSERT_EQ(r.code, kSent) << r.detail.toStdString();
    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0]["body_charset"].toString(), QStringLiteral("koi8-r"));
    const QByteArray bytes = FromB64(messages[0]["body_b64"]);
    // The expected bytes come from the encoder under test, so the size check after it is the
    // independent one: in UTF-8 each Cyrillic letter would take two bytes.
    EXPECT_EQ(bytes, EncodeBody(letter.body).bytes);
    EXPECT_EQ(bytes.size(), letter.body.size());   // one byte a character
    EXPECT_TRUE(messages[0]["attachments"].toArray().isEmpty());
}

TEST(MailEncoding, BodyCharsetAndHeaders)
{
    struct Case { QString text; const char* charset; };
    // KOI8-R is expected wherever it can hold the whole text, plain ASCII included. One character
    // outside it, such as a Kazakh letter or the euro sign, moves the whole body to UTF-8.
    const Case cases[] = {
        {QStringLiteral("plain ascii"), "koi8-r"},
        {QStringLiteral("Съешь же ещё этих мягких французских булок"), "koi8-r"},
        {QStringLiteral("Қазақстан"), "utf-8"},
        {QStringLiteral("әғқңөұүһі"), "utf-8"},
        {QStringLiteral("Цена: 5 €"), "utf-8"},
    };
    for (const Case& c : cases) {
        const EncodedText e = EncodeBody(c.text);
        EXPECT_EQ(e.charset, QByteArray(c.charset)) << c.text.toStdString();
        if (e.charset == "utf-8") {
            EXPECT_EQ(e.bytes, c.text.toUtf8());
        }
    }
    EXPECT_EQ(EncodeHeaderValue(QStringLiteral("Hello")), QByteArray("Hello"));
    // 120 bytes make 160 base64 characters, more than the 75 an encoded word may have, so the
    // value has to be split.
    const QByteArray folded = EncodeHeaderValue(QString(60, QChar(0x0416)));   // 120 bytes of UTF-8
    // Trimming drops the line end and the leading space of a continuation line, leaving the
    // encoded word to be measured.
    for (const QByteArray& line : folded.split('\n'))
        EXPECT_LE(line.trimmed().size(), 75);
    EXPECT_TRUE(folded.startsWith("=?UTF-8?B?"));
}

TEST_F(MailSmtp, FailuresAreToldApart)
{
    SmtpPeer peer(QStringLiteral("starttls"), kUser, kPassword, QStringLiteral("blocked@loopback.test"));
    SmtpPeer plain(QStringLiteral("none"), kUser, kPassword);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(plain.started());

    struct Case { const char* what; QString host; QString password; QString to; int code; };
    // The unused port is picked while both peers hold theirs, so it cannot be one of them. The
    // account's encryption keeps its default, and the server that offers none must get no letter.
    // The lone ";" is a recipient field without an address.
    const Case cases[] = {
        {"wrong password", peer.Host(), QStringLiteral("wrong"), QStringLiteral("desk@loopback.test"), kLoginRefused},
        {"recipient refused", peer.Host(), kPassword, QStringLiteral("blocked@loopback.test"), kNotAccepted},
        {"nobody listens", QStringLiteral("127.0.0.1:%1").arg(blankor::test::FreeLoopbackPort()), kPassword,
         QStringLiteral("desk@loopback.test"), kFailedToConnect},
        {"server without encryption", plain.Host(), kPassword, QStringLiteral("desk@loopback.test"), kFailedToConnect},
        {"no recipient", peer.Host(), kPassword, QStringLiteral(";"), kNotAccepted},
    };
    for (const Case& c : cases) {
        SmtpAccount a;
        a.host = c.host;
        a.user = kUser;
        a.password = c.password;
        Letter letter{kUser, c.to, QStringLiteral("s"), QStringLiteral("b"), {}};
        const SendResult r = SendMail(a, letter);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.detail.toStdString();
    }
    // A refusal must also mean that no letter was stored, whatever code came back.
    EXPECT_TRUE(peer.Messages().isEmpty());
    EXPECT_TRUE(plain.Messages().isEmpty());
}

TEST_F(MailSmtp, SilentOrDroppingServersAreToldAsWhatTheyAre)
{
    using blankor::test::RawSmtpPeer;
    RawSmtpPeer silent(RawSmtpPeer::Mode::Silent);
    RawSmtpPeer dropping(RawSmtpPeer::Mode::DropAfterEhlo);
    SmtpPeer refusing(QStringLiteral("starttls"), kUser, kPassword, QStringLiteral("blocked@loopback.test"));
    ASSERT_TRUE(silent.started());
    ASSERT_TRUE(dropping.started());
    ASSERT_TRUE(refusing.started());
    // Short limits, so that the silent server is given up soon.
    SetTimeoutsForTests(2, 4);

    struct Case { const char* what; QString host; QString to; int code; };
    // The last server does answer, so its refusal must not be mistaken for a timeout or a lost
    // connection, even under the short limits.
    const Case cases[] = {
        {"greeting never comes", silent.Host(), QStringLiteral("desk@loopback.test"), kTimedOut},
        {"dropped after EHLO", dropping.Host(), QStringLiteral("desk@loopback.test"), kConnectionLost},
        {"recipient refused by the server", refusing.Host(), QStringLiteral("blocked@loopback.test"), kNotAccepted},
    };
    for (const Case& c : cases) {
        // Runs each case without a cancel flag and with one that is never raised: being
        // cancellable must not change the code.
        for (const bool cancellable : {false, true}) {
            SmtpAccount a;
            a.host = c.host;
            a.user = kUser;
            a.password = kPassword;
            Letter letter{kUser, c.to, QStringLiteral("s"), QStringLiteral("b"), {}};
            const std::atomic<bool> never{false};
            const SendResult r = SendMail(a, letter, cancellable ? &never : nullptr);
            EXPECT_EQ(r.code, c.code) << c.what << (cancellable ? " (cancellable)" : "") << ": "
                                      << r.detail.toStdString();
        }
    }
    // The limits are not bound to an object that would restore them, so they are reset here before
    // another test sends.
    SetTimeoutsForTests(0, 0);
    // At least one connection for each of the two sendings: the timeouts came while waiting for
    // the greeting, not from failing to connect.
    EXPECT_GE(silent.Accepted(), 2);
    EXPECT_TRUE(refusing.Messages().isEmpty());
}

TEST_F(MailSmtp, CancelStopsASendingTheServerKeepsWaiting)
{
    using blankor::test::RawSmtpPeer;
    RawSmtpPeer silent(RawSmtpPeer::Mode::Silent);
    ASSERT_TRUE(silent.started());
    SmtpAccount a;
    a.host = silent.Host();
    a.user = kUser;
    a.password = kPassword;
    Letter letter{kUser, QStringLiteral("desk@loopback.test"), QStringLiteral("s"), QStringLiteral("b"), {}};
    // Written by the helper thread while SendMail reads it on this one, hence atomic.
    std::atomic<bool> cancel{false};
    // Raised once the server has taken the connection: the usual limits would wait 15 s more.
    std::thread user([&cancel, &silent] {
        // Waits at most 600 * 50 ms = 30 s, so the flag is raised and the thread ends even if no
        // connection comes.
        for (int i = 0; i < 600 && silent.Accepted() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    const SendResult r = SendMail(a, letter, &cancel);
    // Joined before the checks: the thread holds references to cancel and silent, and destroying a
    // joinable std::thread ends the program.
    user.join();
    EXPECT_EQ(r.code, kCancelled) << r.detail.toStdString();
}

TEST_F(MailSmtp, UnreadableAttachmentIsNamedButTheLetterGoes)
{
    SmtpPeer peer(QStringLiteral("starttls"), kUser, kPassword);
    ASSERT_TRUE(peer.started());
    const QString dir = NewTempDir();
    // A folder exists but does not open as a file, whatever rights the test runs with; taking away
    // read permission would not stop root.
    const QString locked = NewTempDir(QStringLiteral("not-a-file"));   // cannot be read as a file
    const QString ok = WriteFile(dir, QStringLiteral("ok.txt"), "y");

    // The unreadable path comes first, so the test also shows that the attachment after it is
    // still sent.
    const SendResult r = SendMail(AccountFor(peer), {kUser, QStringLiteral("desk@loopback.test"),
                                                     QStringLiteral("s"), QStringLiteral("b"), {locked, ok}});
    EXPECT_EQ(r.code, kSent);
    // The skipped entry is the path as given, so the caller can name it to the user.
    EXPECT_EQ(r.skipped, QStringList{locked});
    ASSERT_EQ(peer.Messages().size(), 1);
    EXPECT_EQ(peer.Messages()[0]["attachments"].toArray().size(), 1);
}
