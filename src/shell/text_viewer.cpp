/*
 * Shows a text file in an editable window and lets the user search, save and replace it with
 * another file. Form_Load displays what already stands in txt, sd, sfl and sLog, so these must be
 * set before it runs. The variable txt is the text last loaded or saved; Modified compares the
 * editor with it, and the star in the title and the question before discarding edits both rest on
 * that. Opening turns line breaks into LF and notes in crlf_ whether the file had CR LF, which
 * saving then restores. ConfirmDiscard stands before both opening another file and closing.
 */
#include "shell/text_viewer.h"

#include "platform/ui/twips.h"
#include "platform/ui/text_edits.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

namespace {

const QString kReady = QStringLiteral("Готово.");

// The text with CR LF line breaks, as the comparison with txt counts them.
QString WithCrLf(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Existing pairs were reduced to LF just before, so none is doubled: "a CR LF b LF c" comes
    // out with two CR LF breaks.
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

// Removes CR LF pairs from the end but stops once fewer than three characters are left. A letter
// followed by two breaks shrinks from five characters to three and then to one; two breaks alone
// shrink from four to two, and one break stays.
QString CutTrailingBreaks(QString s)
{
    while (s.endsWith(QStringLiteral("\r\n"))) {
        s.chop(2);
        if (s.size() < 3)
            break;
    }
    return s;
}

}  // namespace

TextViewerWindow::TextViewerWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // Closing only hides the window; the object and its text remain until the owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    Toolbar1 = new QToolBar(this);
    Toolbar1->setIconSize(QSize(16, 16));
    Text1 = new ui::PlainTextEdit(this);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SB1 = new QStatusBar(this);
    panel_ = new QLabel(kReady, SB1);
    SB1->addWidget(panel_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar1);
    layout->addWidget(Text1, 1);
    layout->addWidget(SB1);

    struct ButtonDef { const char* key; QString tip; QStyle::StandardPixmap icon; QString text; };
    // SP_CustomBase serves as the mark for a button that shows text instead of an icon.
    const ButtonDef defs[] = {
        {"New", QStringLiteral("Создать (Ctrl+N)"), QStyle::SP_FileIcon, {}},
        {"Open", QStringLiteral("Открыть (Ctrl+O)"), QStyle::SP_DialogOpenButton, {}},
        {"Save", QStringLiteral("Сохранить (Ctrl+S)"), QStyle::SP_DialogSaveButton, {}},
        {"Print", {}, QStyle::SP_CustomBase, QStringLiteral("Печать")},
        {"Copy", {}, QStyle::SP_CustomBase, QStringLiteral("Копировать")},
        {"Cut", {}, QStyle::SP_CustomBase, QStringLiteral("Вырезать")},
        {"Paste", {}, QStyle::SP_CustomBase, QStringLiteral("Вставить")},
        {"Undo", QStringLiteral("Отменить (Ctrl+Z)"), QStyle::SP_ArrowBack, {}},
        {"Small Caps", {}, QStyle::SP_CustomBase, QStringLiteral("Аа")},
        {"Macro", QStringLiteral("Проверить электронный документ"), QStyle::SP_DialogApplyButton, {}},
        {"keySign", QStringLiteral("Подписать электронный документ"), QStyle::SP_DialogYesButton, {}},
        {"keyZip", QStringLiteral("Создать zip-архив..."), QStyle::SP_DirIcon, {}},
        {"keyUp", QStringLiteral("Крупнее шрифт"), QStyle::SP_CustomBase, QStringLiteral("A+")},
        {"keyDown", QStringLiteral("Мельче шрифт"), QStyle::SP_CustomBase, QStringLiteral("A-")},
        {"keyFind", QStringLiteral("Найти..."), QStyle::SP_FileDialogContentsView, {}},
    };
    for (const ButtonDef& d : defs) {
        const QString key = QString::fromLatin1(d.key);
        QAction* a = d.icon == QStyle::SP_CustomBase ? Toolbar1->addAction(d.text)
                                                     : Toolbar1->addAction(style()->standardIcon(d.icon), QString());
        // The key serves both as the object name and as the index in buttons_, through which the
        // handlers and the hiding of buttons find the action. Without a tip of its own a button
        // shows its text as the tip.
        a->setObjectName(key);
        a->setToolTip(d.tip.isEmpty() ? d.text : d.tip);
        buttons_.insert(key, a);
    }
    // Save has a drop-down with "Сохранить" and "Сохранить как...".
    auto* saveMenu = new QMenu(this);
    QAction* mSave = saveMenu->addAction(QStringLiteral("Сохранить"));
    mSave->setObjectName(QStringLiteral("mSave"));
    QAction* mSaveAs = saveMenu->addAction(QStringLiteral("Сохранить как..."));
    mSaveAs->setObjectName(QStringLiteral("mSaveAs"));
    buttons_.value(QStringLiteral("Save"))->setMenu(saveMenu);
    // The tool bar makes the button for an action itself, so it has to be asked for. In this mode
    // a click saves at once and only the arrow opens the menu.
    if (auto* b = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(buttons_.value(QStringLiteral("Save")))))
        b->setPopupMode(QToolButton::MenuButtonPopup);

    // Looks the action up by key, so it can be used only after the loop above has filled buttons_.
    const auto on = [this](const char* key, auto f) {
        QObject::connect(buttons_.value(QString::fromLatin1(key)), &QAction::triggered, this, f);
    };
    on("Open", [this] { Открыть(); });
    on("Save", [this] { СохранитьФайл(Path()); });
    on("Undo", [this] { UndoActiveControl(); });
    on("keyUp", [this] { StepFontSize(true); });
    on("keyDown", [this] { StepFontSize(false); });
    on("keyFind", [this] { FindInText(true); });
    QObject::connect(mSave, &QAction::triggered, this, [this] { СохранитьФайл(Path()); });
    QObject::connect(mSaveAs, &QAction::triggered, this, [this] { SaveDocumentAs(); });

    QObject::connect(Text1, &QPlainTextEdit::textChanged, this, [this] { OnTextChanged(); });
    Text1->installEventFilter(this);
    // Key events reach the editor, but mouse events go to its viewport, so both need the filter.
    Text1->viewport()->installEventFilter(this);
}

