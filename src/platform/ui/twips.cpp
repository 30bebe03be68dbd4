/*
 * Converts between pixels and twips and finds a screen's work area. Each conversion asks the
 * screen for its logical dpi at the time of the call, so a value kept in twips gives a different
 * pixel count once the dpi changes.
 */
#include "platform/ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace ui {

namespace {

const QScreen* ScreenOr(const QScreen* screen)
{
    if (screen)
        return screen;
    return QGuiApplication::primaryScreen();
}

double TwipsPerPixel(double dpi)
{
    // Written as a negation so that a dpi that is not a number also gets the 96 dpi value; 144 dpi
    // gives 1440 / 144 = 10.
    if (!(dpi > 0))
        return 15.0;
    return 1440.0 / dpi;
}

}  // namespace

double TwipsPerPixelX(const QScreen* screen)
{
    const QScreen* s = ScreenOr(screen);
    return TwipsPerPixel(s ? s->logicalDotsPerInchX() : 96.0);
}

double TwipsPerPixelY(const QScreen* screen)
{
    const QScreen* s = ScreenOr(screen);
    return TwipsPerPixel(s ? s->logicalDotsPerInchY() : 96.0);
}

std::int32_t RoundHalfEven(double value)
{
    if (std::isnan(value))
        throw std::overflow_error("not a number");
    const double r = std::nearbyint(value);   // default rounding mode: to nearest, ties to even
    // Tested after rounding: 2147483647.4 rounds down and passes, 2147483647.5 rounds to
    // 2147483648 and throws.
    if (r < double(std::numeric_limits<std::int32_t>::min()) ||
        r > double(std::numeric_limits<std::int32_t>::max()))
        throw std::overflow_error("overflow");
    return static_cast<std::int32_t>(r);
}

Rect RectPixelsToTwips(Rect& r, double twipsPerPixelX, double twipsPerPixelY)
{
    r.bottom = RoundHalfEven(r.bottom * twipsPerPixelY);
    r.left = RoundHalfEven(r.left * twipsPerPixelX);
    r.right = RoundHalfEven(r.right * twipsPerPixelX);
    r.top = RoundHalfEven(r.top * twipsPerPixelY);
    return r;
}

Rect FromQRect(const QRect& r)
{
    // x 10 and width 100 give right 110, where QRect::right() is 109; ToQRect gets the width back
    // by subtraction.
    return Rect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

QRect ToQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QRect WorkAreaPixels(bool primaryOnly, const QWidget* window)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    QRect area = primary ? primary->availableGeometry() : QRect();
    if (!primaryOnly && QGuiApplication::screens().size() > 1 && window) {
        const QPoint centre = window->frameGeometry().center();
        const QScreen* nearest = QGuiApplication::screenAt(centre);
        if (!nearest) {
            // Off every screen: the screen whose area is closest to the window's centre.
            int best = std::numeric_limits<int>::max();
            for (const QScreen* s : QGuiApplication::screens()) {
                const QRect g = s->geometry();
                // Zero inside the screen's span, else the pixels outside it: with right 1919, a
                // centre at 2000 gives 81. On a tie the earlier screen stays.
                const int dx = std::max({g.left() - centre.x(), 0, centre.x() - g.right()});
                const int dy = std::max({g.top() - centre.y(), 0, centre.y() - g.bottom()});
                if (dx + dy < best) {
                    best = dx + dy;
                    nearest = s;
                }
            }
        }
        if (nearest)
            area = nearest->availableGeometry();
    }
    return area;
}

int TwipsToPixelsX(double twips, const QScreen* screen)
{
    // lround takes halves away from zero, unlike RoundHalfEven; 1000 twips at 15 per pixel give
    // 67.
    return int(std::lround(twips / TwipsPerPixelX(screen)));
}

int TwipsToPixelsY(double twips, const QScreen* screen)
{
    return int(std::lround(twips / TwipsPerPixelY(screen)));
}

double PixelsToTwipsX(int pixels, const QScreen* screen) { return pixels * TwipsPerPixelX(screen); }
double PixelsToTwipsY(int pixels, const QScreen* screen) { return pixels * TwipsPerPixelY(screen); }

}  // namespace ui
