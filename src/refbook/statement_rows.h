#pragma once
// The rows of a long list read lazily, as the database gives them back (ListRowSource and RowPass
// of row_source.h over the statements of a list): a statement's keys and the texts of one column
// read a slice at a time (StatementPass), and the cells of rows read back by their keys in blocks
// (UpperRowSource).
#include "refbook/list_statements.h"
#include "refbook/row_source.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace refbook {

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

}  // namespace refbook
