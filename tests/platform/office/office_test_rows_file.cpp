// A long list's rows handed to the real LibreOffice as one file: the new spreadsheet holds every
// cell as it was written (texts stay texts whatever they look like, numbers stay numbers), in
// columns of texts and in columns that hold both.
#include "platform/office/office.h"
#include "rows_cases.h"

#include <gtest/gtest.h>

using namespace office;

class RowsFileReal : public ::testing::TestWithParam<bool> {};

TEST_P(RowsFileReal, TheOfficeReadsEveryCellAsItWasWritten)
{
    const Block rows = test::TrickyRows(GetParam());
    RowsFile file;
    file.Append(rows);
    file.Finish();
    auto doc = LibreOffice().NewSpreadsheetFromRows(file);
    ASSERT_EQ(doc->SheetCount(), 1);
    Sheet& sheet = doc->SheetAt(0);
    const Block read = sheet.Values(Range{1, 1, int(rows.size()), 4});
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < 4; ++c) {
            const CellValue expected = c < rows[r].size() ? rows[r][c] : CellValue();
            EXPECT_EQ(read[r][c], expected) << "row " << r + 1 << ", column " << c + 1 << ": "
                                            << ShownText(expected).toStdString() << " read as "
                                            << ShownText(read[r][c]).toStdString();
        }
    EXPECT_EQ(sheet.UsedRange(), (Range{3, 1, int(rows.size()), 4}));
    doc->Close();
}

INSTANTIATE_TEST_SUITE_P(Columns, RowsFileReal, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Mixed" : "TextsApart"; });
