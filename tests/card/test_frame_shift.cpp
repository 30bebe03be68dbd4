// The arithmetic of the frame-shift window: what each option enables, the label texts, and which
// steps the page edges refuse.
#include "card/frame_shift.h"

#include <gtest/gtest.h>

using namespace card;

TEST(FrameShift, OptionsEnableTheirListAndArrows)
{
    struct Case {
        ShiftTarget target;
        bool frames, tables, leftRight;
    } cases[] = {
        {ShiftTarget::AllFrames, false, false, true},
        {ShiftTarget::OneFrame, true, false, true},
        {ShiftTarget::Table, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target));
        const ShiftControls got = ControlsFor(c.target);
        EXPECT_EQ(got.framesList, c.frames);
        EXPECT_EQ(got.tablesList, c.tables);
        EXPECT_EQ(got.leftRight, c.leftRight);
    }
}

TEST(FrameShift, LabelsShowTheStepInRussianNumbers)
{
    struct Case {
        ShiftArrow arrow;
        std::array<QString, 4> labels;
    } cases[] = {
        {ShiftArrow::Left, {"< -0,25", "", "", ""}},
        {ShiftArrow::Up, {"", "^ -0,25", "", ""}},
        {ShiftArrow::Right, {"", "", "0,25 >", ""}},
        {ShiftArrow::Down, {"", "", "", "v 0,25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.arrow));
        const ShiftStep s = StepOf(c.arrow);
        EXPECT_EQ(std::abs(s.dx) + std::abs(s.dy), 25);
        EXPECT_EQ(ShiftLabels(s.dx, s.dy), c.labels);
    }
    EXPECT_EQ(ShiftLabels(-50, 125), (std::array<QString, 4>{"< -0,5", "", "", "v 1,25"}));
    EXPECT_EQ(ShiftLabels(0, 0), (std::array<QString, 4>{}));
}

TEST(FrameShift, EdgesRefuseStepsThatLeaveThePage)
{
    std::vector<office::FrameInfo> frames(2);
    frames[0].ordinal = 1;
    frames[0].left = 1000;
    frames[0].top = 10;       // closer to the top edge than one step
    frames[1].ordinal = 2;
    frames[1].left = 25;      // exactly one step from the left edge
    frames[1].top = 3000;
    std::vector<office::TableInfo> tables(1);
    tables[0].number = 1;
    tables[0].top = 20;
    const ShiftStep left = StepOf(ShiftArrow::Left), up = StepOf(ShiftArrow::Up), down = StepOf(ShiftArrow::Down);
    struct Case {
        ShiftTarget target;
        ShiftStep step;
        int frame, table;
        bool allowed;
    } cases[] = {
        {ShiftTarget::AllFrames, left, 0, 0, true},      // the second frame reaches the edge, no further
        {ShiftTarget::AllFrames, up, 0, 0, false},       // the first frame would leave the page
        {ShiftTarget::OneFrame, up, 2, 0, true},         // the other frame does not count
        {ShiftTarget::OneFrame, up, 1, 0, false},
        {ShiftTarget::AllFrames, StepOf(ShiftArrow::Right), 0, 0, true},
        {ShiftTarget::Table, up, 0, 1, false},           // 0.2 mm above the table: no room for 0.25
        {ShiftTarget::Table, down, 0, 1, true},
        {ShiftTarget::Table, left, 0, 1, false},         // tables never move sideways
        {ShiftTarget::Table, down, 0, 2, false},         // no such table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.target) << " " << c.step.dx << "," << c.step.dy << " " << c.frame);
        EXPECT_EQ(StepAllowed(c.target, c.step, frames, tables, c.frame, c.table), c.allowed);
    }
    frames[1].left = 24;
    EXPECT_FALSE(StepAllowed(ShiftTarget::AllFrames, left, frames, tables, 0, 0));
}
