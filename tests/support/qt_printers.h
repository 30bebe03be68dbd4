#pragma once
// How gtest prints Qt's texts when a check fails: as the text itself, in quotes, not as the bytes
// of the object. A character that shows as nothing or as a blank (a control character, a
// no-break or zero-width space, a soft hyphen, a direction mark) is written as \uXXXX, so that two
// texts that look alike are told apart. Every test program includes this header (the test
// support library's compile options name it), so that gtest finds these functions by the
// argument's type wherever a QString is compared.
#include <QList>
#include <QString>
#include <QStringView>

#include <ostream>

inline void PrintTo(QStringView text, std::ostream* os)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const uint u : text.toUcs4()) {
        const char32_t c = u;
        const bool plain = c == U' ' || (QChar::isPrint(c) && QChar::category(c) != QChar::Separator_Space &&
                                         QChar::category(c) != QChar::Other_Format);
        if (c == U'"' || c == U'\\') {
            out += QLatin1Char('\\');
            out += QChar(c);
        } else if (plain) {
            out += QString::fromUcs4(&c, 1);
        } else if (c > 0xFFFF) {
            out += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        }
    }
    out += QLatin1Char('"');
    *os << out.toStdString();
}

inline void PrintTo(const QString& text, std::ostream* os)
{
    PrintTo(QStringView(text), os);
}
