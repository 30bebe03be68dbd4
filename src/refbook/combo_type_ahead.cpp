/*
 * Completes the text typed into an editable combo box and checks it when the focus leaves, by
 * rules that work on a plain ComboState. ComboTypeAhead copies the widget into such a state with
 * Read, runs one rule and puts the outcome back with Write. On Backspace it puts back only a wider
 * selection, and the edit field then does the deleting itself, which leads back to the completion
 * rule through textEdited.
 */
#include "refbook/combo_type_ahead.h"

#include "shell/app_state.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace refbook {

bool ComboAutoCompleteEnabled() { return app::ComboAutoComplete; }
void SetComboAutoCompleteEnabled(bool on) { app::ComboAutoComplete = on; }

// An index out of range drops only listIndex; the text and the selection stay as they were.
void ComboState::Select(int index)
{
    if (index < 0 || index >= entries.size()) {
        listIndex = -1;
        return;
    }
    listIndex = index;
    text = entries.at(index);
    selStart = int(text.size());
    selLength = 0;
}

// Ignores case: with the entry "Иванов", typing "ив" gives n = 2, the text "Иванов", selStart 2
// and selLength 4, so the next key replaces "анов". Without a match the state stays unchanged.
void ComboAutoCompleteChange(ComboState& combo)
{
    if (!ComboAutoCompleteEnabled())
        return;
    const QString typed = combo.text;
    // An empty text is the beginning of any entry and would bring up the first one.
    if (typed.isEmpty())
        return;
    const int n = int(typed.size());
    const QString upper = typed.toUpper();
    for (int i = 0; i < combo.entries.size(); ++i) {
        const QString& e = combo.entries.at(i);
        if (e.left(n).toUpper() == upper) {
            combo.Select(i);
            // Select has put the caret at the end, so the selection is set after it.
            combo.selStart = n;
            combo.selLength = int(e.size()) - n;
            return;
        }
    }
}

// Takes one typed character into the selection. From selStart 2 and selLength 4 in "Иванов" it
// goes to 1 and 5, and the deletion leaves "И"; otherwise only the completion would go and come
// straight back.
void ComboAutoCompleteKeyDown(ComboState& combo)
{
    if (!ComboAutoCompleteEnabled())
        return;
    const int len = combo.selLength;
    if (combo.SelectedText() == combo.text)
        return;
    // At the start of the text there is nothing to the left to take in: leave the key alone.
    if (combo.selStart <= 0)
        return;
    combo.selStart -= 1;
    combo.selLength = len + 1;
}

// Unlike completion, this comparison is case-sensitive: "иванов" is cleared when only "Иванов" is
// an entry.
void ComboAutoCompleteValidate(ComboState& combo)
{
    if (!ComboAutoCompleteEnabled())
        return;
    for (int i = 0; i < combo.entries.size(); ++i) {
        if (combo.entries.at(i) == combo.text) {
            combo.Select(i);
            return;
        }
    }
    combo.listIndex = -1;
    combo.text.clear();
    combo.selStart = 0;
    combo.selLength = 0;
}

void ApplyBackspace(ComboState& combo)
{
    if (combo.selLength > 0) {
        combo.text.remove(combo.selStart, combo.selLength);
    } else if (combo.selStart > 0) {
        combo.text.remove(combo.selStart - 1, 1);
        combo.selStart -= 1;
    }
    combo.selLength = 0;
    combo.listIndex = combo.entries.indexOf(combo.text);
}

void ApplyTyping(ComboState& combo, const QString& typed)
{
    combo.text.remove(combo.selStart, combo.selLength);
    combo.text.insert(combo.selStart, typed);
    combo.selStart += int(typed.size());
    combo.selLength = 0;
    combo.listIndex = combo.entries.indexOf(combo.text);
}

ComboTypeAhead::ComboTypeAhead(QComboBox* combo) : QObject(combo), combo_(combo)
{
    // The edit field exists only in an editable box, so this comes before the completer and
    // lineEdit() calls. Qt's own completer is removed to leave completion to these rules.
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setCompleter(nullptr);
    combo_->installEventFilter(this);
    if (QLineEdit* le = combo_->lineEdit()) {
        le->installEventFilter(this);
        connect(le, &QLineEdit::textEdited, this, &ComboTypeAhead::onTextEdited);
    }
}

ComboState ComboTypeAhead::Read() const
{
    ComboState s;
    for (int i = 0; i < combo_->count(); ++i)
        s.entries << combo_->itemText(i);
    s.text = combo_->currentText();
    s.listIndex = combo_->currentIndex();
    if (QLineEdit* le = combo_->lineEdit()) {
        if (le->hasSelectedText()) {
            s.selStart = le->selectionStart();
            s.selLength = int(le->selectedText().size());
        } else {
            s.selStart = le->cursorPosition();
            s.selLength = 0;
        }
    }
    return s;
}

// The index goes first, because changing it replaces the text and moves the caret; the selection
// goes last for the same reason. busy_ keeps onTextEdited out meanwhile.
void ComboTypeAhead::Write(const ComboState& s)
{
    busy_ = true;
    if (s.listIndex >= 0 && s.listIndex != combo_->currentIndex())
        combo_->setCurrentIndex(s.listIndex);
    else if (s.listIndex < 0 && combo_->currentIndex() >= 0 && s.text.isEmpty())
        combo_->setCurrentIndex(-1);
    if (QLineEdit* le = combo_->lineEdit()) {
        if (le->text() != s.text)
            le->setText(s.text);
        if (s.selLength > 0)
            le->setSelection(s.selStart, s.selLength);
        else
            le->setCursorPosition(s.selStart);
    }
    busy_ = false;
}

void ComboTypeAhead::onTextEdited(const QString&)
{
    if (busy_ || !ComboAutoCompleteEnabled())
        return;
    ComboState s = Read();
    ComboAutoCompleteChange(s);
    Write(s);
}

bool ComboTypeAhead::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Backspace && (ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
            ComboState s = Read();
            ComboAutoCompleteKeyDown(s);
            if (QLineEdit* le = combo_->lineEdit())
                if (s.selLength > 0)
                    le->setSelection(s.selStart, s.selLength);
        }
    } else if (event->type() == QEvent::FocusOut && (watched == combo_ || watched == combo_->lineEdit()) &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // The focus rests on the combo box, which hands keys and focus changes to its edit field
        // directly; the field's own filter sees them only when it has the focus itself.
        if (ComboAutoCompleteEnabled()) {
            ComboState s = Read();
            ComboAutoCompleteValidate(s);
            Write(s);
        }
        emit validated();
    }
    // The base filter returns false, so Backspace still reaches the edit field, now with the
    // widened selection.
    return QObject::eventFilter(watched, event);
}

}  // namespace refbook
