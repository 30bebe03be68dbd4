/*
 * Turns stored texts into a position, size and state for the main window, and reads the same
 * values back from a live window. RestoreMainWindowPlacement supplies the real screens and
 * settings to ComputeMainWindowPlacement, which works in twips, and converts the result to pixels
 * for the window. Unusable numbers are reported by exceptions that stay inside the computation and
 * end in the fixed fallback.
 */
#include "shell/placement.h"

#include "platform/settings/settings_store.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace shell {

namespace {

// Thrown by the converters below and caught in ComputeMainWindowPlacement, so one bad value drops
// the whole stored placement.
struct PlacementError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QLocale SettingsLocale()
{
    QLocale l(QLocale::Russian, QLocale::Russia);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// The range is checked before the cast, since converting a double beyond the float range is
// undefined.
float ToSingle(const QString& text)
{
    const std::optional<double> v = NumberFromText(text);
    if (!v || std::fabs(*v) > double(std::numeric_limits<float>::max()))
        throw PlacementError("not a single");
    return float(*v);
}

// Halves go to the even number in the default rounding mode: "0,5" gives 0 and "1,5" gives 2. The
// 16-bit range is tested after rounding, so "32767,4" still passes.
int ToInteger(const QString& text)
{
    const std::optional<double> v = NumberFromText(text);
    if (!v)
        throw PlacementError("not an integer");
    const double r = std::nearbyint(*v);
    if (r < -32768 || r > 32767)
        throw PlacementError("overflow");
    return int(r);
}

}  // namespace

QString NumberText(double value)
{
    // Whole numbers are written as plain digits; the 1e15 limit keeps the cast within qint64.
    // Others get a decimal comma, as 1536.5 becomes "1536,5".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return SettingsLocale().toString(value, 'g', 15);
}

std::optional<double> NumberFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The Russian format goes first, so "1,536" is read as a decimal fraction and not as a grouped
    // 1536. A text with a point fails here and is taken by the C locale.
    double v = SettingsLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

Placement FallbackPlacement()
{
    Placement p;
    p.fallback = true;
    return p;
}

// With an area from 0 to 28800, a left edge at -120 passes and one at -121 does not. The 64-bit
// parameters keep the tolerance from overflowing near the int limits.
bool IsRectInsideArea(const ui::Rect& rect, const ui::Rect& area)
{
    const auto within = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
        return lo - kPlacementTolerance <= v && v <= hi + kPlacementTolerance;
    };
    return within(rect.left, area.left, area.right) && within(rect.top, area.top, area.bottom) &&
           within(rect.right, area.left, area.right) && within(rect.bottom, area.top, area.bottom);
}

Placement ComputeMainWindowPlacement(const ui::Rect& primaryWorkPixels, double twipsPerPixelX,
                                     double twipsPerPixelY, const PlacementSettingReader& read,
                                     const MonitorWorkArea& monitorWorkPixels)
{
    try {
        ui::Rect w = primaryWorkPixels;
        ui::RectPixelsToTwips(w, twipsPerPixelX, twipsPerPixelY);
        // A work area of 28800 by 15600 twips starting at 0, 0 gives left 2880, top 1560, width
        // 23040 and height 12480.
        const double defLeft = w.left + (double(w.right) - w.left) * 0.1;
        const double defTop = w.top + (double(w.bottom) - w.top) * 0.1;
        const double defWidth = std::fabs(double(w.right) - w.left) * 0.8;
        const double defHeight = std::fabs(double(w.bottom) - w.top) * 0.8;

        Placement p;
        // The defaults travel as text too, so stored and default values pass through the same
        // parsing and checks.
        p.left = ToSingle(read(QStringLiteral("MainLeft"), NumberText(defLeft)));
        p.top = ToSingle(read(QStringLiteral("MainTop"), NumberText(defTop)));
        p.width = ToSingle(read(QStringLiteral("MainWidth"), NumberText(defWidth)));
        p.height = ToSingle(read(QStringLiteral("MainHeight"), NumberText(defHeight)));
        p.state = ToInteger(read(QStringLiteral("MainState"), QStringLiteral("0")));
        // A window refuses a negative size and an unknown state.
        if (p.width < 0 || p.height < 0 || p.state < 0 || p.state > 2)
            throw PlacementError("refused");
        // A window stored as minimized opens in its normal state.
        if (p.state == 1)
            p.state = 0;

        const ui::Rect r{ui::RoundHalfEven(p.left), ui::RoundHalfEven(p.top),
                         ui::RoundHalfEven(double(p.width) + double(p.left)),
                         ui::RoundHalfEven(double(p.height) + double(p.top))};
        ui::Rect m = monitorWorkPixels ? monitorWorkPixels(r) : primaryWorkPixels;
        ui::RectPixelsToTwips(m, twipsPerPixelX, twipsPerPixelY);
        // A window too large for the area is caught as well: left 0 and width 30000 against a
        // right edge of 28800 exceeds the limit of 28920. Position, size and state are then all
        // replaced, so a stored maximized state is lost too.
        if (!IsRectInsideArea(r, m)) {
            p.left = float(m.left + (double(m.right) - m.left) * 0.1);
            p.top = float(m.top + (double(m.bottom) - m.top) * 0.1);
            p.width = float(std::fabs(double(m.right) - m.left) * 0.8);
            p.height = float(std::fabs(double(m.bottom) - m.top) * 0.8);
            p.state = 0;
        }
        return p;
    } catch (const std::exception&) {
        return FallbackPlacement();
    }
}

