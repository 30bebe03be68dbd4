// Editing through a recordset: AddNew, Edit, Update, CancelUpdate, Delete and a field's new value.
#include "platform/dao/recordset_impl.h"

namespace dao {

bool Recordset::Updatable() const
{
    d->checkOpen();
    return d->updatable;
}

// Nothing reaches the table here: the new row lives in buffer until Update inserts it, and an edit
// already under way is dropped unwritten.
void Recordset::AddNew()
{
    d->forwardOnlyRefuses();
    d->db->ensureOpen();
    if (!d->updatable) throw DaoError::Make(err::NotUpdatable);
    d->cancelEdit();
    d->buffer.assign(size_t(d->ncols), FieldValue::Null());
    // Defaults and the key are not marked dirty, so Update leaves defaulted columns out of the
    // INSERT and the table's own DEFAULT clauses fill them.
    d->dirty.assign(size_t(d->ncols), 0);
    if (!d->defaultsKnown) {
        d->defaults.clear();
        for (int i = 0; i < d->ncols; ++i) d->defaults.push_back(d->defaultValue(i));
        d->defaultsKnown = true;
    }
    d->buffer = d->defaults;
    const int keyCol = d->table->rowidColumn;
    // Outside an open transaction nextKeyCurrent is false and the key is read again for each new
    // row, since another connection may have added rows.
    if (keyCol >= 0 && !d->nextKeyCurrent()) {
        // The new counter key, readable at once: the next after both the highest key ever given
        // and the highest key in the table.
        std::string sql = "SELECT max(coalesce((SELECT max(rowid) FROM " + QuoteIdent(d->table->name).toStdString() +
                          "), 0)";
        if (d->table->autoincrement) sql += ", coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0)";
        // With a highest rowid of 7 and a recorded sequence of 12 the key is 13; for an empty
        // table without autoincrement, coalesce gives 0 and the key is 1.
        sql += ") + 1";
        sqlite3_stmt* st = d->db->internalStmt(sql);
        StmtReset reset{st};
        if (d->table->autoincrement) {
            const QByteArray u = d->table->name.toUtf8();
            sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) d->db->fail(rc, QString());
        d->nextKey = sqlite3_column_int64(st, 0);
        d->nextKeyWrites = d->db->changeCounter;
        d->nextKeyTransaction = d->db->txSerial;
        d->nextKeyKnown = true;
    }
    if (keyCol >= 0) {
        for (int i = 0; i < d->ncols; ++i)
            if (d->tableCol[size_t(i)] == keyCol) d->buffer[size_t(i)] = FieldValue(std::int64_t(d->nextKey));
    }
    // Set last, so that a throw above leaves no edit in progress.
    d->mode = EditMode::AddNew;
}

void Recordset::Edit()
{
    d->forwardOnlyRefuses();
    d->db->ensureOpen();
    if (!d->updatable) throw DaoError::Make(err::NotUpdatable);
    if (d->mode != EditMode::None) d->cancelEdit();
    // This has to come before the copying below, because it also brings a stale dynaset row up to
    // date.
    d->requireCurrent();
    d->buffer.clear();
    for (int i = 0; i < d->ncols; ++i) d->buffer.push_back(d->valueAt(d->cur, i));
    d->dirty.assign(size_t(d->ncols), 0);
    d->editRow = d->cur;
    d->mode = EditMode::Edit;
}

// Sends the buffer to the table, then repeats the change in the rows held in memory. A failing
// statement throws before the cancelEdit at the end, so mode and buffer stay as they were and
// Update can be called again.
void Recordset::Update()
{
    d->checkOpen();
    d->db->ensureOpen();
    if (d->mode == EditMode::None) throw DaoError::Make(err::UpdateWithoutEdit);
    Impl& r = *d;
    const int keyCol = r.table->rowidColumn;
    std::vector<int> set;
    for (int i = 0; i < r.ncols; ++i) {
        const int tc = r.tableCol[size_t(i)];
        if (tc < 0) continue;
        bool dup = false;
        for (int j : set)
            if (r.tableCol[size_t(j)] == tc) dup = true;  // the same column twice (SELECT *, col)
        if (dup) continue;
        // A new row names its key column even when nobody set it, so that it is stored under the
        // number the buffer has shown since AddNew.
        if (r.dirty[size_t(i)] || (r.mode == EditMode::AddNew && tc == keyCol)) set.push_back(i);
    }
    if (r.mode == EditMode::AddNew) {
        // The kept statements belong to the connection; a changed serial means the pointers may be
        // dead, so they are forgotten, not stepped.
        if (r.insertsSerial != r.db->stmtSerial) {
            r.inserts.clear();
            r.insertsSerial = r.db->stmtSerial;
        }
        sqlite3_stmt* st = nullptr;
        for (const Impl::Insert& insert : r.inserts)
            if (insert.columns == set) st = insert.stmt;
        if (!st) {
            const QString tableSql = QuoteIdent(r.table->name);
            std::string sql;
            // SQLite has no INSERT with an empty column list, so a row with nothing set needs this
            // form.
            if (set.empty()) {
                sql = "INSERT INTO " + tableSql.toStdString() + " DEFAULT VALUES";
            } else {
                QStringList names, marks;
                for (int i : set) {
                    names << QuoteIdent(r.table->columns[size_t(r.tableCol[size_t(i)])].name);
                    marks << QStringLiteral("?");
                }
                sql = ("INSERT INTO " + tableSql + " (" + names.join(',') + ") VALUES (" + marks.join(',') + ")").toStdString();
            }
            st = r.db->internalStmt(sql);
            // internalStmt may itself have moved the serial, hence the second check. At eight kept
            // statements the list starts again, so a ninth set of columns leaves just its own
            // entry.
            if (r.insertsSerial != r.db->stmtSerial || r.inserts.size() >= 8) r.inserts.clear();
            r.insertsSerial = r.db->stmtSerial;
            r.inserts.push_back({set, st});
        }
        // Asked before the insert, because this write moves the change counter that nextKeyCurrent
        // compares with.
        const bool keyCurrent = r.nextKeyCurrent();
        {
            StmtReset reset{st};
            for (int k = 0; k < int(set.size()); ++k) BindValue(st, k + 1, r.buffer[size_t(set[size_t(k)])]);
            const int rc = sqlite3_step(st);
            r.db->noteWrite();
            if (rc != SQLITE_DONE) r.db->fail(rc, QString());
        }
        const sqlite3_int64 rowid = sqlite3_last_insert_rowid(r.db->db);
        // With nextKey 13, a row stored under 13 makes it 14, while a row given key 5 by hand
        // leaves it at 13.
        if (keyCurrent) {
            // The only write since the key was read: the next one follows this row's key.
            r.nextKey = std::max(r.nextKey, rowid + 1);
            r.nextKeyWrites = r.db->changeCounter;
        }
        // order, rowids, marks and, for a dynaset, stamps share one index per row, so each must
        // grow by one here.
        Cell* row = r.appendRow();
        for (int i = 0; i < r.ncols; ++i) r.store(row[i], r.buffer[size_t(i)]);
        r.rowids.push_back(rowid);
        r.marks.push_back(r.nextMark++);
        if (r.type == dbOpenDynaset) r.stamps.push_back(kNotReadBack);
        ++r.rows;
        ++r.known;
        // Keep the position: the current row stays the one that was current before AddNew.
        if (r.eof && !r.bof) r.cur = r.rows;
        // A dynaset reads the stored row when it is next looked at; a table recordset now.
        if (r.stamps.empty()) r.refetch(r.rows - 1, false);
        // A bookmark and not a row index, since indexes shift when Delete removes a row.
        r.lastModified = r.marks.back();
    } else {
        if (!set.empty()) {
            QStringList assigns;
            for (int i : set) assigns << QuoteIdent(r.table->columns[size_t(r.tableCol[size_t(i)])].name) + QStringLiteral(" = ?");
            const std::string sql =
                ("UPDATE " + QuoteIdent(r.table->name) + " SET " + assigns.join(QStringLiteral(", ")) + " WHERE rowid = ?").toStdString();
            sqlite3_stmt* st = r.db->internalStmt(sql);
            StmtReset reset{st};
            int k = 1;
            for (int i : set) BindValue(st, k++, r.buffer[size_t(i)]);
            // The rowid follows the column values: with two columns set it is parameter 3. It is
            // the key from before the edit, which still finds the row when the key itself is being
            // changed.
            sqlite3_bind_int64(st, k, r.rowids[size_t(r.editRow)]);
            const int rc = sqlite3_step(st);
            r.db->noteWrite();
            if (rc != SQLITE_DONE) r.db->fail(rc, QString());
            // No row matched, so it has been deleted since it was read; the edit has no target
            // left and is dropped.
            if (sqlite3_changes(r.db->db) == 0) {
                r.cancelEdit();
                throw DaoError::Make(err::RecordDeleted);
            }
            // The row's key may have been changed by this update.
            for (int i : set)
                if (r.tableCol[size_t(i)] == keyCol) r.rowids[size_t(r.editRow)] = r.buffer[size_t(i)].toLong();
        }
        // Goes by dirty and not by set, so that a column shown twice changes in both places.
        for (int i = 0; i < r.ncols; ++i)
            if (r.dirty[size_t(i)]) r.store(r.rowCells(r.editRow)[i], r.buffer[size_t(i)]);
        if (r.stamps.empty()) r.refetch(r.editRow, true);
        else r.stamps[size_t(r.editRow)] = kNotReadBack;
        r.lastModified = r.marks[size_t(r.editRow)];
    }
    r.cancelEdit();
}

// Unlike the internal cancelEdit, this throws when there is no edit to cancel.
void Recordset::CancelUpdate()
{
    d->checkOpen();
    if (d->mode == EditMode::None) throw DaoError::Make(err::UpdateWithoutEdit);
    d->cancelEdit();
}

void Recordset::Delete()
{
    d->forwardOnlyRefuses();
    d->db->ensureOpen();
    if (!d->updatable) throw DaoError::Make(err::NotUpdatable);
    if (d->mode != EditMode::None) d->cancelEdit();
    d->requireCurrent();
    Impl& r = *d;
    const std::string sql = "DELETE FROM " + QuoteIdent(r.table->name).toStdString() + " WHERE rowid = ?1";
    sqlite3_stmt* st = r.db->internalStmt(sql);
    {
        StmtReset reset{st};
        sqlite3_bind_int64(st, 1, r.rowids[size_t(r.cur)]);
        const int rc = sqlite3_step(st);
        r.db->noteWrite();
        if (rc != SQLITE_DONE) r.db->fail(rc, QString());
    }
    // The row's cells stay in their chunk; what goes is its entry in each parallel list. After
    // deleting row 2 of 5, the old row 3 has index 2.
    const auto at = qsizetype(r.cur);
    r.order.erase(r.order.begin() + at);
    r.rowids.erase(r.rowids.begin() + at);
    r.marks.erase(r.marks.begin() + at);
    if (!r.stamps.empty()) r.stamps.erase(r.stamps.begin() + at);
    --r.rows;
    if (r.known > 0) --r.known;
    // cur now points at the following row, or past the end. This flag keeps that row from being
    // taken for the current one until moveTo clears it.
    r.onDeleted = true;
}

EditMode Recordset::GetEditMode() const
{
    d->checkOpen();
    return d->mode;
}

// Changes the edit buffer alone; the table sees the value at Update.
void Recordset::Field::SetValue(const FieldValue& v)
{
    Impl& r = *rs_->d;
    r.checkOpen();
    if (r.mode == EditMode::None) throw DaoError::Make(err::UpdateWithoutEdit);
    const int tc = r.tableCol[size_t(index_)];
    if (tc < 0) throw DaoError::Make(err::FieldNotUpdatable);
    const TableColumn& c = r.table->columns[size_t(tc)];
    FieldValue value = CoerceForColumn(v, c.jet.type, c.jet.size);
    // Tested after coercion, so it judges the value that would be stored. Columns with a default
    // and the rowid column are let through here.
    if (value.isNull() && c.notNull && c.defaultSql.isEmpty() && tc != r.table->rowidColumn)
        throw DaoError::Make(err::NullNotAllowed, c.name);
    // Every result column that shows this table column takes the value.
    for (int i = 0; i < r.ncols; ++i) {
        if (r.tableCol[size_t(i)] == tc) {
            r.buffer[size_t(i)] = value;
            r.dirty[size_t(i)] = 1;
        }
    }
}

}  // namespace dao
