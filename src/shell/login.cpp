/*
 * Three modal password dialogs and the two functions that run them. PasswordDialog picks its path
 * by app::SetPasswordMode each time OK is pressed: it compares the entry with the stored password,
 * or opens PasswordRepeatDialog, which writes a second entry into the owner's pas for comparison.
 * LoginDialog leaves its result in app:: globals instead of members. The password and the last
 * login name are kept in the settings under User, and F1 is handled alike in the three dialogs.
 */
#include "shell/login.h"

#include "data/log.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {

const QString kUser = QStringLiteral("User");

QLineEdit* PasswordEntry(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("txtPassword"));
    e->setEchoMode(QLineEdit::Password);
    e->setMinimumWidth(220);
    return e;
}

// A QDialog makes its push buttons auto-default, so Enter would press whichever has the focus.
// Switching that off leaves Enter to the one button on which the caller then calls setDefault.
QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// "Помощь" and F1: the user manual; F1 goes no further.
bool HelpKey(QKeyEvent* event)
{
    // Returns true when the key was used, and the caller must then not pass the event on. The main
    // window's F1 shortcut does not fire while a modal dialog is open, so the dialogs catch the
    // key themselves.
    if (event->key() != Qt::Key_F1)
        return false;
    OpenUserManual();
    event->accept();
    return true;
}

QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel, QPushButton* help)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}

void FixedDialog(QDialog* d)
{
    // Call this after the layout is installed, since layout() is dereferenced, and before the
    // dialog is shown, since changing the flags hides a visible window. The fixed-size hint acts
    // on Windows; the layout constraint holds the size on other platforms too.
    d->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint);
    d->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace

// ---- PasswordDialog -----------------------------------------------------------------------------

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Введите пароль:"), this));
    txtPassword = PasswordEntry(this);
    layout->addWidget(txtPassword);
    cmdOK = Button(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = Button(this, "cmdCancel", QStringLiteral("Отмена"));
    cmdApply = Button(this, "cmdApply", QStringLiteral("Помощь"));
    cmdOK->setDefault(true);
    layout->addLayout(ButtonRow(cmdOK, cmdCancel, cmdApply));
    FixedDialog(this);
    // Load: the caption is the application's title.
    setWindowTitle(ui::kProgramTitle);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [] { OpenUserManual(); });
    txtPassword->setFocus();
}

void PasswordDialog::SelectEntry()
{
    txtPassword->setFocus();
    txtPassword->selectAll();
}

void PasswordDialog::cmdOK_Click()
{
    // In check mode the stored password is read anew at each press. Only the typed text is
    // trimmed, and the comparison is case-sensitive. A wrong entry keeps the dialog open with the
    // text selected, so that typing replaces it.
    if (!app::SetPasswordMode) {
        pas = platform::ReadSetting(kUser, QStringLiteral("Passw"), QString());
        if (txtPassword->text().trimmed() == pas) {
            Ok = true;
            hide();
            setResult(QDialog::Accepted);
            done(QDialog::Accepted);
            return;
        }
        ui::Dialogs::Message(QStringLiteral("Неверный пароль, введите заново!"), ui::Buttons::OK,
                             ui::Icon::Error, {}, this);
        SelectEntry();
        return;
    }

    // Set mode: the password is typed twice. Blanks before and after it are dropped, as the
    // check at start drops them; a password stored with them could never be typed again.
    PasswordRepeatDialog confirm(this, this);
    // Blocks until the second dialog closes. If it was confirmed, pas now holds the second entry
    // exactly as typed.
    confirm.exec();
    if (!confirm.confirmed) {
        // Отмена in the confirmation: nothing is set.
        SelectEntry();
        return;
    }
    const QString entry = txtPassword->text().trimmed();
    // Both sides are trimmed, so " abc " and "abc" agree and "abc" is stored. Two blank entries
    // agree as well: an empty text is stored and the message says the password was removed.
    if (entry == pas.trimmed()) {
        pas = entry;
        platform::WriteSetting(kUser, QStringLiteral("Passw"), pas);
        ui::Dialogs::Message(QStringLiteral("Пароль ") +
                                 (pas.isEmpty() ? QStringLiteral("снят.") : QStringLiteral("установлен.")),
                             ui::Buttons::OK, ui::Icon::Information, {}, this);
        txtPassword->clear();   // unloaded: the next opening starts with an empty entry
        done(QDialog::Accepted);
        return;
    }
    ui::Dialogs::Message(QStringLiteral("Повторный ввод неверен."), ui::Buttons::OK, ui::Icon::Error, {},
                         this);
    SelectEntry();
}

