#include "refbook/reference_search.h"

#include "platform/dao/jet_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/app_state.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace refbook {

namespace {

const QString kEmptyBook = QStringLiteral("Справочник пуст! Поиск невозможен.");
const QString kDone = QStringLiteral("Поиск завершен.");
const QString kNotFound = QStringLiteral("Поиск завершен. Образец не найден");
const QString kDoneEmpty = QStringLiteral("Поиск завершен. Справочник пуст.");
const QString kSearching = QStringLiteral("Идет поиск...");
constexpr int kRowsPerStep = 4096;

// A position of the search taken from a row, with that row's key: the next call finds the row
// again wherever a sort or a reload has put it.
struct Anchor {
    QString key;
    int row = 0;  // where the row stood when the position was taken
};
Anchor lastMatch;  // the search goes on after it
Anchor passStart;  // the row the pass began at

struct Scan {
    bool matched = false;
    int stop = 0;  // the matching row, or one step beyond the last row visited
    bool stopped = false;  // cancelled, or the list failed: the call ends here
};

class Pass {
public:
    Pass(SearchTarget& t, int column, const QString& txt1, int nap, int zel, int& dal)
        : t_(t), column_(column), forward_(nap != 1), dal_(dal), failuresAtStart_(t.ReadFailures()),
          matcher_(LikePatternOf(txt1, zel == 1))
    {
    }

    // The pattern every cell is matched against (lower-cased), as SearchMatches makes it.
    static QString LikePatternOf(const QString& txt1, bool wholeCell)
    {
        const QString p = dao::VbLCase(txt1);
        return wholeCell ? p : QStringLiteral("*") + p + QStringLiteral("*");
    }

    int Step() const { return forward_ ? 1 : -1; }

    // Cancelled by the user, or a failure of the database noted for the list since the call began
    // (the list tells it): nothing more is searched or said.
    bool Stopped() const { return cancelled_ || t_.ReadFailures() != failuresAtStart_; }

    // The list made ready to be scanned by positions: in the order it stands in (a sort being
    // made is waited for), its column read. A long list is searched as long work.
    bool PrepareScan(int cnt)
    {
        if (cnt < kLongSearchRows) {
            if (!t_.PrepareColumn(column_, {}))
                cancelled_ = true;
            return !Stopped();
        }
        if (!work_)
            work_ = std::make_unique<ui::LongWork>(kSearching, 0, true);
        if (!t_.PrepareColumn(column_, [this] { return work_->Step(0); }))
            cancelled_ = true;
        return !Stopped();
    }

    // The position and the start of the pass follow their rows (a sort or a reload since the
    // last call has moved them); a new pass takes its start row's key. Once the list is in its order.
    void FollowKeys()
    {
        if (app::SearchMatchCount == 0 && !app::SearchWrapped) {
            lastMatch = {};
            passStart = {t_.KeyAt(app::SearchStartRow), app::SearchStartRow};
            return;
        }
        // Only a position this search left: one set otherwise (a new filter, the Find card) stands.
        if (!lastMatch.key.isEmpty() && dal_ == lastMatch.row + Step())
            if (const int row = t_.RowOfKey(lastMatch.key); row > 0) {
                dal_ = row + Step();
                lastMatch.row = row;
            }
        if (!passStart.key.isEmpty() && app::SearchStartRow == passStart.row)
            if (const int row = t_.RowOfKey(passStart.key); row > 0) {
                app::SearchStartRow = row;
                passStart.row = row;
            }
    }

    // The list made ready and the search's positions put where their rows stand; false when the
    // call ends here (cancelled, or the list failed).
    bool Resume()
    {
        if (!PrepareScan(t_.Count()))
            return false;
        prepared_ = true;
        FollowKeys();
        return true;
    }

    Scan RunScan()
    {
        t_.DeselectAll();
        // Made ready once for each list (Resume made the first one ready).
        if (!std::exchange(prepared_, false) && !PrepareScan(t_.Count()))
            return {false, dal_, true};
        // Counted after the column is read: the windows painted meanwhile, and a list may lose
        // rows found gone as they come into view.
        const int cnt = t_.Count();
        int last;
        if (!app::SearchWrapped)
            last = forward_ ? cnt : 1;
        else
            last = forward_ ? app::SearchStartRow - 1 : app::SearchStartRow + 1;
        int p = dal_;
        int visited = 0;
        QString holder;
        for (; forward_ ? p <= last : p >= last; p += Step()) {
            if (work_ && ++visited % kRowsPerStep == 0) {
                if (!work_->Step(std::min(visited, cnt), cnt))
                    cancelled_ = true;
                if (Stopped())
                    return {false, p, true};
            }
            if (p < 1 || p > cnt || (work_ && p > t_.Count()))
                continue;
            if (matcher_.Matches(t_.CellView(p, column_, holder))) {
                lastMatch = {t_.KeyAt(p), p};
                t_.ShowMatch(p);
                dal_ = p + Step();
                ++app::SearchMatchCount;
                return {true, p};
            }
        }
        return {false, p, Stopped()};
    }

