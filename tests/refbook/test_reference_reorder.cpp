// Moving a curriculum row or a final grade one place: the list renumbered in the order shown,
// the two rows exchanged, all in one transaction.
#include "refbook/reference_reorder.h"

#include "refbook_fixture.h"

#include <vector>

using namespace refbook;
using dao::FieldValue;

namespace {

class ReorderTest : public test::DatabaseFixture {
protected:
    void SetUp() override { OpenNew(1); }

    // Curriculum rows of one group with these SORT values (-1 = Null); their ids in that order.
    std::vector<int> Rows(const std::vector<int>& sorts)
    {
        std::vector<int> ids;
        for (int s : sorts) {
            Exec("INSERT INTO SPNAGR (IDG, IDD, SORT) VALUES (7, 1, ?)", {s < 0 ? FieldValue::Null() : FieldValue(s)});
            ids.push_back(LastId("SPNAGR", "IDN"));
        }
        return ids;
    }
    // The ids in the order the curriculum list shows them.
    std::vector<int> Shown()
    {
        std::vector<int> ids;
        auto rs = AppDatabase->OpenRecordset("SELECT IDN FROM SPNAGR WHERE IDG=7 ORDER BY SPNAGR.SORT", dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            ids.push_back(rs->Fields("IDN").Value().toLong());
        return ids;
    }
};

TEST_F(ReorderTest, MovesByOnePlace)
{
    struct Case {
        std::vector<int> sorts;
        int current;
        int direction;
        std::vector<int> expected;  // positions (from 0) of the original rows, in the new order
        bool written;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, 1, 1, {0, 2, 1, 3}, true},    // down
        {{1, 2, 3, 4}, 2, 0, {0, 2, 1, 3}, true},    // up
        {{1, 2, 3, 4}, 0, 0, {0, 1, 2, 3}, false},   // up from the first row
        {{1, 2, 3, 4}, 3, 1, {0, 1, 2, 3}, false},   // down from the last row
        {{1, 2, 3, 4}, -1, 1, {0, 1, 2, 3}, false},  // no row selected
        {{5, 5, 5}, 0, 1, {1, 0, 2}, true},          // equal SORT values
        {{10, 20, 30}, 2, 0, {0, 2, 1}, true},       // gaps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << " direction " << c.direction);
        Exec("DELETE * FROM SPNAGR WHERE IDG=7");
        const std::vector<int> ids = Rows(c.sorts);
        const std::vector<int> shown = Shown();
        EXPECT_EQ(MoveRowInDatabase(5, shown, c.current, c.direction), c.written);
        std::vector<int> expected;
        for (int p : c.expected)
            expected.push_back(shown[size_t(p)]);
        EXPECT_EQ(Shown(), expected);
        if (c.written) {
            // Dense numbers from 1 in the new order.
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(GetSqlValue("SELECT SORT FROM SPNAGR WHERE IDN=?", "SORT", {FieldValue(expected[i])}).toLong(),
                          int(i) + 1);
        }
    }
}

TEST_F(ReorderTest, NullSortRowsGetAnOrder)
{
    // Null SORT values come first in the list; the move keeps that order for the others.
    Rows({-1, 3, -1, 1});
    const std::vector<int> shown = Shown();
    ASSERT_TRUE(MoveRowInDatabase(5, shown, 3, 0));
    EXPECT_EQ(Shown(), (std::vector<int>{shown[0], shown[1], shown[3], shown[2]}));
    EXPECT_EQ(GetSqlValue("SELECT Count(*) AS n FROM SPNAGR WHERE IDG=7 AND SORT IS NULL", "n").toLong(), 0);
}

TEST_F(ReorderTest, FinalGradesAndFailures)
{
    std::vector<int> ids;
    for (int s : {2, 1}) {
        Exec("INSERT INTO EXAM (ID, IDD, SORT) VALUES (3, 1, ?)", {FieldValue(s)});
        ids.push_back(LastId("EXAM", "IDE"));
    }
    ASSERT_TRUE(MoveRowInDatabase(0, {ids[1], ids[0]}, 0, 1));
    EXPECT_EQ(GetSqlValue("SELECT SORT FROM EXAM WHERE IDE=?", "SORT", {FieldValue(ids[0])}).toLong(), 1);
    EXPECT_EQ(GetSqlValue("SELECT SORT FROM EXAM WHERE IDE=?", "SORT", {FieldValue(ids[1])}).toLong(), 2);
    // Other windows have no order of their own.
    EXPECT_FALSE(MoveRowInDatabase(3, {ids[1], ids[0]}, 0, 1));
}

}  // namespace
