#pragma once
// Table descriptors of the reference-book window: for every table kind, the columns of the upper
// list `Спр` and of the lower list `Спр2`, the list source, the tables that refer to a row, the
// first sort column and the few control settings the window takes from them. Plain data, filled
// once when a window loads.
#include <QString>
#include <QStringList>

#include <vector>

namespace refbook {

// How a column's cells are ordered when the list is sorted by it.
enum SortKeyKind : int {
    SortText = 0,
    SortNumber = 1,
    SortDate = 2,
    SortWeekday = 3,
};

// Column alignments, as the list view numbers them.
enum ColumnAlignment : int {
    AlignLeft = 0,
    AlignRight = 1,
    AlignCentre = 2,
};

// One column of a list. Element 0 of a column list is the hidden key column: empty caption and
// field, divisor, least width, alignment and sort kind 0.
struct ColumnDef {
    QString caption;
    QString field;          // field or alias of the list source; "" for none
    double divisor = 0;     // the column gets (list width / divisor); 0 = only the least width
    int minWidth = 0;       // twips
    int alignment = AlignLeft;
    int sortKind = SortText;
    double exportWidth = 0; // spreadsheet character units; 0 when the list is not exported
};

struct TableDescriptor {
    std::vector<ColumnDef> columns;        // upper list `Спр`, from element 0
    std::vector<ColumnDef> detailColumns;  // lower list `Спр2` (kinds 0 and 21), from element 0
    // Spreadsheet widths of the exported list: element 0 is the "№ п.п" column, element i the
    // sheet column of list column i.
    std::vector<double> exportColumnWidths;
    QString listSource;                    // table name or SELECT; "@id@" = the filter's id
    QStringList referringTables;           // a single "" entry: nothing refers to the rows
    QStringList referringFields;
    int sortColumn = 2;                    // header position, from 1; below 2 keeps source order
    bool sortDescending = false;
    int detailSortColumn = 0;
    bool detailSortDescending = false;

    // Control settings the descriptor makes.
    QString upperListTag;                  // "" = keep the kind's number
    bool showImportSheet = false;          // toolbar `keyImpVed` shown
    QString copyToTooltip;                 // "" = keep the definition's tooltip of `keyCopyTo`
    bool upperMultiSelectOff = false;      // `Спр`.MultiSelect = False
    bool showDocTypeFilter = false;        // `Cm1`(1) made visible

    bool hasColumns() const { return columns.size() > 1; }
    // The upper bound of the caption array: the number of visible columns.
    int lastColumn() const { return int(columns.size()) - 1; }
    int lastDetailColumn() const { return int(detailColumns.size()) - 1; }
};

// The descriptor of a window of the given kind and family. useOpenOffice picks the print-shop
// template fields (kind 11). Kinds without a descriptor (13, 14, 15, 18, 20, ...) give an empty
// descriptor: no columns, no list source.
TableDescriptor FillTableDescriptor(int windowKind, int windowFamily, bool useOpenOffice);

// Parallel views of a column list, for code that reads the columns one property at a time.
QStringList ColumnCaptions(const std::vector<ColumnDef>& cols);
QStringList ColumnFields(const std::vector<ColumnDef>& cols);
std::vector<int> ColumnAlignments(const std::vector<ColumnDef>& cols);
std::vector<int> ColumnSortKinds(const std::vector<ColumnDef>& cols);

// Pieces of the descriptors, one per table family of the code.
namespace detail {
void FillSmallDescriptor(TableDescriptor& d, int kind, bool useOpenOffice);
void FillExamDescriptor(TableDescriptor& d, int family);
void FillStudentsDescriptor(TableDescriptor& d);
void FillGroupsDescriptor(TableDescriptor& d);
void FillCurriculumDescriptor(TableDescriptor& d);
void FillBlankRegisterDescriptor(TableDescriptor& d);
}  // namespace detail

}  // namespace refbook
