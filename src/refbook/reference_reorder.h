#pragma once
// Reordering the rows of the two lists that keep a user-defined order in their SORT field: the
// curriculum of a group (SPNAGR, upper list of the curriculum window) and the final grades of a
// student (EXAM, lower list of the final-grades window).
#include <QString>

#include <vector>

namespace refbook {

class ReferenceWindow;

// Moves the row at position `current` (from 0) of the list whose row ids are given in the order
// shown one place up (direction 0) or down (1). The listed rows are numbered 1, 2, ... in the
// order shown with the two rows exchanged, in one transaction: rows with equal or empty SORT
// values get an order of their own, and nothing is half written. windowKind: 5 (SPNAGR) or
// 0 (EXAM). False with the error text when nothing was written; a move off either end writes
// nothing and is not an error.
bool MoveRowInDatabase(int windowKind, const std::vector<int>& idsShown, int current, int direction,
                       QString* error = nullptr);

// The toolbar command (keyUp with 0, keyDown with 1): only in the curriculum window (upper list)
// and the final-grades window (lower list), and only when that list is the window's active
// control; the moved row stays selected at its new place.
void MoveRow(ReferenceWindow& window, int direction);

}  // namespace refbook
