// A list cell's text laid out glyph by glyph gives the pixels, width and height Qt's own text layout
// gives; what it cannot lay out so is left to Qt.
#include "refbook/cell_text.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using refbook::PlainTextLine;

struct Drawn {
    QImage image;
    qreal width = 0;
    qreal height = 0;
};

constexpr QPoint kAt(7, 4);

QImage Blank()
{
    QImage image(420, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// As a cell draws a line with Qt: one QTextLayout line drawn from the cell's top left; the
// painter moved as the widget's painter is.
Drawn ByQt(const QString& text, const QFont& font)
{
    Drawn d{Blank()};
    QPainter p(&d.image);
    p.translate(3, 2);
    p.setPen(Qt::black);
    QTextLayout layout(text, font, p.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    d.width = line.naturalTextWidth();
    d.height = line.height();
    layout.draw(&p, kAt);
    return d;
}

std::optional<Drawn> ByGlyphs(const QString& text, const QFont& font)
{
    Drawn d{Blank()};
    QPainter p(&d.image);
    p.translate(3, 2);
    p.setPen(Qt::black);
    PlainTextLine line;
    if (!line.Layout(text, font, p.device()))
        return std::nullopt;
    d.width = line.NaturalTextWidth();
    d.height = line.Height();
    line.Draw(&p, kAt);
    return d;
}

std::vector<std::pair<const char*, QFont>> Fonts()
{
    QFont bold(QStringLiteral("Liberation Sans"));
    bold.setPointSizeF(QApplication::font().pointSizeF() * 1.5);
    bold.setBold(true);
    QFont unkerned = QApplication::font();
    unkerned.setKerning(false);
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setItalic(true);
    return {{"the list's font", QApplication::font()}, {"bold, 1.5 times", bold}, {"kerning off", unkerned}, {"serif italic", serif}};
}

TEST(PlainTextLine, DrawsWhatQtsLayoutDraws)
{
    const QString texts[] = {
        QStringLiteral("Фамилия123456"),
        QStringLiteral("Тегі17 Әкесі3"),
        QStringLiteral("Қазақстан Ұлы Үкі Һһ Іі Ңң Ғғ Өө Әә"),
        QStringLiteral("AVATAR Wa. Te, Yo; L'Tavy"),
        QStringLiteral("Ту Ге ТА Гг ЪЬ Уу"),
        QStringLiteral("«Ёлка» — №5, 12.05.2024 (копия)"),
        QStringLiteral("A1Б2 Latin/Кириллица 3Z"),
        QStringLiteral("11 111 1,1"),
        QStringLiteral("   ведущие и хвостовые   "),
        QStringLiteral("   "),
        QStringLiteral("г. Алматы"),
        QStringLiteral("ЖБ 0000123"),
        QStringLiteral("Диплом о тех и проф. образовании"),
        QStringLiteral("jyу"),
        QStringLiteral("Ææ Ŋŋ ẞ €100 ±5 ™"),
    };
    for (const auto& [name, font] : Fonts()) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(name) + ": " + text.toStdString());
            const Drawn qt = ByQt(text, font);
            const std::optional<Drawn> glyphs = ByGlyphs(text, font);
            ASSERT_TRUE(glyphs.has_value());
            EXPECT_EQ(glyphs->width, qt.width);
            EXPECT_EQ(glyphs->height, qt.height);
            EXPECT_TRUE(glyphs->image == qt.image);
        }
    }
}

TEST(PlainTextLine, LeavesToQtWhatItCannotLayOut)
{
    const QString texts[] = {
        QStringLiteral("مرحبا"),             // right to left
        QStringLiteral("Ае\u0301"),          // a combining mark
        QStringLiteral("a\tb"),              // a tab
        QStringLiteral("a\u00A0b"),          // a no-break space
        QStringLiteral("пере\u00ADнос"),     // a soft hyphen
        QStringLiteral("a\u200Bb"),          // a zero-width space
        QStringLiteral("a\u200Eb"),          // a direction mark
        QStringLiteral("中文"),              // another script
        QStringLiteral("Αλφα"),              // Greek
        QStringLiteral("smile \U0001F600"),  // outside the basic plane
        QStringLiteral("line\nbreak"),       // a line break
        QString(1001, QLatin1Char('x')),     // too long
    };
    for (const auto& [name, font] : Fonts()) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(name) + ": " + text.left(20).toStdString());
            EXPECT_FALSE(ByGlyphs(text, font).has_value());
        }
    }
    // Lines, spacing and capitals are the layout's own work.
    QFont underlined = QApplication::font();
    underlined.setUnderline(true);
    QFont spaced = QApplication::font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    QFont capitals = QApplication::font();
    capitals.setCapitalization(QFont::SmallCaps);
    for (const QFont& font : {underlined, spaced, capitals})
        EXPECT_FALSE(ByGlyphs(QStringLiteral("Фамилия"), font).has_value());
    // Where the font joins or moves a pair of characters, the text is Qt's; whatever the font
    // does, what is laid out here looks as Qt draws it.
    for (const auto& [name, font] : Fonts()) {
        for (const QString& text : {QStringLiteral("fi fl ffi"), QStringLiteral("office")}) {
            if (const auto glyphs = ByGlyphs(text, font)) {
                EXPECT_TRUE(glyphs->image == ByQt(text, font).image) << name;
            }
        }
    }
}

}  // namespace
