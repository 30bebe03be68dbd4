/*
 * Sends one letter through the mail account kept in the settings store, with built-in constants as
 * defaults. Send_Mail reads the account, gives up early when it is incomplete, and otherwise fills
 * the letter, sends it inside ui::LongWork::Call and copies the result into the outcome.
 */
#include "shell/send_mail.h"

#include "platform/mail/smtp.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/long_work.h"

namespace shell {

namespace {
const QString kMail = QStringLiteral("mail");
}

// A fixed desk address wins over the settings; without one, the account's login name serves as the
// recipient.
QString SupportRecipient()
{
    if (!kSupportDeskAddress.isEmpty())
        return kSupportDeskAddress;
    return platform::ReadSetting(kMail, QStringLiteral("sendusername"), kSupportMailbox);
}

MailOutcome Send_Mail(const QString& recipient, const QString& subject, const QString& body,
                      const QStringList& attachments, const std::atomic<bool>* cancel)
{
    MailOutcome outcome;
    platform::mail::SmtpAccount account;
    account.host = platform::ReadSetting(kMail, QStringLiteral("smtpserver"), kSupportMailServer);
    account.user = platform::ReadSetting(kMail, QStringLiteral("sendusername"), kSupportMailbox);
    account.password = platform::ReadSetting(kMail, QStringLiteral("sendpassword"), kSupportMailPassword);
    if (account.host.isEmpty() || account.user.isEmpty() || account.password.isEmpty())
        return outcome;
    // Set only once host, user and password are all present, so a caller can tell a missing
    // account from a failed sending.
    outcome.configured = true;

    platform::mail::Letter letter;
    // The sender is the support mailbox; with none built in, the account that logs in.
    letter.from = kSupportMailbox.isEmpty() ? account.user : kSupportMailbox;
    letter.to = recipient;
    letter.subject = subject;
    letter.body = body;
    for (const QString& slot : attachments)
        if (!slot.isEmpty())
            letter.attachments << slot;

    // The lambda borrows account and letter from this stack frame, and cancel must stay alive
    // until the call returns.
    const platform::mail::SendResult r
        = ui::LongWork::Call([&account, &letter, cancel] { return platform::mail::SendMail(account, letter, cancel); });
    outcome.code = r.code;
    outcome.detail = r.detail;
    outcome.skipped = r.skipped;
    return outcome;
}

}  // namespace shell
