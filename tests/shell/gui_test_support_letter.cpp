/*
 * Drives the support letter's window through its checks on OK, its attachment rows and its Enter
 * key. Message boxes and file choices go through the scripted dialogs: a test queues the answers,
 * calls a handler and then reads what was shown. The script is cleared before a step whose boxes
 * are counted, since boxes shown earlier would be counted too. Each press of OK here ends at a
 * message or at a question answered No.
 */
#include "platform/settings/settings_store.h"
#include "support/test_support.h"
#include "platform/ui/dialogs.h"
#include "shell/support_letter.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using shell::SupportLetterDialog;

namespace {

// Puts a value in each required field, so that a test can spoil one and know which check speaks.
// The contact is an e-mail address, so a test in telephone mode must replace it.
void FillIn(SupportLetterDialog& w)
{
    w.Text1->setText(QStringLiteral("Тема"));
    w.Text4->setText(QStringLiteral("Иванов Иван"));
    w.Text5->setText(QStringLiteral("ivan@mail.kz"));
    w.Text6->setText(QStringLiteral("login"));
    w.Text2->setPlainText(QStringLiteral("Текст"));
}

}  // namespace

TEST(SupportLetterWindow, BlankRequiredFieldsAreNamedByTheirCaption)
{
    // Written before the window is made, which comes up with the telephone option chosen.
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("mailOrTelTPmail"), QStringLiteral("1"));
    // A pointer to member picks the one-line field to blank; the message text is another widget
    // type, so its case carries nullptr and the flag instead.
    struct Case { QLineEdit* SupportLetterDialog::*line; bool message; const char* caption; };
    SupportLetterDialog w;
    w.show();
    EXPECT_TRUE(w.Option1[1]->isChecked());
    EXPECT_EQ(w.Label5->text(), QStringLiteral("! Телефон для обратной связи"));

    const Case cases[] = {
        {&SupportLetterDialog::Text1, false, "! Тема сообщения"},
        {&SupportLetterDialog::Text4, false, "! Ваши фамилия, имя, отчество"},
        {&SupportLetterDialog::Text5, false, "! Телефон для обратной связи"},
        {&SupportLetterDialog::Text6, false, "! Логин для входа на сайт "},
        {nullptr, true, "! Текст сообщения"},
    };
    for (const Case& c : cases) {
        FillIn(w);
        // The address from FillIn would not do as a telephone number and could bring up a
        // different message.
        w.Text5->setText(QStringLiteral("87172123456"));
        if (c.line)
            (w.*c.line)->setText(QStringLiteral("   "));
        else
            w.Text2->setPlainText(QStringLiteral("  "));
        ui::Dialogs::ClearScript();
        w.Ok_Click();
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u) << c.caption;
        EXPECT_EQ(ui::Dialogs::Shown()[0].text,
                  QStringLiteral("Необходимо обязательно заполнить поле \"%1\".").arg(QString::fromUtf8(c.caption)));
        EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
        QWidget* expected = c.line ? static_cast<QWidget*>(w.*c.line) : w.Text2;
        // focusWidget() gives the window's own focus child, so the check holds even when the
        // window is not the active one.
        EXPECT_EQ(w.focusWidget(), expected) << c.caption;
    }

    // A bad telephone number: the text keeps its closing blank.
    FillIn(w);
    // A plus sign and spaces are enough to have the number refused.
    w.Text5->setText(QStringLiteral("+7 717 212 34 56"));
    ui::Dialogs::ClearScript();
    w.Ok_Click();
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Сообщение не отправлено. Введенный номер телефона некорректен. "));

    w.Option1[0]->click();
    EXPECT_EQ(w.Label5->text(), QStringLiteral("! Эл. почта для обратной связи"));
    // The semicolon parts two addresses: the message names only "bad", the part that failed, and
    // not the whole entry.
    w.Text5->setText(QStringLiteral("bad;ivan@mail.kz"));
    ui::Dialogs::ClearScript();
    w.Ok_Click();
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text,
              QStringLiteral("Сообщение не отправлено. Введенная электронная почта некорректна. bad: Слишком короткая!"));
}

TEST(SupportLetterWindow, MissingAttachmentsAskOnceAndClearingAsks)
{
    const QString dir = blankor::test::NewTempDir();
    SupportLetterDialog w;
    FillIn(w);
    // Rows 0 and 2 get files that don't exist in the new folder; row 1 stays empty for the
    // clearing check below.
    for (int i : {0, 2}) {
        ui::Dialogs::QueueFile(dir + QStringLiteral("/gone%1.txt").arg(i));
        w.Command1_Click(i);
    }
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    w.Ok_Click();
    // Two files are missing, yet one question covers both.
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              QStringLiteral("Некоторых приложенных файлов не обнаружено на вашем компьютере. Продолжить отправку без них?"));
    EXPECT_EQ(ui::Dialogs::Shown()[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(ui::Dialogs::Shown()[0].safeAnswer, ui::Answer::No);  // the end of the session sends nothing
    // A missing file's slot comes back empty, while the row goes on showing its name, as the check
    // after the refused clearing proves.
    EXPECT_EQ(w.AttachmentSlots().mid(0, 4), QStringList(4, QString()));

    // Clearing: an empty row asks nothing; a filled one asks, and No keeps it.
    ui::Dialogs::ClearScript();
    w.Command2_Click(1);
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    w.Command2_Click(0);
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text, QStringLiteral("Очистить поле?"));
    // Enter keeps the file; so does the end of the session.
    EXPECT_EQ(ui::Dialogs::Shown()[0].defaultButton, ui::Answer::No);
    EXPECT_EQ(ui::Dialogs::Shown()[0].safeAnswer, ui::Answer::No);
    EXPECT_EQ(w.Text3[0]->text(), QStringLiteral("gone0.txt"));
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    w.Command2_Click(0);
    EXPECT_TRUE(w.Text3[0]->text().isEmpty());
    // Yes must drop the stored path along with the shown name, or a cleared file would still be
    // attached.
    EXPECT_TRUE(w.AttachmentPath(0).isEmpty());
}

TEST(SupportLetterWindow, EnterSendsAndCtrlEnterBreaksTheLine)
{
    SupportLetterDialog w;
    w.show();
    // With the subject empty, OK stops at its message, which serves as proof that Enter reached
    // OK.
    w.Text1->clear();
    w.Text2->setFocus();
    QTest::keyClick(w.Text2, Qt::Key_A);
    QTest::keyClick(w.Text2, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(w.Text2, Qt::Key_B);
    // Ctrl+Enter put a line break between the letters and did not press OK.
    EXPECT_EQ(w.Text2->toPlainText(), QStringLiteral("a\nb"));
    ui::Dialogs::ClearScript();
    QTest::keyClick(w.Text2, Qt::Key_Return);
    ASSERT_TRUE(ui::Dialogs::LastShown());   // OK ran its checks
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Необходимо обязательно заполнить поле \"! Тема сообщения\"."));
}
