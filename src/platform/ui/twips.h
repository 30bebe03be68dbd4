#pragma once
// Positions and sizes in twips, as the settings store keeps them: 1440 twips to the logical inch,
// so 15 twips per pixel at 96 dpi, scaled by the screen's logical dpi.
#include <QRect>

#include <cstdint>

class QScreen;
class QWidget;

namespace ui {

// A rectangle as left, top, right, bottom (signed 32-bit), in pixels or in twips.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Twips per pixel of the screen (the primary screen when null) in each direction.
double TwipsPerPixelX(const QScreen* screen = nullptr);
double TwipsPerPixelY(const QScreen* screen = nullptr);

// To the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4), as CLng does.
// Throws std::overflow_error outside the 32-bit range or for a value that is not a number.
std::int32_t RoundHalfEven(double value);

// Converts a rectangle of pixels to twips in place (each edge rounded half to even) and returns
// a copy of the result.
Rect RectPixelsToTwips(Rect& r, double twipsPerPixelX, double twipsPerPixelY);

Rect FromQRect(const QRect& r);   // QRect's right/bottom are inclusive: right = x + width
QRect ToQRect(const Rect& r);

// The work area (screen less the task bars) in pixels: of the primary screen, or when
// primaryOnly is false and there is more than one screen, of the screen nearest to the window.
QRect WorkAreaPixels(bool primaryOnly, const QWidget* window = nullptr);

int TwipsToPixelsX(double twips, const QScreen* screen = nullptr);
int TwipsToPixelsY(double twips, const QScreen* screen = nullptr);
double PixelsToTwipsX(int pixels, const QScreen* screen = nullptr);
double PixelsToTwipsY(int pixels, const QScreen* screen = nullptr);

}  // namespace ui