void RestoreMainWindowPlacement(QWidget* window)
{
    if (!window)
        return;
    const double tx = ui::TwipsPerPixelX();
    const double ty = ui::TwipsPerPixelY();
    const ui::Rect primary = ui::FromQRect(ui::WorkAreaPixels(true));
    const auto read = [](const QString& key, const QString& def) {
        return platform::ReadSetting(QStringLiteral("Settings"), key, def);
    };
    // Takes twips but answers in pixels, as ComputeMainWindowPlacement converts the result itself.
    const auto monitor = [&](const ui::Rect& twips) {
        if (QGuiApplication::screens().size() <= 1)
            return primary;
        // Edges 28800 and 51840 at 15 twips per pixel give a centre at pixel 2688. Adding as
        // doubles avoids integer overflow.
        const QPoint centre(int(((double(twips.left) + twips.right) / 2) / tx),
                            int(((double(twips.top) + twips.bottom) / 2) / ty));
        QScreen* nearest = QGuiApplication::screenAt(centre);
        // The centre lies on no screen, for instance after a monitor was unplugged. The squared
        // distance to each screen decides, and dx or dy is 0 where the centre is within that span;
        // on a tie the first screen stays.
        if (!nearest) {
            long long best = std::numeric_limits<long long>::max();
            for (QScreen* s : QGuiApplication::screens()) {
                const QRect g = s->geometry();
                const long long dx = std::max({g.left() - centre.x(), 0, centre.x() - g.right()});
                const long long dy = std::max({g.top() - centre.y(), 0, centre.y() - g.bottom()});
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    nearest = s;
                }
            }
        }
        return nearest ? ui::FromQRect(nearest->availableGeometry()) : primary;
    };
    const Placement p = ComputeMainWindowPlacement(primary, tx, ty, read, monitor);
    // The normal state comes first and maximizing last, so that the position and size become the
    // geometry the window returns to when it is restored.
    window->setWindowState(Qt::WindowNoState);
    window->move(int(std::lround(p.left / tx)), int(std::lround(p.top / ty)));
    // A stored size of 0 passes the earlier checks, hence the minimum of one pixel.
    window->resize(std::max(1, int(std::lround(p.width / tx))), std::max(1, int(std::lround(p.height / ty))));
    if (p.state == 2)
        window->setWindowState(Qt::WindowMaximized);
}

// A null window gives the default numbers of Placement with the fallback flag off.
Placement CurrentPlacement(const QWidget* window)
{
    Placement p;
    if (!window)
        return p;
    const double tx = ui::TwipsPerPixelX();
    const double ty = ui::TwipsPerPixelY();
    const QRect g = window->isMaximized() || window->isMinimized() ? window->normalGeometry()
                                                                   : window->geometry();
    const QRect f = window->frameGeometry();
    // In the normal state the corner is the frame's and the size is the client area's, matching
    // what move and resize expect on restoring; mixing them up would shift the window at every
    // start.
    const QPoint pos = window->isMaximized() || window->isMinimized() ? g.topLeft() : f.topLeft();
    p.left = float(pos.x() * tx);
    p.top = float(pos.y() * ty);
    p.width = float(g.width() * tx);
    p.height = float(g.height() * ty);
    // Minimized is tested first because a window can carry both states at once.
    p.state = window->isMinimized() ? 1 : window->isMaximized() ? 2 : 0;
    return p;
}

}  // namespace shell
