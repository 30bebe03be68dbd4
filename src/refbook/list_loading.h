#pragma once
// Loading the lists of the reference-book window from the database: the upper list of a
// statement (read whole, or lazily for a long list), the lower list of the selected row, and a
// list read again after writes. The statements themselves are list_statements.h's, the cells'
// texts list_cells.h's.
#include "refbook/list_cells.h"
#include "refbook/list_statements.h"

#include <QString>

#include <vector>

namespace refbook {

class ListModel;

// Fills the upper list: one row per record, key "R" + the key field, sub-item i the value of
// column i's field; citizenship ("gragd") shown as its country code; every empty cell " ";
// rows in the source's order, then sorted as `sort` says.
// A long list (more rows than ListFirstRows()) is read lazily. When the database reads the source
// in its order from an index, the list's first screen is read at once, the rows are counted, and
// the keys are read from the index in that order as the list needs them (the others while the
// program is idle); a sort by another column then reads that column and sorts the keys on the
// pool's threads, the list showing the source's order meanwhile. Any other source has every key
// read first with the values of its ORDER BY of plain fields (applied by the program with the
// database's RUNOCASE order, so that the database need not sort every row first) and put in the
// list's order (key_pass.h). The rows' cells are read in blocks as they come into view.
// A list read again from the same source after writes to rows of its own table has only those
// rows read again.
// Returns false when the statement could not be opened (the list is then empty). A failure of the
// database, here or while the rows are read later, is noted on the model for the user
// (ListModel::NoteReadFailure): the list empty, or read in part with the rows read shown.
bool LoadUpperList(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                   const ListStatement& statement, const ListSort& sort = {});

// Every row read at once (the narrowed statement, else the source itself), then sorted.
bool LoadWhole(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
               const ListStatement& statement, const ListSort& sort);

// The rows a list shows at once before its order is made (256); a list with fewer rows is read
// whole. Tests lower it to read small lists lazily.
int ListFirstRows();
void SetListFirstRows(int rows);

// Fills the lower list for the id in place of the rows it had (empty when id is 0 or the kind has
// no lower list). A failure of the database is noted on the model for the user: the list empty, or
// the rows read so far.
bool LoadDetailRows(ListModel& model, const std::vector<ColumnDef>& columns, int kind, int family, int id);

}  // namespace refbook
