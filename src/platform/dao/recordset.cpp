// Recordsets: the rows of a query read into memory (snapshot), or with the rowid of each row of
// the one table they come from, so that they can be edited (dynaset, table). A forward-only
// recordset keeps no rows: it steps a statement of its own as it moves, so that reading a long
// result costs no more than reading it from SQLite. Here: reading the rows in, moving through
// them, finding rows and closing.
#include "platform/dao/recordset_impl.h"

#include <QRegularExpression>

namespace dao {

// Steps st to its end and keeps every row in memory. With withRowid, result column 0 is the rowid;
// skip is the number of leading result columns that are not fields, so field i is read from column
// i + skip. A step that ends in anything but SQLITE_DONE is handed to db->fail.
void Recordset::Impl::materialise(sqlite3_stmt* st, int skip, bool withRowid)
{
    const int n = ncols;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (withRowid) rowids.push_back(sqlite3_column_int64(st, 0));
        Cell* row = appendRow();
        for (int i = 0; i < n; ++i) store(row[i], st, i + skip);
        ++rows;
    }
    if (rc != SQLITE_DONE) db->fail(rc, QString());
    // Marks are handed out in rising order, which the binary search in SetBookmark depends on.
    marks.resize(size_t(rows));
    for (int i = 0; i < rows; ++i) marks[size_t(i)] = nextMark++;
    // Only a dynaset gets stamps: each holds the change counter at which its row was read. An
    // empty stamps vector is what switches ensureFresh off for the other types.
    if (withRowid && type == dbOpenDynaset) stamps.assign(size_t(rows), db->changeCounter);
}

// Looks for the whole name first, then for a table and column pair, then for the column part
// alone. "[Pupils].[Name]" is split into PUPILS and NAME; if no field has that table, the first
// field keyed NAME is taken. Returns -1 when nothing fits.
int Recordset::Impl::resolve(const QString& name) const
{
    const QString key = NameKey(name);
    if (!cols->byKey.empty()) {
        if (const auto it = cols->byKey.find(key); it != cols->byKey.end())
            return it->second;
    } else {
        for (int i = 0; i < ncols; ++i)
            if ((*cols)[size_t(i)].key == key) return i;
    }
    // "T.col", "[T].[col]", "T!col"
    static const QRegularExpression qualified(QStringLiteral("^\\[?([^\\]\\.!]+)\\]?[\\.!]\\[?([^\\]]+)\\]?$"));
    const auto m = qualified.match(name.trimmed());
    if (!m.hasMatch()) return -1;
    const QString t = m.captured(1).trimmed().toUpper();
    const QString c = m.captured(2).trimmed().toUpper();
    for (int i = 0; i < ncols; ++i)
        if ((*cols)[size_t(i)].key == c && (*cols)[size_t(i)].table == t) return i;
    for (int i = 0; i < ncols; ++i)
        if ((*cols)[size_t(i)].key == c) return i;
    return -1;
}

// Reads one row again by its rowid, overwriting its cells in place. Fields with no table column
// behind them keep their value if keepCalculated is set and become Null otherwise.
void Recordset::Impl::refetch(int row, bool keepCalculated)
{
    db->ensureOpen();
    const std::string sql = "SELECT * FROM " + QuoteIdent(table->name).toStdString() + " WHERE rowid = ?1";
    sqlite3_stmt* st = db->internalStmt(sql);
    StmtReset reset{st};
    sqlite3_bind_int64(st, 1, rowids[size_t(row)]);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        for (int i = 0; i < ncols; ++i) {
            const int tc = tableCol[size_t(i)];
            Cell& cell = rowCells(row)[i];
            // tableCol was worked out earlier, so an index beyond the columns the table returns
            // now is treated like a field without a column.
            if (tc >= 0 && tc < sqlite3_column_count(st)) store(cell, st, tc);
            else if (!keepCalculated) store(cell, FieldValue::Null());
        }
        if (!stamps.empty()) stamps[size_t(row)] = db->changeCounter;
    } else if (rc == SQLITE_DONE) {
        // Stamp 0 marks a row that is no longer in the table. Its cells keep the values last read,
        // and find passes over it.
        if (!stamps.empty()) stamps[size_t(row)] = 0;
    } else {
        db->fail(rc, QString());
    }
}

void Recordset::Impl::ensureFresh(int row)
{
    // A dynaset shows the stored values of its rows: re-read a row after any write since it was read.
    if (stamps.empty() || !db->db) return;
    const quint64 s = stamps[size_t(row)];
    // 0 means the row is gone and need not be looked for again; an equal counter means nothing was
    // written since the row was read.
    if (s == 0 || s == db->changeCounter) return;
    refetch(row, true);
}

