#pragma once
// Spreadsheets and text documents, written and read through an office suite.
//
// The program runs LibreOffice for both office choices of the organisation: "Microsoft Office"
// writes .xls files (from .xlt templates) and opens Word .dot templates, "OpenOffice.org" writes
// .ods (from .ots) and opens .ott. Callers say which through `Suite`; nothing here shows UNO.
//
// Coordinates: rows and columns are counted from 1, row first (as the exports count them);
// sheets are indexed from 0. Lengths are in hundredths of a millimetre unless a name says
// otherwise. Every failure is an office::Error with a number and a Russian description.
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <optional>
#include <vector>

namespace office {

// ---------------------------------------------------------------------------------------------
// Errors

// Numbers follow the automation errors the program has always reported.
enum ErrorNumber : int {
    kErrOfficeMissing = 429,    // the office suite cannot be started or reached
    kErrFileNotFound = 53,      // a document or template file does not exist
    kErrFileAccess = 75,        // a file cannot be written (folder missing, read-only, disk full)
    kErrOperation = 1004,       // the office refused an operation (load, name, format, ...)
    kErrCancelled = 18,         // the user called off the office's start or a call ("Отмена")
};

class Error : public std::runtime_error {
public:
    // detail: what only the log gets (the office's own words behind a plain description).
    Error(int number, const QString& description, const QString& detail = {});
    int number() const { return number_; }
    const QString& description() const { return description_; }
    const QString& detail() const { return detail_; }

private:
    int number_;
    QString description_;
    QString detail_;
};

// ---------------------------------------------------------------------------------------------
// Office choice and file kinds

enum class Suite { MicrosoftOffice, OpenOffice };

QString SpreadsheetExtension(Suite suite);          // ".xls" / ".ods"
QString SpreadsheetTemplateExtension(Suite suite);  // ".xlt" / ".ots"
QString TextTemplateExtension(Suite suite);         // ".dot" / ".ott"

// ---------------------------------------------------------------------------------------------
// Cell values and formats

struct CellValue {
    enum Kind { Empty, Text, Number, Date };
    Kind kind = Empty;
    QString text;
    double number = 0;
    QDate date;

