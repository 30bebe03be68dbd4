#pragma once
// Small editing helpers of the record card.
#include <QString>

#include <optional>

class QWidget;
class QLineEdit;

namespace card {

// A control of a family (control array) is named "<family>_<index>" ("Text1_5", "Cmd_2"), or
// carries its index in this property with the family's name as its object name.
inline constexpr char kControlIndexProperty[] = "Index";

// One number for a control of a family: index + (family - 1) * 30000, where the family is the last
// character of the family's name read as a digit, 0 and any other character counting as 10.
// Callers take the key modulo 1000 as the field's row. -1 for a control outside a family.
int GetControlKey(const QString& familyName, std::optional<int> index);
int GetControlKey(const QWidget* control);

// Undoes the last edit of a text box, a multi-line box or a combo's text; given a window, of its
// active control. Anything else, and a window without an active control, is left alone.
void EditUndo(QWidget* control);

// The line edit of an editable combo box, or nullptr for anything else.
QLineEdit* GetComboEditWindow(QWidget* control);

}  // namespace card
