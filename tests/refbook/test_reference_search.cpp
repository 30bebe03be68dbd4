// Find-next over a list: one pass from the start row round to it again, one match per call.
#include "refbook/reference_search.h"

#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "support/search_state.h"

#include <gtest/gtest.h>

#include <vector>

using namespace refbook;

namespace {

// A list in groups: the group chosen shows its rows; cells of column 1.
class FakeList : public SearchTarget {
public:
    std::vector<std::vector<QString>> groups;
    int group = 0;
    int selected = 0;  // 0 = none
    std::vector<int> chosenGroups;

    int Count() const override { return int(groups[size_t(group)].size()); }
    QString Cell(int row, int column) const override { return column == 1 ? groups[size_t(group)][size_t(row - 1)] : QString(); }
    void DeselectAll() override { selected = 0; }
    void ShowMatch(int row) override { selected = row; }
    int GroupCount() const override { return int(groups.size()); }
    int GroupIndex() const override { return group; }
    void ChooseGroup(int index) override
    {
        group = index;
        chosenGroups.push_back(index);
        // A filter choice made by anyone but the search starts the pass anew.
        if (!app::SearchKeepGroup) {
            app::SearchStartRow = 1;
            app::SearchPosition = 1;
        }
    }
};

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        Start(1);
    }
    // A new pass from that row, as the Find card starts it.
    void Start(int row)
    {
        blankor::test::StartNewSearch(row);
    }
    // One call of find-next; the row selected afterwards (0 = none) and the message shown.
    std::pair<int, QString> Next(FakeList& l, const QString& text, int kind = 4, int nap = 0, int razd = 0, int zel = 0)
    {
        ui::Dialogs::ClearScript();
        l.selected = 0;
        SearchNext(l, kind, 1, text, nap, razd, zel, app::SearchPosition);
        const auto last = ui::Dialogs::LastShown();
        return {l.selected, last ? last->text : QString()};
    }
};

FakeList OneList(std::vector<QString> rows)
{
    FakeList l;
    l.groups.push_back(std::move(rows));
    return l;
}

TEST_F(SearchTest, ForwardThroughMatchesThenEndAndRestart)
{
    FakeList l = OneList({"Петров", "Иванов", "Сидоров", "Иванова", "Смирнов"});
    EXPECT_EQ(Next(l, "иван"), std::make_pair(2, QString()));
    EXPECT_EQ(Next(l, "иван"), std::make_pair(4, QString()));
    EXPECT_EQ(Next(l, "иван"), std::make_pair(0, QString("Поиск завершен.")));
    EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Information);
    EXPECT_EQ(app::SearchPosition, 1);
    EXPECT_EQ(app::SearchMatchCount, 0);
    EXPECT_FALSE(app::SearchWrapped);
    // The same search again starts over from the start row.
    EXPECT_EQ(Next(l, "иван"), std::make_pair(2, QString()));
}

TEST_F(SearchTest, PatternsAndWholeCell)
{
    struct Case {
        QString text;
        int zel;
        std::vector<int> rows;  // rows selected by successive calls until the pass ends
        QString end;
    };
    const std::vector<Case> cases = {
        {"и?ан*", 1, {2, 4}, "Поиск завершен."},
        {"и?ан", 1, {}, "Поиск завершен. Образец не найден"},
        {"и?ан", 0, {2, 4}, "Поиск завершен."},
        {"ИВАНОВ", 1, {2}, "Поиск завершен."},
        {"#", 0, {5}, "Поиск завершен."},
        {"[", 0, {6}, "Поиск завершен."},
        {"[пс]*", 1, {1, 3}, "Поиск завершен."},
        {"Кузнецов", 0, {}, "Поиск завершен. Образец не найден"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        FakeList l = OneList({"Петров", "Иванов", "Сидоров", "Иванова", "Группа 7", "a[b"});
        Start(1);
        for (int row : c.rows)
            EXPECT_EQ(Next(l, c.text, 4, 0, 0, c.zel), std::make_pair(row, QString()));
        EXPECT_EQ(Next(l, c.text, 4, 0, 0, c.zel).second, c.end);
    }
}

TEST_F(SearchTest, ShortAndEmptyLists)
{
    FakeList one = OneList({"Иванов"});
    EXPECT_EQ(Next(one, "иван"), std::make_pair(1, QString()));
    EXPECT_EQ(Next(one, "иван"), std::make_pair(0, QString("Поиск завершен.")));

    Start(1);
    FakeList two = OneList({"Петров", "Иванов"});
    EXPECT_EQ(Next(two, "иван"), std::make_pair(2, QString()));

    Start(1);
    FakeList empty = OneList({});
    EXPECT_EQ(Next(empty, "иван"), std::make_pair(0, QString("Справочник пуст! Поиск невозможен.")));
    EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Warning);
}

