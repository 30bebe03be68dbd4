// Find-next over a long list runs as long work: its dialog shows, "Отмена" stops the search where
// it stands; a list the database failed is told as failed, never as an empty or searched list.
#include "refbook/reference_search.h"

#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "support/progress_watch.h"
#include "support/search_state.h"

#include <QProgressDialog>

#include <gtest/gtest.h>

#include <vector>

using namespace refbook;

namespace {

// A list in groups, cells of column 1; a group may fail as the database fails a list.
class FakeList : public SearchTarget {
public:
    std::vector<std::vector<QString>> groups;
    std::vector<bool> failing;  // by group: choosing it notes a failure and shows no rows
    int group = 0;
    int selected = 0;
    mutable int reads = 0;
    int failures = 0;
    QString failure;
    int prepared = 0;

    int Count() const override { return int(groups[size_t(group)].size()); }
    QString Cell(int row, int column) const override
    {
        ++reads;
        return column == 1 ? groups[size_t(group)][size_t(row - 1)] : QString();
    }
    void DeselectAll() override { selected = 0; }
    void ShowMatch(int row) override { selected = row; }
    int GroupCount() const override { return int(groups.size()); }
    int GroupIndex() const override { return group; }
    void ChooseGroup(int index) override
    {
        group = index;
        if (index < int(failing.size()) && failing[size_t(index)]) {
            groups[size_t(index)].clear();
            ++failures;
            failure = QStringLiteral("Не удалось прочитать строки выбранной записи: диск поврежден");
        }
    }
    bool PrepareColumn(int, const std::function<bool()>& step) override
    {
        // A short list is made ready at once, without steps.
        if (!step)
            return true;
        ++prepared;
        return step();
    }
    int ReadFailures() const override { return failures; }
    QString ReadFailure() const override { return failure; }
};

class LongSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        blankor::test::StartNewSearch();
    }
};

std::vector<QString> Rows(int n, int matchAt = 0)
{
    std::vector<QString> rows(size_t(n), QStringLiteral("Петров"));
    if (matchAt > 0)
        rows[size_t(matchAt - 1)] = QStringLiteral("Щукин");
    return rows;
}

TEST_F(LongSearchTest, ALongListShowsTheDialogAndFindsTheMatch)
{
    const int n = kLongSearchRows * 5;
    FakeList l;
    l.groups.push_back(Rows(n, n - 3));
    blankor::test::WhenProgressShows watch([](QProgressDialog*) {});
    SearchNext(l, 4, 1, QStringLiteral("щукин"), 0, 0, 0, app::SearchPosition);
    EXPECT_EQ(watch.Shown(), 1);
    EXPECT_EQ(l.prepared, 1);
    EXPECT_EQ(l.selected, n - 3);
    EXPECT_EQ(app::SearchPosition, n - 2);
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST_F(LongSearchTest, CancelStopsTheSearchWhereItStands)
{
    const int n = kLongSearchRows * 20;
    FakeList l;
    l.groups.push_back(Rows(n));   // no match: the whole list would be read twice round
    bool pressed = false;
    blankor::test::WhenProgressShows watch([&pressed](QProgressDialog* dialog) {
        if (!pressed)
            pressed = blankor::test::PressCancel(dialog);
    });
    SearchNext(l, 4, 1, QStringLiteral("щукин"), 0, 0, 0, app::SearchPosition);
    EXPECT_TRUE(pressed);
    EXPECT_LT(l.reads, n);
    EXPECT_EQ(l.selected, 0);
    EXPECT_EQ(app::SearchPosition, 1);
    // The user's own stop: neither "Поиск завершен. Образец не найден" nor any other message.
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST_F(LongSearchTest, AShortListIsSearchedWithoutADialog)
{
    FakeList l;
    l.groups.push_back(Rows(50, 40));
    blankor::test::WhenProgressShows watch([](QProgressDialog*) {});
    SearchNext(l, 4, 1, QStringLiteral("щукин"), 0, 0, 0, app::SearchPosition);
    EXPECT_EQ(watch.Shown(), 0);
    EXPECT_EQ(l.selected, 40);
}

// The database failed the list: the failure is told (once, by the list), never followed by
// "Поиск завершен. Справочник пуст." nor taken for an empty list.
TEST_F(LongSearchTest, AFailedListIsNeverCalledEmpty)
{
    {
        SCOPED_TRACE("a list that could not be read");
        FakeList l;
        l.groups.push_back({});
        l.failures = 1;
        l.failure = QStringLiteral("Не удалось прочитать строки выбранной записи: диск поврежден");
        SearchNext(l, 4, 1, QStringLiteral("щукин"), 0, 0, 0, app::SearchPosition);
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text, l.failure);
    }
    for (const int failingGroup : {1, 2}) {
        SCOPED_TRACE(failingGroup);
        SetUp();
        FakeList l;
        l.groups = {Rows(5), Rows(5), Rows(5)};
        l.failing = {false, failingGroup == 1, failingGroup == 2};
        SearchNext(l, 3, 1, QStringLiteral("щукин"), 0, 1, 0, app::SearchPosition);
        // The list tells its own failure; the search says nothing on top of it.
        EXPECT_TRUE(ui::Dialogs::Shown().empty());
        EXPECT_EQ(l.group, failingGroup);
        EXPECT_EQ(l.selected, 0);
    }
}

}  // namespace
