/*
 * Turns a control's family and index into a single number, and finds the text editor behind a
 * widget so that its last edit can be undone. The widget form of GetControlKey works out the name
 * and the index and leaves the arithmetic to the other form. EditUndo first settles which control
 * is meant, then relies on GetComboEditWindow to reach a combo's text.
 */
#include "card/card_utils.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace card {

int GetControlKey(const QString& familyName, std::optional<int> index)
{
    if (!index || familyName.isEmpty())
        return -1;
    const QChar last = familyName.back();
    int family = last.isDigit() && last.unicode() < 128 ? last.digitValue() : 0;
    if (family == 0)
        family = 10;
    // "Text2" with index 5 gives 5 + 30000 = 30005; "Cmd" with index 2 counts as family 10 and
    // gives 270002. As 30000 is a multiple of 1000, the key modulo 1000 is the index again while
    // that is below 1000.
    return *index + (family - 1) * 30000;
}

int GetControlKey(const QWidget* control)
{
    if (!control)
        return -1;
    const QString name = control->objectName();
    const QVariant index = control->property(kControlIndexProperty);
    // The property wins over the name: the whole object name is then the family, underscores
    // included.
    if (index.isValid()) {
        bool ok = false;
        const int i = index.toInt(&ok);
        return ok ? GetControlKey(name, i) : -1;
    }
    // "Family_index"
    const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
    // Without an underscore, or with nothing before it, there is no family to read.
    if (cut <= 0)
        return -1;
    bool ok = false;
    const int i = name.mid(cut + 1).toInt(&ok);
    return ok && i >= 0 ? GetControlKey(name.left(cut), i) : -1;
}

QLineEdit* GetComboEditWindow(QWidget* control)
{
    auto* combo = qobject_cast<QComboBox*>(control);
    return combo ? combo->lineEdit() : nullptr;
}

namespace {

bool HasUndo(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
           GetComboEditWindow(w);
}

}  // namespace

void EditUndo(QWidget* control)
{
    if (!control)
        return;
    // A window stands for its active control.
    if (!HasUndo(control)) {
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

}  // namespace card
