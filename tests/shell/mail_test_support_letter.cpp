/*
 * Sends support letters from the dialog to loopback SMTP servers and checks the message received,
 * the text told to the user and the state the window is left in. ConfigureMail writes the server
 * and login to the settings, FillIn fills the form, and Ok_Click reads both and sends. A letter
 * that went out accepts the dialog; a refused, failed or cancelled one leaves it open with its
 * text, ready for another try. Settings, scripted dialogs, log files and time limits outlive a
 * single test, so the fixture or the test itself resets what it depends on.
 */
#include "data/log.h"
#include "platform/dao/database.h"
#include "platform/mail/loopback_peers.h"
#include "platform/mail/smtp.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/support_letter.h"
#include "shell/shell_data.h"
#include "support/progress_watch.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

using blankor::test::FromB64;
using blankor::test::NewTempDir;
using blankor::test::SmtpPeer;
using shell::SupportLetterDialog;

namespace {

// Serves as the login and also as the recipient: the peer that is told to refuse this address
// turns the letter down after a good login.
const QString kUser = QStringLiteral("support@loopback.test");
const QString kPassword = QStringLiteral("pa55word");

// Writes all three values each time, so a call also undoes a value that an earlier round blanked
// or spoiled.
void ConfigureMail(const QString& host, const QString& password = kPassword)
{
    platform::WriteSetting(QStringLiteral("mail"), QStringLiteral("smtpserver"), host);
    platform::WriteSetting(QStringLiteral("mail"), QStringLiteral("sendusername"), kUser);
    platform::WriteSetting(QStringLiteral("mail"), QStringLiteral("sendpassword"), password);
}

void FillIn(SupportLetterDialog& w)
{
    w.Text1->setText(QStringLiteral("Не печатается приложение"));
    // The name holds ә, ұ and Қ, which windows-1251 lacks; the utf-8 charset expected of the
    // letter's body depends on them.
    w.Text4->setText(QStringLiteral("Сәрсенбаев Нұрлан Қайратұлы"));
    w.Option1[0]->click();
    w.Text5->setText(QStringLiteral("nurlan@college.kz"));
    w.Text6->setText(QStringLiteral("college42"));
    w.Text2->setPlainText(QStringLiteral("Первая строка\nвторая строка"));
}

class SupportLetterSending : public ::testing::Test {
protected:
    // The log and its backup lie in the shared program folder and go out with the letter, so
    // leftovers of an earlier test would change the attachments.
    void SetUp() override
    {
        platform::mail::SetTrustedCaFile(blankor::test::LoopbackCertificate::Get().cert);
        ui::Dialogs::ClearScript();
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        QFile::remove(platform::ProgramPath(QStringLiteral("logger_backup")));
    }
};

}  // namespace

