/*
 * Decides which controls a target enables and whether an arrow press may be taken, and words the
 * pending shift. StepOf turns an arrow into a step, and StepAllowed tests that step against the
 * positions handed in, not against earlier shifts. Nothing is stored here.
 */
#include "card/frame_shift.h"

#include <QLocale>

namespace card {

ShiftControls ControlsFor(ShiftTarget target)
{
    switch (target) {
    case ShiftTarget::AllFrames: return {false, false, true};
    case ShiftTarget::OneFrame: return {true, false, true};
    case ShiftTarget::Table: return {false, true, false};
    }
    return {};
}

ShiftStep StepOf(ShiftArrow arrow)
{
    switch (arrow) {
    case ShiftArrow::Left: return {-kFrameStep, 0};
    case ShiftArrow::Up: return {0, -kFrameStep};
    case ShiftArrow::Right: return {kFrameStep, 0};
    case ShiftArrow::Down: return {0, kFrameStep};
    }
    return {};
}

std::array<QString, 4> ShiftLabels(int shiftX, int shiftY)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The number keeps its sign beside the arrow: -25 gives "-0,25", 50 gives "0,5".
    auto mm = [&](int hundredths) { return russian.toString(hundredths / 100.0, 'g', 6); };
    std::array<QString, 4> out;
    if (shiftX < 0)
        out[0] = QStringLiteral("< ") + mm(shiftX);
    if (shiftY < 0)
        out[1] = QStringLiteral("^ ") + mm(shiftY);
    if (shiftX > 0)
        out[2] = mm(shiftX) + QStringLiteral(" >");
    if (shiftY > 0)
        out[3] = QStringLiteral("v ") + mm(shiftY);
    return out;
}

bool StepAllowed(ShiftTarget target, ShiftStep step, const std::vector<office::FrameInfo>& frames,
                 const std::vector<office::TableInfo>& tables, int frame, int table)
{
    if (target == ShiftTarget::Table) {
        if (step.dx != 0)
            return false;
        for (const auto& t : tables)
            if (t.number == table)
                return t.top + step.dy >= 0;
        // A table number missing from the list refuses the step.
        return false;
    }
    for (const auto& f : frames) {
        if (target == ShiftTarget::OneFrame && f.ordinal != frame)
            continue;
        // Only the edge moved towards is tested: a frame with left 25 may step to 0, one with left
        // 20 would reach -5 and is refused. For AllFrames one such frame stops them all.
        if ((step.dx < 0 && f.left + step.dx < 0) || (step.dy < 0 && f.top + step.dy < 0))
            return false;
    }
    return true;
}

}  // namespace card
