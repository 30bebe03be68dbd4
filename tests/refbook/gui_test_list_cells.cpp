// A list cell's text is drawn with the pixels of Qt's own text layout of its line, in one line
// whatever line breaks it holds (each a blank, as the card shows them), ending in "…" when it does
// not fit its cell.
#include "refbook/list_cells.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using refbook::CellTexts;

constexpr QPoint kAt(7, 4);
constexpr int kWidth = 420;

QImage Blank()
{
    QImage image(kWidth + 20, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

constexpr int kMargin = 6;  // the cell's margin left and right of its text
constexpr int kPad = 8;     // room above and below a line of the font's height

// The box of a cell whose text starts at kAt: a line of the font high (as a Cyrillic letter lays
// it out), with room all round for ink beyond the line's box.
QRect CellBox(const QFont& font, int width)
{
    QTextLayout probe(QStringLiteral("Н"), font);
    probe.beginLayout();
    const QTextLine line = probe.createLine();
    probe.endLayout();
    const int height = int(std::ceil(line.height()));
    return QRect(kAt.x() - kMargin, kAt.y() - kPad, width + 2 * kMargin, height + 2 * kPad);
}

// One line laid out by QTextLayout and drawn as QStyledItemDelegate draws an item's text in the
// cell's box: at the left of the box less its margins, centred from top to bottom (the line's
// height rounded up, the rest shared, the odd pixel below). A line of a fallback font taller than
// the list's font (CJK) so stands higher than kAt. The painter moved as a widget's painter is.
QImage ByQt(const QString& text, const QFont& font, qreal* width = nullptr)
{
    QImage image = Blank();
    QPainter p(&image);
    p.translate(3, 2);
    p.setPen(Qt::black);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (width)
        *width = line.naturalTextWidth();
    const QRect box = CellBox(font, kWidth);
    const int height = int(std::ceil(line.height()));
    layout.draw(&p, QPoint(box.left() + kMargin, box.top() + (box.height() - height) / 2));
    return image;
}

// The text drawn as a cell's, in the cell's box, left aligned and centred from top to bottom as the
// list draws it.
QImage ByCell(CellTexts& texts, const QString& text, const QFont& font, int width = kWidth)
{
    QImage image = Blank();
    QPainter p(&image);
    p.translate(3, 2);
    p.setPen(Qt::black);
    texts.Draw(&p, CellBox(font, width), kMargin, text, Qt::AlignLeft | Qt::AlignVCenter, font, Qt::LeftToRight);
    return image;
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
    QFont underlined = QApplication::font();
    underlined.setUnderline(true);
    QFont spaced = QApplication::font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    QFont capitals = QApplication::font();
    capitals.setCapitalization(QFont::SmallCaps);
    return {{"the list's font", QApplication::font()},
            {"bold, 1.5 times", bold},
            {"kerning off", unkerned},
            {"serif italic", serif},
            {"underlined", underlined},
            {"letters spaced", spaced},
            {"small capitals", capitals}};
}

TEST(CellTexts, DrawWhatQtsLayoutDraws)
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
        // Texts of other scripts and characters that shape, join or direct the text.
        QStringLiteral("مرحبا"),
        QStringLiteral("Ае\u0301"),
        QStringLiteral("a\u00A0b"),
        QStringLiteral("пере\u00ADнос"),
        QStringLiteral("a\u200Bb"),
        QStringLiteral("a\u200Eb"),
        QStringLiteral("中文"),
        QStringLiteral("Αλφα"),
        QStringLiteral("smile \U0001F600"),
        QStringLiteral("fi fl ffi office"),
    };
    CellTexts cells;
    for (const auto& [name, font] : Fonts()) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(name) + ": " + text.toStdString());
            qreal width = 0;
            const QImage qt = ByQt(text, font, &width);
            EXPECT_EQ(CellTexts::Width(text, font), width);
            EXPECT_TRUE(ByCell(cells, text, font) == qt);
            // Drawn again from what was laid out the first time: the same.
            EXPECT_TRUE(ByCell(cells, text, font) == qt);
        }
    }
}

