// Texts measured in the cells' font: those that surely take one line in their column.
#include "books/sheet_export.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace books {

// ---- Rows of one line ------------------------------------------------------------------------

OneLineTexts::OneLineTexts(const std::optional<office::CellFont>& font)
{
    if (!font || font->family.isEmpty() || font->points <= 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QFont f(font->family);
    f.setPixelSize(kPixels);
    f.setBold(font->bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (QFontInfo(f).family().compare(font->family, Qt::CaseInsensitive) != 0)
        return;   // not the office's font: another one stands in for it here
    metrics_ = std::make_shared<QFontMetricsF>(f);
    pointsPerPixel_ = font->points / kPixels;
}

bool OneLineTexts::OneLine(const QString& text, int width)
{
    if (width <= 0)
        return false;
    const std::optional<int> needed = Width(text);
    return needed && *needed <= width;
}

std::optional<double> OneLineTexts::Pixels(QStringView text)
{
    if (!metrics_)
        return std::nullopt;
    double pixels = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Latin and Cyrillic with their marks, and the common punctuation and "№".
        if (u < 0x20 || (u > 0x052F && (u < 0x2000 || u > 0x206F) && u != 0x2116))
            return std::nullopt;
        float& advance = advances_[u];
        if (advance == 0)
            advance = float(std::max<qreal>(metrics_->horizontalAdvance(c), 1e-3));
        pixels += advance;
    }
    return pixels;
}

int OneLineTexts::Needed(double pixels, qsizetype characters) const
{
    // The office lays a text out a little wider than its font's advances add up to (it rounds
    // each character to its device's pixels) and keeps a margin on either side.
    return int(std::ceil(pixels * pointsPerPixel_ * 2540.0 / 72.0 + 20.0 * double(characters) + 80));
}

std::optional<int> OneLineTexts::Width(const QString& text)
{
    const std::optional<double> pixels = Pixels(text);
    if (!pixels)
        return std::nullopt;
    return Needed(*pixels, text.size());
}

namespace {

// Hands each word of a text (its runs of characters between blanks) to `take`, in order, until
// it answers false; false then.
template <class F>
bool EachWord(const QString& text, F&& take)
{
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        if (!take(QStringView(text).mid(i, end - i)))
            return false;
        i = end;
    }
    return true;
}

}  // namespace

std::optional<int> OneLineTexts::Lines(const QString& text, int width)
{
    const std::optional<double> space = Pixels(u" ");
    if (!space || width <= 0)
        return std::nullopt;
    int lines = 0;
    double linePixels = 0;
    qsizetype lineCharacters = 0;   // 0: no line begun
    const bool measured = EachWord(text, [&](QStringView word) {
        const std::optional<double> pixels = Pixels(word);
        if (!pixels)
            return false;
        if (lineCharacters > 0 && Needed(linePixels + *space + *pixels, lineCharacters + 1 + word.size()) <= width) {
            linePixels += *space + *pixels;
            lineCharacters += 1 + word.size();
            return true;
        }
        const int needed = Needed(*pixels, word.size());
        if (needed > width) {
            // Broken where the column ends, into as many lines as it fills; the next word on a
            // line of its own.
            lines += (needed + width - 1) / width;
            linePixels = 0;
            lineCharacters = 0;
        } else {
            ++lines;
            linePixels = *pixels;
            lineCharacters = word.size();
        }
        return true;
    });
    if (!measured)
        return std::nullopt;
    return std::max(lines, 1);
}

std::optional<int> OneLineTexts::WidestWord(const QString& text)
{
    int widest = 0;
    const bool measured = EachWord(text, [&](QStringView word) {
        const std::optional<double> pixels = Pixels(word);
        if (pixels)
            widest = std::max(widest, Needed(*pixels, word.size()));
        return pixels.has_value();
    });
    if (!measured)
        return std::nullopt;
    return widest;
}

std::optional<int> OneLineTexts::WidthInLines(const QString& text, int lines)
{
    const std::optional<int> oneLine = Width(text.simplified());
    const std::optional<int> word = WidestWord(text);
    if (!oneLine || !word)
        return std::nullopt;
    if (lines <= 1 || *oneLine <= *word)
        return std::max(*oneLine, *word);
    // The lines never grow with the width: the narrowest that holds the text in `lines`.
    int low = *word, high = *oneLine;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const std::optional<int> taken = Lines(text, middle);
        if (taken && *taken <= lines)
            high = middle;
        else
            low = middle + 1;
    }
    return high;
}

}  // namespace books
