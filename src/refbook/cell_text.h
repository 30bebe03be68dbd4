#pragma once
// A list cell's text in one line, laid out and drawn by Qt's own text layout as QStyledItemDelegate
// draws a cell (the same pixels), the layout kept for the next painting of the same text in a
// cell of the same width: a painting of a screen of cells lays out only the texts it has not
// shown before. A line break or a tab shows as a blank, as the card shows a line break; a text
// too long for its cell ends in "…".
#include <QFont>
#include <QString>
#include <QStringView>
#include <QTextLayout>

#include <memory>
#include <unordered_map>

class QPainter;

namespace refbook {

// Whether a character shows in a one-line cell as a blank: a line break (LF, CR, a vertical tab, a
// form feed, U+0085, U+2028, U+2029) or a tab, which would otherwise jump to the next tab stop.
// The one rule every list cell follows, whether its text comes as UTF-8 or as a QString.
constexpr bool ShowsAsBlank(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' ||
           c == u'\u2028' || c == u'\u2029';
}

// The text in one line, as a cell shows it: each line break (CR LF, a lone CR or LF, a vertical
// tab, a form feed, U+0085, U+2028, U+2029) and each tab a blank.
QString OneLineText(QStringView text);
// The same; a text without a line break is given back as it is (no copy).
QString OneLineText(const QString& text);

class CellTexts {
public:
    CellTexts();
    ~CellTexts();
    CellTexts(const CellTexts&) = delete;
    CellTexts& operator=(const CellTexts&) = delete;

    // Draws a cell's text in one line within `cell`, `margin` in from either side, aligned as
    // `alignment` says in `direction`, in the painter's pen; ink that would reach beyond the cell
    // is cut at its edge.
    void Draw(QPainter* painter, const QRect& cell, int margin, QStringView text, Qt::Alignment alignment,
              const QFont& font, Qt::LayoutDirection direction);

    // The width of the text's line in the font (for a cell's size).
    static qreal Width(QStringView text, const QFont& font);

private:
    struct Key {
        QString text;
        int width;
        int flags;
    };
    struct KeyView {
        QStringView text;
        int width;
        int flags;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(const Key& k) const { return Of(k.text, k.width, k.flags); }
        size_t operator()(const KeyView& k) const { return Of(k.text, k.width, k.flags); }
        static size_t Of(QStringView text, int width, int flags);
    };
    struct Same {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const
        {
            return a.width == b.width && a.flags == b.flags && QStringView(a.text) == QStringView(b.text);
        }
    };
    // A text laid out in a cell's room: the text itself, or its start and "…".
    struct Line {
        QTextLayout layout;
        int height = 0;  // the line's, rounded up
    };
    using Lines = std::unordered_map<Key, std::unique_ptr<Line>, Hash, Same>;

    const Line& LineFor(QStringView text, int width, Qt::Alignment visual, Qt::LayoutDirection direction,
                        const QFont& font);

    QFont font_;
    // The lines of the latest paintings, and those of the ones before: a line not asked for while
    // the newer set filled up goes with the older one.
    Lines recent_;
    Lines older_;
};

}  // namespace refbook
