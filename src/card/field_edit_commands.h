#pragma once
// The record card's edit commands on the control of one field: clipboard copy and paste, insert
// at the caret, undo; the toolbar that offers them, the keys the card previews, where Enter moves
// and the save question. The dialog finds the field of the active control and calls these.
#include "card/card_fields.h"

#include <QString>

#include <functional>

class QLineEdit;
class QObject;
class QToolBar;
class QWidget;

namespace card {

// The selected text of a text-like control (line edit, editable combo, multi-line box, spin box);
// for a date row the date as dd.MM.yyyy. Nothing for check boxes, file rows and headings.
QString CopyFieldSelection(CardFields& card, int page, int row, QWidget* control);

// Replaces the control's selection with the clipboard text and leaves the caret after it (texts,
// lists, memos, passwords, unit lists); a one-line field gets line breaks as one blank. A date row
// takes the text as a date when it is one. Other kinds, and an empty text, change nothing.
void PasteIntoField(CardFields& card, int page, int row, QWidget* control, const QString& clip);

// Inserts text at the caret of a text-like control, over its selection: the one saved before the
// chooser took the focus (savedStart < 0: the control's current one).
void InsertTextAtCaret(QWidget* control, const QString& text, int savedStart = -1, int savedLength = 0);

// The selection of a control's text part (start, length); (-1, 0) when it has none.
std::pair<int, int> SelectionOf(QWidget* control);

// Undoes the last edit of a text box, a multi-line box or a combo's text; given a window, of its
// active control. Anything else, and a window without an active control, is left alone.
void EditUndo(QWidget* control);

// The line edit of an editable combo box, or nullptr for anything else.
QLineEdit* GetComboEditWindow(QWidget* control);

// The card's toolbar buttons "Save", "Copy", "Paste", "Undo", "keySim", "Help" with their
// tooltips, added to bar; each click calls onButton with the key. The actions carry the key as
// object name. The buttons take no focus, so the commands act on the field that has it.
void FillCardToolbar(QToolBar* bar, const std::function<void(const QString& key)>& onButton);

// The closing question over the card: Yes, No or Cancel.
enum class CloseAnswer { Yes, No, Cancel };
CloseAnswer AskSaveChanges(QWidget* parent);

// The keys the card previews, as the dialog's event filter sees them.
enum class CardKey { None, Enter, CtrlEnter, Escape };
CardKey ClassifyKey(int key, Qt::KeyboardModifiers modifiers);

// The row Enter moves to from `row`: the next row, one heading skipped (kind 10 only once);
// -1 when that passes the page's last row (the focus then goes to OK).
int NextFieldRow(PageTable page, int row);

// Whether Enter in a control of this kind moves on (texts, years, lists, unit lists, dates, check
// boxes); multi-line boxes keep their Enter.
bool EnterMovesFrom(int kind);

}  // namespace card
