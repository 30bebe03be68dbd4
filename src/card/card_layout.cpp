/*
 * Turns a page's field table into label and control rectangles in one pass, filling each column
 * downwards before opening the next. It creates no widgets; text widths come from the caller's
 * measure function. The last row and column used are returned for sizing the card.
 */
#include "card/card_layout.h"

namespace card {

PageLayout LayoutPage(PageTable table, int rowsPerColumn, const CaptionMeasure& measure)
{
    PageLayout page;
    page.fields.resize(table.size());
    int row = -1;
    int column = 0;
    int breakRow = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const FieldDef& f = table[i];
        // The break test is strict and runs before the increment.
        if (row > rowsPerColumn) {
            // With rowsPerColumn 10, single-row fields take rows 0 to 11; the thirteenth starts
            // the next column at row 0.
            breakRow = row;
            row = -1;
            ++column;
        }
        ++row;
        FieldPlace& p = page.fields[i];
        p.column = column;
        p.row = row;
        const int left = kLabelWidth + column * kColumnWidth;
        const int top = row * kRowPitch + kTopMargin;
        const int width = f.size * kWidthUnit;
        switch (f.kind) {
        case kText:
        case kList:
        case kDate:
        case kDate6:
        case kUnitList:
            p.hasInput = true;
            p.input = {left, top, width, kControlHeight};
            break;
        case kFile:
            p.hasInput = true;
            // The button's width comes out of the field's own, so the right edge stays aligned
            // with plain text boxes.
            p.input = {left, top, width - kFileButtonWidth, kControlHeight};
            p.hasExtra = true;
            p.extra = {left + width - kFileButtonWidth, top, kFileButtonWidth, kControlHeight};
            break;
        case kCheck:
            p.hasInput = true;
            p.input = {left, top + 80, 495, 255};
            break;
        case kMemo:
            p.hasInput = true;
            p.input = {left, top, 2 * kWidthUnit, kControlHeight + kRowPitch * (f.size - 1)};
            break;
        case kYear:
            p.hasInput = true;
            p.input = {left, top, width - kUpDownWidth, 330};
            p.hasExtra = true;
            p.extra = {left + width - kUpDownWidth, top, kUpDownWidth, kControlHeight};
            break;
        default:
            break;
        }
        const int labelLeft = 120 + column * kColumnWidth;
        if (f.kind == kMemo) {
            p.label = {labelLeft, p.input.top + 30, kLabelWidth - 225, p.input.height - 30};
        } else if (f.kind == kHeading) {
            p.label = {labelLeft, 340 + kRowPitch * row, kLabelWidth + 2 * kWidthUnit, 255};
        } else {
            p.label = {labelLeft, 340 + kRowPitch * row, kLabelWidth - 225, 255};
            // Without a measure function every label stays on one line.
            if (measure && measure(f.caption) > p.label.width) {
                p.twoLineLabel = true;
                p.label.top -= 120;
                p.label.height = 435;
            }
        }
        // Skips the rows the memo covers: size 3 at row 4 ends at row 6, so the next field gets
        // row 7.
        if (f.kind == kMemo)
            row += f.size - 1;
    }
    // A last column shorter than the one before it must not shrink the card: a break at row 11 and
    // an end at row 2 give 11.
    if (breakRow > row)
        row = breakRow;
    page.cardRow = row;
    page.cardColumn = column;
    return page;
}

}  // namespace card