TEST_F(SupportLetterSending, LetterGoesOutWithAttachmentAndLog)
{
    SmtpPeer peer(QStringLiteral("starttls"), kUser, kPassword);
    ASSERT_TRUE(peer.started());
    ConfigureMail(peer.Host());

    // The database in use stays the connection, whatever the DB setting names.
    const QString dir = NewTempDir();
    auto inUse = dao::Database::Create(dir + QStringLiteral("/bkkaz3.mdb"));
    dao::Database::Create(dir + QStringLiteral("/bkkaz.mdb"))->Close();
    shell::SetCurrentDatabase(inUse);
    app::DatabasePath = dir + QStringLiteral("/bkkaz.mdb");

    const QString attached = dir + QStringLiteral("/отчёт.xls");
    QFile f(attached);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given because the data has a zero byte inside: measured as a C string it would
    // end after 11 bytes. The 17 are those 11, the zero, "data" and the literal's own closing
    // zero.
    f.write(QByteArray("\xD0\xCF\x11\xE0 binary\0data", 17));
    f.close();

    QFile backup(platform::ProgramPath(QStringLiteral("logger_backup")));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write("older entries\r\n");
    backup.close();

    SupportLetterDialog w;
    FillIn(w);
    // Answers the file picker that Command1_Click opens, so it must be queued first. The field
    // then shows the bare file name, while the folder is remembered in the settings.
    ui::Dialogs::QueueFile(attached);
    w.Command1_Click(0);
    EXPECT_EQ(w.Text3[0]->text(), QStringLiteral("отчёт.xls"));
    EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("frmMAILFile")), dir);

    w.Ok_Click();
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text,
              QStringLiteral("Сообщение успешно отправлено. Ждите ответа на указанную вами почту. "
                             "Срок ответа на обращения составляет от 1 до 3 рабочих дней."));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Compares the connection objects, not paths: closing and reopening the same file would fail
    // here too.
    EXPECT_EQ(shell::CurrentDatabase(), inUse);

    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1);
    const QJsonObject m = messages[0];
    EXPECT_EQ(m["subject"].toString(), QStringLiteral("Не печатается приложение"));
    EXPECT_EQ(m["body_charset"].toString(), QStringLiteral("utf-8"));   // Kazakh letters in the name
    // The line break typed as a bare LF in Text2 arrives as CR LF, like those between the heading
    // lines.
    EXPECT_EQ(QString::fromUtf8(FromB64(m["body_b64"])),
              QStringLiteral("Программа: Бланкор Версии:1.5.0\r\n"
                             "ФИО пользователя: Сәрсенбаев Нұрлан Қайратұлы\r\n"
                             "Логин пользователя: college42\r\n"
                             "Эл. почта для обратной связи: nurlan@college.kz\r\n"
                             "Текст сообщения: \r\n"
                             "Первая строка\r\nвторая строка"));
    const QJsonArray atts = m["attachments"].toArray();
    // The order is fixed: the user's file, then the older log, then the current one. The size is
    // asserted first because the lines below index into the array.
    ASSERT_EQ(atts.size(), 3);
    EXPECT_EQ(atts[0].toObject()["filename"].toString(), QStringLiteral("отчёт.xls"));
    EXPECT_EQ(FromB64(atts[0].toObject()["b64"]), QByteArray("\xD0\xCF\x11\xE0 binary\0data", 17));
    EXPECT_EQ(atts[1].toObject()["filename"].toString(), QStringLiteral("logger_backup"));
    EXPECT_EQ(FromB64(atts[1].toObject()["b64"]), QByteArray("older entries\r\n"));
    EXPECT_EQ(atts[2].toObject()["filename"].toString(), QStringLiteral("logger"));
    // The log line is written before the log is attached.
    EXPECT_TRUE(QString::fromUtf8(FromB64(atts[2].toObject()["b64"])).trimmed().endsWith(QStringLiteral("): Отправка письма в ТП")));

    // The sender's details are kept for the next letter.
    SupportLetterDialog next;
    // The constructor alone fills these in from what the sent letter stored; no load call comes
    // between.
    EXPECT_EQ(next.Text4->text(), QStringLiteral("Сәрсенбаев Нұрлан Қайратұлы"));
    EXPECT_EQ(next.Text5->text(), QStringLiteral("nurlan@college.kz"));
    EXPECT_EQ(next.Text6->text(), QStringLiteral("college42"));
    next.Cancel_Click();
    EXPECT_EQ(shell::CurrentDatabase(), inUse);
    // Lets go of the shared connection, so that the next test does not start with this one's
    // database.
    shell::SetCurrentDatabase(nullptr);
}

TEST_F(SupportLetterSending, FailuresKeepTheWindowOpenWithTheirTexts)
{
    SmtpPeer peer(QStringLiteral("starttls"), kUser, kPassword);
    SmtpPeer refusing(QStringLiteral("starttls"), kUser, kPassword, kUser);   // refuses the recipient
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(refusing.started());

    struct Case { const char* what; QString host; QString password; QString text; };
    // The cases fail at three different stages: at login, on connecting, and when the recipient is
    // named. Each has its own text, and a refused recipient is told to the user as a sending limit
    // that was reached.
    const Case cases[] = {
        {"login refused", peer.Host(), QStringLiteral("wrong"), QStringLiteral("SMTP сервер ответил отказом")},
        {"nobody listens", QStringLiteral("127.0.0.1:%1").arg(blankor::test::FreeLoopbackPort()), kPassword,
         QStringLiteral("При отправке сообщения произошла ошибка. Проверьте интернет соединение или повторите попытку позже.")},
        {"message refused", refusing.Host(), kPassword,
         QStringLiteral("Превышен лимит отправок сообщений в техническую поддержку. Попробуйте позже.")},
    };
    for (const Case& c : cases) {
        ConfigureMail(c.host, c.password);
        ui::Dialogs::ClearScript();
        SupportLetterDialog w;
        FillIn(w);
        w.Ok_Click();
        ASSERT_TRUE(ui::Dialogs::LastShown()) << c.what;
        EXPECT_EQ(ui::Dialogs::LastShown()->text, c.text) << c.what;
        EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Warning) << c.what;
        EXPECT_NE(w.result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(w.Text2->toPlainText(), QStringLiteral("Первая строка\nвторая строка")) << c.what;
        // The button must be usable again after a failure, or the kept text could not be sent a
        // second time.
        EXPECT_TRUE(w.Ok->isEnabled()) << c.what;
    }
    EXPECT_TRUE(peer.Messages().isEmpty());
    EXPECT_TRUE(refusing.Messages().isEmpty());
}

