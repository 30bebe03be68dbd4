#pragma once
// Placement of a card page, in twips: columns 7140 apart, rows 360 apart from 240, input controls
// 2500 right of the column's edge and labels 120 right of it. A pure function of the field table,
// so the geometry can be checked without widgets.
#include "card/card_fields.h"

#include <functional>
#include <vector>

namespace card {

inline constexpr int kLabelWidth = 2500;
inline constexpr int kWidthUnit = 2200;
inline constexpr int kColumnWidth = 7140;
inline constexpr int kRowPitch = 360;
inline constexpr int kTopMargin = 240;
inline constexpr int kFileButtonWidth = 975;
inline constexpr int kControlHeight = 315;
inline constexpr int kUpDownWidth = 255;

struct TwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TwipRect&, const TwipRect&) = default;
};

struct FieldPlace {
    int column = 0;
    int row = 0;           // the field's first row in its column
    bool hasInput = false; // an input control is built for the field
    TwipRect input;        // text box, list, check box, date, memo, unit list, year box
    bool hasExtra = false;
    TwipRect extra;        // "Обзор..." button (kind 9) or the up-down (kind 8)
    TwipRect label;
    bool twoLineLabel = false;
};

struct PageLayout {
    std::vector<FieldPlace> fields;
    int cardRow = -1;    // highest row used
    int cardColumn = 0;  // index of the last column
};

// Width of a caption in twips, in the card's font (for the two-line label rule); none = never two lines.
using CaptionMeasure = std::function<int(const char* caption)>;

PageLayout LayoutPage(PageTable table, int rowsPerColumn, const CaptionMeasure& measure = {});

// Frame size of a card whose largest page reaches column c and row r.
inline int FrameWidth(int cardColumn) { return (cardColumn + 1) * kColumnWidth; }
inline int FrameHeight(int cardRow) { return (cardRow + 1) * kRowPitch + 340; }

}  // namespace card
