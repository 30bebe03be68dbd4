/*
 * Drives the password and login windows through their real widgets and checks the outcome in three
 * places: the stored setting, the recorded message boxes and the dialog or application state. Each
 * test prepares the setting or mode it needs, fills the edits and clicks a button. In set-password
 * mode, OK opens a second, modal window, so its answer has to be queued before that click. The
 * mode flag and the message record are global, and the fixture resets them between tests.
 */
#include "shell/app_state.h"
#include "shell/login.h"

#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("User");

// The fallback differs from an empty string, so a missing entry is not mistaken for a stored empty
// password.
QString StoredPassword() { return platform::ReadSetting(kUser, QStringLiteral("Passw"), QStringLiteral("<none>")); }

// Answers the confirmation window once it is up: types the text and presses OK, or Отмена.
void AnswerConfirmation(std::optional<QString> text)
{
    // The zero timer fires once the modal window runs its event loop, while the caller is still
    // inside click(). The text is captured by value because this function has returned by then.
    QTimer::singleShot(0, [text] {
        auto* confirm = dynamic_cast<shell::PasswordRepeatDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->windowTitle(), QStringLiteral("Подтверждение пароля"));
        EXPECT_EQ(confirm->cmdOK->text(), QStringLiteral("ОК"));   // Cyrillic letters here
        // An empty string still presses OK; only nullopt cancels.
        if (text) {
            confirm->txtPassword->setText(*text);
            confirm->cmdOK->click();
        } else {
            confirm->cmdCancel->click();
        }
    });
}

class Login : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        app::SetPasswordMode = false;
    }
    // Runs even when an ASSERT ends a test early, so set mode cannot leak into the next one.
    void TearDown() override { app::SetPasswordMode = false; }
};

}  // namespace

TEST_F(Login, CheckModeTrimsTheEntryButKeepsCaseAndInnerBlanks)
{
    platform::WriteSetting(kUser, QStringLiteral("Passw"), QStringLiteral("Тайна 1"));
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{"Тайна 1", true}, {"  Тайна 1 ", true}, {"тайна 1", false}, {"Тайна  1", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Without this, a rejected case could pass on the message left by the case before it.
        ui::Dialogs::ClearScript();
        shell::PasswordDialog login;
        EXPECT_EQ(login.windowTitle(), ui::kProgramTitle);
        login.txtPassword->setText(QString::fromUtf8(c.typed));
        login.cmdOK->click();
        EXPECT_EQ(login.Ok, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(ui::Dialogs::Shown().empty());
        } else {
            ASSERT_TRUE(ui::Dialogs::LastShown());
            EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Неверный пароль, введите заново!"));
            EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Error);
            EXPECT_EQ(ui::Dialogs::LastShown()->caption, ui::kProgramTitle);
            // The whole rejected entry is selected, so typing replaces it. For the empty entry
            // both sides are empty.
            EXPECT_EQ(login.txtPassword->selectedText(), login.txtPassword->text());
        }
    }
}

TEST_F(Login, CancelRefuses)
{
    shell::PasswordDialog login;
    login.cmdCancel->click();
    EXPECT_FALSE(login.Ok);
}

TEST_F(Login, SetModeStoresThePasswordWithoutOuterBlanks)
{
    platform::WriteSetting(kUser, QStringLiteral("Passw"), QString());
    app::SetPasswordMode = true;
    shell::PasswordDialog login;
    login.txtPassword->setText(QStringLiteral(" Новый пароль  "));
    // The two entries differ only in outer blanks: both trim to "Новый пароль" and so count as
    // equal.
    AnswerConfirmation(QStringLiteral("Новый пароль "));
    login.cmdOK->click();
    EXPECT_EQ(StoredPassword(), QStringLiteral("Новый пароль"));
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Пароль установлен."));
    EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Information);

    // The password set this way is accepted at the next start.
    app::SetPasswordMode = false;
    shell::PasswordDialog check;
    check.txtPassword->setText(QStringLiteral("Новый пароль"));
    check.cmdOK->click();
    EXPECT_TRUE(check.Ok);
}

TEST_F(Login, SetModeWithBothEntriesEmptyRemovesThePassword)
{
    platform::WriteSetting(kUser, QStringLiteral("Passw"), QStringLiteral("old"));
    app::SetPasswordMode = true;
    shell::PasswordDialog login;
    // A null QString still makes an engaged optional, so this confirms with an empty text rather
    // than cancelling.
    AnswerConfirmation(QString());
    login.cmdOK->click();
    EXPECT_EQ(StoredPassword(), QString());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Пароль снят."));
}

TEST_F(Login, SetModeMismatchWritesNothing)
{
    platform::WriteSetting(kUser, QStringLiteral("Passw"), QStringLiteral("old"));
    app::SetPasswordMode = true;
    shell::PasswordDialog login;
    login.txtPassword->setText(QStringLiteral("Пароль"));
    // Differs from the first entry only in the case of its first letter, which is enough for a
    // mismatch.
    AnswerConfirmation(QStringLiteral("пароль"));
    login.cmdOK->click();
    EXPECT_EQ(StoredPassword(), QStringLiteral("old"));
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Повторный ввод неверен."));
    EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Error);
    EXPECT_EQ(login.txtPassword->selectedText(), QStringLiteral("Пароль"));
}

TEST_F(Login, CancelInTheConfirmationChangesNothing)
{
    platform::WriteSetting(kUser, QStringLiteral("Passw"), QStringLiteral("old"));
    app::SetPasswordMode = true;
    shell::PasswordDialog login;
    // An empty first entry would otherwise match the untouched confirmation and remove the password.
    AnswerConfirmation(std::nullopt);
    login.cmdOK->click();
    EXPECT_EQ(StoredPassword(), QStringLiteral("old"));
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST_F(Login, LoginWindowRemembersTheLoginName)
{
    {
        // The inner scope destroys this window before the next is built, so the name must survive
        // outside the dialog.
        shell::LoginDialog multi;
        EXPECT_EQ(multi.txtLogin->text(), QStringLiteral("Администратор"));
        multi.txtLogin->setText(QStringLiteral("Оператор 2"));
        multi.txtPassword->setText(QStringLiteral("x"));
        multi.cmdOK->click();
        EXPECT_TRUE(app::DialogResult);
        EXPECT_EQ(app::EnteredLogin, QStringLiteral("Оператор 2"));
        EXPECT_EQ(app::EnteredPassword, QStringLiteral("x"));
    }
    shell::LoginDialog again;
    EXPECT_EQ(again.txtLogin->text(), QStringLiteral("Оператор 2"));
    again.cmdCancel->click();
    // The accepted login above left this flag true, so the check shows that it does not stay set
    // after a cancel.
    EXPECT_FALSE(app::DialogResult);
}
