/*
 * Gathers a support request in a modal form, checks it, sends it and reports how the sending
 * ended. Form_Load fills the fields from the settings, and Ok_Click runs the rest in a fixed
 * order: CheckFields, AttachmentSlots and ComposeBody, Send_Mail, SaveSender, ReportOutcome. Only
 * a successful sending closes the window from there; after a failure the typed text stays for
 * another try. An attachment row is kept in two places, the shown name in Text3 and the full path
 * in tags_, and both must change together. Option1[0] decides how Text5 is captioned, checked,
 * written into the letter and stored.
 */
#include "shell/support_letter.h"

#include "data/log.h"
#include "platform/mail/smtp.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "platform/ui/text_edits.h"
#include "shell/icons.h"
#include "shell/main_window.h"
#include "shell/send_mail.h"
#include "shell/shell_data.h"
#include "shell/splash_about.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace shell {

namespace {

// The settings group for the sender's details and for the folder of the last attached file.
const QString kUser = QStringLiteral("User");
const QString kCaption = QStringLiteral("Письмо в техническую поддержку");
// Label5 switches between these two captions. CheckFields quotes the label's current text in its
// warning, so the message names the contact the user actually chose.
const QString kEmailCaption = QStringLiteral("! Эл. почта для обратной связи");
const QString kPhoneCaption = QStringLiteral("! Телефон для обратной связи");
const QString kSendFailed = QStringLiteral("При отправке сообщения произошла ошибка");

void Warn(const QString& text, QWidget* parent)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, parent);
}

}  // namespace

// The current folder belongs to the whole process, so a change here affects relative paths used
// anywhere in the program. The result is false when the folder can't be entered.
bool ChangeDirectory(const QString& path)
{
    if (path.isEmpty())
        return true;
    return QDir::setCurrent(path);
}