// Understands only a quoted text or a plain number, in any depth of parentheses: "((5))" is peeled
// to "5" and becomes 5.0 before it is coerced to the column's type. An expression, or a value the
// type refuses, gives Null instead of an error.
FieldValue Recordset::Impl::defaultValue(int col) const
{
    const int tc = tableCol[size_t(col)];
    if (tc < 0) return FieldValue::Null();
    const TableColumn& c = table->columns[size_t(tc)];
    QString d = c.defaultSql.trimmed();
    if (d.isEmpty() || d.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) return FieldValue::Null();
    while (d.startsWith('(') && d.endsWith(')')) d = d.mid(1, d.size() - 2).trimmed();
    FieldValue v;
    if (d.startsWith('\'') && d.endsWith('\'') && d.size() >= 2) v = FieldValue(d.mid(1, d.size() - 2).replace(QLatin1String("''"), QLatin1String("'")));
    else {
        bool ok = false;
        const double num = d.toDouble(&ok);
        if (!ok) return FieldValue::Null();
        v = FieldValue(num);
    }
    try {
        return CoerceForColumn(v, c.jet.type, c.jet.size);
    } catch (const DaoError&) {
        return FieldValue::Null();
    }
}

// Prepares the statement that find runs once per row; it yields a row exactly when the condition
// holds. Parameters ?1 to ?ncols are the field values, so the caller's own parameters have to be
// numbered after them.
sqlite3_stmt* Recordset::Impl::criteriaStmt(const QString& criteria)
{
    // The condition is evaluated by SQLite over one row at a time: the row's values are bound
    // as a one-row table "__rs" named like the recordset's fields.
    QString alias;
    {
        // Quoted strings are matched first and capture nothing, so the dot in 'a.b' is not taken
        // for a qualifier. Only a name in front of "." or "!" is captured.
        static const QRegularExpression qual(QStringLiteral("(?:\"[^\"]*\"|'[^']*'|\\[([^\\]]+)\\]\\s*[\\.!]|\\b([A-Za-z_\\x{0400}-\\x{04FF}][\\w]*)\\s*[\\.!](?=\\s*[\\[A-Za-z_\\x{0400}-\\x{04FF}]))"));
        QStringList seen;
        auto it = qual.globalMatch(criteria);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString q = !m.captured(1).isEmpty() ? m.captured(1) : m.captured(2);
            if (q.isEmpty()) continue;
            if (!seen.contains(q, Qt::CaseInsensitive)) seen << q;
        }
        // A condition such as Pupils.Age > 10 works because the one-row table takes the alias
        // Pupils. With two different qualifiers no single alias would serve both, so none is
        // given.
        if (seen.size() == 1) alias = seen[0];
    }
    const QString jetText = QStringLiteral("SELECT 1 FROM [__rs]") +
                            (alias.isEmpty() ? QString() : QStringLiteral(" AS [%1]").arg(alias)) +
                            QStringLiteral(" WHERE ") + criteria;
    auto colsCopy = cols;
    // Describes __rs to the translator from the recordset's own fields; other tables, as in a
    // subquery, are looked up in the database.
    jet::SchemaLookup lookup = [this, colsCopy](const QString& t) -> std::optional<std::vector<jet::SchemaColumn>> {
        if (NameKey(t) == QLatin1String("__RS")) {
            std::vector<jet::SchemaColumn> out;
            for (const ColumnMeta& m : *colsCopy) out.push_back({m.name, m.type});
            return out;
        }
        return db->lookup(t);
    };
    const jet::Translation tr = jet::Translate(jetText, lookup);
    QStringList select;
    QStringList used;
    for (int i = 0; i < ncols; ++i) {
        QString n = (*cols)[size_t(i)].name;
        // A repeated name gets its index added: a second "Name" at index 3 becomes "Name:3",
        // leaving the plain name to the first.
        if (used.contains(n, Qt::CaseInsensitive)) n += QStringLiteral(":%1").arg(i);
        used << n;
        select << QStringLiteral("?%1 AS %2").arg(i + 1).arg(QuoteIdent(n));
    }
    // A SELECT needs at least one column, even when the recordset has none.
    if (select.isEmpty()) select << QStringLiteral("NULL AS \"__none\"");
    const std::string sql = "WITH \"__rs\" AS (SELECT " + select.join(QStringLiteral(", ")).toStdString() + ") " + tr.sql;
    try {
        return db->internalStmt(sql);
    } catch (const DaoError& e) {
        // Reports the caller's condition as the faulty text, not the longer statement built around
        // it.
        if (e.number() == err::SyntaxErrorStatement || e.number() == err::SyntaxError)
            throw DaoError::Make(err::SyntaxError, criteria);
        throw;
    }
}

