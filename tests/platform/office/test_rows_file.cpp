// The file in which a long list's rows reach the office: every cell comes back as it was written.
#include "platform/office/memory_office.h"
#include "rows_cases.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace office;

namespace {

// The rows as a sheet holds them: every row as wide as the widest.
Block Padded(Block rows)
{
    size_t width = 0;
    for (const Row& r : rows)
        width = std::max(width, r.size());
    for (Row& r : rows)
        r.resize(width);
    return rows;
}

}  // namespace

TEST(RowsFile, EveryCellComesBackAsItWasWritten)
{
    const Block rows = test::TrickyRows(true);
    RowsFile file;
    file.Append(Block(rows.begin(), rows.begin() + 10));
    file.Append(Block(rows.begin() + 10, rows.end()));
    file.Finish();
    EXPECT_EQ(file.RowCount(), int(rows.size()));

    // Read back in blocks of three rows.
    Block read;
    int expectedFirst = 1;
    RowsFile::Read(file.Path(), 3, [&](int first, const Block& block) {
        EXPECT_EQ(first, expectedFirst);
        EXPECT_LE(block.size(), 3u);
        expectedFirst += int(block.size());
        for (const Row& r : block)
            read.push_back(r);
    });
    // The very long text is kept apart, an empty cell in its place.
    ASSERT_EQ(file.TextsApart().size(), 1u);
    const RowsFile::Apart& apart = file.TextsApart()[0];
    ASSERT_LE(apart.row, int(rows.size()));
    ASSERT_EQ(apart.column, 2);
    EXPECT_EQ(apart.text, rows[apart.row - 1][1].text);
    EXPECT_GT(apart.text.size(), RowsFile::kLongestText);
    ASSERT_EQ(read.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        Row expected = rows[r];
        if (int(r) + 1 == apart.row)
            expected[1] = CellValue();
        EXPECT_EQ(read[r], expected) << "row " << r + 1;
    }

    // An office that cannot read the file itself takes the rows block by block.
    MemoryOffice memory;
    auto doc = memory.NewSpreadsheetFromRows(file);
    const Block padded = Padded(rows);
    EXPECT_EQ(doc->SheetAt(0).Values(Range{1, 1, int(padded.size()), int(padded[0].size())}), padded);
    EXPECT_EQ(doc->SheetCount(), 1);
    using Holds = RowsFile::Holds;
    EXPECT_EQ(file.Columns(), (std::vector<Holds>{Holds::Numbers, Holds::Both, Holds::Both, Holds::Both}));
    RowsFile texts;
    texts.Append(test::TrickyRows(false));
    EXPECT_EQ(texts.Columns(), (std::vector<Holds>{Holds::Numbers, Holds::Texts, Holds::Texts, Holds::Texts}));
}

// A sheet that lacks rows or columns of the file is refused before anything more is written.
TEST(RowsFile, ASheetShortOfTheFileIsRefused)
{
    RowsFile file;
    file.Append({{}, {CellValue(1), CellValue(QStringLiteral("Ержан"))}, {CellValue(2), CellValue(), CellValue(QStringLiteral("x"))}});
    file.Finish();
    struct Case {
        const char* name;
        Block held;   // what the sheet holds from row 1
        bool refused;
    } cases[] = {
        {"all", {{}, {CellValue(1), CellValue(QStringLiteral("Ержан"))}, {CellValue(2), CellValue(), CellValue(QStringLiteral("x"))}}, false},
        {"last row missing", {{}, {CellValue(1), CellValue(QStringLiteral("Ержан"))}}, true},
        {"last column missing", {{}, {CellValue(1), CellValue(QStringLiteral("Ержан"))}, {CellValue(2)}}, true},
        {"nothing", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryOffice memory;
        auto doc = memory.NewSpreadsheet();
        if (!c.held.empty())
            doc->SheetAt(0).SetValues(1, 1, c.held);
        try {
            file.Complete(doc->SheetAt(0));
            EXPECT_FALSE(c.refused);
        } catch (const Error& e) {
            EXPECT_TRUE(c.refused) << e.description().toStdString();
            EXPECT_EQ(e.number(), kErrOperation);
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Строки прочитаны не все"))) << e.description().toStdString();
        }
    }
}

TEST(RowsFile, TakesNoDatesAndGoesWithItsObject)
{
    QString path;
    {
        RowsFile file;
        path = file.Path();
        EXPECT_TRUE(QFileInfo::exists(path));
        try {
            file.Append({{CellValue(QDate(2024, 6, 28))}});
            ADD_FAILURE() << "a date was taken";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kErrOperation);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}