    bool PastEnd() const { return forward_ ? dal_ > t_.Count() : dal_ < 1; }

    void ChangeGroup()
    {
        prepared_ = false;
        const int n = t_.GroupCount();
        if (n <= 0)
            return;
        do {
            app::SearchKeepGroup = true;
            const int idx = t_.GroupIndex();
            int next;
            if (forward_)
                next = idx >= n - 1 ? 0 : idx + 1;
            else
                next = idx <= 0 ? n - 1 : idx - 1;
            t_.ChooseGroup(next);
            ++app::SearchColumn;
            if (Stopped())
                return;
        } while (app::SearchColumn < n && t_.Count() == 0);
        if (t_.GroupIndex() == app::SearchStartColumn)
            app::SearchWrapped = true;
        dal_ = forward_ ? 1 : t_.Count();
    }

    void End(const QString& message)
    {
        work_.reset();
        ui::Dialogs::Message(message, ui::Buttons::OK, ui::Icon::Information);
        app::SearchColumn = -1;
        dal_ = app::SearchStartRow;
        app::SearchWrapped = false;
        app::SearchMatchCount = 0;
        lastMatch = passStart = {};
        t_.ShowFindCard();
    }

    void SingleList()
    {
        const int cnt = t_.Count();
        if (cnt == 0) {
            // A list the database failed is not an empty one: the failure is told again.
            const QString failure = t_.ReadFailure();
            ui::Dialogs::Message(failure.isEmpty() ? kEmptyBook : failure, ui::Buttons::OK, ui::Icon::Warning);
            return;
        }
        if (!Resume())
            return;
        for (;;) {
            if (dal_ == app::SearchStartRow && app::SearchWrapped && app::SearchMatchCount > 0) {
                End(kDone);
                return;
            }
            const Scan s = RunScan();
            if (s.stopped)
                return;
            if (s.matched) {
                // A match on the last row (first, backwards) ends the first half of the pass.
                if (!app::SearchWrapped && s.stop == (forward_ ? cnt : 1)) {
                    app::SearchWrapped = true;
                    dal_ = forward_ ? 1 : cnt;
                }
                return;
            }
            if (!app::SearchWrapped) {
                app::SearchWrapped = true;
                dal_ = forward_ ? 1 : cnt;
                continue;
            }
            End(app::SearchMatchCount > 0 ? kDone : kNotFound);
            return;
        }
    }

    void AllGroups()
    {
        if (app::SearchRestart) {
            app::SearchStartColumn = t_.GroupIndex();
            app::SearchRestart = false;
        }
        if (!Resume())
            return;
        if (dal_ == app::SearchStartRow && app::SearchWrapped && app::SearchMatchCount > 0) {
            End(kDone);
            return;
        }
        for (;;) {
            t_.DeselectAll();
            if (!app::SearchWrapped && (t_.Count() == 0 || PastEnd()))
                ChangeGroup();
            app::SearchKeepGroup = false;
            if (Stopped())
                return;
            const Scan s = RunScan();
            if (s.matched || s.stopped)
                return;
            if (!app::SearchWrapped) {
                ChangeGroup();
                if (Stopped())
                    return;
                continue;
            }
            if (app::SearchMatchCount > 0)
                End(kDone);
            else if (t_.Count() == 0)
                End(kDoneEmpty);
            else
                End(kNotFound);
            return;
        }
    }

private:
    SearchTarget& t_;
    int column_;
    bool forward_;
    int& dal_;
    int failuresAtStart_ = 0;
    dao::LowerLikeMatcher matcher_;  // the cells, each as SearchMatches matches it
    bool cancelled_ = false;
    bool prepared_ = false;  // the list is ready for the next scan
    std::unique_ptr<ui::LongWork> work_;  // while a long list is searched
};

}  // namespace

bool SearchMatches(const QString& cell, const QString& pattern, bool wholeCell)
{
    const QString p = dao::VbLCase(pattern);
    return dao::JetLike(dao::VbLCase(cell), wholeCell ? p : QStringLiteral("*") + p + QStringLiteral("*"));
}

void SearchNext(SearchTarget& target, int kind, int column, const QString& txt1, int nap, int razd, int zel, int& dal)
{
    const bool groupedBook = kind == 3 || kind == 0;
    if (groupedBook && target.GroupCount() == 0) {
        ui::Dialogs::Message(kEmptyBook, ui::Buttons::OK, ui::Icon::Warning);
        return;
    }
    Pass pass(target, column, txt1, nap, zel, dal);
    // With a single group there is nothing to go round: the list of that group is searched.
    if (razd == 1 && groupedBook && target.GroupCount() > 1)
        pass.AllGroups();
    else
        pass.SingleList();
}

}  // namespace refbook