SupportLetterDialog::SupportLetterDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(kCaption);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint)
                   & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    Frame2 = new QGroupBox(QStringLiteral("Заполните форму обращения"), this);
    Label1 = new QLabel(QStringLiteral("! Тема сообщения"), Frame2);
    Text1 = new QLineEdit(Frame2);
    Label4 = new QLabel(QStringLiteral("! Ваши фамилия, имя, отчество"), Frame2);
    Text4 = new QLineEdit(Frame2);
    Option1[0] = new QRadioButton(QStringLiteral("Получить ответ по эл. почте"), Frame2);
    Option1[1] = new QRadioButton(QStringLiteral("Получить ответ по телефону"), Frame2);
    Label5 = new QLabel(kEmailCaption, Frame2);
    Text5 = new QLineEdit(Frame2);
    Label6 = new QLabel(QStringLiteral("! Логин для входа на сайт ") + kSupportSiteAddress, Frame2);
    Text6 = new QLineEdit(Frame2);
    Label2 = new QLabel(QStringLiteral("! Текст сообщения"), Frame2);
    // The scroll bars are off, but the text still scrolls as the caret moves.
    Text2 = new ui::PlainTextEdit(Frame2);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of putting a tab character into the letter; without
    // this the tab order set below would stop here.
    Text2->setTabChangesFocus(true);
    // The filter gives Enter and Ctrl+Enter their meaning in this field; see eventFilter.
    Text2->installEventFilter(this);
    Label3 = new QLabel(QStringLiteral("Файлы вложения"), Frame2);

    auto* grid = new QGridLayout(Frame2);
    int row = 0;
    // The fields span all three columns because the attachment rows below need them separately:
    // name, choose button, clear button.
    grid->addWidget(Label1, row++, 0, 1, 3);
    grid->addWidget(Text1, row++, 0, 1, 3);
    grid->addWidget(Label4, row++, 0, 1, 3);
    grid->addWidget(Text4, row++, 0, 1, 3);
    auto* options = new QHBoxLayout;
    options->addWidget(Option1[0]);
    options->addWidget(Option1[1]);
    options->addStretch();
    grid->addLayout(options, row++, 0, 1, 3);
    grid->addWidget(Label5, row++, 0, 1, 3);
    grid->addWidget(Text5, row++, 0, 1, 3);
    grid->addWidget(Label6, row++, 0, 1, 3);
    grid->addWidget(Text6, row++, 0, 1, 3);
    grid->addWidget(Label2, row++, 0, 1, 3);
    grid->addWidget(Text2, row++, 0, 1, 3);
    grid->addWidget(Label3, row++, 0, 1, 3);
    for (int i = 0; i < 3; ++i) {
        Text3[i] = new QLineEdit(Frame2);
        Text3[i]->setReadOnly(true);
        Command1[i] = new QPushButton(QStringLiteral("..."), Frame2);
        // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
        // then take Enter away from OK. The clear buttons and Cancel are switched off for the same
        // reason.
        Command1[i]->setAutoDefault(false);
        Command1[i]->setFixedWidth(32);
        Command2[i] = new QPushButton(Frame2);
        Command2[i]->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
        Command2[i]->setToolTip(QStringLiteral("Очистить"));
        Command2[i]->setAutoDefault(false);
        Command2[i]->setFixedWidth(32);
        grid->addWidget(Text3[i], row, 0);
        grid->addWidget(Command1[i], row, 1);
        grid->addWidget(Command2[i], row, 2);
        ++row;
        // The row number is captured by value, since the loop variable no longer exists when the
        // button is clicked.
        QObject::connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        QObject::connect(Command2[i], &QPushButton::clicked, this, [this, i] { Command2_Click(i); });
    }

    Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    Cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Frame2);
    outer->addLayout(buttons);
    Frame2->setMinimumWidth(500);
    // The window always takes the size its layout asks for, so the minimum width of the frame is
    // what sets the width of the form.
    outer->setSizeConstraint(QLayout::SetFixedSize);   // a fixed border

    // The clicked signal comes from the user's click and not from setChecked, so code that selects
    // an option must call Option1_Click itself, as Form_Load does.
    QObject::connect(Option1[0], &QRadioButton::clicked, this, [this] { Option1_Click(0); });
    QObject::connect(Option1[1], &QRadioButton::clicked, this, [this] { Option1_Click(1); });
    QObject::connect(Ok, &QPushButton::clicked, this, [this] { Ok_Click(); });
    QObject::connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });

    // Tab order: subject, name, contact, login, message, the "..." buttons, OK, the clear buttons
    // of rows 0 and 1, Cancel, the clear button of row 2, the rows, the two options.
    const QList<QWidget*> order{Text1, Text4, Text5, Text6, Text2, Command1[0], Command1[1], Command1[2],
                                Ok, Command2[0], Command2[1], Cancel, Command2[2], Text3[0], Text3[1],
                                Text3[2], Option1[0], Option1[1]};
    // setTabOrder links one pair at a time, so the list is walked from the front: 18 controls give
    // 17 links, and the condition i + 1 stops before reading past the end.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    // This comes last because it writes into the widgets created above.
    Form_Load();
}

