/*
 * Lets a paste or drop into the two text boxes only when the data offers text, and puts it in as
 * plain text; the base class versions of both overrides are not called.
 */
#include "platform/ui/text_edits.h"

#include <QMimeData>

namespace ui {

QString InsertedText(const QMimeData* source)
{
    if (!source || !source->hasText())
        return {};
    return source->text();
}

bool PlainTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    const QString text = InsertedText(source);
    // Inserting empty text would still delete the selection.
    if (!text.isEmpty())
        insertPlainText(text);
}

bool TextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void TextEdit::insertFromMimeData(const QMimeData* source)
{
    const QString text = InsertedText(source);
    if (!text.isEmpty())
        insertPlainText(text);
}

}  // namespace ui
