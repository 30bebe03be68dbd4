#pragma once
// The program password windows (frmLogin, frmLogin2, frmLoginMulti). PasswordDialog checks the
// password at start (check mode) or sets it (set mode, app::SetPasswordMode); PasswordRepeatDialog
// takes the second entry in set mode; LoginDialog asks for a login name and a password (no command
// opens it).
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace shell {

class PasswordDialog : public QDialog {
public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    // The text compared with: the stored password in check mode, the confirmation in set mode.
    QString pas;
    // True after a successful check; False after Отмена or while nothing has happened.
    bool Ok = false;

    QLineEdit* txtPassword;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdApply;

    void cmdOK_Click();
    void cmdCancel_Click();

    // The one instance that set mode uses (created on first use).
    static PasswordDialog& Shared();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SelectEntry();
};

class PasswordRepeatDialog : public QDialog {
public:
    explicit PasswordRepeatDialog(PasswordDialog* owner, QWidget* parent = nullptr);

    QLineEdit* txtPassword;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdApply;

    bool confirmed = false;   // OK was pressed (the entry went into owner's pas)

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PasswordDialog* owner_;
};

class LoginDialog : public QDialog {
public:
    explicit LoginDialog(QWidget* parent = nullptr);

    QLineEdit* txtLogin;
    QLineEdit* txtPassword;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdApply;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Check mode at start: shows a fresh PasswordDialog modally; true when the right password was typed.
bool CheckProgramPassword();
// Set mode from the menu: shows the shared PasswordDialog modally with app::SetPasswordMode set.
void SetProgramPassword(QWidget* owner = nullptr);

}  // namespace shell