void PasswordDialog::cmdCancel_Click()
{
    // Esc does not come through here: QDialog calls reject() directly and Ok keeps the value it
    // had.
    Ok = false;
    hide();
    done(QDialog::Rejected);
}

void PasswordDialog::keyPressEvent(QKeyEvent* event)
{
    if (HelpKey(event))
        return;
    QDialog::keyPressEvent(event);
}

PasswordDialog& PasswordDialog::Shared()
{
    // Created without a parent and not deleted, so the reference stays valid until the program
    // ends. Its members keep their values from one opening to the next.
    static PasswordDialog* shared = new PasswordDialog;
    return *shared;
}

// ---- PasswordRepeatDialog -----------------------------------------------------------------------

PasswordRepeatDialog::PasswordRepeatDialog(PasswordDialog* owner, QWidget* parent) : QDialog(parent), owner_(owner)
{
    setObjectName(QStringLiteral("PasswordRepeatDialog"));
    setWindowTitle(QStringLiteral("Подтверждение пароля"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Введите пароль:"), this));
    txtPassword = PasswordEntry(this);
    layout->addWidget(txtPassword);
    cmdOK = Button(this, "cmdOK", QStringLiteral("ОК"));
    cmdCancel = Button(this, "cmdCancel", QStringLiteral("Отмена"));
    cmdApply = Button(this, "cmdApply", QStringLiteral("Помощь"));
    cmdOK->setDefault(true);
    layout->addLayout(ButtonRow(cmdOK, cmdCancel, cmdApply));
    FixedDialog(this);
    // The entry goes to the owner before accept() ends exec(), because the owner reads pas as soon
    // as exec() returns. It is passed untrimmed; the owner trims it when comparing.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (owner_)
            owner_->pas = txtPassword->text();
        confirmed = true;
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdApply, &QPushButton::clicked, this, [] { OpenUserManual(); });
    txtPassword->setFocus();
}

void PasswordRepeatDialog::keyPressEvent(QKeyEvent* event)
{
    if (HelpKey(event))
        return;
    QDialog::keyPressEvent(event);
}

// ---- LoginDialog --------------------------------------------------------------------------------

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("Введите данные для входа"), this);
    auto* grid = new QGridLayout(frame);
    txtLogin = new QLineEdit(frame);
    txtLogin->setObjectName(QStringLiteral("txtLogin"));
    txtPassword = PasswordEntry(frame);
    grid->addWidget(new QLabel(QStringLiteral("Пользователь:"), frame), 0, 0);
    grid->addWidget(txtLogin, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Пароль:"), frame), 1, 0);
    grid->addWidget(txtPassword, 1, 1);
    layout->addWidget(frame);
    cmdOK = Button(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = Button(this, "cmdCancel", QStringLiteral("Отмена"));
    cmdApply = Button(this, "cmdApply", QStringLiteral("Помощь"));
    cmdOK->setDefault(true);
    layout->addLayout(ButtonRow(cmdOK, cmdCancel, cmdApply));
    FixedDialog(this);
    // The chain starts at the password, where the focus is put, and moves the login name, created
    // first, to the end.
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdApply);
    setTabOrder(cmdApply, txtLogin);
    setWindowTitle(ui::kProgramTitle);
    txtLogin->setText(platform::ReadSetting(kUser, QStringLiteral("Login"), QStringLiteral("Администратор")));
    txtPassword->setFocus();
    // The login name is stored only on OK, and it fills the field the next time a LoginDialog is
    // created.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        app::DialogResult = true;
        app::EnteredLogin = txtLogin->text();
        app::EnteredPassword = txtPassword->text();
        platform::WriteSetting(kUser, QStringLiteral("Login"), txtLogin->text());
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        app::DialogResult = false;
        reject();
    });
    connect(cmdApply, &QPushButton::clicked, this, [] { OpenUserManual(); });
}

void LoginDialog::keyPressEvent(QKeyEvent* event)
{
    if (HelpKey(event))
        return;
    QDialog::keyPressEvent(event);
}

// ---- Openers -------------------------------------------------------------------------------

bool CheckProgramPassword()
{
    // A new dialog for each check, so Ok starts as false and the entry is empty. Leaving by Esc
    // therefore returns false.
    PasswordDialog login;
    login.exec();
    return login.Ok;
}

void SetProgramPassword(QWidget* /*owner*/)
{
    // The flag has to stay set until exec() returns, because cmdOK_Click reads it at each press.
    app::SetPasswordMode = true;
    PasswordDialog& login = PasswordDialog::Shared();
    login.exec();
    app::SetPasswordMode = false;
}

}  // namespace shell
