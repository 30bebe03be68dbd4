#pragma once
// Small editing helpers of the record card.
class QWidget;
class QLineEdit;

namespace card {

// Undoes the last edit of a text box, a multi-line box or a combo's text; other controls ignore it.
void EditUndo(QWidget* control);

// The line edit of an editable combo box, or nullptr for anything else.
QLineEdit* GetComboEditWindow(QWidget* control);

}  // namespace card
