#pragma once
// The arithmetic of the template frame-shift window, apart from its widgets and the office: which
// controls an option enables, the texts of the four shift labels, and whether one step of the
// arrows may be taken. Lengths are in hundredths of a millimetre, as the office reports them.
#include "platform/office/office.h"

#include <QString>

#include <array>
#include <vector>

namespace card {

// One press of an arrow moves by 0.25 mm.
inline constexpr int kFrameStep = 25;

// The options of the window: every frame, the frame chosen in the list, the table chosen.
enum class ShiftTarget : int { AllFrames = 0, OneFrame = 1, Table = 2 };

// Arrow buttons in the order of their indexes.
enum class ShiftArrow : int { Left = 0, Up = 1, Right = 2, Down = 3 };

struct ShiftControls {
    bool framesList = false;
    bool tablesList = false;
    bool leftRight = false;   // tables never move sideways
};
ShiftControls ControlsFor(ShiftTarget target);

// The step of one arrow, (dx, dy).
struct ShiftStep {
    int dx = 0;
    int dy = 0;
};
ShiftStep StepOf(ShiftArrow arrow);

// The texts of the labels left of, above, right of and below the arrows for a pending shift:
// "< -0,25", "^ -0,25", "0,25 >", "v 0,25"; a label without a shift in its direction is empty.
std::array<QString, 4> ShiftLabels(int shiftX, int shiftY);

// Whether a step may be taken: no frame that moves may leave the page over its left or top edge,
// and a table cannot have less than no space above it. Frames' positions are measured from the
// page's edges. `frame` is the ordinal of the chosen frame (OneFrame), `table` the number of the
// chosen table (Table).
bool StepAllowed(ShiftTarget target, ShiftStep step, const std::vector<office::FrameInfo>& frames,
                 const std::vector<office::TableInfo>& tables, int frame, int table);

}  // namespace card
