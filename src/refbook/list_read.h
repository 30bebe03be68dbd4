#pragma once
// Where a list's rows are READ from the database: the upper list of the reference-book window
// (whole, or lazily for a long list: its first screen, its count, its keys in the source's order,
// the cells of rows as they come into view), the lower list of the selected row, and a list read
// again after writes. The statements are list_statements.h's, the cells' texts list_cells.h's,
// where the rows are kept list_rows.h's.
#include "refbook/list_cells.h"
#include "refbook/list_rows.h"
#include "refbook/list_statements.h"

#include <QString>
#include <QStringList>

#include <memory>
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
// list's order (LoadByKeyPass below). The rows' cells are read in blocks as they come into view.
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

// ---- Rows of a long list read from the database -------------------------------------------------
// The rows of a long list read lazily, as the database gives them back (ListRowSource and RowPass
// of list_rows.h over the statements of a list): a statement's keys and the texts of one column
// read a slice at a time (StatementPass), and the cells of rows read back by their keys in blocks
// (UpperRowSource).

// The statement opened forward-only; null when it cannot be (logged, the database's description
// in `error`).
std::unique_ptr<dao::Recordset> OpenQuietly(const ListStatement& s, QString* error = nullptr);

// A statement's result read a slice at a time: each row's key (field 0) and the text of field 1
// as the list shows it.
class StatementPass : public RowPass {
public:
    // hasText: field 1 is read; citizenship: it is the citizenship, shown as its country code.
    StatementPass(std::unique_ptr<dao::Recordset> rs, bool hasText, bool citizenship);
    bool Next(int rows, std::vector<qint64>& keys, TextColumn& texts) override;
    bool Failed() const override { return failed_; }
    QString Error() const override { return error_; }

private:
    std::unique_ptr<dao::Recordset> rs_;
    bool hasText_;
    bool citizenship_;
    bool plainText_ = false;
    bool failed_ = false;
    QString error_;
    QStringList countries_;
};

// The rows of a lazily read list, read back from the database by key, from the file the list was
// read from while it is open.
class UpperRowSource : public ListRowSource {
public:
    // rows: the narrowed statement, " WHERE [key] IN (...)" appended per block; unordered: the
    // source without its ORDER BY, for a column read whole.
    UpperRowSource(std::vector<ColumnDef> columns, QString keyField, ListStatement rows, ListStatement unordered,
                   int modelColumns);
    bool FetchRows(const std::vector<qint64>& keys,
                   const std::function<void(qint64 key, const QString* cells)>& row) override;
    std::unique_ptr<RowPass> ReadColumn(int column) override;
    QString Error() const override { return error_; }

private:
    bool Current() const;

    std::vector<ColumnDef> columns_;
    QString keyField_;
    ListStatement rows_;
    ListStatement unordered_;
    int modelColumns_;
    std::weak_ptr<dao::Database> db_;
    QString error_;  // of the last read that failed
};

// ---- A source read with every key first ---------------------------------------------------------
// Any source the database does not read in its order from an index: every key is read first with
// the values of its ORDER BY (the database only reads the rows; the program orders them with the
// database's RUNOCASE order, so that the database need not sort every row first), put in the
// list's order, and the list read lazily by key from there (ListRowSource).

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