QAction* TextViewerWindow::Button(const QString& key) const { return buttons_.value(key); }

QString TextViewerWindow::StatusText() const { return panel_->text(); }

void TextViewerWindow::SetStatus(const QString& text) { panel_->setText(text); }

QString TextViewerWindow::Path() const { return sd + QLatin1Char('/') + sfl; }

void TextViewerWindow::Form_Load()
{
    sFind_.clear();
    Text1->clear();
    // The insertion goes through OnTextChanged like typing does.
    Text1->insertPlainText(txt);
    Text1->moveCursor(QTextCursor::Start);
    // The title has to follow the text: clear() above makes the editor differ from a non-empty
    // txt, and OnTextChanged then adds a star, which this line removes.
    setWindowTitle(Path());
    // The check, sign and zip buttons are hidden while an error log is shown; opening a file
    // brings them back.
    if (sLog)
        for (const char* key : {"Macro", "keySign", "keyZip"})
            buttons_.value(QString::fromLatin1(key))->setVisible(false);
    ShowCaretLine();
    sOpPath = sd;
    // Three quarters of the screen each way, so 1920 by 1080 gives 1440 by 810. Without a screen
    // the size is left alone.
    if (QScreen* s = QGuiApplication::primaryScreen())
        resize(s->size() * 3 / 4);
}

// Counts matches that don't overlap: "aa" is found twice in "aaaa", at 0 and 2. The start position
// counts from 1, and anything lower means the beginning. An empty search text gives 0, since it
// would match forever without moving on.
long TextViewerWindow::StrUtils_GetCountSubStrings(const QString& strText1, const QString& strText2, long lngStartPosition)
{
    long count = 0;
    qsizetype from = std::max<qsizetype>(0, lngStartPosition - 1);
    while (!strText2.isEmpty()) {
        const qsizetype hit = strText1.indexOf(strText2, from);
        if (hit < 0)
            break;
        ++count;
        from = hit + strText2.size();
    }
    return count;
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
// the old file as it was.
bool TextViewerWindow::writeArray(const QString& Fname, const QByteArray& anArray)
{
    QSaveFile file(Fname);
    // A file that can't be opened gives no message here; the caller learns of it from the result.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(anArray) != anArray.size() || !file.commit()) {
        // The error is read before cancelWriting, while it still describes the step that failed.
        const QString why = file.errorString();
        const int number = static_cast<int>(file.error());
        file.cancelWriting();
        ui::Dialogs::Message(QStringLiteral("Произошла ошибка при записи информации в файл: %1 %2 %3").arg(Fname).arg(number).arg(why),
                             ui::Buttons::OK, ui::Icon::Warning, {}, this);
        return false;
    }
    return true;
}

bool TextViewerWindow::СохранитьФайл(const QString& s)
{
    QString text = Text1->toPlainText();
    // The editor returns LF breaks, so CR LF is put back for a file that came with it. The bytes
    // are UTF-8 even when the file was read as Windows-1251.
    if (crlf_)
        text = WithCrLf(text);
    if (!writeArray(s, text.toUtf8())) {
        SetStatus(QStringLiteral("Возникла ошибка при сохранении файла."));
        return false;
    }
    // What is on disk now is the text the edits are compared with.
    txt = Text1->toPlainText();
    // Setting the plain path as the title drops the star.
    Заголовок();
    SetStatus(kReady);
    return true;
}

