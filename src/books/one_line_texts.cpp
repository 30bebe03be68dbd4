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

std::optional<int> OneLineTexts::Width(const QString& text)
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
    // The office lays a text out a little wider than its font's advances add up to (it rounds
    // each character to its device's pixels) and keeps a margin on either side.
    return int(std::ceil(pixels * pointsPerPixel_ * 2540.0 / 72.0 + 20.0 * text.size() + 80));
}

}  // namespace books