// A line break of any kind shows as a blank (CR LF as one), as the card shows it, and so does a
// tab (never a jump to a tab stop), also when the text then does not fit and ends in "…".
TEST(CellTexts, ShowLineBreaksAsBlanks)
{
    struct Case {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("первая\nвторая"), QStringLiteral("первая вторая")},
        {QStringLiteral("первая\rвторая"), QStringLiteral("первая вторая")},
        {QStringLiteral("первая\r\nвторая"), QStringLiteral("первая вторая")},
        {QStringLiteral("первая\u2028вторая"), QStringLiteral("первая вторая")},
        {QStringLiteral("первая\u2029вторая"), QStringLiteral("первая вторая")},
        {QStringLiteral("первая\u000Bвторая\u000Cтретья\u0085"), QStringLiteral("первая вторая третья ")},
        {QStringLiteral("a\n\nb\r\n\r\nc"), QStringLiteral("a  b  c")},
        {QStringLiteral("\r\n"), QStringLiteral(" ")},
        {QStringLiteral("\n\r"), QStringLiteral("  ")},
        {QStringLiteral("Д табуляция\tтут"), QStringLiteral("Д табуляция тут")},
        {QStringLiteral("\tа\t\tб\t"), QStringLiteral(" а  б ")},
        {QStringLiteral("без переноса"), QStringLiteral("без переноса")},
    };
    CellTexts cells;
    for (const auto& [name, font] : Fonts()) {
        const QFontMetrics metrics(font);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.shown.toStdString());
            EXPECT_EQ(refbook::OneLineText(c.text), c.shown);
            qreal width = 0;
            EXPECT_TRUE(ByCell(cells, c.text, font) == ByQt(c.shown, font, &width));
            EXPECT_EQ(CellTexts::Width(c.text, font), width);
            // A cell narrower than the line: its start and "…", in one line.
            const int narrow = int(width * 0.7);
            if (narrow > metrics.horizontalAdvance(QStringLiteral("пер…"))) {
                const QString elided = metrics.elidedText(c.shown, Qt::ElideRight, narrow);
                ASSERT_TRUE(elided.endsWith(QChar(0x2026)));
                EXPECT_TRUE(ByCell(cells, c.text, font, narrow) == ByQt(elided, font));
            }
        }
    }
}

// A text wider than its cell shows its start and "…" as Qt elides it, in any script.
TEST(CellTexts, EndTextsTooLongInEllipsis)
{
    const QString texts[] = {
        QString(1001, QLatin1Char('x')),
        QStringLiteral("Очень длинное примечание, которое не помещается в столбец"),
        QStringLiteral("Нұрмағамбетова Айгерім Бауыржанқызы"),
        QStringLiteral("مرحبا بالعالم مرحبا بالعالم مرحبا"),
    };
    CellTexts cells;
    for (const auto& [name, font] : Fonts()) {
        const QFontMetrics metrics(font);
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(name) + ": " + text.left(20).toStdString());
            for (int width : {60, 150}) {
                const QString elided = metrics.elidedText(text, Qt::ElideRight, width);
                ASSERT_TRUE(elided.contains(QChar(0x2026)));
                EXPECT_TRUE(ByCell(cells, text, font, width) == ByQt(elided, font));
            }
        }
    }
}

// No character of the basic plane makes the layout of a cell's text break its line (Qt's layout
// breaks at U+2028 and the cells show it as a blank): the whole text stands on the line drawn.
TEST(CellTexts, NoCharacterBreaksTheLine)
{
    const QFont font = QApplication::font();
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    QTextLayout layout(QString(), font);
    layout.setTextOption(option);
    QString text = QStringLiteral("a b");
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        text[1] = QChar(c);
        const QString line = refbook::OneLineText(text);
        layout.setText(line);
        layout.beginLayout();
        const QTextLine first = layout.createLine();
        const QTextLine second = layout.createLine();
        layout.endLayout();
        ASSERT_EQ(first.textLength(), line.size()) << "U+" << std::hex << unsigned(c);
        ASSERT_FALSE(second.isValid()) << "U+" << std::hex << unsigned(c);
    }
}

}  // namespace
