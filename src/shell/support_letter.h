#pragma once
// SupportLetterDialog (frmTPmail): the letter to technical support. Checks the fields, composes the
// letter with up to three attached files and the program's two log files, sends it with Send_Mail
// and reports the outcome. The connection to the database in use is never touched.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace shell {

struct MailOutcome;

// The support web site named in the site-login caption (built in; empty: none).
inline const QString kSupportSiteAddress;
// The product name of the letter's first line and of the subject.
inline const QString kProductName = QStringLiteral("Бланкор");

class SupportLetterDialog : public QDialog {
public:
    explicit SupportLetterDialog(QWidget* parent = nullptr);

    QGroupBox* Frame2;
    QLabel* Label1;
    QLineEdit* Text1;        // subject
    QLabel* Label4;
    QLineEdit* Text4;        // full name
    std::array<QRadioButton*, 2> Option1;   // 0 e-mail, 1 telephone
    QLabel* Label5;
    QLineEdit* Text5;        // reply contact
    QLabel* Label6;
    QLineEdit* Text6;        // site login
    QLabel* Label2;
    QPlainTextEdit* Text2;   // message
    QLabel* Label3;
    std::array<QLineEdit*, 3> Text3;        // attachment rows: the file name shown
    std::array<QPushButton*, 3> Command1;   // "..."
    std::array<QPushButton*, 3> Command2;   // clear
    QPushButton* Ok;
    QPushButton* Cancel;

    // The full path of attachment row i (the row's tag).
    QString AttachmentPath(int i) const { return tags_[static_cast<size_t>(i)]; }

    void Form_Load();
    void Option1_Click(int index);
    void Command1_Click(int index);
    void Command2_Click(int index);
    void Ok_Click();
    void Cancel_Click();

    // Checks one address or several separated by ";": every one must be well formed and there must
    // be at least one. reason is emptied, or names the first bad address and what is wrong with it.
    static bool IsValidEmailAddress(const QString& email, QString& reason);
    static bool IsValidPhoneNumber(const QString& phone);

    // The letter's body for the fields as they stand (lines joined by CR LF).
    QString ComposeBody() const;
    // The six attachment slots: rows 0-2 whose file exists, an empty slot, "logger_backup" and
    // "logger" of the program folder when they exist.
    QStringList AttachmentSlots() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;   // Esc and the close box: as Cancel

private:
    bool CheckFields();
    void ReportOutcome(const MailOutcome& outcome);
    void SaveSender();
    std::array<QString, 3> tags_;
};

// Changes the process's current folder; an empty path succeeds at once.
bool ChangeDirectory(const QString& path);

// Shows a new support-letter window modally over owner.
void ShowSupportLetter(QWidget* owner);

}  // namespace shell
