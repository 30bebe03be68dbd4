/*
 * Turns the list of a registration book into a spreadsheet: the user ticks columns, and the layout
 * made from the ticks, the column set and the list's texts goes to RunExport. ExportBook sees the
 * book only through ExportableBook; WindowBook adapts the window to it, and RegisterBookExport
 * hands the export to the window class. Output column j is list column j throughout, while
 * position 0, the hidden key in the list, becomes the row number on the sheet. The ticks come back
 * through the shared app::UrDialResult.
 */
#include "books/book_export.h"

#include "books/column_chooser.h"
#include "books/registration_book_window.h"
#include "books/sheet_export.h"
#include "refbook/list_view.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

#include <QDir>

namespace books {

// Starts at 1 to leave out the key column, so element j - 1 of the result is output column j. A
// group without grades adds nothing, and a missing alignment or flag counts as 0 or false.
std::vector<OutputColumn> FlattenBookColumns(const BookColumnSet& columns)
{
    std::vector<OutputColumn> out;
    const int k = int(columns.captions.size()) - 1;
    for (int i = 1; i <= k; ++i) {
        if (columns.gradePos > 0 && i == columns.gradePos) {
            for (int g = 0; g < columns.gradeCaptions.size(); ++g)
                out.push_back({columns.gradeCaptions[g],
                               g < int(columns.gradeAlignments.size()) ? columns.gradeAlignments[g] : 0, true, true, false});
        } else {
            out.push_back({columns.captions[i], i < int(columns.alignments.size()) ? columns.alignments[i] : 0, false,
                           i < int(columns.numeric.size()) && columns.numeric[i],
                           i < int(columns.identifying.size()) && columns.identifying[i]});
        }
    }
    return out;
}

// The first column of the group decides for all of it. With grades at 8 to 10, ticks on 8 and 10
// format those two; ticks on 9 and 10 alone format none. Position 0 stays false.
std::vector<bool> GradeFormatted(const std::vector<OutputColumn>& columns, const std::vector<bool>& chosen)
{
    std::vector<bool> formatted(columns.size() + 1, false);
    bool inGroup = false;
    bool firstChosen = false;
    for (int j = 1; j <= int(columns.size()); ++j) {
        const bool isChosen = j < int(chosen.size()) && chosen[j];
        if (!columns[j - 1].grade) {
            inGroup = false;
            continue;
        }
        if (!inGroup) {
            inGroup = true;
            firstChosen = isChosen;
        }
        formatted[j] = firstChosen && isChosen;
    }
    return formatted;
}

bool ExportBook(const ExportableBook& book, bool ooo)
{
    const BookColumnSet set = book.BookColumnsForExport();
    const std::vector<OutputColumn> columns = FlattenBookColumns(set);
    const int n = int(columns.size());
    const QString caption = book.BookTitle();
    const office::Suite suite = ooo ? office::Suite::OpenOffice : office::Suite::MicrosoftOffice;

    app::UrDialMode = 3;
    ColumnChooserDialog chooser(book.Parent());
    // The chooser gets the captions unflattened, with the group apart, yet its ticks are read
    // below as positions 0 to n of the flattened columns.
    chooser.univers(set.captions, QStringLiteral("PFM0"), set.gradePos, QStringLiteral("Итоговые оценки"), 0, true, true,
                    set.gradeCaptions);
    if (!ShowColumnChooser(chooser)) {
        shell::SetStatusText(QStringLiteral("Печатная форма не создана."));
        // A cancelled chooser returns true as well, so the result does not tell whether a file was
        // made.
        return true;
    }
    app::UrDialResult = NormaliseTicks(app::UrDialResult, n + 1);
    const std::vector<bool> chosen = ChosenPositions(app::UrDialResult);
    shell::SetStatusText(BookExportTexts().creating);

    // The Microsoft choice writes every row; OpenOffice.org the selected ones when two or more
    // are, else every row (an unselected book is the usual state).
    std::vector<int> rows;
    if (ooo) {
        rows = RowsBySelection(book.RowCount(), book.SelectedRows(), true);
    } else {
        rows.resize(book.RowCount());
        for (int r = 0; r < book.RowCount(); ++r)
            rows[r] = r;
    }

    SheetLayout layout;
    layout.suite = suite;
    layout.title = caption;
    layout.chosen = chosen;
    layout.bookCells = true;
    layout.pageSetup = BookPageSetup(caption);
    layout.headers << QStringLiteral("№ п.п");
    // One place more than there are columns: position 0 is the row number, hence columns[j - 1]
    // beside index j below.
    layout.alignments.assign(n + 1, 0);
    layout.widths.resize(n + 1);
    layout.rotatedHeader.assign(n + 1, false);
    layout.numeric.assign(n + 1, false);
    layout.identifying.assign(n + 1, false);
    layout.identifying[0] = true;
    const std::vector<bool> gradeFormat = GradeFormatted(columns, chosen);
    for (int j = 1; j <= n; ++j) {
        layout.headers << columns[j - 1].caption;
        layout.alignments[j] = columns[j - 1].alignment;
        layout.numeric[j] = columns[j - 1].numeric;
        layout.identifying[j] = columns[j - 1].identifying;
        // The two formats measure widths in different units, so the pairs of numbers cannot be
        // exchanged.
        if (ooo)
            layout.widths[j] = gradeFormat[j] ? 2600 : 3000;
        else
            layout.widths[j] = gradeFormat[j] ? 18 : 30;
        // The disciplines' headings turned in both formats: a column 2.6 cm wide holds few of
        // their words on a line, and a turned one as long a word as the heading row is high.
        layout.rotatedHeader[j] = gradeFormat[j];
    }
    // On paper both formats are laid out alike: the columns sized to their texts (a long text
    // wrapped between its words, none cut at its column's edge), the rows fitted to them, the
    // page's margins 1 cm.
    layout.wrapTexts = true;
    layout.sizeToTexts = TextSizing{};
    // Relies on pageSetup having been filled from BookPageSetup above.
    layout.pageSetup->margins = 1000;
    // Counted before the row list is moved into the callback, which leaves it empty here. The
    // callback turns sheet row r into list row rows[r] and holds the book by reference, so the
    // book must outlive its use.
    const int rowCount = int(rows.size());
    layout.rows = std::make_shared<TextRowSource>(rowCount, n, [&book, rows = std::move(rows)](int r, int j) {
        return book.RowText(rows[r], j);
    });

    ExportJob job;
    job.suite = suite;
    job.texts = BookExportTexts();
    job.templates = {QDir(TemplateFolder()).filePath(QStringLiteral("Справочники (шаблон)") +
                                                     office::SpreadsheetTemplateExtension(suite))};
    job.layoutTemplateIndex = 0;
    if (ooo) {
        job.sheetName = caption;
    } else {
        // MakeSheetName gets a copy, as the unchanged caption is still needed for the file name.
        QString name = caption;
        job.sheetName = MakeSheetName(name);
    }
    job.fileBase = FileNameOfCaption(caption);
    // Both counts are read while the layout is whole, since the callback below moves it out.
    job.rowCount = layout.RowCount();
    job.columnCount = layout.OutputColumns();
    // Good for one call only: the layout is moved out and is a local of this function, so
    // RunExport has to be done with the callback before it returns.
    job.layout = [&layout](bool templateOpened) {
        layout.alignmentFromTemplate = templateOpened;
        return std::move(layout);
    };
    job.parent = book.Parent();
    RunExport(job);
    return true;
}

namespace {

// The registration-book window as the export reads it.
class WindowBook final : public ExportableBook {
public:
    explicit WindowBook(RegistrationBookWindow& w) : w_(w) {}
    QString BookTitle() const override { return w_.windowTitle(); }
    BookColumnSet BookColumnsForExport() const override
    {
        BookColumnSet set;
        const BookColumnTable& t = w_.Table;
        // The entries include the blank placeholder of the grades, which keeps all four lists in
        // step with gradePos.
        for (const BookEntry& e : t.entries) {
            set.captions << e.caption;
            set.alignments.push_back(e.alignment);
            set.numeric.push_back(e.sortKind == 1);
            set.identifying.push_back(IdentifiesRow(e.field));
        }
        set.gradePos = t.gradePos;
        for (const BookEntry& g : t.grades) {
            set.gradeCaptions << g.caption;
            set.gradeAlignments.push_back(g.alignment);
        }
        return set;
    }
    // A window without a list counts as an empty book: no rows, blank texts and no selection.
    int RowCount() const override { return w_.Лист ? w_.Лист->Count() : 0; }
    QString RowText(int row, int listColumn) const override { return w_.Лист ? w_.Лист->SubItem(row, listColumn) : QString(); }
    std::vector<int> SelectedRows() const override { return w_.Лист ? w_.Лист->SelectedRows() : std::vector<int>{}; }
    QWidget* Parent() const override { return &w_; }

private:
    RegistrationBookWindow& w_;
};

}  // namespace

void RegisterBookExport()
{
    // The temporary WindowBook lives until ExportBook returns, which covers the references taken
    // there.
    RegistrationBookWindow::SetExporter([](RegistrationBookWindow& window, bool ooo) { return ExportBook(WindowBook(window), ooo); });
}

}  // namespace books
