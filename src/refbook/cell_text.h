#pragma once
// One line of a list cell's text, laid out from the font's own glyphs and advances and from the
// kerning of each pair of neighbouring characters as Qt's text layout gives it, learnt once per
// font: a cell is laid out in a small part of the time Qt's full shaping takes, and painted with
// the same pixels. Only texts of letters, digits, punctuation and blanks of the Latin and
// Cyrillic alphabets (Kazakh letters among them) are laid out here; any other text (another
// script, a combining mark, a control or format character, a character the font lacks, a pair of
// characters the font joins into one glyph or moves apart from the line) is left to QTextLayout,
// which the caller then uses.
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRawFont>
#include <QStringView>

class QPaintDevice;
class QPainter;

namespace refbook {

class PlainTextLine {
public:
    // Lays the text out in one line, left to right, in the font as painted on `device`. False
    // when this layout cannot give the text as QTextLayout does.
    bool Layout(QStringView text, const QFont& font, const QPaintDevice* device);
    // A painting starts: the device's resolution is looked up again at the next layout (it
    // changes only when the device moves to another screen, between paintings).
    void BeginPainting();

    // As QTextLine's: the width of the text (its blanks, and the ink of a last letter that reaches
    // beyond its advance, included) and the line's height (ascent and descent, rounded up).
    qreal NaturalTextWidth() const { return naturalWidth_; }
    qreal Height() const { return height_; }
    // Where the glyphs' ink may reach, from the line's top left corner (a pixel wider all round
    // than the glyphs' boxes, for antialiasing); empty when nothing shows.
    QRectF InkBounds() const { return ink_; }

    // Draws the laid-out line with its top left corner at `position`, as QTextLayout::draw draws a
    // layout of one line at (0, 0) from there, in the painter's pen.
    void Draw(QPainter* painter, const QPointF& position) const;
    // The glyphs that show and their places, the line's top left corner at `position`, appended
    // for a painting of several lines in one run (all in Font(), one pen).
    void AppendGlyphs(const QPointF& position, QList<quint32>& glyphs, QList<QPointF>& positions) const;
    const QRawFont& Font() const { return font_; }

private:
    QRawFont font_;
    QList<quint32> glyphs_;     // the glyphs that show (blanks left out)
    QList<QPointF> positions_;  // their places on the line, the baseline at the line's ascent
    qreal naturalWidth_ = 0;
    qreal height_ = 0;
    QRectF ink_;
    // The font's table of the last layout, with what it was made for.
    QFont lastFont_;
    const QPaintDevice* lastDevice_ = nullptr;
    unsigned lastGeneration_ = 0;
    bool lastPlainFont_ = false;
    void* lastTable_ = nullptr;
};

}  // namespace refbook
