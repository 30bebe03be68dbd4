#pragma once
// The engine that the list export and the book export share: the sheet is laid out in memory
// (header, data rows, widths, alignments, the chosen columns) and sent to the office in blocks,
// then the unchosen columns are deleted in runs, the title and borders are drawn, and the file is
// saved under the first free name and handed to the desktop's viewer.
#include "platform/office/office.h"

#include <QString>
#include <QStringList>
#include <QStringView>

class QFontMetricsF;
class QWidget;

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace books {

// ---- Small rules shared by both exports -------------------------------------------------------

// Removes "/", "\", "?", ":" and "*", then keeps at most 31 characters.
QString MakeSheetName(QString& name);
QString TruncateTo31(const QString& name);

// The column mask: the answer trimmed, padded with "1" to count characters and cut there;
// position p is chosen when its digit is not 0 (a non-digit reads 0).
QString NormaliseTicks(const QString& answer, int count);
std::vector<bool> ChosenPositions(const QString& normalised);

// Which rows go out: exactly one selected: all; two or more: those; none: none (list export).
// The count stops at two, as the list is walked in order.
std::vector<int> RowsBySelection(int rowCount, const std::vector<int>& selectedRows, bool noneGivesAll);

// Cell texts: every CR LF pair as one blank, and a tab or another control character that prints
// as nothing as a blank (PrintableText).
QString OneLine(const QString& text);
// The Excel value of a list cell: text when it reads as a number and begins with "0", else what
// Excel makes of the text.
office::CellValue ListExcelValue(const QString& text);
// The Excel value of a book cell: a number only for a number text of at most 6 characters that
// does not begin with "0"; every other text stays text exactly as shown.
office::CellValue BookExcelValue(const QString& text);

// Whether a column of this field names its row on paper: the student's names, the registration
// numbers and the series and numbers of the blanks.
bool IdentifiesRow(const QString& field);

// A file name made of a caption: \ / : * ? " < > | as blanks, runs of blanks as one, trimmed.
QString FileNameOfCaption(const QString& caption);
// "Документы" in the program folder, else the program folder.
QString OutputFolder();
// base + ext, else base + " (1)" + ext, " (2)", ... the first that does not exist in folder.
QString FirstFreeFileName(const QString& folder, const QString& base, const QString& extension);
// The folder of the spreadsheet templates ("Zivarev Iva" in the program folder).
QString TemplateFolder();

// ---- The rows -------------------------------------------------------------------------------

// Takes an exported row: the row's index and the texts of its positions 1..N (a row with fewer
// texts has the rest empty).
using TakeRow = std::function<void(int row, const std::vector<QString>& texts)>;

// A block of exported rows, ready to be read. What the block needs of a window (a list's texts,
// the keys of its rows in the file) it took when it was made, on the window's thread; Read runs
// on a thread of the export's own while the window's thread waits (ui::LongWork::Call), and
// touches no window nor anything a window holds. It may read the open file: the lists do not
// read it meanwhile.
class RowBlock {
public:
    virtual ~RowBlock() = default;
    // Hands the block's rows to `take`, in order.
    virtual void Read(const TakeRow& take) = 0;
};

// The texts of a block of rows held in one buffer.
class HeldRows final : public RowBlock {
public:
    // The rows first .. first + count - 1, each with the texts of positions 1..n.
    HeldRows(int first, int count, int n) : first_(first), count_(std::max(0, count)), n_(std::max(0, n)) {}
    // Room for so many characters and texts.
    void Reserve(qsizetype characters, size_t texts)
    {
        chars_.reserve(characters);
        ends_.reserve(texts);
    }
    // The texts of the rows, row after row: n of them each.
    void Add(QStringView text)
    {
        chars_.append(text);
        ends_.push_back(chars_.size());
    }
    void Read(const TakeRow& take) override;

private:
    int first_;
    int count_;
    int n_;
    QString chars_;
    std::vector<qsizetype> ends_;
};

// The exported rows, handed out a block at a time, so that the sheet is written in blocks
// straight from the list and a long list is never held a second time.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int RowCount() const = 0;
    // The exported rows first .. first + count - 1 as a block; on the window's thread.
    virtual std::unique_ptr<RowBlock> Block(int first, int count) = 0;
    // A block made and read here.
    void ReadRows(int first, int count, const TakeRow& take)
    {
        if (const std::unique_ptr<RowBlock> block = Block(first, count))
            block->Read(take);
    }
    // The flag (the export's "Отмена") at which ReadAside stops; null: none.
    void StopAt(const std::atomic<bool>* stop) { stop_ = stop; }
    // Reads the rows first .. first + count - 1 on a thread of their own while the window's thread
    // waits (ui::LongWork::Call), kRowsPerRead at a time (each part made here, on the window's
    // thread), handing them to `take` there, and then calls `then` there. Once the stop flag is
    // raised no other part is read nor `then` called: false.
    bool ReadAside(int first, int count, const TakeRow& take, const std::function<void()>& then = {});

private:
    const std::atomic<bool>* stop_ = nullptr;
};