void SupportLetterDialog::Form_Load()
{
    setWindowIcon(ProgramIcon());
    // The subject starts as the product name in each new window; SaveSender doesn't store what the
    // user makes of it.
    Text1->setText(kProductName);
    Text4->setText(platform::ReadSetting(kUser, QStringLiteral("mailTPNaim")));
    // The stored choice is text. 0 selects e-mail and any other number selects telephone; the
    // default "0" makes e-mail the first choice.
    const int channel = NumberOfValue(platform::ReadSetting(kUser, QStringLiteral("mailOrTelTPmail"), QStringLiteral("0")));
    Option1[channel == 0 ? 0 : 1]->setChecked(true);
    // setChecked emits no clicked signal, so the caption of the contact field is brought into line
    // here.
    Option1_Click(channel == 0 ? 0 : 1);
    Text5->setText(platform::ReadSetting(kUser, QStringLiteral("mailTPmail")));
    // The login used in an earlier letter is preferred; the program's general login is handed over
    // as the default for a user who hasn't written yet.
    Text6->setText(platform::ReadSetting(kUser, QStringLiteral("mailTPlogin"),
                                         platform::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Логин"))));
    Text1->setFocus();
}

// The index isn't needed, since the radio buttons already hold the new state. Only the caption
// changes: a contact typed before the switch stays in Text5, and CheckFields then judges it by the
// rules of the other kind.
void SupportLetterDialog::Option1_Click(int)
{
    if (Option1[0]->isChecked()) {
        Option1[1]->setChecked(false);
        Label5->setText(kEmailCaption);
    } else {
        Option1[0]->setChecked(false);
        Label5->setText(kPhoneCaption);
    }
}

void SupportLetterDialog::Command1_Click(int index)
{
    // The file window opens in the folder of the last chosen file, or in the program's folder when
    // none is stored.
    const QString folder = platform::ReadSetting(kUser, QStringLiteral("frmMAILFile"), platform::ProgramFolder());
    const QString p = ui::Dialogs::OpenFile(kCaption, folder, QStringLiteral("Все файлы (*)"), nullptr, this);
    // An empty path means that nothing was chosen. The process then goes back to the program's
    // folder, if that exists, so relative paths resolve from there.
    if (p.isEmpty()) {
        // Cancelled: the row keeps what it had.
        if (QFileInfo(platform::ProgramFolder()).isDir())
            ChangeDirectory(platform::ProgramFolder());
        return;
    }
    const auto i = static_cast<size_t>(index);
    // A path made only of blanks gets past the test for an empty one. It empties the row, name and
    // path alike.
    if (p.trimmed().isEmpty()) {
        Text3[i]->clear();
        tags_[i].clear();
        return;
    }
    const QFileInfo fi(p);
    // The folder is stored at the moment of choosing, so it is remembered even if the letter is
    // never sent.
    platform::WriteSetting(kUser, QStringLiteral("frmMAILFile"), fi.absolutePath());
    // For "/home/u/act.pdf" the row shows "act.pdf" while tags_ keeps the whole path, which is
    // what the checks and the sending use.
    Text3[i]->setText(fi.fileName());
    tags_[i] = p;
}

void SupportLetterDialog::Command2_Click(int index)
{
    const auto i = static_cast<size_t>(index);
    // An empty row has nothing to lose, so no question is asked.
    if (Text3[i]->text().isEmpty())
        return;
    // Any answer other than Yes leaves the row as it is.
    if (ui::Dialogs::Message(QStringLiteral("Очистить поле?"), ui::Buttons::YesNo, ui::Icon::Question, {}, this,
                             ui::Answer::No, ui::SafeAnswer{ui::Answer::No}) == ui::Answer::Yes) {
        Text3[i]->clear();
        tags_[i].clear();
    }
}

bool SupportLetterDialog::IsValidEmailAddress(const QString& email, QString& reason)
{
    QString list = email;
    if (list.endsWith(QLatin1Char(';')))
        list.chop(1);
    const QStringList parts = list.split(QLatin1Char(';'));   // "" gives one empty part: no address
    reason.clear();
    for (const QString& part : parts) {
        // Blanks around an address don't count. Lower case lets the character test below deal with
        // a-z alone, and it is also the form in which reason quotes the address.
        const QString s = part.trimmed().toLower();
        const qsizetype len = s.size();
        const qsizetype at = s.indexOf(QLatin1Char('@'));
        const qsizetype lastDot = s.lastIndexOf(QLatin1Char('.'));
        bool badChar = false;
        // Only Latin letters, digits and "@", ".", "_", "+", "-" are accepted; a Cyrillic letter
        // or a blank inside the address marks it as bad.
        for (QChar c : s) {
            const char16_t u = c.unicode();
            const bool okChar = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || u == u'@' || u == u'.'
                                || u == u'_' || u == u'+' || u == u'-';
            badChar = badChar || !okChar;
        }
        // "?*@?*.*?": a character before "@", one between "@" and a later ".", one after that ".".
        bool shaped = false;
        if (at >= 1)
            for (qsizetype j = at + 2; j <= len - 2 && !shaped; ++j)
                shaped = s.at(j) == QLatin1Char('.');

        // The first rule that fits gives the message, so the order matters. The suffix rules at
        // the end can rely on lastDot being a real position, because a missing dot was caught
        // earlier. The suffix must have two or three characters: "ru" and "com" pass, "info"
        // doesn't.
        QString rule;
        if (len < 7)
            rule = QStringLiteral(": Слишком короткая!");
        else if (badChar)
            rule = QStringLiteral(": Встречаются невалидные символы!");
        else if (at < 0 || s.indexOf(QLatin1Char('.'), at + 1) < 0)
            rule = QStringLiteral(": Отсутствуют @ или .!");
        else if (s.count(QLatin1Char('@')) >= 2)
            rule = QStringLiteral(": Очень много @!");
        else if (s.endsWith(QLatin1Char('@')) || s.endsWith(QLatin1Char('.')) || s.startsWith(QLatin1Char('@'))
                 || s.startsWith(QLatin1Char('.')) || s.contains(QStringLiteral("..")) || !shaped)
            rule = QStringLiteral(": Невалидная электронная почта!");
        else if (len - lastDot - 1 > 3)
            rule = QStringLiteral(": Суффикс слишком длинный!");
        else if (len - lastDot - 1 < 2)
            rule = QStringLiteral(": Суффикс слишком короткий!");
        if (!rule.isEmpty()) {
            reason = s + rule;
            return false;
        }
    }
    return true;
}

// Accepts digits, an optional group of digits in brackets, then seven digits either run together
// or split 3-2-2. "8(495)123-45-67" and "84951234567" pass. At least one digit must come before
// the last seven, so "123-45-67" alone fails, and so does a number with a leading "+" or with
// blanks.
bool SupportLetterDialog::IsValidPhoneNumber(const QString& phone)
{
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption;
    // The patterns are static, so they are built on the first call and reused afterwards.
    static const QRegularExpression hyphenated(QStringLiteral("^[0-9]+(\\([0-9]+\\)){0,1}[0-9]{3}-[0-9]{2}-[0-9]{2}$"), options);
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\([0-9]+\\)){0,1}[0-9]{3}[0-9]{2}[0-9]{2}$"), options);
    return hyphenated.match(phone).hasMatch() || plain.match(phone).hasMatch();
}

QString SupportLetterDialog::ComposeBody() const
{
    QString message = Text2->toPlainText();
    // CR LF pairs are reduced to LF first. Without this step the next replacement would turn an
    // existing CR LF into CR CR LF.
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    message.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The version line, name, login, contact and a heading come first, then the user's own text.
    // The contact line is worded by the chosen option, as the caption of the field is.
    const QStringList lines{
        QStringLiteral("Программа: %1 Версии:%2.%3.%4").arg(kProductName).arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision),
        QStringLiteral("ФИО пользователя: ") + Text4->text(),
        QStringLiteral("Логин пользователя: ") + Text6->text(),
        (Option1[0]->isChecked() ? QStringLiteral("Эл. почта для обратной связи: ")
                                 : QStringLiteral("Телефон для обратной связи: "))
            + Text5->text(),
        QStringLiteral("Текст сообщения: "),
        message,
    };
    return lines.join(QStringLiteral("\r\n"));
}

