#include "card/card_utils.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace card {

QLineEdit* GetComboEditWindow(QWidget* control)
{
    auto* combo = qobject_cast<QComboBox*>(control);
    return combo ? combo->lineEdit() : nullptr;
}

void EditUndo(QWidget* control)
{
    if (auto* line = qobject_cast<QLineEdit*>(control))
        line->undo();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->undo();
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        rich->undo();
    else if (QLineEdit* edit = GetComboEditWindow(control))
        edit->undo();
}

}  // namespace card
