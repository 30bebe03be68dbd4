#pragma once
// Find-next over the upper list of a reference-book window: one pass from a start row to the end,
// round once and back to the start row, one match per call, the state kept in the shared
// find-next variables (app_state.h). In the students and final-grades windows a pass may run
// through every group of the group filter.
#include <QString>
#include <QStringView>

#include <functional>

namespace refbook {

// What the search needs of a window: its upper list and its group filter. Rows from 1.
class SearchTarget {
public:
    virtual ~SearchTarget() = default;
    virtual int Count() const = 0;
    virtual QString Cell(int row, int column) const = 0;
    // The same text, where the list holds it, without a copy; `holder` keeps it otherwise. The
    // search reads a long list's column through it.
    virtual QStringView CellView(int row, int column, QString& holder) const
    {
        holder = Cell(row, column);
        return holder;
    }
    virtual void DeselectAll() = 0;
    // The match becomes the only selected row, is scrolled into view and gets the focus.
    virtual void ShowMatch(int row) = 0;
    // The group filter: its entries, the chosen one (-1 for none), and a choice made as the
    // user makes it (remembered, the list reloaded).
    virtual int GroupCount() const = 0;
    virtual int GroupIndex() const = 0;
    virtual void ChooseGroup(int index) = 0;
    // The Find card again, modeless, once a pass has ended.
    virtual void ShowFindCard() {}
    // Makes the list ready to be read row by row by position: in the order it stands in once a
    // sort being made has landed, the column read (a long list read lazily reads it whole);
    // calling step now and then (none: at once); false once step says stop.
    virtual bool PrepareColumn(int /*column*/, const std::function<bool()>& /*step*/) { return true; }
    // The database's failures for the list: their count so far, and the last one since the list
    // was loaded (empty when it was read without one). The list tells each failure itself.
    virtual int ReadFailures() const { return 0; }
    virtual QString ReadFailure() const { return {}; }
    // A row's key, and the row that has a key now (0 when none): the search goes on from the row
    // it found last, wherever a sort or a reload has put it since. A target without keys (empty)
    // goes on from the position.
    virtual QString KeyAt(int /*row*/) const { return {}; }
    virtual int RowOfKey(const QString& /*key*/) { return 0; }
};

// Lists of at least this many rows are searched as long work: a dialog with "Отмена".
inline constexpr int kLongSearchRows = 10000;

// Whether the cell matches the pattern as Jet's Like does, case ignored; without wholeCell the
// pattern may match anywhere in the cell. A malformed pattern is taken literally.
bool SearchMatches(const QString& cell, const QString& pattern, bool wholeCell);

// One call of find-next. column: the sub-item searched; nap 0 forward, 1 backward; razd 1 all
// groups (only where kind, the searched window's SpravKind, is 3 or 0); zel 1 whole cell; dal the
// position to start from, moved past the match. A position this search left after its match, and
// the row its pass began at, follow their rows' keys: a list sorted or read again between two
// calls is searched on from the row after the last match, where it now stands. Messages go through ui::Dialogs. A long list is
// searched as long work whose "Отмена" stops the call where it stands (no message, no match). A
// list the database failed says so instead of being called empty; a failure during the call ends
// it (the list tells that failure).
void SearchNext(SearchTarget& target, int kind, int column, const QString& txt1, int nap, int razd, int zel, int& dal);

}  // namespace refbook