// Tests rows from start in the direction of step and moves to the first match. Without a match the
// current row stays where it was and only noMatch is set. A start outside the rows, such as -1 for
// FindLast on an empty recordset, tests nothing and ends the same way.
void Recordset::Impl::find(const QString& criteria, const Params& params, int start, int step)
{
    checkOpen();
    db->ensureOpen();
    if (mode != EditMode::None) cancelEdit();
    sqlite3_stmt* st = criteriaStmt(criteria);
    StmtReset reset{st};
    // st stays in use while ensureFresh may ask internalStmt for another statement. The destructor
    // clears pinned on every way out, exceptions included.
    struct Pin {
        Database::Impl* db;
        ~Pin() { db->pinned = nullptr; }
    } pin{db};
    db->pinned = st;
    // With 3 fields, the caller's parameters start at ?4.
    db->bindParams(st, params, ncols + 1, 0, criteria);
    // Only the fields that the condition names are bound row by row.
    const QString upper = criteria.toUpper();
    // A plain substring test, so it may pick too many fields: ID is also found in PAID. That costs
    // only a needless bind.
    std::vector<int> used;
    for (int c = 0; c < ncols; ++c)
        if (upper.contains((*cols)[size_t(c)].key)) used.push_back(c);
    for (int i = start; i >= 0 && i < rows; i += step) {
        // This has to come before the stamp test, since the re-read may be what finds the row
        // deleted.
        ensureFresh(i);
        if (!stamps.empty() && stamps[size_t(i)] == 0) continue;
        const Cell* v = rowCells(i);
        for (int c : used) bind(st, c + 1, v[c]);
        const int rc = sqlite3_step(st);
        // SQLite refuses to bind to a statement that has been stepped and not reset. The reset
        // keeps the bindings, so the caller's parameters stay in place for the next row.
        sqlite3_reset(st);
        if (rc == SQLITE_ROW) {
            moveTo(i);
            noMatch = false;
            return;
        }
        if (rc != SQLITE_DONE) db->fail(rc, criteria);
    }
    noMatch = true;
}

// ---------------------------------------------------------------------------------------------

