/*
 * Compares a field's current value with the text tag left at load, and makes small text edits.
 * Check boxes and lists read the tag through TagNumber, dates through PastedDate, which also
 * parses what DateTag writes. Nothing is kept between calls.
 */
#include "card/field_text_rules.h"

namespace card {

int TagNumber(const QString& tag)
{
    const QString t = tag.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    qint64 n = 0;
    // Reading ends at the first character that is not a digit: "12abc" gives 12, "abc" gives 0.
    for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i) {
        n = n * 10 + (t[i].unicode() - '0');
        if (n > 1000000000)
            break;
    }
    return int(negative ? -n : n);
}

bool CheckMarks(const QString& tag, int state) { return TagNumber(tag) != state; }

bool ListMarks(const QString& tag, int index) { return TagNumber(tag) != index; }

bool TextMarks(const QString& tag, const QString& text) { return tag != text; }

QString DateTag(std::optional<QDate> date)
{
    return date && date->isValid() ? date->toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

bool DateMarks(const QString& tag, std::optional<QDate> value)
{
    const std::optional<QDate> loaded = PastedDate(tag);
    const bool hasValue = value && value->isValid();
    // A tag that does not parse counts as no date; the card is marked when just one side has a
    // date.
    if (!loaded || !hasValue)
        return loaded.has_value() != hasValue;
    return *loaded != *value;
}

QString PadReceiptNumber(const QString& text, int width)
{
    if (text.isEmpty() || text.size() >= width)
        return text;
    return QString(width - text.size(), QLatin1Char('0')) + text;
}

Splice SpliceText(const QString& text, int start, int length, const QString& insert)
{
    // Start is clamped first because the limit of length depends on it: "abcd" with start 3 and
    // length 5 replaces one character.
    start = std::clamp(start, 0, int(text.size()));
    length = std::clamp(length, 0, int(text.size()) - start);
    return {text.left(start) + insert + text.mid(start + length), start + int(insert.size())};
}

QString OneLine(const QString& text)
{
    QString t = text;
    // The pair goes first; otherwise one CR LF would leave two blanks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

std::optional<QDate> PastedDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yy"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(format));
        if (d.isValid()) {
            // Two-digit years parse into the 1900s: 49 becomes 2049, 50 stays 1950, and a
            // four-digit 1949 is kept.
            if (QLatin1String(format) == QLatin1String("dd.MM.yy") && d.year() < 1950)
                d = d.addYears(100);
            return d;
        }
    }
    // The first ten characters are the date part of an ISO text with a time after it.
    const QDate iso = QDate::fromString(t.left(10), Qt::ISODate);
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

}  // namespace card
