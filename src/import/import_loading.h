#pragma once
// Reading the rows of a spreadsheet for the import of reference rows: the header row is found
// by the column captions, the rows under it are read into list rows, texts are cut to their
// field's size, and empty group and student cells are filled from the calling window's filters.
#include "import/import_engine.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <optional>
#include <vector>

namespace office {
class Sheet;
struct Range;
}

namespace import {

// What the calling reference window offers for cells the file left empty.
struct CallerFilters {
    std::optional<QString> group;        // text of the selected entry of the group filter
    std::optional<QString> docKind;      // text of the selected entry of the document-kind filter
    std::optional<QStringList> student;  // surname, first name, patronymic of the selected student
};

// The width of a list column in twips: the list width divided by the divisor, rounded half to
// even; 0 when the divisor is not above 0.
int ImportColumnWidthTwips(double listWidthTwips, double divisor);

// Whether a file's extension is one the import reads (xlsx, xls, ods, in any letter case).
bool IsImportableSpreadsheet(const QString& path);

// Cuts each text to the size of its text field (Text fields only; memo and others uncut).
void CutToFieldSizes(const ImportColumnSet& set, const QVector<int>& fieldTypes, const QVector<int>& fieldSizes,
                     ImportListRow& row, int firstColumn = 0);

// The cells of a block of a sheet that hold something, each by its place, read by those cells
// (office::ReadContent): a sheet whose used range reaches its last cell is read by what it holds,
// not by the empty cells up to there. `stop`, when given and raised, ends the read between two of
// its calls, which then fails as an office call cut short does (office::Error kErrCancelled).
class SheetContent {
public:
    SheetContent(office::Sheet& sheet, const office::Range& range, const std::atomic<bool>* stop = nullptr);
    // What the cell shows (office::ShownText); empty for a cell that holds nothing.
    QString Text(int row, int column) const;
    // The rows that hold something, in order.
    std::vector<int> Rows() const;
    // The columns of a row that hold something, in order.
    std::vector<int> Columns(int row) const;

private:
    std::map<int, std::map<int, QString>> cells_;
};

// The readers below read the sheet by what it holds (SheetContent) and stop at `stop` as it does.

// Calc rules: the header is searched in the first 100 rows and columns (a row is given up after
// its tenth empty cell when no caption was found in it); rows are read trimmed under the header
// until the tenth empty row. nullopt when no header row was found.
std::optional<QVector<ImportListRow>> ReadRowsCalcRules(office::Sheet& sheet, const ImportColumnSet& set,
                                                        const std::atomic<bool>* stop = nullptr);

// Excel rules: the header is searched over the used range; rows are read untrimmed as their
// values show; rows with no text at all are skipped. Code 0 takes its group from `groupName`
// and the student's names from cell A2 ("Студент: Фамилия Имя Отчество").
std::optional<QVector<ImportListRow>> ReadRowsExcelRules(office::Sheet& sheet, const ImportColumnSet& set, int code,
                                                         const QString& groupName, const std::atomic<bool>* stop = nullptr);

// Fills empty group (and, for curricula, document-kind) cells and, for grade rows, empty name
// cells from the calling window.
void FillFromCaller(int code, int filterListKind, const CallerFilters& caller, QVector<ImportListRow>& rows);

// The label under the list once rows are loaded.
QString LoadedRowsLabel(int count);

}  // namespace import