Recordset::Recordset(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Recordset::~Recordset() = default;

bool Recordset::Eof() const
{
    d->checkOpen();
    return d->eof;
}

bool Recordset::Bof() const
{
    d->checkOpen();
    return d->bof;
}

void Recordset::MoveFirst()
{
    d->forwardOnlyRefuses();
    if (d->mode != EditMode::None) d->cancelEdit();
    if (d->rows == 0) throw DaoError::Make(err::NoCurrentRecord);
    d->moveTo(0);
}

void Recordset::MoveLast()
{
    d->forwardOnlyRefuses();
    if (d->mode != EditMode::None) d->cancelEdit();
    if (d->rows == 0) throw DaoError::Make(err::NoCurrentRecord);
    d->moveTo(d->rows - 1);
    // Having reached the end, RecordCount may now report all rows.
    d->known = d->rows;
}

void Recordset::MoveNext()
{
    d->checkOpen();
    if (d->forward) {
        // Tested before the cursor, so a recordset read to its end reports no current record
        // whether or not the cursor still exists.
        if (d->eof) throw DaoError::Make(err::NoCurrentRecord);
        if (!d->cursor) throw DaoError::Make(err::ObjectClosed);  // the connection was closed
        d->step();
        return;
    }
    if (d->mode != EditMode::None) d->cancelEdit();
    if (d->onDeleted) {
        d->moveTo(d->cur);  // the row after the deleted one already stands at its place
        return;
    }
    if (d->eof) throw DaoError::Make(err::NoCurrentRecord);
    d->moveTo(d->bof ? 0 : d->cur + 1);
}

void Recordset::MovePrevious()
{
    d->forwardOnlyRefuses();
    if (d->mode != EditMode::None) d->cancelEdit();
    // cur is still the place of the deleted row, so the row before it is at cur - 1.
    if (d->onDeleted) {
        d->moveTo(d->cur - 1);
        return;
    }
    if (d->bof) throw DaoError::Make(err::NoCurrentRecord);
    d->moveTo(d->eof ? d->rows - 1 : d->cur - 1);
}

// A table recordset reports all its rows at once; a snapshot or dynaset reports the rows known so
// far, capped at the rows it holds.
int Recordset::RecordCount() const
{
    d->checkOpen();
    if (d->forward) {
        // Known only once every row has been read.
        if (!d->eof) throw DaoError::Make(err::NotSupported);
        return d->streamed;
    }
    if (d->type == dbOpenTable) return d->rows;
    return std::min(d->known, d->rows);
}

int Recordset::AbsolutePosition() const
{
    d->forwardOnlyRefuses();
    return d->hasCurrent() ? d->cur : -1;
}

void Recordset::SetAbsolutePosition(int pos)
{
    d->forwardOnlyRefuses();
    // Checked before the edit is cancelled, so a refused position leaves a pending edit alone.
    if (pos < 0 || pos >= d->rows) throw DaoError::Make(err::InvalidArgument);
    if (d->mode != EditMode::None) d->cancelEdit();
    d->moveTo(pos);
}

// The bookmark is the raw bytes of the row's mark, not its index; SetBookmark works out the index
// afresh.
QByteArray Recordset::Bookmark() const
{
    d->forwardOnlyRefuses();
    const_cast<Impl&>(*d).requireCurrent();
    const quint32 m = d->marks[size_t(d->cur)];
    return QByteArray(reinterpret_cast<const char*>(&m), sizeof m);
}

void Recordset::SetBookmark(const QByteArray& bookmark)
{
    d->forwardOnlyRefuses();
    if (bookmark.size() != sizeof(quint32)) throw DaoError::Make(err::InvalidBookmark);
    quint32 m;
    std::memcpy(&m, bookmark.constData(), sizeof m);
    // lower_bound gives the first mark not below m, so equality must be checked too: with marks 1,
    // 2, 4, a bookmark of 3 lands on 4 and is refused.
    const auto it = std::lower_bound(d->marks.begin(), d->marks.end(), m);
    if (it == d->marks.end() || *it != m) throw DaoError::Make(err::InvalidBookmark);
    if (d->mode != EditMode::None) d->cancelEdit();
    d->moveTo(int(it - d->marks.begin()));
}

QByteArray Recordset::LastModified() const
{
    d->checkOpen();
    // Mark 0 stands for no modified row. The empty result is refused by SetBookmark because of its
    // size.
    if (!d->lastModified) return {};
    const quint32 m = d->lastModified;
    return QByteArray(reinterpret_cast<const char*>(&m), sizeof m);
}

void Recordset::FindFirst(const QString& c, const Params& p)
{
    d->forwardOnlyRefuses();
    d->find(c, p, 0, 1);
}

void Recordset::FindLast(const QString& c, const Params& p)
{
    d->forwardOnlyRefuses();
    d->find(c, p, d->rows - 1, -1);
}

void Recordset::FindNext(const QString& c, const Params& p)
{
    d->forwardOnlyRefuses();
    // Past the end there is nothing to search, and the condition is not even parsed. After a
    // deletion the search still runs, because a following row may have taken the deleted one's
    // place.
    if (d->eof && !d->onDeleted) {
        d->noMatch = true;
        return;
    }
    // From row 4 the search starts at 5, but at 4 if that row was just deleted.
    d->find(c, p, d->bof ? 0 : d->onDeleted ? d->cur : d->cur + 1, 1);
}

void Recordset::FindPrevious(const QString& c, const Params& p)
{
    d->forwardOnlyRefuses();
    if (d->bof) {
        d->noMatch = true;
        return;
    }
    // From row 0 the start is -1, so find tests nothing and sets noMatch.
    d->find(c, p, d->eof ? d->rows - 1 : d->cur - 1, -1);
}

bool Recordset::NoMatch() const
{
    d->checkOpen();
    return d->noMatch;
}

int Recordset::FieldCount() const
{
    d->checkOpen();
    return d->ncols;
}

Recordset::Field Recordset::Fields(int index)
{
    d->checkOpen();
    if (index < 0 || index >= d->ncols) throw DaoError::Make(err::ItemNotFound);
    return Field(this, index);
}

Recordset::Field Recordset::Fields(const QString& name)
{
    d->checkOpen();
    // Remembers each spelling that was resolved, sparing repeated reads of a field the scan and
    // the pattern match. Names that fail are not remembered.
    if (auto it = d->names.constFind(name); it != d->names.constEnd()) return Field(this, it.value());
    const int i = d->resolve(name);
    if (i < 0) throw DaoError::Make(err::ItemNotFound);
    d->names.insert(name, i);
    return Field(this, i);
}

// Returns nullopt for an unknown name, where Fields throws.
std::optional<int> Recordset::FieldIndex(const QString& name) const
{
    d->checkOpen();
    const int i = d->resolve(name);
    if (i < 0) return std::nullopt;
    return i;
}

// A second call does nothing. The open flag drops first, before the cursor and rows are released.
void Recordset::Close()
{
    if (!d->open) return;
    d->open = false;
    d->dropCursor();
    d->release();
    d->order = {};

    d->boxes = {};
    d->rowids.clear();
    d->marks.clear();
    d->stamps.clear();
    d->rows = 0;
    d->owner.reset();
}

bool Recordset::IsOpen() const { return d->open; }

}  // namespace dao