void TextViewerWindow::Заголовок() { setWindowTitle(Path()); }

bool TextViewerWindow::ConfirmDiscard()
{
    if (!Modified())
        return true;
    bool saved = false;
    const ui::Answer a = AskToSave(saved);
    // No lets the edits go, and Yes does so only if the file was really written. Cancel or a
    // failed save returns false, and the caller must then leave the text alone.
    return a == ui::Answer::No || (a == ui::Answer::Yes && saved);
}

void TextViewerWindow::Открыть()
{
    // The question comes before the file is chosen. If the choice is then cancelled, the edited
    // text is still in the editor.
    if (!ConfirmDiscard())
        return;
    const QString path = ui::Dialogs::OpenFile(QStringLiteral("Открыть файл"), sOpPath, QStringLiteral("Все файлы (*)"), nullptr, this);
    if (!path.isEmpty())
        ОткрытьФайл(path);
}

void TextViewerWindow::ОткрытьФайл(const QString& File)
{
    QFile file(File);
    // A file that can't be opened leaves the current text, path and title untouched.
    if (!file.open(QIODevice::ReadOnly)) {
        ui::Dialogs::Message(QStringLiteral("Не удается открыть файл: ") + File, ui::Buttons::OK, ui::Icon::Warning, {}, this);
        return;
    }
    const QByteArray bytes = file.readAll();
    sEncode = 0;
    // The system's code page is UTF-8; files from older installations come in Windows-1251.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // Cyrillic text in Windows-1251 rarely forms valid UTF-8: the bytes CF F0 fail because F0
    // can't follow CF, and the whole file is decoded again.
    if (utf8.hasError()) {
        QStringDecoder cp1251("windows-1251");
        // The code page may be unavailable to Qt. Latin-1 accepts any byte, so the file still
        // opens, though its Cyrillic letters appear as other characters.
        text = cp1251.isValid() ? cp1251(bytes) : QString::fromLatin1(bytes);
    }
    // Must be tested before the breaks are replaced. A single CR LF is enough for all breaks to be
    // saved that way.
    crlf_ = text.contains(QStringLiteral("\r\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Set before the editor is filled, so that OnTextChanged compares the inserted text with the
    // new file and not with the old one.
    txt = text;
    Text1->clear();
    sLog = false;
    for (const char* key : {"Macro", "keySign", "keyZip"})
        buttons_.value(QString::fromLatin1(key))->setVisible(true);
    Text1->insertPlainText(txt);
    Text1->moveCursor(QTextCursor::Start);
    const QFileInfo fi(File);
    sd = fi.absolutePath();
    sfl = fi.fileName();
    // Comes after the insertion to remove the star that emptying the editor may have added.
    Заголовок();
    SetStatus(QStringLiteral("Файл успешно открыт."));
}

bool TextViewerWindow::Modified() const
{
    // Both sides get the same line breaks and lose trailing ones, so added blank lines at the end
    // usually don't count as an edit. Text typed and then taken back doesn't count either.
    return CutTrailingBreaks(WithCrLf(Text1->toPlainText())) != CutTrailingBreaks(WithCrLf(txt));
}

void TextViewerWindow::OnTextChanged()
{
    if (!Modified())
        return;
    // The star is added once. It isn't removed when the edits are undone; only setting the title
    // anew does that.
    if (windowTitle().contains(QLatin1Char('*')))
        return;
    setWindowTitle(windowTitle() + QStringLiteral(" *"));
}

void TextViewerWindow::ShowCaretLine()
{
    const int end = Text1->textCursor().selectionEnd();
    const long count = StrUtils_GetCountSubStrings(Text1->toPlainText().left(end), QStringLiteral("\n"), 1);
    SetStatus(QStringLiteral("Строка %1").arg(std::max<long>(1, count + 1)));
}

// With ask false the last phrase is searched again without a question, unless none is remembered.
// The search ignores case by lowering both texts.
void TextViewerWindow::FindInText(bool ask)
{
    if (ask || sFind_.isEmpty()) {
        QString selected = Text1->textCursor().selectedText();
        // A selection holds paragraph separators where the full text has LF, so a phrase over
        // several lines would otherwise never match.
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        if (!selected.isEmpty())
            sFind_ = selected;
        // A cancelled input gives an empty phrase, which ends the search and also forgets the
        // earlier one.
        sFind_ = ui::Dialogs::Input(QStringLiteral("Введите слово или фразу:"), QStringLiteral("Поиск"), sFind_, this)
                     .value_or(QString())
                     .toLower();
    }
    if (sFind_.isEmpty())
        return;
    Text1->setFocus();
    const QString text = Text1->toPlainText().toLower();
    qsizetype start = Text1->textCursor().selectionStart();   // 0-based here
    // When the selection already starts at a match, that match is skipped. In "ab ab" with the
    // first "ab" selected, the search starts at 2 and finds 3; the next one starts at 5, finds
    // nothing and wraps to 0.
    if (text.mid(start, sFind_.size()) == sFind_)
        start += sFind_.size();
    if (text.indexOf(sFind_, start) < 0)
        start = 0;
    const qsizetype hit = text.indexOf(sFind_, start);
    if (hit < 0) {
        ui::Dialogs::Message(QStringLiteral("Значение не найдено."), ui::Buttons::OK, ui::Icon::Information, {}, this);
        // Forgetting the phrase makes the next F3 ask for a new one.
        sFind_.clear();
        return;
    }
    QTextCursor c = Text1->textCursor();
    c.setPosition(static_cast<int>(hit));
    // Keeping the anchor selects the match, and the next search recognises by that selection where
    // it stands.
    c.setPosition(static_cast<int>(hit + sFind_.size()), QTextCursor::KeepAnchor);
    Text1->setTextCursor(c);
}

ui::Answer TextViewerWindow::AskToSave(bool& saved)
{
    // The answer alone doesn't tell whether the file was written; saved becomes true only after a
    // successful save.
    saved = false;
    SetStatus(QStringLiteral("Файл не сохранен!"));
    // Unanswered (the end of the session), the window closes without writing the file: "Нет".
    const ui::Answer a = ui::Dialogs::Message(sLog ? QStringLiteral("Протокол ошибок не был сохранен. Сохранить?")
                                                   : QStringLiteral("Электронный документ не был сохранен. Сохранить?"),
                                              ui::Buttons::YesNoCancel, ui::Icon::Warning, {}, this, ui::Answer::OK,
                                              ui::SafeAnswer{ui::Answer::No});
    SetStatus(kReady);
    if (a == ui::Answer::Yes) {
        if (СохранитьФайл(Path())) {
            saved = true;
            Заголовок();
            SetStatus(kReady);
        } else {
            SetStatus(QStringLiteral("Возникла ошибка при сохранении файла."));
        }
    }
    return a;
}

void TextViewerWindow::UndoActiveControl()
{
    // Undo goes to the control that has the focus in this window, so a text field or an editable
    // list undoes its own typing.
    QWidget* w = focusWidget();
    if (!w)
        return;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->lineEdit())
            combo->lineEdit()->undo();
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        edit->undo();
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->undo();
    }
}

