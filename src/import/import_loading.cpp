/*
 * Turns an open spreadsheet into import list rows. SheetContent first copies the shown texts of a
 * range into a map by row and column, and the two readers then work on that copy alone. Both find
 * the header row by comparing captions without regard to case, note the sheet column of each
 * caption, and build rows in which cells[k] belongs to column k of the set, whatever the order of
 * columns in the sheet. CutToFieldSizes and FillFromCaller change such rows in place. Nothing is
 * kept between calls, and a raised stop flag surfaces as an office::Error.
 */
#include "import/import_loading.h"

#include "platform/dao/database.h"
#include "platform/office/office.h"
#include "platform/ui/twips.h"

#include <QFileInfo>

#include <algorithm>

namespace import {

namespace {

// A read stopped between two of its calls fails as a call cut short does.
const QString kReadStopped = QStringLiteral("Работа с LibreOffice отменена пользователем");

// Column of the sheet (1-based) where each caption stands in the header row; 0 = not found.
struct Header {
    // Stays 0 until a caption matches; both readers take 0 as "no header" and return nullopt.
    int row = 0;
    // Indexed by the column of the set, not by the column of the sheet.
    QVector<int> columns;
};

// Blanks count as nothing here, though SheetContent keeps a cell that holds only blanks.
bool RowIsEmpty(const QStringList& cells)
{
    for (const QString& c : cells) {
        if (!c.trimmed().isEmpty())
            return false;
    }
    return true;
}

}  // namespace

int ImportColumnWidthTwips(double listWidthTwips, double divisor)
{
    // Written as a negation so that a NaN divisor ends here too. With a list of 9255 twips,
    // divisor 6 gives 1542.5 and so 1542, divisor 2 gives 4627.5 and so 4628.
    if (!(divisor > 0))
        return 0;
    return ui::RoundHalfEven(listWidthTwips / divisor);
}

bool IsImportableSpreadsheet(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls") || suffix == QLatin1String("ods");
}

void CutToFieldSizes(const ImportColumnSet& set, const QVector<int>& fieldTypes, const QVector<int>& fieldSizes,
                     ImportListRow& row, int firstColumn)
{
    // A row may hold fewer cells than the set has columns, so both bounds are needed.
    for (int k = firstColumn; k < set.size() && k < row.cells.size(); ++k) {
        if (set.ImportFields[k].isEmpty() || k >= fieldTypes.size() || fieldTypes[k] != dao::dbText)
            continue;
        // A column without a known size counts as 0 and stays uncut.
        const int size = k < fieldSizes.size() ? fieldSizes[k] : 0;
        if (size > 0 && row.cells[k].size() > size)
            row.cells[k].truncate(size);
    }
}

SheetContent::SheetContent(office::Sheet& sheet, const office::Range& range, const std::atomic<bool>* stop)
{
    const auto stopped = [stop] { return stop && stop->load(); };
    // A flag raised beforehand ends the work before the first call to the office.
    if (stopped())
        throw office::Error(office::kErrCancelled, kReadStopped);
    // Blocks come with their own place in the sheet: the cell at r = 2, c = 1 of a block starting
    // at row 10, column 3 is stored under row 12, column 4. Returning false ends the reading.
    office::ReadContent(sheet, range, [&](const office::Range& place, const office::Block& block) {
        for (size_t r = 0; r < block.size(); ++r)
            for (size_t c = 0; c < block[r].size(); ++c) {
                const QString text = office::ShownText(block[r][c]);
                // Empty texts are not stored, so a row is in the map only if it has at least one
                // cell; Rows() relies on that.
                if (!text.isEmpty())
                    cells_[place.firstRow + int(r)][place.firstColumn + int(c)] = text;
            }
        return !stopped();
    });
    // Throwing from the constructor keeps a half-read sheet from being taken for a whole one.
    if (stopped())
        throw office::Error(office::kErrCancelled, kReadStopped);
}

QString SheetContent::Text(int row, int column) const
{
    const auto line = cells_.find(row);
    if (line == cells_.end())
        return {};
    const auto cell = line->second.find(column);
    return cell == line->second.end() ? QString() : cell->second;
}

std::vector<int> SheetContent::Rows() const
{
    std::vector<int> rows;
    rows.reserve(cells_.size());
    for (const auto& [row, line] : cells_)
        rows.push_back(row);
    return rows;
}

std::vector<int> SheetContent::Columns(int row) const
{
    std::vector<int> columns;
    const auto line = cells_.find(row);
    if (line != cells_.end())
        for (const auto& [column, text] : line->second)
            columns.push_back(column);
    return columns;
}

std::optional<QVector<ImportListRow>> ReadRowsCalcRules(office::Sheet& sheet, const ImportColumnSet& set,
                                                        const std::atomic<bool>* stop)
{
    const office::Range used = sheet.UsedRange();
    // Keeps the range at one cell or more, even when the used range reports nothing.
    const int lastRow = std::max(used.lastRow, 1);
    const int lastColumn = std::max(used.lastColumn, 1);
    const int searchRows = std::min(100, lastRow), searchColumns = std::min(100, lastColumn);
    const SheetContent top(sheet, office::Range{1, 1, searchRows, searchColumns}, stop);

    Header header;
    header.columns.fill(0, set.size());
    for (int r = 1; r <= searchRows && header.row == 0; ++r) {
        int empty = 0;
        bool foundInRow = false;
        // Cells past the used range read as empty.
        for (int c = 1; c <= 100; ++c) {
            const QString s = c <= searchColumns ? top.Text(r, c).trimmed() : QString();
            if (s.isEmpty()) {
                ++empty;
            } else {
                // No break after a match: two columns of the set with the same caption both take
                // this sheet column. A caption repeated along the row ends up with its last place.
                for (int k = 0; k < set.size(); ++k) {
                    if (set.ImportCaptions[k].toUpper() == s.toUpper()) {
                        header.columns[k] = c;
                        header.row = r;
                        foundInRow = true;
                    }
                }
            }
            // With unmatched texts in columns 1 to 3 and nothing after them, the row is given up
            // at column 13. Once a caption is found, the row is searched to column 100.
            if (empty > 9 && !foundInRow)
                break;
        }
    }
    if (header.row == 0)
        return std::nullopt;

    QVector<ImportListRow> rows;
    // An empty list, unlike nullopt, tells the caller that the header was there but no rows under
    // it.
    if (lastRow <= header.row)
        return rows;
    // The columns of the captions found, from the header down; a sheet that the header search
    // read whole is not asked again.
    const int lastRead = *std::max_element(header.columns.begin(), header.columns.end());
    std::optional<SheetContent> below;
    // A sheet of 80 rows and 20 columns is already whole in `top`; one of 500 rows is read again
    // from under the header, no further right than the last caption found.
    if (lastRow > searchRows || lastColumn > searchColumns)
        below.emplace(sheet, office::Range{header.row + 1, 1, lastRow, lastRead}, stop);
    const SheetContent& body = below ? *below : top;
    int emptyRows = 0;
    for (int r = header.row + 1; r <= lastRow && emptyRows < 10; ++r) {
        ImportListRow row;
        row.sheetRow = r;
        bool empty = true;
        for (int k = 0; k < set.size(); ++k) {
            // A caption that was not found still adds an empty cell, which keeps the cells in step
            // with the set.
            const int c = header.columns[k];
            const QString s = c > 0 ? body.Text(r, c).trimmed() : QString();
            if (!s.isEmpty())
                empty = false;
            row.cells << s;
        }
        // Only the caption columns count: a row with text elsewhere is empty too.
        if (empty) {
            ++emptyRows;  // never reset: the tenth empty row under the header ends the reading
            continue;
        }
        rows.push_back(row);
    }
    return rows;
}

std::optional<QVector<ImportListRow>> ReadRowsExcelRules(office::Sheet& sheet, const ImportColumnSet& set, int code,
                                                         const QString& groupName, const std::atomic<bool>* stop)
{
    const office::Range used = sheet.UsedRange();
    if (used.empty())
        return std::nullopt;
    const SheetContent content(sheet, office::Range{1, 1, used.lastRow, used.lastColumn}, stop);
    auto text = [&](int r, int c) { return content.Text(r, c); };

    // Cells that hold nothing match no caption: the rows and cells that hold something, in order.
    Header header;
    header.columns.fill(0, set.size());
    const std::vector<int> filled = content.Rows();
    for (const int r : filled) {
        for (const int c : content.Columns(r)) {
            const QString s = text(r, c).trimmed().toUpper();
            if (s.isEmpty())
                continue;
            // The first column of the set with this caption takes the cell, so a second one with
            // the same caption stays at 0.
            for (int k = 0; k < set.size(); ++k) {
                if (set.ImportCaptions[k].toUpper() == s) {
                    header.columns[k] = c;
                    header.row = r;
                    break;
                }
            }
        }
        // Tested after the whole row, so that its other captions are gathered as well.
        if (header.row != 0)
            break;
    }
    if (header.row == 0)
        return std::nullopt;

    QStringList names;
    if (code == 0) {
        // "Студент: Фамилия Имя Отчество" gives three names. Without the marker the whole text is
        // split; words after the third are dropped, and missing ones read as empty below.
        QString t = text(2, 1).trimmed();
        const QString marker = QStringLiteral("Студент:");
        if (const int at = t.indexOf(marker); at >= 0)
            t = t.mid(at + marker.size()).trimmed();
        names = t.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 3);
    }

