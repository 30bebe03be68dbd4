#pragma once
// Rules on a field's text, without widgets, that the record card's field events and edit commands
// use: whether a value marks the card changed against the tag the load left, and the small text
// edits of paste, insert and leaving a receipt number.
#include <QDate>
#include <QString>

#include <optional>

namespace card {

// A tag read as a number: leading blanks, a sign and the digits that follow; anything else 0.
int TagNumber(const QString& tag);

// True when the event marks the card: the value differs from what the tag kept at load.
bool CheckMarks(const QString& tag, int state);          // check box: 0 clear, 1 set, 2 grey
bool ListMarks(const QString& tag, int index);           // list click: chosen position, -1 none
bool TextMarks(const QString& tag, const QString& text); // text boxes, unit list: exact, case counts
bool DateMarks(const QString& tag, std::optional<QDate> value);  // compared as dates; "" = no date

// The tag text of a date as the card keeps it.
QString DateTag(std::optional<QDate> date);

// A number of a new receipt padded with zeros in front to its field's width; empty or long
// enough stays as it is.
QString PadReceiptNumber(const QString& text, int width);

// The text with [start, start + length) replaced by insert, and the caret right after it.
struct Splice {
    QString text;
    int caret = 0;
};
Splice SpliceText(const QString& text, int start, int length, const QString& insert);

// Line breaks (CR LF, CR, LF) each turned into one blank, for one-line fields.
QString OneLine(const QString& text);

// A date pasted from the clipboard: dd.MM.yyyy, d.M.yyyy or ISO; nullopt when it is none.
std::optional<QDate> PastedDate(const QString& text);

}  // namespace card