// A slot keeps its position even when it has no file. With only row 1 filled and both logs present
// the list is: empty, the path of row 1, empty, empty, "logger_backup", "logger".
QStringList SupportLetterDialog::AttachmentSlots() const
{
    QStringList slotList;
    // The files are looked up again here, so a row whose file has gone becomes an empty slot. This
    // is how the letter goes out without missing files once the user has agreed to that in
    // CheckFields. A folder doesn't count as a file.
    for (const QString& path : tags_)
        slotList << (!path.isEmpty() && QFileInfo(path).isFile() ? path : QString());
    slotList << QString();
    for (const QString& name : {QStringLiteral("logger_backup"), QStringLiteral("logger")}) {
        const QString path = platform::ProgramPath(name);
        slotList << (QFileInfo(path).isFile() ? path : QString());
    }
    return slotList;
}

// Runs the checks from cheap to specific and stops at the first failure, so the user sees one
// message at a time. A failed field check also moves the focus to that field.
bool SupportLetterDialog::CheckFields()
{
    const std::pair<QWidget*, QLabel*> required[] = {
        {Text1, Label1}, {Text4, Label4}, {Text5, Label5}, {Text6, Label6}, {Text2, Label2}};
    for (const auto& [field, label] : required) {
        // Text2 is the one multi-line field here; the cast is valid because the other four are
        // QLineEdit. A required field of another type would need its own branch.
        const QString text = field == Text2 ? Text2->toPlainText() : static_cast<QLineEdit*>(field)->text();
        if (text.trimmed().isEmpty()) {
            Warn(QStringLiteral("Необходимо обязательно заполнить поле \"%1\".").arg(label->text()), this);
            field->setFocus();
            return false;
        }
    }
    for (const QString& path : tags_) {
        // One question covers all missing files, hence the break after Yes. The rows themselves
        // aren't changed.
        if (!path.isEmpty() && !QFileInfo(path).isFile()) {
            if (ui::Dialogs::Message(QStringLiteral("Некоторых приложенных файлов не обнаружено на вашем компьютере. "
                                                    "Продолжить отправку без них?"),
                                     ui::Buttons::YesNo, ui::Icon::Warning, {}, this, ui::Answer::OK,
                                     ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes)
                return false;
            break;
        }
    }
    // The contact can't be blank at this point, so the format checks deal only with text that was
    // really typed.
    if (Option1[0]->isChecked()) {
        QString reason;
        if (!IsValidEmailAddress(Text5->text(), reason)) {
            Warn(QStringLiteral("Сообщение не отправлено. Введенная электронная почта некорректна. ") + reason, this);
            Text5->setFocus();
            return false;
        }
    } else if (!IsValidPhoneNumber(Text5->text())) {
        Warn(QStringLiteral("Сообщение не отправлено. Введенный номер телефона некорректен. "), this);
        Text5->setFocus();
        return false;
    }
    return true;
}

// Called after a sending attempt whatever its outcome, so the details needn't be typed again after
// a failure. An address and a telephone number share the entry "mailTPmail"; "mailOrTelTPmail"
// tells which of the two it holds.
void SupportLetterDialog::SaveSender()
{
    platform::WriteSetting(kUser, QStringLiteral("mailTPNaim"), Text4->text());
    platform::WriteSetting(kUser, QStringLiteral("mailTPmail"), Text5->text());
    platform::WriteSetting(kUser, QStringLiteral("mailTPlogin"), Text6->text());
    platform::WriteSetting(kUser, QStringLiteral("mailOrTelTPmail"),
                           Option1[0]->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
}

void SupportLetterDialog::Ok_Click()
{
    if (!CheckFields())
        return;
    WriteLog(QStringLiteral("Отправка письма в ТП"));
    // Slots and body are built before the wait begins, so the letter is made from the fields as
    // they were just checked.
    const QStringList slotList = AttachmentSlots();
    const QString body = ComposeBody();

    // Windows keep working during the wait, and a second OK must not start another letter. Enter
    // in the message text is covered too, because click() does nothing on a disabled button.
    Ok->setEnabled(false);
    Cancel->setEnabled(false);
    const QString sending = QStringLiteral("Подождите, идет отправка письма в техническую поддержку");
    SetStatusText(sending);
    // Declared outside the block so that it outlives the LongWork object, which has to end before
    // the buttons return and the outcome is shown.
    MailOutcome outcome;
    {
        // The server may keep the sending waiting: the windows paint meanwhile and "Отмена" stops it.
        ui::LongWork work(sending, 0, true, this);
        // Send_Mail gets the address of a flag that belongs to work, so the call has to finish
        // within the lifetime of work.
        outcome = Send_Mail(SupportRecipient(), Text1->text(), body, slotList, &work.CancelFlag());
    }
    Ok->setEnabled(true);
    Cancel->setEnabled(true);

    SaveSender();
    ReportOutcome(outcome);
}

// Turns the outcome into a status line and, except after a cancelled sending, a message. Missing
// mail settings are dealt with first, before the code is looked at or logged.
void SupportLetterDialog::ReportOutcome(const MailOutcome& outcome)
{
    namespace mail = platform::mail;
    if (!outcome.configured) {
        SetStatusText(kSendFailed);
        Warn(QStringLiteral("При отправке сообщения произошла ошибка. Почта технической поддержки не настроена: "
                            "укажите сервер (smtpserver), учетную запись (sendusername) и пароль (sendpassword) "
                            "в разделе [mail] файла настроек %1.")
                 .arg(QDir::toNativeSeparators(platform::SettingsFilePath())),
             this);
        return;
    }
    // The log takes the code and the detail, which the messages below leave out.
    if (outcome.code != mail::kSent)
        WriteLog(QStringLiteral("Письмо в ТП не отправлено (%1): %2").arg(outcome.code).arg(outcome.detail));
    switch (outcome.code) {
    case mail::kSent: {
        ui::Dialogs::Message(QStringLiteral("Сообщение успешно отправлено. Ждите ответа на указанную вами почту. "
                                            "Срок ответа на обращения составляет от 1 до 3 рабочих дней."),
                             ui::Buttons::OK, ui::Icon::Information, {}, this);
        // A letter may have gone out without some of its files. That is still a success, but a
        // second message lists them so that the user can send them again.
        if (!outcome.skipped.isEmpty()) {
            QStringList names;
            for (const QString& path : outcome.skipped)
                names << QDir::toNativeSeparators(path);
            Warn(QStringLiteral("Письмо отправлено без файлов, которые не удалось прочитать:\n") + names.join(QLatin1Char('\n')),
                 this);
        }
        SetStatusText(QStringLiteral("Сообщение успешно отправлено"));
        // Ends the exec() in ShowSupportLetter. The other branches return without it and leave the
        // form open.
        accept();
        return;
    }
    case mail::kFailedToConnect:
        Warn(QStringLiteral("При отправке сообщения произошла ошибка. Проверьте интернет соединение или повторите попытку позже."),
             this);
        SetStatusText(kSendFailed);
        return;
    case mail::kNotAccepted:
        SetStatusText(kSendFailed);
        Warn(QStringLiteral("Превышен лимит отправок сообщений в техническую поддержку. Попробуйте позже."), this);
        return;
    case mail::kLoginRefused:
        SetStatusText(kSendFailed);
        Warn(QStringLiteral("SMTP сервер ответил отказом"), this);
        return;
    case mail::kTimedOut:
        SetStatusText(kSendFailed);
        Warn(QStringLiteral("При отправке сообщения произошла ошибка: почтовый сервер не ответил вовремя. "
                            "Проверьте интернет соединение или повторите попытку позже."),
             this);
        return;
    case mail::kConnectionLost:
        SetStatusText(kSendFailed);
        Warn(QStringLiteral("При отправке сообщения произошла ошибка: почтовый сервер разорвал соединение, "
                            "сообщение не отправлено. Повторите попытку позже."),
             this);
        return;
    case mail::kCancelled:
        // The user stopped it: the status line says so, no message on top.
        SetStatusText(QStringLiteral("Отправка письма отменена"));
        return;
    // Any other code ends here with one general message; the log line written above tells such
    // cases apart.
    default:
        SetStatusText(kSendFailed);
        Warn(QStringLiteral("Произошел сбой при отправке. Не удается отправить сообщение, так как приложенный файл занят другим процессом."),
             this);
        return;
    }
}

// The base class is named explicitly because the virtual reject() of this class calls
// Cancel_Click; an unqualified call would recurse without end.
void SupportLetterDialog::Cancel_Click()
{
    // Nothing is saved or sent; the database in use stays open as it is.
    QDialog::reject();
}

void SupportLetterDialog::reject()
{
    Cancel_Click();
}

bool SupportLetterDialog::eventFilter(QObject* watched, QEvent* event)
{
    // In the message text Enter sends (the default button) and Ctrl+Enter starts a new line.
    if (watched == Text2 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key and Key_Enter the one on the number pad, which also arrives
        // with KeypadModifier set. Both must be handled alike.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier)
                Text2->insertPlainText(QStringLiteral("\n"));
            else if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
                Ok->click();
            // The key counts as handled whatever the modifiers, so Shift+Enter or Alt+Enter
            // neither sends the letter nor breaks the line.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowSupportLetter(QWidget* owner)
{
    // The window lives only for this call. Text that wasn't stored by SaveSender is gone when it
    // closes, and the next window starts from the settings.
    SupportLetterDialog window(owner);
    window.exec();
}

}  // namespace shell
