/*
 * Checks the built-in sample lists, each a flat run of values in which row r, column c of a list w
 * wide stands at r * w + c. One table of getters with their widths and row counts drives the check
 * of length and value kinds, and the other tests read single positions by that same arithmetic.
 * The two subject lists form one numbering, the second going on where the first ends. Nothing is
 * shared between the tests: each calls the getters itself.
 */
#include "data/sample/sample_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using sample::Value;
using sample::ValueList;

// std::get throws when the value holds another kind, so reading a column as the wrong kind fails
// the test rather than converting.
QString Text(const Value& v) { return std::get<QString>(v); }
int Int(const Value& v) { return std::get<std::int16_t>(v); }

// width * rows must equal the length of the flat list; width also tells IsTextColumn which layout
// applies.
struct Source {
    const char* name;
    std::function<ValueList()> get;
    int width;
    int rows;
};

const Source kSources[] = {
    {"GetSampleSubjectRows1", GetSampleSubjectRows1, 3, 80},
    {"GetSampleSubjectRows2", GetSampleSubjectRows2, 3, 94},
    {"GetSampleWorkloadRows1", GetSampleWorkloadRows1, 11, 101},
    {"GetSampleWorkloadRows2", GetSampleWorkloadRows2, 11, 149},
    {"GetSampleGradeRows1", GetSampleGradeRows1, 14, 101},
    {"GetSampleGradeRows2", GetSampleGradeRows2, 14, 109},
    {"GetSampleGradeRows3", GetSampleGradeRows3, 14, 86},
};

bool IsTextColumn(int width, int column) {
    if (width == 3) return column < 2;
    return column >= 3 && column <= 6;  // NAIM, NAIMKZ, CH, CHKZ
}

// The length is asserted first, then i % width gives the column: in a list 14 wide, position 19 is
// column 5 of the second row, a text.
TEST(SampleRows, LengthsKindsAndFreshLists) {
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        ValueList a = s.get();
        ASSERT_EQ(int(a.size()), s.width * s.rows);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::holds_alternative<QString>(a[i]), IsTextColumn(s.width, int(i % s.width)))
                << "position " << i;
        ValueList b = s.get();
        EXPECT_EQ(a, b);
        // Changing one list must reach neither the list taken earlier nor a later call.
        a[0] = Value(QStringLiteral("changed"));
        EXPECT_EQ(b, s.get());
    }
}

TEST(SampleRows, PositionsNamedByTheirOwners) {
    const ValueList w1 = GetSampleWorkloadRows1();
    EXPECT_EQ(Int(w1[0]), 1);
    EXPECT_EQ(Text(w1[5]), "60");
    // The last value: 101 rows of 11 make 1111 values, so the last index is 1110.
    EXPECT_EQ(Int(w1[1110]), 0);

    const ValueList w2 = GetSampleWorkloadRows2();
    EXPECT_EQ(Int(w2[0]), 102);
    EXPECT_EQ(Text(w2[5]), "");
    // 16 = 11 + 5, column 5 of the second row.
    EXPECT_EQ(Text(w2[16]), "6 недель");
    EXPECT_EQ(Int(w2[1638]), 3);

    const ValueList g1 = GetSampleGradeRows1();
    EXPECT_EQ(Int(g1[0]), 1);
    EXPECT_EQ(Text(g1[5]), "60");
    EXPECT_EQ(Int(g1[1413]), 0);

    const ValueList g2 = GetSampleGradeRows2();  // last row: student 6, subject 129, SORT 210, grade 5
    // 108 full rows of 14 come before the last one: 108 * 14 = 1512.
    const int l2 = 1512;
    EXPECT_EQ(Int(g2[l2 + 0]), 210);
    EXPECT_EQ(Int(g2[l2 + 1]), 6);
    EXPECT_EQ(Int(g2[l2 + 2]), 129);
    EXPECT_EQ(Int(g2[l2 + 7]), 5);
    EXPECT_EQ(Int(g2[l2 + 12]), 1);

    const ValueList g3 = GetSampleGradeRows3();  // last row: student 6, subject 168, SORT 296, grade 4
    const int l3 = 1190;
    EXPECT_EQ(Int(g3[l3 + 0]), 296);
    EXPECT_EQ(Int(g3[l3 + 1]), 6);
    EXPECT_EQ(Int(g3[l3 + 2]), 168);
    EXPECT_EQ(Int(g3[l3 + 7]), 4);
}

