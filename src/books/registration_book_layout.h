#pragma once
// Placement of the registration book window's controls (frmPFM), in twips: the group frame follows
// the toolbar buttons that the book kind shows, and the list fills the window below the toolbar
// with a 50-twip margin. A pure function of the kind and the window's size, so the geometry can be
// checked without widgets.
#include <optional>

namespace books {

inline constexpr int kBookListLeft = 50;
inline constexpr int kBookListTop = 400;
inline constexpr int kBookListMargin = 100;  // width and height lost to the margins

struct BookTwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const BookTwipRect&, const BookTwipRect&) = default;
};

// The left edge of the group frame for a book kind: 1850 where both filter buttons are shown
// (kinds 0 and 1), 1050 where neither is (kind 4), 1550 otherwise.
int GroupFrameLeftTwips(int bookKind);

// The list's place for a window of that inner size and toolbar height (all in twips); nothing
// when the window is too small to hold it (the list then stays where it was).
std::optional<BookTwipRect> BookListPlacement(int innerWidth, int innerHeight, int toolbarHeight);

}  // namespace books
