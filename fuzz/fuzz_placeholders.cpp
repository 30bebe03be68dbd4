// The document placeholders: the input is a template's text (up to a zero byte), then the values
// of the placeholders it names, in order of appearance (a kind byte and the value: Null, text,
// number, Boolean, date). Rules: every placeholder found stands in the text as "{...}" of 1 to 80
// characters (a character beyond the BMP, two UTF-16 units, counts once, as the user sees it and
// as the office's own search counts it) without braces or a line feed, once in the list; the registry knows every placeholder
// of its own catalogue; a placeholder's text is its value as a document shows it: no line end
// but LF, nothing blank at its end, a date dd.MM.yyyy, a day two digits, a year four, a month
// by its name, a Boolean "Да" or nothing.
#include "fuzz_support.h"

#include "print/placeholders.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

namespace {

dao::FieldValue Value(fuzz::Input& in)
{
    switch (in.Pick(7)) {
    case 0: return dao::FieldValue::Null();
    case 1: return dao::FieldValue(QString::fromUtf8(in.Counted()));
    case 2: return dao::FieldValue(in.Double());
    case 3: return dao::FieldValue(int(in.Int32()));
    case 4: return dao::FieldValue(in.Flag());
    case 5: {
        const QDate d = QDate(1899, 12, 30).addDays(-657434 + qint64(std::uint32_t(in.Int32()) % 3615900u));
        return dao::FieldValue(d);
    }
    default: {
        const QDate d = QDate(1899, 12, 30).addDays(-657434 + qint64(std::uint32_t(in.Int32()) % 3615900u));
        return dao::FieldValue(QDateTime(d, QTime(0, 0)).addSecs(std::uint32_t(in.Int32()) % 86400u));
    }
    }
}

void CheckShown(const dao::FieldValue& v, const QString& format, const QString& shown, const QString& context)
{
    FUZZ_CHECK(!shown.contains(QLatin1Char('\r')), context);
    FUZZ_CHECK(shown.isEmpty() || !shown.back().isSpace(), context);
    if (v.isNull() || v.isEmpty()) {
        FUZZ_CHECK(shown.isEmpty(), context);
        return;
    }
    if (!format.isEmpty()) {
        if (!v.isDate()) {
            FUZZ_CHECK(shown.isEmpty(), context);
            return;
        }
        const QDate d = v.toDate();
        if (format == QStringLiteral("ДД"))
            FUZZ_CHECK(shown == QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')), context);
        else if (format == QStringLiteral("ГГГГ"))
            FUZZ_CHECK(shown.size() == 4 && shown.toInt() == d.year(), context);
        else if (format == QStringLiteral("месяц") || format == QStringLiteral("ай"))
            FUZZ_CHECK(!shown.isEmpty() && !shown.contains(QLatin1Char(' ')), context);
        else
            FUZZ_CHECK(shown.isEmpty(), context);
        return;
    }
    if (v.isDate())
        FUZZ_CHECK(QDate::fromString(shown, QStringLiteral("dd.MM.yyyy")) == v.toDate(), context);
    else if (v.type() == dao::ValueType::Boolean)
        FUZZ_CHECK(shown == (v.toBool() ? QStringLiteral("Да") : QString()), context);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    static const QRegularExpression generic(QStringLiteral("<поле>|, "));
    for (const print::PlaceholderDoc& d : print::PlaceholderCatalogue())
        if (!d.placeholder.contains(generic))
            FUZZ_CHECK(print::IsKnownPlaceholder(d.placeholder), d.placeholder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const QString text = QString::fromUtf8(in.Until('\0'));
    const QStringList found = print::FindPlaceholders(text);
    print::PlaceholderData values;
    for (const QString& p : found) {
        const qsizetype characters = p.toUcs4().size();
        FUZZ_CHECK(characters >= 3 && characters <= 82 && p.startsWith(QLatin1Char('{')) && p.endsWith(QLatin1Char('}')),
                   p);
        const QString inner = p.mid(1, p.size() - 2);
        FUZZ_CHECK(!inner.contains(QLatin1Char('{')) && !inner.contains(QLatin1Char('}')) &&
                       !inner.contains(QLatin1Char('\n')),
                   p);
        FUZZ_CHECK(text.contains(p) && found.count(p) == 1, p);
        // The value under the placeholder's own name, the way the registry keys it.
        QString base = inner.trimmed().section(QLatin1Char('|'), 0, 0).trimmed();
        const int dot = int(base.indexOf(QLatin1Char('.')));
        base = dot >= 0 ? base.left(dot).toUpper() + QLatin1Char('.') + base.mid(dot + 1).toUpper() : base.toUpper();
        if (!base.isEmpty() && !values.values.contains(base))
            values.values.insert(base, Value(in));
    }
    for (const QString& p : found) {
        const QString inner = p.mid(1, p.size() - 2).trimmed();
        const int bar = int(inner.indexOf(QLatin1Char('|')));
        const QString format = bar >= 0 ? inner.mid(bar + 1).trimmed() : QString();
        QString base = bar >= 0 ? inner.left(bar).trimmed() : inner;
        const int dot = int(base.indexOf(QLatin1Char('.')));
        base = dot >= 0 ? base.left(dot).toUpper() + QLatin1Char('.') + base.mid(dot + 1).toUpper() : base.toUpper();
        const dao::FieldValue v = values.values.value(base, dao::FieldValue::Null());
        const QString shown = print::PlaceholderText(values, p);
        CheckShown(v, format, shown, p + QStringLiteral(" = ") + v.toString() + QStringLiteral(" shown as ") + shown);
        FUZZ_CHECK(shown == print::FormatValue(v, format), p);
    }
    return 0;
}