TEST_F(SupportLetterSending, UnconfiguredMailSaysSoAndSendsNothing)
{
    // One value is blanked per round while the other stays filled, so each is shown to be required
    // by itself.
    for (const char* key : {"smtpserver", "sendusername"}) {
        ConfigureMail(QStringLiteral("127.0.0.1:1"));
        platform::WriteSetting(QStringLiteral("mail"), QString::fromLatin1(key), QString());
        ui::Dialogs::ClearScript();
        SupportLetterDialog w;
        FillIn(w);
        w.Ok_Click();
        ASSERT_TRUE(ui::Dialogs::LastShown());
        // The prefix must reach past the first sentence, which the message for a failed connection
        // shares; the two differ only from "Почта" against "Проверьте" on.
        EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(
            QStringLiteral("При отправке сообщения произошла ошибка. Почта технической поддержки не настроена")))
            << key;
        EXPECT_NE(w.result(), QDialog::Accepted) << key;
    }
}

TEST_F(SupportLetterSending, SilentOrDroppingServersAreToldAsWhatTheyAre)
{
    using blankor::test::RawSmtpPeer;
    RawSmtpPeer silent(RawSmtpPeer::Mode::Silent);
    RawSmtpPeer dropping(RawSmtpPeer::Mode::DropAfterEhlo);
    ASSERT_TRUE(silent.started());
    ASSERT_TRUE(dropping.started());
    // Shortens the waits, so that the server that never greets is given up on quickly.
    platform::mail::SetTimeoutsForTests(2, 4);

    struct Case { const char* what; QString host; QString text; };
    const Case cases[] = {
        {"greeting never comes", silent.Host(),
         QStringLiteral("При отправке сообщения произошла ошибка: почтовый сервер не ответил вовремя. "
                        "Проверьте интернет соединение или повторите попытку позже.")},
        {"dropped after EHLO", dropping.Host(),
         QStringLiteral("При отправке сообщения произошла ошибка: почтовый сервер разорвал соединение, "
                        "сообщение не отправлено. Повторите попытку позже.")},
    };
    for (const Case& c : cases) {
        ConfigureMail(c.host);
        ui::Dialogs::ClearScript();
        SupportLetterDialog w;
        FillIn(w);
        w.Ok_Click();
        ASSERT_TRUE(ui::Dialogs::LastShown()) << c.what;
        EXPECT_EQ(ui::Dialogs::LastShown()->text, c.text) << c.what;
        EXPECT_EQ(ui::Dialogs::Shown().size(), 1u) << c.what;
        EXPECT_NE(w.result(), QDialog::Accepted) << c.what;
        EXPECT_TRUE(w.Ok->isEnabled()) << c.what;
    }
    // Gives the usual limits back; the cancel test below counts on a wait long enough to be
    // interrupted.
    platform::mail::SetTimeoutsForTests(0, 0);
}

TEST_F(SupportLetterSending, CancelStopsASendingTheServerKeepsWaiting)
{
    using blankor::test::RawSmtpPeer;
    RawSmtpPeer silent(RawSmtpPeer::Mode::Silent);
    ASSERT_TRUE(silent.started());
    ConfigureMail(silent.Host());

    SupportLetterDialog w;
    w.show();
    FillIn(w);
    // The user presses "Отмена" once the server has taken the connection and keeps silent (the
    // usual limits would wait 15 s more); the window paints meanwhile, as the timer shows.
    QTimer poll;
    bool pressed = false;
    // Ok_Click returns only when the sending has ended, so the press must be arranged beforehand:
    // the callback runs once the progress window shows and starts the polling.
    blankor::test::WhenProgressShows watch([&](QProgressDialog* dialog) {
        // The dialog is the connection's context, so the polling ends with it and cannot touch a
        // destroyed window. Its pointer is captured by value, as the callback's parameter is gone
        // by the time the timer fires.
        QObject::connect(&poll, &QTimer::timeout, dialog, [&, dialog] {
            // Waits for an accepted connection, so that the cancel hits the wait for the greeting
            // and not the time before it. A press that fails is tried again at the next tick, 20
            // ms later.
            if (!pressed && silent.Accepted() > 0)
                pressed = blankor::test::PressCancel(dialog);
        });
        poll.start(20);
    });
    w.Ok_Click();
    poll.stop();
    EXPECT_EQ(watch.Shown(), 1);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(ui::Dialogs::LastShown());   // the user's own stop: no message on top
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.Ok->isEnabled());
    EXPECT_EQ(w.Text2->toPlainText(), QStringLiteral("Первая строка\nвторая строка"));
}