    CellValue() = default;
    CellValue(const QString& t) : kind(Text), text(t) {}
    CellValue(const char* t) : kind(Text), text(QString::fromUtf8(t)) {}
    CellValue(double n) : kind(Number), number(n) {}
    CellValue(int n) : kind(Number), number(n) {}
    CellValue(const QDate& d) : kind(Date), date(d) {}
    bool operator==(const CellValue& o) const;
};
// What a cell shows in a general format: texts as they are, numbers with a decimal comma and
// without a trailing ",0", dates as dd.MM.yyyy (with the time when there is one).
QString ShownText(const CellValue& value);

// What Excel makes of a text put into a cell's value: a leading apostrophe marks a text and is
// not kept; a text that reads as a number (Russian format: decimal comma) becomes that number;
// anything else, the empty text included, stays as it is.
CellValue ExcelInput(const QString& text);

using Row = std::vector<CellValue>;
using Block = std::vector<Row>;

// An inclusive block of cells, 1-based.
struct Range {
    int firstRow = 1, firstColumn = 1, lastRow = 0, lastColumn = 0;
    int rows() const { return lastRow >= firstRow ? lastRow - firstRow + 1 : 0; }
    int columns() const { return lastColumn >= firstColumn ? lastColumn - firstColumn + 1 : 0; }
    bool empty() const { return rows() == 0 || columns() == 0; }
    bool operator==(const Range&) const = default;
};

// The horizontal justification values of the office suite (CellHoriJustify).
enum class HAlign : int { Standard = 0, Left = 1, Center = 2, Right = 3, Block = 4 };
enum class VAlign : int { Standard = 0, Top = 1, Center = 2, Bottom = 3 };

// One border line: widths in hundredths of a millimetre; colour 0xRRGGBB.
struct BorderLine {
    int color = 0;
    int innerWidth = 0;
    int outerWidth = 0;
    int distance = 0;
    bool operator==(const BorderLine&) const = default;
};

// The frame of a block: the outline, and the lines between its cells.
struct TableBorder {
    BorderLine top, bottom, left, right, horizontal, vertical;
    bool topValid = false, bottomValid = false, leftValid = false, rightValid = false;
    bool horizontalValid = false, verticalValid = false;
};

// What a cell shows of its formatting (for checks of the saved result).
struct CellFormat {
    bool bold = false;
    double fontSize = 0;           // points
    HAlign hAlign = HAlign::Standard;
    bool wrap = false;
    int rotation = 0;              // degrees
    QString numberFormat;          // the format code, "General"/"Standard" when none
    int topBorder = 0, bottomBorder = 0, leftBorder = 0, rightBorder = 0;  // outer widths
    bool merged = false;           // part of a merged block
};

// The font a block of cells is written in.
struct CellFont {
    QString family;
    double points = 0;
    bool bold = false;
};

// How a sheet prints: the page, its scaling, the rows repeated on every page, the texts above and
// below. Header and footer texts are centred; in them "&P" stands for the page number, "&N" for
// the number of pages and "&&" for "&".
struct PageSetup {
    bool landscape = false;
    int pagesWide = 0;              // scaled to fit so many pages across; 0: not scaled to width
    int pagesTall = 0;              // the same down the page; 0: as many as it takes
    int titleRowFirst = 0;          // rows printed at the top of every page (1-based); 0: none
    int titleRowLast = 0;
    QString header;
    QString footer;
    int margins = 0;                // every side of the page, hundredths of a mm; 0: the page's own
    double textPoints = 0;          // the size of the header's and footer's text; 0: the page's own
    bool operator==(const PageSetup&) const = default;
};

// How a sheet wider than its page prints: the size, the columns repeated at the left of every
// page (as the title rows of PageSetup at the top), the order of the pages, and what prints.
struct PrintLayout {
    int scale = 100;                // percent; not set on a page scaled to pages (PageSetup)
    int titleColumnFirst = 0;       // 1-based; 0: none
    int titleColumnLast = 0;
    bool acrossFirst = false;       // pages run across the sheet, then down (else down, then across)
    Range printArea;                // empty: every used cell
    bool operator==(const PrintLayout&) const = default;
};

// A change of a run of changes that the office refused: what it was ("Ширина столбца не задана")
// and the office's message; `printing` when it was how the sheet prints (SetPageSetup,
// SetPrintLayout), which a print form cannot do without.
struct RefusedChange {
    QString change;
    QString message;
    bool printing = false;
    bool operator==(const RefusedChange&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Spreadsheets

// A width in Excel's column units (characters) in hundredths of a millimetre.
int ExcelColumnWidth(double characters);

class Sheet {
public:
    virtual ~Sheet() = default;

    virtual QString Name() = 0;
    // Throws when the office refuses the name (kErrOperation).
    virtual void SetName(const QString& name) = 0;

    // Writing. SetValues writes a whole block in one call. SetCell queues a single value; queued
    // values go to the office in blocks before any other operation on the document.
    virtual void SetValues(int row, int column, const Block& block) = 0;
    virtual void SetCell(int row, int column, const CellValue& value) = 0;
    virtual void SetFormula(int row, int column, const QString& formula) = 0;

    // Reading. UsedRange is empty for an empty sheet. Texts gives what the user sees in each cell:
    // dates as dd.MM.yyyy, numbers without a trailing ",0".
    virtual Range UsedRange() = 0;
    virtual std::vector<QStringList> Texts(const Range& range) = 0;
    QString Text(int row, int column);
    virtual Block Values(const Range& range) = 0;
    virtual QString Formula(int row, int column) = 0;
    // The blocks of `range` whose cells hold something (a value, a text, a date, a formula), as the
    // sheet keeps them; the empty cells between them are not named. Here: the part of `range` in
    // the used range. ReadContent reads a block of a sheet by them.
    virtual std::vector<Range> ContentRanges(const Range& range);

    // Formatting of blocks.
    virtual void SetNumberFormat(const Range& range, const QString& formatCode) = 0;
    virtual void SetBold(const Range& range, bool bold) = 0;
    virtual void SetFontSize(const Range& range, double points) = 0;
    virtual void SetHorizontalAlignment(const Range& range, HAlign align) = 0;
    // One alignment over several blocks at once.
    virtual void SetHorizontalAlignments(const std::vector<Range>& ranges, HAlign align);
    virtual void SetVerticalAlignment(const Range& range, VAlign align) = 0;
    virtual void SetWrap(const Range& range, bool wrap) = 0;
    virtual void SetRotation(const Range& range, int degrees) = 0;
    virtual void Merge(const Range& range) = 0;
    virtual void SetBorder(const Range& range, const TableBorder& border) = 0;

    // Columns and rows.
    virtual void SetColumnWidth(int column, int hundredthsMm) = 0;
    // The widths of several columns at once: (column, hundredths of a millimetre).
    virtual void SetColumnWidths(const std::vector<std::pair<int, int>>& widths);
    void SetColumnWidthChars(int column, double characters);   // Excel's column-width units
    virtual int ColumnWidth(int column) = 0;
    virtual void SetRowHeight(int row, int hundredthsMm) = 0;
    void SetRowHeightPoints(int row, double points);
    virtual int RowHeight(int row) = 0;
    virtual void SetRowsHidden(int firstRow, int lastRow, bool hidden) = 0;
    virtual bool RowHidden(int row) = 0;
    virtual void DeleteColumns(int column, int count = 1) = 0;
    // Rows whose height follows their contents are fitted by the office after every change that
    // may alter it. With large blocks that costs a text layout per cell: while this is off the
    // rows keep the height they have, until FitRowHeights fits the ones asked for.
    virtual void SetRowsFitContents(bool on) = 0;
    // Gives the rows the height their contents need (and lets them follow it from then on).
    virtual void FitRowHeights(int firstRow, int lastRow) = 0;

    virtual CellFormat Format(int row, int column) = 0;
    // The font of every cell of a block when they all have the same one; nothing when they
    // differ or the sheet cannot tell.
    virtual std::optional<CellFont> UniformFont(const Range&) { return std::nullopt; }

    virtual void SetPageSetup(const PageSetup& setup) = 0;
    virtual PageSetup GetPageSetup() = 0;
    virtual void SetPrintLayout(const PrintLayout& layout) = 0;
    virtual PrintLayout GetPrintLayout() = 0;
    // The width a printed page of this sheet has for its cells: the paper's width in the given
    // orientation less the left and right margins.
    virtual int PrintableWidth(bool landscape) = 0;

    // A run of changes: the changes that follow (formats, widths, rows, merges, the page, small
    // blocks of values, deleted columns) go to the office together where it can take them so,
    // before the next call that reads the sheet or writes a large block, and at EndChanges. A
    // long run of formatting then costs the office one call instead of one per change.
    // Within a run a formatting change the office refuses is skipped, and EndChanges lists every
    // one skipped since BeginChanges (a refused page or print layout marked `printing`: whether a
    // document can do without it is the caller's to decide). A refused value (a block of values,
    // deleted columns) fails the run: the call that sent it to the office throws kErrOperation
    // with the office's message, and so does EndChanges.
    virtual void BeginChanges() {}
    virtual std::vector<RefusedChange> EndChanges() { return {}; }
};

// A read call takes at most so many cells (ReadContent).
constexpr int kContentBlockCells = 65536;
// Reads the cells of `range` that hold something, a block at a time (one call each, at most
// kContentBlockCells cells): the blocks Sheet::ContentRanges names, those near each other read
// together. A sheet whose used range reaches its last cell while it holds a few cells is read by
// those, not by the billions of empty cells between them. `take` gets each block read with its
// place (cells of it that hold nothing are empty) and answers false to end the read there.
void ReadContent(Sheet& sheet, const Range& range, const std::function<bool(const Range& place, const Block& cells)>& take);

class SpreadsheetDocument {
public:
    virtual ~SpreadsheetDocument() = default;

    virtual QStringList SheetNames() = 0;
    int SheetCount() { return static_cast<int>(SheetNames().size()); }
    // The sheet at a 0-based index; throws kErrOperation when there is none.
    virtual Sheet& SheetAt(int index) = 0;
    // nullptr when no sheet has this name.
    virtual Sheet* SheetByName(const QString& name) = 0;
    // The sheet that was active when the file was saved (the first one when unknown).
    virtual Sheet& ActiveSheet() = 0;

    // Saves a copy in the format that the file name's extension asks for (.xls, .xlsx, .ods,
    // .ots, .xlt, .csv, .pdf). The file appears complete or not at all; an existing file is
    // replaced only when overwrite is set (else kErrFileAccess).
    virtual void SaveAs(const QString& path, bool overwrite = true) = 0;
    virtual void Close() = 0;
};

// ---------------------------------------------------------------------------------------------
// The rows of a long list, handed to the office as one file

// A long list reaches the office fastest as a file that it reads in one go, the way it reads a
// text file it opens, rather than as blocks of cells over the bridge. The rows are written a block
// at a time (nothing holds them all) into a temporary file, removed with this object; texts stay
// texts whatever they look like, numbers stay numbers. (The file: UTF-8, one row a line, cells
// separated by commas, a text in double quotes with its quotes doubled, a number as C writes it,
// an empty cell as nothing.)
class RowsFile {
public:
    // Throws kErrFileAccess when no temporary file can be made.
    RowsFile();
    ~RowsFile();
    RowsFile(const RowsFile&) = delete;
    RowsFile& operator=(const RowsFile&) = delete;

    // Appends rows; the first row written is the sheet's row 1. Dates are not taken
    // (kErrOperation). Throws kErrFileAccess when the file cannot be written (a full disk).
    void Append(const Block& rows);
    // Writes out what is buffered; after it the file is complete. kErrFileAccess on failure.
    void Finish();
    QString Path() const { return path_; }
    int RowCount() const { return rows_; }
    // What each column written holds, from column 1: numbers (or nothing), texts, or both.
    enum class Holds { Numbers, Texts, Both };
    const std::vector<Holds>& Columns() const { return columns_; }

    // A text longer than an office reads from such a file into one cell goes into the sheet
    // apart: the file holds an empty cell in its place.
    static constexpr int kLongestText = 32767;
    struct Apart {
        int row;      // 1-based, as in the sheet
        int column;
        QString text;
    };
    const std::vector<Apart>& TextsApart() const { return apart_; }
    // Completes a sheet made of the file: writes the texts kept apart, after a check that the
    // sheet holds what the file does up to its last filled row and column. Throws kErrOperation
    // when it does not (the office left rows or columns out).
    void Complete(Sheet& sheet) const;

    // Reads such a file back a block of at most `blockRows` rows at a time: the rows' first row
    // (1-based) and the block. kErrFileAccess when it cannot be read.
    static void Read(const QString& path, int blockRows, const std::function<void(int firstRow, const Block& rows)>& take);

private:
    void Flush();

    QString path_;
    int fd_ = -1;
    QByteArray buffer_;
    int rows_ = 0;
    std::vector<Holds> columns_;
    std::vector<bool> seen_;
    std::vector<Apart> apart_;
    int lastFilledRow_ = 0;      // the last row and column with a cell in the file; 0: none
    int lastFilledColumn_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Text documents

// A text frame (a text box or a group of shapes) in document order.
struct FrameInfo {
    int ordinal = 0;     // 1-based among frames
    QString name;
    QString text;        // its text, paragraphs joined by "\n"
    bool group = false;
    int left = 0, top = 0, width = 0, height = 0;  // hundredths of a millimetre
};

struct TableInfo {
    int number = 0;          // 1-based in document order
    QString name;
    QString firstCellText;   // text of the cell in row 1, column 1
    int top = 0;             // space above the table, hundredths of a millimetre
};

struct PageMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width = 21000, height = 29700;   // the page itself
};

// The text with every occurrence of each text of `replacements` replaced by its value, as
// TextDocument::ReplaceAll() does it in a document; `count` (when given) gets the number replaced.
QString ReplacedEachOnce(const QString& text, const std::vector<std::pair<QString, QString>>& replacements,
                         int* count = nullptr);

class TextDocument {
public:
    virtual ~TextDocument() = default;

    virtual std::vector<FrameInfo> Frames() = 0;
    virtual std::vector<TableInfo> Tables() = 0;
    virtual PageMargins Margins() = 0;
    // Moves a frame by a distance; throws kErrOperation for an unknown ordinal.
    virtual void MoveFrame(int ordinal, int dx, int dy) = 0;
    // Moves several frames by the same distance in one call, in the order given; stops at the
    // first failure (frames moved before it stay moved).
    virtual void MoveFrames(const std::vector<int>& ordinals, int dx, int dy)
    {
        for (int ordinal : ordinals)
            MoveFrame(ordinal, dx, dy);
    }
    // Moves a table down (up when negative) by changing the space above it. Word files keep no
    // space above a table of its own: in a document opened from one (.doc, .dot) that space is
    // the spacing below the paragraph before the table, and a table with no paragraph of the body
    // just before it is not moved (kErrOperation).
    virtual void MoveTable(int number, int dy) = 0;

    // Replaces every occurrence of a placeholder (in the body, frames and tables); the count.
    virtual int Replace(const QString& placeholder, const QString& text) = 0;
    // Replaces every occurrence of each text by its value, in one pass: all occurrences are found
    // before any is replaced (where two texts begin at one place, the longer), and no value put
    // in is searched again, whatever it holds ("{...}", "$1", "&"); the count.
    virtual int ReplaceAll(const std::vector<std::pair<QString, QString>>& replacements);
    // The whole text: body, tables and frames, paragraphs joined by "\n".
    virtual QString Text() = 0;

    // The picture (a file) as the background of every page; an empty path removes it.
    virtual void SetPageBackground(const QString& imagePath) = 0;

    // Saves the document where it was opened (templates keep their format); a read-only file is
    // refused with kErrFileAccess and left as it was.
    virtual void Save() = 0;
    // Saves a copy in the format of the extension: .odt, .ott, .doc, .dot, .pdf.
    virtual void SaveAs(const QString& path, bool overwrite = true) = 0;
    // Prints on a printer by name, the default printer when the name is empty.
    virtual void Print(const QString& printer = {}) = 0;
    virtual void Close() = 0;

    // The "{...}" texts of the document (body, tables, frames, headers), each once, in order.
    virtual QStringList Placeholders();
    // The cell texts of the named table, row by row; empty when the document has no such table.
    virtual std::vector<QStringList> TableTexts(const QString& table);
    // Replaces row `row` (1-based) of the named table by these rows (cell texts, as many as that
    // row has cells), written as one block; the new rows take the row's formatting. No rows
    // removes the row. kErrOperation for an unknown table or row.
    virtual void FillTableRows(const QString& table, int row, const std::vector<QStringList>& rows);
    // The number of pages as the document is laid out now.
    virtual int PageCount();
};

// ---------------------------------------------------------------------------------------------
// The office

class Office {
public:
    virtual ~Office() = default;

    // Makes sure the office runs; throws kErrOfficeMissing when it cannot be started.
    virtual void Start() = 0;
    virtual bool Running() const = 0;

    // A new spreadsheet: from a template file (.xlt, .ots, .xls, .ods) or, with an empty path,
    // a blank one with one sheet.
    virtual std::unique_ptr<SpreadsheetDocument> NewSpreadsheet(const QString& templatePath = {}) = 0;
    // A new spreadsheet with one sheet that holds the rows of a finished RowsFile from its row 1.
    // Here: a blank one filled block by block; an office that reads the file itself does so.
    virtual std::unique_ptr<SpreadsheetDocument> NewSpreadsheetFromRows(const RowsFile& rows);
    // An existing spreadsheet (.xls, .xlsx, .ods, ...), opened hidden for reading and editing.
    virtual std::unique_ptr<SpreadsheetDocument> OpenSpreadsheet(const QString& path) = 0;
    // A text document. asTemplate: a template (.ott, .dot) gives a new untitled document from it;
    // otherwise the file itself is opened for editing (also a template, to adjust it).
    virtual std::unique_ptr<TextDocument> OpenText(const QString& path, bool asTemplate) = 0;
};

// Where the office layer writes what it worked around (its routines in the office unavailable)
// and every failure of a call made through Current(): the program's log. Until one is given,
// Qt's warnings.
void SetLog(void (*log)(const QString& message));

// The office the program uses: LibreOffice unless a stand-in was installed. LibreOffice is reached
// here through the office's own thread (office_thread.h): every call, on this office and on the
// documents and sheets it gives, is made there while the caller waits.
Office& Current();
// Installs a stand-in (tests); nullptr goes back to LibreOffice. The caller keeps ownership.
void SetCurrent(Office* office);

// LibreOffice itself, called on the caller's thread, started on first use (one headless process
// per program run, with a private profile folder that every office of the run uses) and ended when
// the program ends: asked to end when the application object goes away (an office that is stopped,
// or has not ended within moments, is killed), by signal at exit() or when the program dies of a
// signal; the office also dies with the thread that started it (Current() starts it on the office
// thread, which lives until EndOfficeThread). BLANKOR_OFFICE_PROGRAM names the office program
// ("soffice", or a program that starts it); by default it is looked up on PATH and in the usual
// install folder.
Office& LibreOffice();
// Ends the office process now, when one was started (also done at exit), and gives its profile
// folder back; on the office thread when there is one, the caller waiting (work handed over before
// it that waits on an office that does not answer is cut short). Within two seconds whatever the
// office does.
void ShutdownLibreOffice();
// The program's end for the office: ShutdownLibreOffice, then the office thread quits once it has
// done what was handed to it, and is joined. A call after it fails (kErrOfficeMissing). Done also
// when the application object goes away.
void EndOfficeThread();
// The process id of the running office (the process the program started, which leads the
// office's process group), 0 when none.
long LibreOfficeProcessId();

}  // namespace office
