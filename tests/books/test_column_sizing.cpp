// The columns of a book sized to their texts in the office's font (Liberation Sans, 10 points),
// for a landscape A4 page with margins of 1 cm: every text held in the lines planned, no column
// narrower than its widest word, the same widths whichever format the sheet is for.
#include "books/book_export.h"
#include "books/sheet_export.h"
#include "college_book.h"

#include <gtest/gtest.h>

using namespace books;

namespace {

const office::CellFont kFont{QStringLiteral("Liberation Sans"), 10, false};
const PrintedPage kPage{27700, 19000 - 1500};

// The layout the book export makes of a book, every column chosen.
SheetLayout LayoutOf(const test::FakeBook& book, office::Suite suite)
{
    const std::vector<OutputColumn> columns = FlattenBookColumns(book.set);
    const int n = int(columns.size());
    SheetLayout layout;
    layout.suite = suite;
    layout.chosen.assign(n + 1, true);
    layout.headers << QStringLiteral("№ п.п");
    layout.rotatedHeader.assign(n + 1, false);
    layout.identifying.assign(n + 1, false);
    layout.identifying[0] = true;
    for (int j = 1; j <= n; ++j) {
        layout.headers << columns[size_t(j - 1)].caption;
        layout.rotatedHeader[j] = columns[size_t(j - 1)].grade;
        layout.identifying[j] = columns[size_t(j - 1)].identifying;
    }
    layout.sizeToTexts = TextSizing{};
    layout.rows = std::make_shared<TextRowSource>(book.RowCount(), n, [&book](int r, int j) { return book.RowText(r, j); });
    return layout;
}

}  // namespace

// The college's book with its longest texts, and a short book that fits its page: each column
// holds each of its texts in the lines planned (the long speciality wrapped between its words,
// the 45-letter surname whole), its heading's words and the widest of its texts' words; a
// column without texts keeps room to sign in; the rows that take more lines are those told to be
// fitted; and the .xls gets the widths of the .ods.
TEST(ColumnSizing, EveryTextHeldInThePlannedLinesAlikeInBothFormats)
{
    OneLineTexts cells(kFont);
    OneLineTexts headings(office::CellFont{kFont.family, kFont.points, true});
    ASSERT_TRUE(cells.Usable()) << "the office's font Liberation Sans is not installed";

    test::FakeBook shortBook;
    shortBook.set.captions = {"", "Регистрационный номер", "Фамилия", "Имя", "Подпись"};
    shortBook.set.alignments = {0, 1, 0, 0, 0};
    shortBook.set.numeric = {false, true, false, false, false};
    shortBook.set.identifying = {false, true, true, true, false};
    shortBook.rows = {{"24000", "Константинопольская", "Александра", ""}, {"24001", "Жолдасбекова", "Айгерим", ""}};
    const struct {
        const char* name;
        test::FakeBook book;
        int mostLines;    // of the plan
        bool across;      // runs over several pages across
    } cases[] = {
        {"college", test::CollegeBook(QStringLiteral("Книга ЭО-21"), {QStringLiteral("ЭО-21")}, 61, true), 4, true},
        {"short", shortBook, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetLayout layout = LayoutOf(c.book, office::Suite::OpenOffice);
        const std::optional<SizedColumns> sized = SizeColumnsToTexts(layout, kFont, kPage);
        ASSERT_TRUE(sized);
        EXPECT_LE(sized->lines, c.mostLines);
        EXPECT_GT(sized->pages, 0);
        ASSERT_EQ(sized->widths.size(), layout.chosen.size());
        ASSERT_EQ(sized->tallRows.size(), c.book.rows.size());
        // The same widths for the .xls.
        EXPECT_EQ(SizeColumnsToTexts(LayoutOf(c.book, office::Suite::MicrosoftOffice), kFont, kPage)->widths, sized->widths);
        int total = 0;
        for (size_t p = 0; p < sized->widths.size(); ++p) {
            SCOPED_TRACE(layout.headers[qsizetype(p)].toStdString());
            const int width = sized->widths[p];
            total += width;
            if (layout.rotatedHeader[p]) {   // the heading's words run up the column
                EXPECT_EQ(width, sized->turnedWidth);
                continue;
            }
            EXPECT_GE(width, *headings.WidestWord(layout.headers[qsizetype(p)]));
            bool anyText = false;
            for (size_t r = 0; r < c.book.rows.size(); ++r) {
                const QString text = p == 0 ? QString::number(r + 1) : c.book.rows[r][p - 1];
                if (text.isEmpty())
                    continue;
                anyText = true;
                EXPECT_GE(width, *cells.WidestWord(text)) << text.toStdString();
                const int lines = *cells.Lines(text, width);
                EXPECT_LE(lines, sized->lines) << text.toStdString();
                if (lines > 1) {
                    EXPECT_TRUE(sized->tallRows[r]) << text.toStdString();
                }
            }
            if (!anyText) {
                EXPECT_GE(width, TextSizing{}.blank);
            }
        }
        EXPECT_EQ(total > kPage.width * 100 / 60, c.across);
    }
    // The college's speciality of about 120 characters is wrapped; a row of short texts is not
    // fitted in the short book.
    const test::FakeBook college = cases[0].book;
    const std::optional<SizedColumns> sized = SizeColumnsToTexts(LayoutOf(college, office::Suite::OpenOffice), kFont, kPage);
    EXPECT_GE(sized->lines, 2);
    EXPECT_TRUE(sized->tallRows[0]);
    EXPECT_EQ(SizeColumnsToTexts(LayoutOf(shortBook, office::Suite::OpenOffice), kFont, kPage)->tallRows,
              (std::vector<bool>{false, false}));
    // A font that is not here: nothing is sized.
    EXPECT_FALSE(SizeColumnsToTexts(LayoutOf(shortBook, office::Suite::OpenOffice),
                                    office::CellFont{QStringLiteral("Шрифт, которого нет"), 10, false}, kPage));
}
