#pragma once
// Placement of the main window on the monitor, in twips: the stored position, size and state when
// there are any, else 80 % of the primary work area placed 10 % in from its left and top edges;
// moved back to that default on its own monitor when it lies off the work area by more than
// 120 twips. The computation is a pure function; RestoreMainWindowPlacement applies it.
#include "platform/ui/twips.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace shell {

inline constexpr int kPlacementTolerance = 120;   // twips

struct Placement {
    float left = 1000;     // twips
    float top = 1000;
    float width = 10000;
    float height = 7000;
    int state = 0;         // 0 normal, 1 minimized, 2 maximized
    bool fallback = false; // a stored value could not be used: the fixed placement below
    friend bool operator==(const Placement&, const Placement&) = default;
};

// The fixed placement after a failure: 1000, 1000, 10000 x 7000 twips, normal.
Placement FallbackPlacement();

// True when all four edges of rect lie within area widened by 120 twips on each side.
bool IsRectInsideArea(const ui::Rect& rect, const ui::Rect& area);

// Reads a setting of section "Settings" (key, default text) -> stored text or the default.
using PlacementSettingReader = std::function<QString(const QString& key, const QString& defaultText)>;
// The work area, in pixels, of the monitor nearest to a window placed at this rectangle of twips.
using MonitorWorkArea = std::function<ui::Rect(const ui::Rect& windowTwips)>;

// The placement from the primary work area (pixels), the stored settings and the monitor the
// window lands on. Never fails: any unusable value gives FallbackPlacement().
Placement ComputeMainWindowPlacement(const ui::Rect& primaryWorkPixels, double twipsPerPixelX,
                                     double twipsPerPixelY, const PlacementSettingReader& read,
                                     const MonitorWorkArea& monitorWorkPixels);

// Number texts as the settings store keeps them (Russian regional format, no group separator),
// and back; the reading also takes a point as decimal mark. nullopt when not a number.
QString NumberText(double value);
std::optional<double> NumberFromText(const QString& text);

// Applies ComputeMainWindowPlacement to the window with the real screens and settings store.
void RestoreMainWindowPlacement(QWidget* window);

// The window's placement in twips as the unload step stores it (left, top, width, height; the
// normal-state geometry when maximized).
Placement CurrentPlacement(const QWidget* window);

}  // namespace shell
