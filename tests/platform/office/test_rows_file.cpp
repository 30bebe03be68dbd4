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
    ASSERT_EQ(read.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(read[r], rows[r]) << "row " << r + 1;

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
