/*
 * Picks the group frame's left edge by book kind and derives the list's rectangle, both in twips.
 */
#include "books/registration_book_layout.h"

namespace books {

int GroupFrameLeftTwips(int bookKind)
{
    switch (bookKind) {
    case 0:
    case 1: return 1850;
    case 4: return 1050;
    default: return 1550;
    }
}

std::optional<BookTwipRect> BookListPlacement(int innerWidth, int innerHeight, int toolbarHeight)
{
    const BookTwipRect r{kBookListLeft, kBookListTop, innerWidth - kBookListMargin,
                         innerHeight - toolbarHeight - kBookListMargin};
    // Zero still counts as a place: an inner width of 100 gives width 0.
    if (r.width < 0 || r.height < 0) return std::nullopt;
    return r;
}

}  // namespace books