// Rows read at a time by ReadAside: "Отмена" waits for so many at most (a few milliseconds from
// a file, even a slow one takes them in one query).
constexpr int kRowsPerRead = 250;

// Rows read text by text: text(row, position) for the rows 0..count - 1 and positions 1..n, on
// the window's thread as each block is made.
class TextRowSource final : public RowSource {
public:
    TextRowSource(int count, int n, std::function<QString(int row, int position)> text)
        : count_(count), n_(n), text_(std::move(text)) {}
    int RowCount() const override { return count_; }
    std::unique_ptr<RowBlock> Block(int first, int count) override;

private:
    int count_;
    int n_;
    std::function<QString(int row, int position)> text_;
};

// Rows written to the office in one call: about ten thousand, a block of that size costs the
// bridge a few tens of megabytes at the widest lists.
constexpr int kRowsPerBlock = 10000;

// Sheet sizes the file formats take: rows including the four above the data.
constexpr int kXlsRows = 65536;
constexpr int kXlsColumns = 256;
constexpr int kOdsRows = 1048576;

// ---- The sheet ------------------------------------------------------------------------------

// How the columns of a book are sized to their texts (SizeColumnsToTexts), in hundredths of a
// millimetre: alike in both formats.
struct TextSizing {
    int blank = 3000;                  // a column without texts: room to write or sign in
    std::vector<int> turned = {2600, 2000, 1600};   // a column whose heading is turned, widest first
    int mostLines = 4;                 // the most lines the widths are planned for
};

struct SheetLayout {
    office::Suite suite = office::Suite::OpenOffice;
    QString title;
    // Positions 0..N: 0 the numbering column, p the sheet column p + 1 while filling.
    std::vector<bool> chosen;
    QStringList headers;                 // "№ п.п" and the captions
    std::vector<int> alignments;         // 0 left, 1 right, 2 centre; position 0 unused
    std::vector<std::optional<double>> widths;  // Excel: characters; Calc: hundredths of a mm
    std::vector<bool> rotatedHeader;     // Excel: the header turned 90 degrees
    double rotatedRowHeight = 100;       // points, row 4 when a header is turned
    std::shared_ptr<RowSource> rows;     // the exported rows, texts of positions 1..N
    bool bookCells = false;              // Excel cell-text rule of the books (else the lists')
    // Positions 0..N: the column holds numbers, which Excel's cells take as numbers by the rule
    // above; every other column holds texts and its cells stay texts whatever they begin with.
    std::vector<bool> numeric;
    // Positions 0..N: the column names its row ("№ п.п", the name, registration and blank numbers):
    // printed at the left of every page when the sheet runs over several pages across.
    std::vector<bool> identifying;
    // The data cells wrap in both formats (Excel's always do), and the rows whose texts may take
    // more than one line are fitted to them: no text is cut at its column's edge.
    bool wrapTexts = false;
    // The columns are sized to their texts, alike in both formats (SizeColumnsToTexts), when the
    // sheet's page is set (pageSetup) and its font can be measured; else they keep `widths`.
    std::optional<TextSizing> sizeToTexts;
    // How the sheet prints; nullopt leaves the page as the document has it (a template's own).
    std::optional<office::PageSetup> pageSetup;
    // The data rows are in the sheet already: the document was made of them (WriteRows).
    bool rowsWritten = false;

    // Template handling: the list export's own template gives widths, header, alignments, title
    // and the layout of row 2; the book's template only the alignments.
    bool layoutFromTemplate = false;
    bool alignmentFromTemplate = false;
    // Row 2 (lists): nullopt leaves it alone; collapseRow2 makes it 0 high.
    std::optional<QString> row2Prefix;   // appended to the cell's present text
    std::optional<QString> row2Text;     // replaces it
    bool row2Used = false;
    bool collapseRow2 = false;
    bool excelTitleFormat = true;        // bold, wrapped, 14 pt (Excel)

    int OutputColumns() const;           // C / M
    int RowCount() const { return rows ? rows->RowCount() : 0; }
};

// The page of a printed book or list: landscape, the title and the heading (rows 1 to 4) on
// every page, the caption above and the page number below. The size it prints at and the pages
// across follow from the sheet's columns (PlanPrint) when it is filled.
office::PageSetup BookPageSetup(const QString& caption);