    QVector<ImportListRow> rows;
    // A row that holds nothing is skipped below: only the rows that hold something are looked at.
    for (const int r : filled) {
        if (r <= header.row)
            continue;
        ImportListRow row;
        row.sheetRow = r;
        QStringList read;  // what the file itself holds in this row
        for (int k = 0; k < set.size(); ++k) {
            // Group and names come from outside the table. The file's own text in these columns
            // goes only into `read`, for the blank-row test.
            if (code == 0 && k < 4) {
                row.cells << (k == 0 ? groupName : names.value(k - 1));
                if (header.columns[k] > 0)
                    read << text(r, header.columns[k]);
                continue;
            }
            const QString s = header.columns[k] > 0 ? text(r, header.columns[k]) : QString();
            row.cells << s;
            read << s;
        }
        // Tested on `read`, since the group and names put into row.cells would make a blank row
        // look filled.
        if (RowIsEmpty(read))
            continue;  // a blank row inside the used range is no record
        rows.push_back(row);
    }
    return rows;
}

void FillFromCaller(int code, int filterListKind, const CallerFilters& caller, QVector<ImportListRow>& rows)
{
    if (filterListKind > 0 && caller.group) {
        // For code 5 cell 0 is the document kind, which moves the group to cell 1.
        const int target = code == 5 ? 1 : 0;
        for (ImportListRow& row : rows) {
            while (row.cells.size() <= target)
                row.cells << QString();
            if (row.cells[target].trimmed().isEmpty())
                row.cells[target] = *caller.group;
            if (code == 5 && caller.docKind && row.cells[0].trimmed().isEmpty())
                row.cells[0] = *caller.docKind;
        }
    }
    if (code == 0 && caller.student) {
        for (ImportListRow& row : rows) {
            while (row.cells.size() < 4)
                row.cells << QString();
            // An empty surname replaces all three names together, so the window's surname is not
            // joined to the file's first name.
            if (row.cells[1].trimmed().isEmpty()) {
                for (int i = 0; i < 3; ++i)
                    row.cells[1 + i] = caller.student->value(i);
            }
        }
    }
}

QString LoadedRowsLabel(int count)
{
    return QStringLiteral("Строк: ") + QString::number(count) +
           QStringLiteral(". Требуется проверка качества данных. Нажмите кнопку \"Проверка\".");
}

}  // namespace import
