// The book window's geometry in twips: the group frame's left edge per book kind and the list's
// place below the toolbar, including a window too small for the list.
#include "books/registration_book_layout.h"

#include <gtest/gtest.h>

#include <optional>

namespace books::test {
namespace {

TEST(RegistrationBookLayout, GroupFrameFollowsTheButtonsOfEachKind)
{
    struct Case {
        int kind;
        int left;
    };
    const Case cases[] = {{0, 1850}, {1, 1850}, {2, 1550}, {3, 1550}, {4, 1050}, {5, 1550}, {6, 1550}};
    for (const Case& c : cases) EXPECT_EQ(GroupFrameLeftTwips(c.kind), c.left) << "kind " << c.kind;
}

TEST(RegistrationBookLayout, ListFillsTheWindowBelowTheToolbar)
{
    struct Case {
        int width, height, toolbar;
        std::optional<BookTwipRect> list;
    };
    const Case cases[] = {
        {18000, 10500, 390, BookTwipRect{50, 400, 17900, 10010}},
        {9000, 6000, 420, BookTwipRect{50, 400, 8900, 5480}},
        {100, 490, 390, BookTwipRect{50, 400, 0, 0}},   // just room for an empty list
        {99, 6000, 390, std::nullopt},                   // too narrow: the list stays
        {9000, 489, 390, std::nullopt},                  // too low: the list stays
        {0, 0, 390, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BookListPlacement(c.width, c.height, c.toolbar), c.list)
            << c.width << " x " << c.height << ", toolbar " << c.toolbar;
}

}  // namespace
}  // namespace books::test