// Printed text is never smaller than this, in points.
constexpr double kLeastPrintedPoints = 6;

// How a sheet prints. A sheet that fits its page prints at its size; a wider one is made smaller,
// down to the scale at which its smallest text prints at kLeastPrintedPoints; what is wider still
// runs over several pages across, each with the first titleColumns columns at its left: as many
// of the columns that name the row as the least scale lets repeat, at the largest scale that still
// repeats them all and needs no more pages across than the least scale. (Wide columns would
// otherwise trade the student's names on every page for a larger print.)
// Columns made narrower (narrowTitles): a sheet that runs across pages even at the least scale,
// and that would repeat more columns at the least scale if every column were at most narrowTitles
// wide than it does at its own widths, has its first narrowColumns columns (as many as it would
// then repeat) made at most that wide, their texts wrapping and their rows growing to fit them;
// its plan is that of the narrower columns. Every other column keeps its width, and so does every
// column of a sheet that fits one page at the least scale or repeats as many columns at its own
// widths.
struct PrintPlan {
    int scale = 100;          // percent
    int titleColumns = 0;     // the first so many columns print at the left of every page
    int pagesAcross = 1;
    int narrowColumns = 0;    // the first so many columns are at most narrowTitles wide
    bool operator==(const PrintPlan&) const = default;
};
// widths: the printed columns' widths in hundredths of a millimetre, in order; identifying: which
// of them name the row; pageWidth: the width of the page inside its margins; smallestPoints: the
// size of the smallest text in the sheet; narrowTitles: the width the columns repeated on every
// page may be made (0: none). The columns repeated on every page run from the first to the last
// identifying one that, at the least scale, leaves at least a third of the page to the others.
PrintPlan PlanPrint(const std::vector<int>& widths, const std::vector<bool>& identifying, int pageWidth,
                    double smallestPoints, int narrowTitles = 0);

// Before each block of rows and before the long steps after them: the rows written so far and
// the rows in all; false stops the filling.
using FillProgress = std::function<bool(int done, int total)>;

// Tells the texts that surely take one line in their column, so that only the other rows are
// fitted to their contents: the office's fitting lays out every wrapped cell again and, for
// 10 000 rows, takes longer than the whole rest of the export. A text is measured in the cells'
// font by its characters' advances, with room to spare for the office's rounding and the cell's
// margins; whatever cannot be measured so (another font, a script with a font of its own, a line
// break) counts as more than one line. The same measure tells the lines a text takes wrapped in a
// column, and the column that holds it in so many lines.
class OneLineTexts {
public:
    explicit OneLineTexts(const std::optional<office::CellFont>& font);
    // Whether the font is here as the office names it: without it, no text counts as one line.
    bool Usable() const { return metrics_ != nullptr; }
    // Whether `text` surely takes one line in a column `width` hundredths of a millimetre wide.
    bool OneLine(const QString& text, int width);
    // The width of a column (hundredths of a millimetre) that surely holds `text` on one line;
    // nothing when it cannot be measured.
    std::optional<int> Width(const QString& text);
    // The lines `text` takes in a column `width` wide, wrapped between its words (a word wider
    // than the column broken into as many lines as it fills); nothing when it cannot be measured.
    std::optional<int> Lines(const QString& text, int width);
    // The width of the widest word of `text` (0 for no word).
    std::optional<int> WidestWord(const QString& text);
    // The narrowest column that holds `text` in at most `lines` lines, wrapped between its words,
    // and never narrower than its widest word.
    std::optional<int> WidthInLines(const QString& text, int lines);

private:
    // The text's characters' advances in pixels; nothing when one cannot be measured.
    std::optional<double> Pixels(QStringView text);
    // The width a run of `characters` characters `pixels` long needs.
    int Needed(double pixels, qsizetype characters) const;

    static constexpr int kPixels = 200;
    std::shared_ptr<QFontMetricsF> metrics_;
    double pointsPerPixel_ = 0;
    std::unordered_map<char16_t, float> advances_;
};

// The page a sheet prints on, in hundredths of a millimetre: the room for its cells across and
// down (inside the margins, the page's header and footer).
struct PrintedPage {
    int width = 0;
    int height = 0;
};

// The columns of a sheet sized to their texts (TextSizing), and the rows whose texts may take
// more than one line, which are fitted to them.
struct SizedColumns {
    std::vector<int> widths;       // by position, hundredths of a millimetre; 0 where not chosen
    std::vector<bool> tallRows;    // by exported row
    int lines = 1;                 // the lines planned for the longest texts
    int turnedWidth = 0;           // the width of the columns whose heading is turned
    int pages = 0;                 // the pages the plan expects
};

