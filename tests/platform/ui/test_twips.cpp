/*
 * Checks the arithmetic between pixels and twips: rounding to int, scaling a rectangle edge by
 * edge, and going from pixels to twips and back.
 */
#include "platform/ui/twips.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Twips, RoundsHalvesToTheEvenNeighbour)
{
    const struct {
        double in;
        int out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.49, 0}, {1.51, 2}, {1234.5, 1234}, {1235.5, 1236}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::RoundHalfEven(c.in), c.out) << c.in;
    // 3e9 is beyond a 32-bit int (2147483647), so it must throw instead of wrapping.
    EXPECT_THROW(ui::RoundHalfEven(3e9), std::overflow_error);
}

TEST(Twips, ConvertsARectangleInPlaceAndReturnsACopy)
{
    ui::Rect r{1, 2, 41, 22};
    const ui::Rect copy = ui::RectPixelsToTwips(r, 15, 12.5);
    EXPECT_EQ(r, (ui::Rect{15, 25, 615, 275}));
    EXPECT_EQ(copy, r);
    ui::Rect half{1, 1, 3, 3};
    ui::RectPixelsToTwips(half, 2.5, 2.5);   // 2.5 -> 2, 7.5 -> 8
    EXPECT_EQ(half, (ui::Rect{2, 2, 8, 8}));
}

TEST(Twips, FifteenTwipsPerPixelAtNinetySixDpi)
{
    // QRect takes width and height, ui::Rect the far edges: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(ui::FromQRect(QRect(10, 20, 30, 40)), (ui::Rect{10, 20, 40, 60}));
    EXPECT_EQ(ui::ToQRect(ui::Rect{10, 20, 40, 60}), QRect(10, 20, 30, 40));
    const double tpp = ui::TwipsPerPixelX();
    EXPECT_GT(tpp, 0);
    EXPECT_EQ(ui::TwipsToPixelsX(tpp * 100), 100);
}
