#pragma once
// Any source the database does not read in its order from an index: every key is read first with
// the values of its ORDER BY (the database only reads the rows; the program orders them with the
// database's RUNOCASE order, so that the database need not sort every row first), put in the
// list's order, and the list read lazily by key from there (row_source.h).
#include "refbook/list_statements.h"

#include <vector>

namespace refbook {

class ListModel;

// Loads the upper list so; a short list, one whose keys are no numbers or repeat, or a source whose
// keys cannot be read is read whole (LoadWhole). `narrowed` is UpperListStatement of the source,
// `textColumn` the sub-item whose texts the list holds for type-ahead.
bool LoadByKeyPass(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                   const ListStatement& statement, const ListStatement& narrowed, const SourceParts& parts,
                   int textColumn, const ListSort& sort);

}  // namespace refbook