// Sizes the chosen columns to what they hold, alike for both formats: every text whole, on as
// little paper as it takes. For a number of lines L (1 to TextSizing::mostLines) every column is
// as narrow as holds each of its texts in L lines wrapped between words, never narrower than the
// widest word of its heading (bold) or texts nor than its heading in the lines the heading row
// holds, and no wider than the page leaves beside the columns repeated on every page; a column
// without texts is TextSizing::blank wide, one whose heading is turned one of TextSizing::turned
// (the heading row as high as its headings then need). Of these plans the one whose pages repeat
// the most of the columns that name the row, then the fewest pages (rows and heading rows
// measured as the office fits them), then the largest print, then the fewest lines.
// `font`: the cells' font (headings are measured bold). The rows are read a block at a time,
// `progress` (done 0) asked before each. Nothing when the font cannot be measured, or when
// `progress` stopped it.
std::optional<SizedColumns> SizeColumnsToTexts(const SheetLayout& layout, const office::CellFont& font,
                                               const PrintedPage& page, const FillProgress& progress = {});

// Whether an export's rows go to the office as one file (office::RowsFile) that the document is
// made of, before anything else: a long list into .ods without a template. (The .xls keeps the
// blocks: it holds 65 536 rows at most, and its rows are fitted to their texts as the blocks are
// made.)
bool RowsFirst(office::Suite suite, bool templateExists, int rowCount);
// Writes the exported rows into the file from the sheet's row 5 on (rows 1 to 4 empty), a block at
// a time; false when `progress` stopped it. Throws office::Error when the file cannot be written.
bool WriteRows(const SheetLayout& layout, office::RowsFile& file, const FillProgress& progress = {});

// The office refused how the form prints (its page, the columns repeated on every page, or what
// they are worked out from): a form that prints without them is no print form.
class PrintingRefused : public office::Error {
public:
    using office::Error::Error;
};

// Fills the sheet. A format the office refuses (a merge, a width, ...) is skipped, written to the
// log and named in `skipped` (each once, in the office's words); a page or print layout it
// refuses throws PrintingRefused with its cause; a value it refuses, or an office that has ended,
// throws office::Error. False when `progress` stopped it. Either way short of true the sheet is
// half filled and is to be discarded.
bool FillSheet(office::Sheet& sheet, const SheetLayout& layout, const FillProgress& progress = {},
               QStringList* skipped = nullptr);

// Medium outline and thin inner lines over a block (the Excel path's frame).
void SetExcelBorders(office::Sheet& sheet, const office::Range& range, bool outlineOnly);

// ---- The whole export -----------------------------------------------------------------------

struct ExportTexts {
    QString creating, filling, saving;
    QString doneExcel, doneCalc;
    QString savedMessage;       // + "\"name\"."
    // The file could not be written (the office died, the disk is full): nothing is left open.
    QString notSavedMessage;    // + name + ". Ошибка: " + number + " " + description
    // The office refused a value (or ended) while the sheet was filled: nothing is saved.
    QString notFilledMessage;   // + " Ошибка: " + number + " " + description
    // The office refused how the form prints: nothing is saved.
    QString notPrintableMessage;   // + " Ошибка: " + number + " " + description
    QString notSavedStatus;
};
ExportTexts ListExportTexts();
ExportTexts BookExportTexts();

struct ExportJob {
    office::Suite suite = office::Suite::OpenOffice;
    ExportTexts texts;
    QStringList templates;          // tried in order: the first that exists is opened
    int layoutTemplateIndex = 0;    // the template whose opening makes templateOpened true
    QString sheetName;              // empty: the sheet keeps its name
    QString fileBase;               // without suffix and extension
    // Builds the layout (templateOpened: the layout template opened): once the document is open,
    // or, for a long list without a template, before its rows are written (RowsFirst).
    std::function<SheetLayout(bool templateOpened)> layout;
    int rowCount = 0;               // exported rows, for the limits of the file format
    int columnCount = 0;            // output columns, likewise
    QWidget* parent = nullptr;      // the window of the progress dialog
};

// The refusal of a sheet the file format cannot hold; empty when it fits.
QString SizeRefusal(office::Suite suite, int rowCount, int columnCount);

// What the status line adds to an export's result when the office refused some of its formatting:
// " Часть оформления не выполнена: " and the refused steps, "; " between them; empty for none.
QString SkippedFormattingText(const QStringList& skipped);

// Runs an export after the chooser: status texts, the office, the sheet, the save and the
// messages. A long export shows its progress with the status texts; "Отмена" before the save
// closes the document unsaved (no file is written) and says nothing more than the status line.
// Returns the saved path, empty when nothing was saved.
QString RunExport(const ExportJob& job);

}  // namespace books