TEST(SampleRows, StoredTextsKeptExactly) {
    const ValueList s1 = GetSampleSubjectRows1();
    const ValueList s2 = GetSampleSubjectRows2();
    // Ids 1 to 80 are read from the first list and 81 to 174 from the second, so id 111 starts at
    // (111 - 81) * 3 = 90 there. Other ids would index outside the lists.
    auto naim = [&](int id, int col) {
        return id <= 80 ? Text(s1[(id - 1) * 3 + col]) : Text(s2[(id - 81) * 3 + col]);
    };
    const QString arch = QStringLiteral("Компьютерлік жүйелер архитектурасы");
    EXPECT_EQ(naim(20, 1), arch + "\r\n" + arch);
    // Two copies of 34 characters and the two of the line break: 34 + 2 + 34 = 70.
    EXPECT_EQ(naim(20, 1).size(), 70);
    // Run-together words, stray quotes and full stops are expected as stored, so tidying the data
    // fails here.
    EXPECT_EQ(naim(65, 0), "Основы бухгалтерскогоучета");
    EXPECT_EQ(naim(7, 1), "Аудиториялық сағат, соның ішінде:");
    EXPECT_EQ(naim(9, 1), "оқу практикасы");
    EXPECT_EQ(naim(55, 0).size(), 187);
    EXPECT_EQ(naim(55, 1).size(), 154);
    EXPECT_EQ(naim(111, 0),
              "Выполнение работ по рабочей профессии \"Замерщик на топографо-геодезических и "
              "маркшейдерских работах\"");
    EXPECT_TRUE(naim(111, 1).startsWith("«Топографиялық"));
    EXPECT_EQ(naim(158, 1), "Әлеуметтік-тұрмыстық бағдарлау\"\"\"");
    EXPECT_EQ(naim(157, 1), "Мінез-құлық мәдениеті.");
    EXPECT_EQ(naim(152, 0), "Человек.Общество.Право.");
    EXPECT_EQ(naim(174, 0), "Счет");
    EXPECT_EQ(naim(174, 1), "Гол");

    std::set<QString> ru, kz;
    std::set<int> headers;
    for (int id = 1; id <= 174; ++id) {
        ru.insert(naim(id, 0));
        kz.insert(naim(id, 1));
        const ValueList& l = id <= 80 ? s1 : s2;
        if (Int(l[(id <= 80 ? id - 1 : id - 81) * 3 + 2])) headers.insert(id);
    }
    // A set drops duplicates, so 174 entries mean that no two subjects share a name in that
    // language.
    EXPECT_EQ(ru.size(), 174u);
    EXPECT_EQ(kz.size(), 174u);
    EXPECT_EQ(headers, (std::set<int>{1, 2, 3, 5, 6, 7, 8, 28, 31, 34, 38, 41, 46, 56, 67, 69, 72, 74,
                                      76, 79, 86, 97, 101, 105, 108, 111, 114, 118}));
}

TEST(SampleRows, HoursOfSchoolRowsAreTheCyrillicLetter) {
    const ValueList g3 = GetSampleGradeRows3();
    for (int r = 0; r < 86; ++r) {
        // U+0445 looks just like the Latin x but compares unequal to it.
        EXPECT_EQ(Text(g3[r * 14 + 5]), QString(QChar(0x0445)));
        EXPECT_NE(Text(g3[r * 14 + 5]), "x");
    }
}

}  // namespace
