/*
 * Carries out the card's commands on a plain Qt widget, without knowing the dialog around it. Text
 * changes follow one path: SelectionOf turns the control into a start and a length, SpliceInto
 * replaces that range, and LineOf hides whether the text sits in a line edit, an editable combo or
 * a spin box. A negative start means the control has no text part and ends the command. Keys,
 * field kinds and row numbers are judged by stateless functions that the card's event filter asks.
 */
#include "card/field_edit_commands.h"

#include "card/field_text_rules.h"
#include "platform/ui/dialogs.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>

namespace card {
namespace {

QLineEdit* LineOf(QWidget* control)
{
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line;
    if (QLineEdit* edit = GetComboEditWindow(control))
        return edit;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

// PasteIntoField takes these kinds and kMemo as text, so a kind missing here, such as kYear or
// kFile, ignores a paste.
bool OneLineKind(int kind) { return kind == kText || kind == kList || kind == 5 || kind == kUnitList; }

void SpliceInto(QWidget* control, const QString& text, int start, int length)
{
    if (QLineEdit* line = LineOf(control)) {
        // As typing does: undoable, and the caret right after the insertion.
        const Splice s = SpliceText(line->text(), start, length, text);
        // The length is cut to what the text still holds: with 10 characters, start 8 and length
        // 5, two are selected. A length of 0 just places the caret at start.
        line->setSelection(start, std::clamp(length, 0, int(line->text().size()) - start));
        line->insert(text);
        // insert() obeys the line's validator, mask and length limit and may take less than asked.
        // setText() is the fallback because it clears the undo history; it also moves the caret to
        // the end, hence the explicit position below.
        if (line->text() != s.text)
            line->setText(s.text);
        line->setCursorPosition(s.caret);
        control->setFocus();
        return;
    }
    // The two editors share these calls but no base class that declares them, so the lambda is
    // generic. textCursor() returns a copy, which has to be handed back through setTextCursor().
    auto splicePlain = [&](auto* edit) {
        QTextCursor c = edit->textCursor();
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        c.insertText(text);
        edit->setTextCursor(c);
        edit->setFocus();
    };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        splicePlain(plain);
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        splicePlain(rich);
}

bool HasUndo(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
           GetComboEditWindow(w);
}

}  // namespace

QLineEdit* GetComboEditWindow(QWidget* control)
{
    auto* combo = qobject_cast<QComboBox*>(control);
    return combo ? combo->lineEdit() : nullptr;
}

void EditUndo(QWidget* control)
{
    if (!control)
        return;
    // A window stands for its active control.
    if (!HasUndo(control)) {
        // focusWidget() remembers the window's last focused child even while another window is
        // active, so undo still finds its field.
        QWidget* focused = control->focusWidget();
        if (!focused || focused == control)
            return;
        control = focused;
    }
    if (auto* line = qobject_cast<QLineEdit*>(control))
        line->undo();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->undo();
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        rich->undo();
    else if (QLineEdit* edit = GetComboEditWindow(control))
        edit->undo();
}

std::pair<int, int> SelectionOf(QWidget* control)
{
    if (QLineEdit* line = LineOf(control)) {
        // Without a selection selectionStart() is -1, which callers read as no text part, so the
        // caret position is reported instead.
        if (line->hasSelectedText())
            return {line->selectionStart(), int(line->selectedText().size())};
        return {line->cursorPosition(), 0};
    }
    // The start is the lower end whichever way the user dragged: anchor 9 and caret 4 give (4, 5).
    auto ofCursor = [](const QTextCursor& c) {
        return std::pair<int, int>{c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        return ofCursor(plain->textCursor());
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        return ofCursor(rich->textCursor());
    return {-1, 0};
}

QString CopyFieldSelection(CardFields& card, int page, int row, QWidget* control)
{
    const PageTable table = card.Page(page);
    if (row < 0 || row >= int(table.size()))
        return {};
    const int kind = table[std::size_t(row)].kind;
    switch (kind) {
    case kDate:
    case kDate6:
        return DateTag(card.Date(page, row));
    case kText:
    case kList:
    case kMemo:
    case 5:
    case kUnitList:
    case kYear: {
        if (QLineEdit* line = LineOf(control))
            return line->selectedText();
        // Qt separates the paragraphs of a selection with U+2029; replacing it gives the copied
        // text ordinary line breaks.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
            return plain->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        if (auto* rich = qobject_cast<QTextEdit*>(control))
            return rich->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return {};
    }
    default:
        return {};
    }
}

void PasteIntoField(CardFields& card, int page, int row, QWidget* control, const QString& clip)
{
    // Returns before the splice, which with an empty text would delete the selection.
    if (clip.isEmpty())
        return;
    const PageTable table = card.Page(page);
    if (row < 0 || row >= int(table.size()))
        return;
    const int kind = table[std::size_t(row)].kind;
    if (kind == kDate) {
        if (const auto date = PastedDate(clip))
            card.SetDate(page, row, date);
        return;
    }
    if (!OneLineKind(kind) && kind != kMemo)
        return;
    const auto [start, length] = SelectionOf(control);
    if (start < 0)
        return;
    SpliceInto(control, OneLineKind(kind) ? OneLine(clip) : clip, start, length);
}

void InsertTextAtCaret(QWidget* control, const QString& text, int savedStart, int savedLength)
{
    if (!control)
        return;
    auto [start, length] = SelectionOf(control);
    // A saved start replaces both values: with start 5 and the default length 0 the text goes in
    // at 5 and removes nothing.
    if (savedStart >= 0) {
        start = savedStart;
        length = savedLength;
    }
    if (start < 0)
        return;
    SpliceInto(control, text, start, length);
}

void FillCardToolbar(QToolBar* bar, const std::function<void(const QString& key)>& onButton)
{
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setFocusPolicy(Qt::NoFocus);
    struct Button {
        const char* key;
        const char* text;
        const char* tip;
    };
    static const Button buttons[] = {
        {"Save", "Сохранить", "Сохранить (Ctrl+S)"},
        {"Copy", "Копировать", "Копировать (Ctrl+C)"},
        {"Paste", "Вставить", "Вставить (Ctrl+V)"},
        {"Undo", "Отменить", "Отменить (Ctrl+Z)"},
        {"keySim", "« »", "Вставить кавычки"},
        {"Help", "?", "Руководство пользователя (F1)"},
    };
    for (const Button& b : buttons) {
        QAction* a = bar->addAction(QString::fromUtf8(b.text));
        const QString key = QString::fromUtf8(b.key);
        a->setObjectName(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        // The lambda keeps copies of onButton and key because it runs long after this loop. With
        // bar as context the connection ends with the toolbar. Calling an empty std::function
        // throws, hence the test inside.
        QObject::connect(a, &QAction::triggered, bar, [onButton, key] {
            if (onButton)
                onButton(key);
        });
    }
    // The tool buttons come into being with addAction(), so their focus policy can be set only
    // after the loop.
    for (QWidget* w : bar->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
}

CloseAnswer AskSaveChanges(QWidget* parent)
{
    // Unanswered (the end of the session), the card closes without its edits: "Нет".
    const ui::Answer a = ui::Dialogs::Message(QStringLiteral("Сохранить изменения?"), ui::Buttons::YesNoCancel,
                                              ui::Icon::Warning, {}, parent, ui::Answer::OK,
                                              ui::SafeAnswer{ui::Answer::No});
    if (a == ui::Answer::Yes)
        return CloseAnswer::Yes;
    if (a == ui::Answer::No)
        return CloseAnswer::No;
    return CloseAnswer::Cancel;
}

CardKey ClassifyKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Enter on the numeric pad also carries KeypadModifier; without this mask it would match
    // neither comparison below.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (mods == Qt::NoModifier)
            return CardKey::Enter;
        if (mods == Qt::ControlModifier)
            return CardKey::CtrlEnter;
        return CardKey::None;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier)
        return CardKey::Escape;
    return CardKey::None;
}

int NextFieldRow(PageTable page, int row)
{
    // With a heading in row 3 of 6 rows, row 2 leads to 4 and row 5 gives -1. A heading in the
    // last row gives -1 as well, and of two headings in succession the second is returned.
    int n = row + 1;
    if (n < int(page.size()) && page[std::size_t(n)].kind == kHeading)
        ++n;
    return n >= int(page.size()) ? -1 : n;
}

bool EnterMovesFrom(int kind)
{
    switch (kind) {
    case kText:
    case 5:
    case kFile:
    case kYear:
    case kList:
    case kUnitList:
    case kDate:
    case kDate6:
    case kCheck:
        return true;
    default:
        return false;
    }
}

}  // namespace card
