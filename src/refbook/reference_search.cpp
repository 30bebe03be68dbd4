#include "refbook/reference_search.h"

#include "platform/dao/jet_text.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"

namespace refbook {

namespace {

const QString kEmptyBook = QStringLiteral("Справочник пуст! Поиск невозможен.");
const QString kDone = QStringLiteral("Поиск завершен.");
const QString kNotFound = QStringLiteral("Поиск завершен. Образец не найден");
const QString kDoneEmpty = QStringLiteral("Поиск завершен. Справочник пуст.");

struct Scan {
    bool matched = false;
    int stop = 0;  // the matching row, or one step beyond the last row visited
};

class Pass {
public:
    Pass(SearchTarget& t, int column, const QString& txt1, int nap, int zel, int& dal)
        : t_(t), column_(column), forward_(nap != 1), dal_(dal)
    {
        pattern_ = dao::VbLCase(txt1);
        whole_ = zel == 1;
    }

    int Step() const { return forward_ ? 1 : -1; }

    Scan RunScan()
    {
        const int cnt = t_.Count();
        t_.DeselectAll();
        int last;
        if (!app::SearchWrapped)
            last = forward_ ? cnt : 1;
        else
            last = forward_ ? app::SearchStartRow - 1 : app::SearchStartRow + 1;
        int p = dal_;
        for (; forward_ ? p <= last : p >= last; p += Step()) {
            if (p < 1 || p > cnt)
                continue;
            if (SearchMatches(t_.Cell(p, column_), pattern_, whole_)) {
                t_.ShowMatch(p);
                dal_ = p + Step();
                ++app::SearchMatchCount;
                return {true, p};
            }
        }
        return {false, p};
    }

    bool PastEnd() const { return forward_ ? dal_ > t_.Count() : dal_ < 1; }

    void ChangeGroup()
    {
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
        } while (app::SearchColumn < n && t_.Count() == 0);
        if (t_.GroupIndex() == app::SearchStartColumn)
            app::SearchWrapped = true;
        dal_ = forward_ ? 1 : t_.Count();
    }

    void End(const QString& message)
    {
        ui::Dialogs::Message(message, ui::Buttons::OK, ui::Icon::Information);
        app::SearchColumn = -1;
        dal_ = app::SearchStartRow;
        app::SearchWrapped = false;
        app::SearchMatchCount = 0;
        t_.ShowFindCard();
    }

    void SingleList()
    {
        const int cnt = t_.Count();
        if (cnt == 0) {
            ui::Dialogs::Message(kEmptyBook, ui::Buttons::OK, ui::Icon::Warning);
            return;
        }
        for (;;) {
            if (dal_ == app::SearchStartRow && app::SearchWrapped && app::SearchMatchCount > 0) {
                End(kDone);
                return;
            }
            const Scan s = RunScan();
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
        if (dal_ == app::SearchStartRow && app::SearchWrapped && app::SearchMatchCount > 0) {
            End(kDone);
            return;
        }
        for (;;) {
            t_.DeselectAll();
            if (!app::SearchWrapped && (t_.Count() == 0 || PastEnd()))
                ChangeGroup();
            app::SearchKeepGroup = false;
            const Scan s = RunScan();
            if (s.matched)
                return;
            if (!app::SearchWrapped) {
                ChangeGroup();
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
    QString pattern_;
    bool whole_ = false;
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