void TextViewerWindow::StepFontSize(bool larger)
{
    QFont f = Text1->font();
    // Steps of two points within 4 to 40: 10 becomes 12, and 40 stays 40.
    const int size = std::clamp(f.pointSize() + (larger ? 2 : -2), 4, 40);
    f.setPointSize(size);
    Text1->setFont(f);
}

void TextViewerWindow::SaveDocumentAs()
{
    const QString path = ui::Dialogs::SaveFile(QStringLiteral("Сохранить как"), Path(), QStringLiteral("Все файлы (*)"), nullptr, this);
    if (path.isEmpty())
        return;
    const QFileInfo fi(path);
    const QString oldSd = sd;
    const QString oldSfl = sfl;
    // The new path is set before saving because СохранитьФайл builds the title from it. If the
    // write fails, the old path comes back and later saves still go to the old file.
    sd = fi.absolutePath();
    sfl = fi.fileName();
    if (!СохранитьФайл(path)) {
        sd = oldSd;
        sfl = oldSfl;
    }
}

bool TextViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl must be held without Shift or Alt, so combinations such as Ctrl+Shift+S pass on to
        // the editor.
        const bool ctrl = (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier;
        if (key->key() == Qt::Key_F3) {
            FindInText(false);
            return true;
        }
        if (ctrl) {
            switch (key->key()) {
            case Qt::Key_N:
                return true;
            case Qt::Key_O:
                Открыть();
                return true;
            case Qt::Key_S:
                СохранитьФайл(Path());
                return true;
            case Qt::Key_F:
                FindInText(true);
                return true;
            case Qt::Key_A:
                Text1->selectAll();
                return true;
            default:
                break;
            }
        }
    }
    // On release the editor has already moved the caret, so the line number is current.
    if (watched == Text1 && event->type() == QEvent::KeyRelease)
        ShowCaretLine();
    // The filter sees the release before the editor does, so the update is queued to run after the
    // caret and selection have settled.
    if (watched == Text1->viewport() && event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(this, [this] { ShowCaretLine(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void TextViewerWindow::closeEvent(QCloseEvent* event)
{
    if (!ConfirmDiscard()) {
        // Ignoring the event keeps the window open with its edits, after Cancel as well as after a
        // failed save.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace shell
