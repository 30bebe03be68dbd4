#pragma once
// Any source the database does not read in its order from an index: every key is read first with
// the values of its ORDER BY (the database only reads the rows; the program orders them with the
// database's RUNOCASE order, so that the database need not sort every row first), put in the
// list's order, and the list read lazily by key from there (row_source.h).
#include "refbook/list_statements.h"

#include <vector>

namespace refbook {

class ListModel;

// An upper list long enough to be read by key: what it is read from and how it is shown.
struct KeyedList {
    std::vector<ColumnDef> columns;
    QString keyField;
    ListStatement statement;
    ListStatement narrowed;  // UpperListStatement of the statement
    SourceParts parts;       // the statement split (SplitListSource)
    ListSort sort;
    int textColumn = 0;      // the sub-item whose texts the list holds for type-ahead
};

// Loads the upper list so; a short list, one whose keys are no numbers or repeat, or a source whose
// keys cannot be read is read whole (LoadWhole).
bool LoadByKeyPass(ListModel& model, const KeyedList& list);

}  // namespace refbook
