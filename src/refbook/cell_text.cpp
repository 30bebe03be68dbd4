/*
 * Turns cell text into a single laid-out line, keeps that layout for later paintings and draws it
 * clipped to the cell. Draw works out the room and the visual alignment, then asks LineFor, which
 * looks in recent_, then in older_, and lays the text out if neither has it. Both sets belong to
 * one font, so a call with another font empties them. Width measures on its own, without the kept
 * lines.
 */
#include "refbook/cell_text.h"

#include <QFontMetrics>
#include <QHashFunctions>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

#include <cmath>

namespace refbook {

namespace {

// The lines kept in each of the two sets: more than the cells of a screen.
constexpr size_t kKept = 1024;

}  // namespace

QString OneLineText(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && !ShowsAsBlank(text[i].unicode()))
        ++i;
    if (i == text.size())
        return text.toString();
    // The blanks are single UTF-16 units outside the surrogate range, so copying unit by unit
    // splits no pair. "a\r\nb\tc" becomes "a b c".
    QString line = text.left(i).toString();
    line.reserve(text.size());
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!ShowsAsBlank(c.unicode())) {
            line.append(c);
            continue;
        }
        // Steps over the LF so that the pair gives one blank; the bound check keeps a CR at the
        // text's end from reading past it.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        line.append(u' ');
    }
    return line;
}

QString OneLineText(const QString& text)
{
    for (const QChar c : text)
        if (ShowsAsBlank(c.unicode()))
            return OneLineText(QStringView(text));
    return text;
}

size_t CellTexts::Hash::Of(QStringView text, int width, int flags)
{
    // Key and KeyView both hash through a QStringView, so a lookup finds a stored key without
    // building a QString. What is hashed here must stay in step with what Same compares.
    return qHashMulti(0, text, width, flags);
}

CellTexts::CellTexts() = default;
CellTexts::~CellTexts() = default;

const CellTexts::Line& CellTexts::LineFor(QStringView text, int width, Qt::Alignment visual,
                                          Qt::LayoutDirection direction, const QFont& font)
{
    if (!(font == font_)) {
        recent_.clear();
        older_.clear();
        font_ = font;
    }
    const Qt::Alignment horizontal = visual & Qt::AlignHorizontal_Mask;
    // Right-aligned (2) and right-to-left gives 2 << 1 | 1 = 5; left-aligned (1) and left-to-right
    // gives 2.
    const int flags = int(horizontal) << 1 | (direction == Qt::RightToLeft ? 1 : 0);
    const KeyView key{text, width, flags};
    if (const auto it = recent_.find(key); it != recent_.end())
        return *it->second;
    std::unique_ptr<Line> line;
    if (const auto it = older_.find(key); it != older_.end()) {
        line = std::move(it->second);
        older_.erase(it);
    } else {
        // Laid out as the style lays out an item's text: one line as wide as the room, aligned in
        // it; a text wider than the room cut to its start and "…".
        line = std::make_unique<Line>();
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(direction);
        option.setAlignment(horizontal);
        QTextLayout& layout = line->layout;
        layout.setFont(font);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        auto layOut = [&](const QString& shown) {
            layout.setText(shown);
            layout.beginLayout();
            QTextLine l = layout.createLine();
            if (l.isValid())
                l.setLineWidth(width);
            layout.endLayout();
            return l;
        };
        const QString whole = OneLineText(text);
        QTextLine l = layOut(whole);
        if (l.isValid() && l.naturalTextWidth() > width)
            l = layOut(QFontMetrics(font).elidedText(whole, Qt::ElideRight, width));
        line->height = l.isValid() ? int(std::ceil(l.height())) : 0;
    }
    // With 1024 recent lines the older set is replaced, so at most 2048 are held. The line in hand
    // is in neither set at this point and survives the change.
    if (recent_.size() >= kKept) {
        older_ = std::move(recent_);
        recent_.clear();
    }
    // The Line lives on the heap, so this reference outlasts the move into the map and any rehash,
    // until a later call drops the line.
    const Line& kept = *line;
    recent_.emplace(Key{text.toString(), width, flags}, std::move(line));
    return kept;
}

void CellTexts::Draw(QPainter* painter, const QRect& cell, int margin, QStringView text, Qt::Alignment alignment,
                     const QFont& font, Qt::LayoutDirection direction)
{
    const QRect room = cell.adjusted(margin, 0, -margin, 0);
    if (text.isEmpty() || room.width() <= 0)
        return;
    const Qt::Alignment visual = QStyle::visualAlignment(direction, alignment);
    const Line& line = LineFor(text, room.width(), visual, direction, font);
    // The line is as wide as the room, so this settles the vertical place; the horizontal
    // alignment is already in the layout.
    const QPoint at = QStyle::alignedRect(direction, visual, QSize(room.width(), line.height), room).topLeft();
    // Drawn clipped to the cell, as the style draws an item's text: a glyph's ink may reach beyond
    // the line's box.
    if (painter->hasClipping()) {
        painter->save();
        painter->setClipRect(cell, Qt::IntersectClip);
        line.layout.draw(painter, at);
        painter->restore();
    } else {
        painter->setClipRect(cell);
        line.layout.draw(painter, at);
        painter->setClipping(false);
    }
}

qreal CellTexts::Width(QStringView text, const QFont& font)
{
    QTextLayout layout(OneLineText(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

}  // namespace refbook