TEST_F(SearchTest, BackwardWrapsFromFirstRowToLast)
{
    FakeList l = OneList({"Иванов", "Петров", "Иванова", "Сидоров", "Иваненко"});
    Start(3);
    EXPECT_EQ(Next(l, "иван", 4, 1), std::make_pair(3, QString()));
    EXPECT_EQ(Next(l, "иван", 4, 1), std::make_pair(1, QString()));
    EXPECT_EQ(Next(l, "иван", 4, 1), std::make_pair(5, QString()));
    EXPECT_EQ(Next(l, "иван", 4, 1), std::make_pair(0, QString("Поиск завершен.")));
}

TEST_F(SearchTest, AllGroupsPassSwitchesGroupsSkippingEmptyOnes)
{
    FakeList l;
    l.groups = {{"Иванов", "Петров"}, {}, {"Сидоров", "Иваненко"}, {"Смирнов"}, {"Иванцов", "Кузнецов"}};
    l.group = 2;
    // Students window (kind 3), all sections, from the first row of group 3.
    std::vector<std::pair<int, int>> found;  // (group, row)
    for (int i = 0; i < 3; ++i) {
        const auto r = Next(l, "иван", 3, 0, 1);
        ASSERT_TRUE(r.second.isEmpty()) << r.second.toStdString();
        found.push_back({l.group, r.first});
    }
    EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{2, 2}, {4, 1}, {0, 1}}));
    EXPECT_EQ(Next(l, "иван", 3, 0, 1), std::make_pair(0, QString("Поиск завершен.")));
    EXPECT_EQ(l.group, 2);  // back in the group where the pass began
    // The empty group was passed over without stopping there.
    EXPECT_EQ(l.chosenGroups, (std::vector<int>{3, 4, 0, 1, 2}));
}

TEST_F(SearchTest, AllGroupsWithoutMatchEndsNotFound)
{
    FakeList l;
    l.groups = {{"Петров"}, {"Сидоров", "Смирнов"}};
    EXPECT_EQ(Next(l, "иван", 0, 0, 1), std::make_pair(0, QString("Поиск завершен. Образец не найден")));
    EXPECT_EQ(l.group, 0);
}

TEST_F(SearchTest, GroupedBookWithoutGroupsIsEmpty)
{
    FakeList l;
    EXPECT_EQ(Next(l, "иван", 3, 0, 1).second, QString("Справочник пуст! Поиск невозможен."));
    EXPECT_EQ(Next(l, "иван", 0, 0, 0).second, QString("Справочник пуст! Поиск невозможен."));
}

TEST_F(SearchTest, AllGroupsWithOneGroupSearchesItsList)
{
    FakeList l = OneList({"Петров", "Иванов"});
    EXPECT_EQ(Next(l, "иван", 3, 0, 1), std::make_pair(2, QString()));
    EXPECT_EQ(Next(l, "иван", 3, 0, 1), std::make_pair(0, QString("Поиск завершен.")));
}

}  // namespace
