#pragma once
// Send_Mail: the support letter's SMTP sending. The account comes from the settings store
// (section "mail") with built-in defaults; the transport is platform::mail.
#include <QString>
#include <QStringList>

#include <atomic>

namespace shell {

// Built-in values of the support mail. Server and mailbox are empty on purpose: an install
// that was never configured says so instead of mailing somebody.
inline const QString kSupportMailServer;                                // default of mail/smtpserver
inline const QString kSupportMailbox;                                   // default of mail/sendusername
inline const QString kSupportMailPassword = QStringLiteral("mtrdKs604h");  // default of mail/sendpassword
// The support desk's address, the letter's recipient; empty: the support mailbox itself.
inline const QString kSupportDeskAddress;

struct MailOutcome {
    bool configured = false;  // false: a mail setting is empty, nothing was sent
    int code = 0;             // 0 sent; else one of platform::mail's result numbers
    QString detail;           // the transport's own words
    QStringList skipped;      // attachments that could not be read; the letter went without them
    bool sent() const { return configured && code == 0; }
};

// The recipient the support letter uses: kSupportDeskAddress, else the sending account.
QString SupportRecipient();

// Sends one plain-text letter with the files of the non-empty attachment slots, in slot order.
// The sending runs off the window's thread (ui::LongWork::Call: the windows paint meanwhile);
// cancel, when given, stops it once raised.
MailOutcome Send_Mail(const QString& recipient, const QString& subject, const QString& body,
                      const QStringList& attachments, const std::atomic<bool>* cancel = nullptr);

}  // namespace shell
