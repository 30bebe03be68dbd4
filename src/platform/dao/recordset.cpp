// Recordsets: the rows of a query read into memory (snapshot), or with the rowid of each row of
// the one table they come from, so that they can be edited (dynaset, table). A forward-only
// recordset keeps no rows: it steps a statement of its own as it moves, so that reading a long
// result costs no more than reading it from SQLite.
#include "platform/dao/dao_internal.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace dao {

using namespace detail;

struct Recordset::Impl {
    std::shared_ptr<Database> owner;  // keeps the connection object alive while the recordset lives
    Database::Impl* db = nullptr;
    int type = dbOpenDynaset;
    std::shared_ptr<const ColumnList> cols;
    int ncols = 0;
    int rows = 0;
    // The cells, row after row, in chunks that never move; order maps the recordset's rows to
    // them (a deleted row leaves only order).
    static constexpr int kChunkCells = 16384;
    static constexpr size_t kSpareCellChunks = 96;  // 24 MB
    static constexpr size_t kSpareTextBlocks = 8;   // 8 MB
    int chunkRows = 1;
    std::vector<std::unique_ptr<Cell[]>> chunks;
    int stored = 0;
    std::vector<std::uint32_t> order;
    // The texts of the cells, in blocks that never move.
    static constexpr size_t kTextBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> textBlocks;
    std::vector<char> blockSizes;  // non-empty once a long text got a block of its own
    size_t textUsed = kTextBlock;
    std::vector<FieldValue> boxes; // values set from C++
    std::vector<sqlite3_int64> rowids;
    std::vector<quint32> marks;    // bookmarks, increasing
    std::vector<quint64> stamps;   // the change counter each row was read at (0: row gone)
    quint32 nextMark = 1;
    int cur = 0;
    bool bof = true;
    bool eof = true;
    bool onDeleted = false;
    int known = 0;  // DAO's RecordCount
    bool noMatch = false;
    bool open = true;
    // Forward-only: the statement stepped by MoveNext (null once the end is reached or the
    // connection closed), the source for errors, the rows read so far.
    bool forward = false;
    sqlite3_stmt* cursor = nullptr;
    QString source;
    int streamed = 0;
    // Editing.
    bool updatable = false;
    std::shared_ptr<TableInfo> table;
    std::vector<int> tableCol;  // result column -> table column, -1 for calculated columns
    EditMode mode = EditMode::None;
    std::vector<FieldValue> buffer;
    std::vector<char> dirty;
    int editRow = -1;
    quint32 lastModified = 0;
    QHash<QString, int> names;
    // The values a new row starts with, worked out at the first AddNew.
    std::vector<FieldValue> defaults;
    bool defaultsKnown = false;
    // The next counter key, as AddNew read it or as the last row added through this recordset
    // left it. Good while nothing else was written in the same open transaction: no other
    // connection can add a row then.
    sqlite3_int64 nextKey = 0;
    quint64 nextKeyWrites = 0;
    quint64 nextKeyTransaction = 0;
    bool nextKeyKnown = false;
    // The INSERTs of the rows added, by the columns they set (rows of a file leave different
    // cells empty), while the connection keeps the layer's statements.
    struct Insert {
        std::vector<int> columns;
        sqlite3_stmt* stmt = nullptr;
    };
    std::vector<Insert> inserts;
    quint64 insertsSerial = 0;

    void checkOpen() const
    {
        if (!open) throw DaoError::Make(err::ObjectClosed);
    }
    bool hasCurrent() const
    {
        if (forward) return !bof && !eof && cursor;
        return !bof && !eof && !onDeleted && cur >= 0 && cur < rows;
    }
    void forwardOnlyRefuses() const
    {
        checkOpen();
        if (forward) throw DaoError::Make(err::NotSupported);
    }
    // Forward-only: the next row of the statement; at the end the statement is let go.
    void step()
    {
        const int rc = sqlite3_step(cursor);
        if (rc == SQLITE_ROW) {
            bof = eof = false;
            cur = streamed++;
            return;
        }
        eof = true;
        if (rc == SQLITE_DONE) {
            dropCursor();
            return;
        }
        try {
            db->fail(rc, source);
        } catch (...) {
            dropCursor();
            throw;
        }
    }
    void dropCursor()
    {
        if (!cursor) return;
        sqlite3_finalize(cursor);
        cursor = nullptr;
        auto& list = db->cursors;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    void requireCurrent()
    {
        checkOpen();
        if (onDeleted) throw DaoError::Make(err::RecordDeleted);
        if (!hasCurrent()) throw DaoError::Make(err::NoCurrentRecord);
        ensureFresh(cur);
        if (stamps.size() && stamps[size_t(cur)] == 0) throw DaoError::Make(err::RecordDeleted);
    }
    void moveTo(int i)
    {
        onDeleted = false;
        cur = i;
        bof = i < 0;
        eof = i >= rows;
        if (!bof && !eof) known = std::max(known, i + 1);
    }
    bool nextKeyCurrent() const
    {
        return nextKeyKnown && db->txLevel > 0 && !sqlite3_get_autocommit(db->db) &&
               nextKeyWrites == db->changeCounter && nextKeyTransaction == db->txSerial;
    }
    void cancelEdit()
    {
        mode = EditMode::None;
        buffer.clear();
        dirty.clear();
        editRow = -1;
    }
    int resolve(const QString& name) const;
    void ensureFresh(int row);
    void refetch(int row, bool keepCalculated);
    void find(const QString& criteria, const Params& params, int start, int step);
    sqlite3_stmt* criteriaStmt(const QString& criteria);
    FieldValue defaultValue(int col) const;
    void materialise(sqlite3_stmt* st, int skip, bool withRowid);

    void store(Cell& c, sqlite3_stmt* st, int col)
    {
        const int t = sqlite3_column_type(st, col);
        c.kind = std::uint8_t(t);
        switch (t) {
        case SQLITE_INTEGER: c.i = sqlite3_column_int64(st, col); break;
        case SQLITE_FLOAT: c.d = sqlite3_column_double(st, col); break;
        case SQLITE_NULL: c.i = 0; break;
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            const size_t n = size_t(sqlite3_column_bytes(st, col));
            c.kind = SQLITE_TEXT;
            c.len = std::uint32_t(n);
            char* to;
            static char emptyText = 0;
            if (n == 0) {
                // An empty text needs no room (and there may be no block yet); it must stay a
                // text, not a null pointer, when it is bound again.
                to = &emptyText;
            } else if (n > kTextBlock / 4) {
                // A long text gets a block of its own, put before the block being filled.
                std::unique_ptr<char[]> big(new char[n]);
                g_longTextBytesCopied.fetch_add(std::int64_t(n), std::memory_order_relaxed);
                blockSizes.push_back(1);
                to = big.get();
                textBlocks.insert(textBlocks.end() - (textBlocks.empty() ? 0 : 1), std::move(big));
            } else {
                if (textUsed + n > kTextBlock) {
                    newTextBlock();
                    textUsed = 0;
                }
                to = textBlocks.back().get() + textUsed;
                textUsed += n;
            }
            if (n) std::memcpy(to, p, n);
            c.text = to;
        }
        }
    }
    void store(Cell& c, const FieldValue& v)
    {
        if (v.isNull() || v.isEmpty()) {
            c.kind = SQLITE_NULL;
            c.i = 0;
            return;
        }
        c.kind = Cell::Boxed;
        c.box = std::uint32_t(boxes.size());
        boxes.push_back(v);
    }
    FieldValue value(const Cell& c, Conv conv) const
    {
        switch (c.kind) {
        case SQLITE_NULL: return FieldValue::Null();
        case SQLITE_INTEGER: return Convert(SQLITE_INTEGER, c.i, 0, nullptr, 0, conv);
        case SQLITE_FLOAT: return Convert(SQLITE_FLOAT, 0, c.d, nullptr, 0, conv);
        case Cell::Boxed: return boxes[c.box];
        default: return Convert(SQLITE_TEXT, 0, 0, c.text, int(c.len), conv);
        }
    }
    Cell* rowCells(int row) const
    {
        const std::uint32_t p = order[size_t(row)];
        return chunks[p / std::uint32_t(chunkRows)].get() + size_t(p % std::uint32_t(chunkRows)) * size_t(ncols);
    }
    Cell* appendRow()
    {
        if (stored % chunkRows == 0) {
            if (ncols <= kChunkCells && !db->spareCells.empty()) {
                chunks.push_back(std::move(db->spareCells.back()));
                db->spareCells.pop_back();
            } else {
                chunks.emplace_back(new Cell[size_t(std::max(ncols, kChunkCells))]);
            }
        }
        order.push_back(std::uint32_t(stored));
        return chunks.back().get() + size_t(stored++ % chunkRows) * size_t(ncols);
    }
    char* newTextBlock()
    {
        if (!db->spareText.empty()) {
            textBlocks.push_back(std::move(db->spareText.back()));
            db->spareText.pop_back();
        } else {
            textBlocks.emplace_back(new char[kTextBlock]);
        }
        return textBlocks.back().get();
    }
    // Gives the memory back to the connection for the next recordsets.
    void release()
    {
        if (ncols <= kChunkCells) {
            for (auto& c : chunks)
                if (db->spareCells.size() < kSpareCellChunks) db->spareCells.push_back(std::move(c));
        }
        for (auto& b : textBlocks)
            if (b && db->spareText.size() < kSpareTextBlocks && blockSizes.empty()) db->spareText.push_back(std::move(b));
        chunks.clear();
        textBlocks.clear();
        blockSizes.clear();
        textUsed = kTextBlock;
    }
    ~Impl()
    {
        dropCursor();
        release();
    }
    FieldValue valueAt(int row, int col) const
    {
        return value(rowCells(row)[col], (*cols)[size_t(col)].conv);
    }
    void bind(sqlite3_stmt* st, int index, const Cell& c) const
    {
        switch (c.kind) {
        case SQLITE_NULL: sqlite3_bind_null(st, index); break;
        case SQLITE_INTEGER: sqlite3_bind_int64(st, index, c.i); break;
        case SQLITE_FLOAT: sqlite3_bind_double(st, index, c.d); break;
        case Cell::Boxed: BindValue(st, index, boxes[c.box]); break;
        default: sqlite3_bind_text(st, index, c.text, int(c.len), SQLITE_STATIC); break;
        }
    }
};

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
    marks.resize(size_t(rows));
    for (int i = 0; i < rows; ++i) marks[size_t(i)] = nextMark++;
    if (withRowid && type == dbOpenDynaset) stamps.assign(size_t(rows), db->changeCounter);
}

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
            if (tc >= 0 && tc < sqlite3_column_count(st)) store(cell, st, tc);
            else if (!keepCalculated) store(cell, FieldValue::Null());
        }
        if (!stamps.empty()) stamps[size_t(row)] = db->changeCounter;
    } else if (rc == SQLITE_DONE) {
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
    if (s == 0 || s == db->changeCounter) return;
    refetch(row, true);
}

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

sqlite3_stmt* Recordset::Impl::criteriaStmt(const QString& criteria)
{
    // The condition is evaluated by SQLite over one row at a time: the row's values are bound
    // as a one-row table "__rs" named like the recordset's fields.
    QString alias;
    {
        static const QRegularExpression qual(QStringLiteral("(?:\"[^\"]*\"|'[^']*'|\\[([^\\]]+)\\]\\s*[\\.!]|\\b([A-Za-z_\\x{0400}-\\x{04FF}][\\w]*)\\s*[\\.!](?=\\s*[\\[A-Za-z_\\x{0400}-\\x{04FF}]))"));
        QStringList seen;
        auto it = qual.globalMatch(criteria);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString q = !m.captured(1).isEmpty() ? m.captured(1) : m.captured(2);
            if (q.isEmpty()) continue;
            if (!seen.contains(q, Qt::CaseInsensitive)) seen << q;
        }
        if (seen.size() == 1) alias = seen[0];
    }
    const QString jetText = QStringLiteral("SELECT 1 FROM [__rs]") +
                            (alias.isEmpty() ? QString() : QStringLiteral(" AS [%1]").arg(alias)) +
                            QStringLiteral(" WHERE ") + criteria;
    auto colsCopy = cols;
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
        if (used.contains(n, Qt::CaseInsensitive)) n += QStringLiteral(":%1").arg(i);
        used << n;
        select << QStringLiteral("?%1 AS %2").arg(i + 1).arg(QuoteIdent(n));
    }
    if (select.isEmpty()) select << QStringLiteral("NULL AS \"__none\"");
    const std::string sql = "WITH \"__rs\" AS (SELECT " + select.join(QStringLiteral(", ")).toStdString() + ") " + tr.sql;
    try {
        return db->internalStmt(sql);
    } catch (const DaoError& e) {
        if (e.number() == err::SyntaxErrorStatement || e.number() == err::SyntaxError)
            throw DaoError::Make(err::SyntaxError, criteria);
        throw;
    }
}

void Recordset::Impl::find(const QString& criteria, const Params& params, int start, int step)
{
    checkOpen();
    db->ensureOpen();
    if (mode != EditMode::None) cancelEdit();
    sqlite3_stmt* st = criteriaStmt(criteria);
    StmtReset reset{st};
    struct Pin {
        Database::Impl* db;
        ~Pin() { db->pinned = nullptr; }
    } pin{db};
    db->pinned = st;
    db->bindParams(st, params, ncols + 1, 0, criteria);
    // Only the fields that the condition names are bound row by row.
    const QString upper = criteria.toUpper();
    std::vector<int> used;
    for (int c = 0; c < ncols; ++c)
        if (upper.contains((*cols)[size_t(c)].key)) used.push_back(c);
    for (int i = start; i >= 0 && i < rows; i += step) {
        ensureFresh(i);
        if (!stamps.empty() && stamps[size_t(i)] == 0) continue;
        const Cell* v = rowCells(i);
        for (int c : used) bind(st, c + 1, v[c]);
        const int rc = sqlite3_step(st);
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
    d->known = d->rows;
}

void Recordset::MoveNext()
{
    d->checkOpen();
    if (d->forward) {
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
    if (d->onDeleted) {
        d->moveTo(d->cur - 1);
        return;
    }
    if (d->bof) throw DaoError::Make(err::NoCurrentRecord);
    d->moveTo(d->eof ? d->rows - 1 : d->cur - 1);
}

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
    if (pos < 0 || pos >= d->rows) throw DaoError::Make(err::InvalidArgument);
    if (d->mode != EditMode::None) d->cancelEdit();
    d->moveTo(pos);
}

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
    const auto it = std::lower_bound(d->marks.begin(), d->marks.end(), m);
    if (it == d->marks.end() || *it != m) throw DaoError::Make(err::InvalidBookmark);
    if (d->mode != EditMode::None) d->cancelEdit();
    d->moveTo(int(it - d->marks.begin()));
}

QByteArray Recordset::LastModified() const
{
    d->checkOpen();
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
    if (d->eof && !d->onDeleted) {
        d->noMatch = true;
        return;
    }
    d->find(c, p, d->bof ? 0 : d->onDeleted ? d->cur : d->cur + 1, 1);
}

void Recordset::FindPrevious(const QString& c, const Params& p)
{
    d->forwardOnlyRefuses();
    if (d->bof) {
        d->noMatch = true;
        return;
    }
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
    if (auto it = d->names.constFind(name); it != d->names.constEnd()) return Field(this, it.value());
    const int i = d->resolve(name);
    if (i < 0) throw DaoError::Make(err::ItemNotFound);
    d->names.insert(name, i);
    return Field(this, i);
}

std::optional<int> Recordset::FieldIndex(const QString& name) const
{
    d->checkOpen();
    const int i = d->resolve(name);
    if (i < 0) return std::nullopt;
    return i;
}

bool Recordset::Updatable() const
{
    d->checkOpen();
    return d->updatable;
}

void Recordset::AddNew()
{
    d->forwardOnlyRefuses();
    d->db->ensureOpen();
    if (!d->updatable) throw DaoError::Make(err::NotUpdatable);
    d->cancelEdit();
    d->buffer.assign(size_t(d->ncols), FieldValue::Null());
    d->dirty.assign(size_t(d->ncols), 0);
    if (!d->defaultsKnown) {
        d->defaults.clear();
        for (int i = 0; i < d->ncols; ++i) d->defaults.push_back(d->defaultValue(i));
        d->defaultsKnown = true;
    }
    d->buffer = d->defaults;
    const int keyCol = d->table->rowidColumn;
    if (keyCol >= 0 && !d->nextKeyCurrent()) {
        // The new counter key, readable at once: the next after both the highest key ever given
        // and the highest key in the table.
        std::string sql = "SELECT max(coalesce((SELECT max(rowid) FROM " + QuoteIdent(d->table->name).toStdString() +
                          "), 0)";
        if (d->table->autoincrement) sql += ", coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0)";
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
    d->mode = EditMode::AddNew;
}

void Recordset::Edit()
{
    d->forwardOnlyRefuses();
    d->db->ensureOpen();
    if (!d->updatable) throw DaoError::Make(err::NotUpdatable);
    if (d->mode != EditMode::None) d->cancelEdit();
    d->requireCurrent();
    d->buffer.clear();
    for (int i = 0; i < d->ncols; ++i) d->buffer.push_back(d->valueAt(d->cur, i));
    d->dirty.assign(size_t(d->ncols), 0);
    d->editRow = d->cur;
    d->mode = EditMode::Edit;
}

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
        if (r.dirty[size_t(i)] || (r.mode == EditMode::AddNew && tc == keyCol)) set.push_back(i);
    }
    if (r.mode == EditMode::AddNew) {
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
            if (r.insertsSerial != r.db->stmtSerial || r.inserts.size() >= 8) r.inserts.clear();
            r.insertsSerial = r.db->stmtSerial;
            r.inserts.push_back({set, st});
        }
        const bool keyCurrent = r.nextKeyCurrent();
        {
            StmtReset reset{st};
            for (int k = 0; k < int(set.size()); ++k) BindValue(st, k + 1, r.buffer[size_t(set[size_t(k)])]);
            const int rc = sqlite3_step(st);
            r.db->noteWrite();
            if (rc != SQLITE_DONE) r.db->fail(rc, QString());
        }
        const sqlite3_int64 rowid = sqlite3_last_insert_rowid(r.db->db);
        if (keyCurrent) {
            // The only write since the key was read: the next one follows this row's key.
            r.nextKey = std::max(r.nextKey, rowid + 1);
            r.nextKeyWrites = r.db->changeCounter;
        }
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
            sqlite3_bind_int64(st, k, r.rowids[size_t(r.editRow)]);
            const int rc = sqlite3_step(st);
            r.db->noteWrite();
            if (rc != SQLITE_DONE) r.db->fail(rc, QString());
            if (sqlite3_changes(r.db->db) == 0) {
                r.cancelEdit();
                throw DaoError::Make(err::RecordDeleted);
            }
            // The row's key may have been changed by this update.
            for (int i : set)
                if (r.tableCol[size_t(i)] == keyCol) r.rowids[size_t(r.editRow)] = r.buffer[size_t(i)].toLong();
        }
        for (int i = 0; i < r.ncols; ++i)
            if (r.dirty[size_t(i)]) r.store(r.rowCells(r.editRow)[i], r.buffer[size_t(i)]);
        if (r.stamps.empty()) r.refetch(r.editRow, true);
        else r.stamps[size_t(r.editRow)] = kNotReadBack;
        r.lastModified = r.marks[size_t(r.editRow)];
    }
    r.cancelEdit();
}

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
    const auto at = qsizetype(r.cur);
    r.order.erase(r.order.begin() + at);
    r.rowids.erase(r.rowids.begin() + at);
    r.marks.erase(r.marks.begin() + at);
    if (!r.stamps.empty()) r.stamps.erase(r.stamps.begin() + at);
    --r.rows;
    if (r.known > 0) --r.known;
    r.onDeleted = true;
}

EditMode Recordset::GetEditMode() const
{
    d->checkOpen();
    return d->mode;
}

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

// ---------------------------------------------------------------------------------------------
// Fields

const QString& Recordset::Field::Name() const
{
    rs_->d->checkOpen();
    return (*rs_->d->cols)[size_t(index_)].name;
}

int Recordset::Field::Type() const
{
    const Impl& r = *rs_->d;
    r.checkOpen();
    const ColumnMeta& m = (*r.cols)[size_t(index_)];
    if (r.forward) {
        if (m.conv != Conv::Auto || !r.hasCurrent()) return m.type;
    } else if (m.conv != Conv::Auto || r.rows == 0) {
        return m.type;
    }
    // A calculated column: the type of its value in the current (or first) row.
    const int row = r.hasCurrent() ? r.cur : 0;
    if (!r.forward && !r.stamps.empty() && r.stamps[size_t(row)] == kNotReadBack) rs_->d->ensureFresh(row);
    switch ((r.forward ? ReadColumn(r.cursor, index_, m.conv) : r.valueAt(row, index_)).type()) {
    case ValueType::Integer: return dbInteger;
    case ValueType::Long: return dbLong;
    case ValueType::Double: return dbDouble;
    case ValueType::Boolean: return dbBoolean;
    case ValueType::Date: return dbDate;
    default: return dbText;
    }
}

int Recordset::Field::Size() const
{
    rs_->d->checkOpen();
    return (*rs_->d->cols)[size_t(index_)].size;
}

int Recordset::Field::Attributes() const
{
    rs_->d->checkOpen();
    return (*rs_->d->cols)[size_t(index_)].attributes;
}

FieldValue Recordset::Field::Value() const
{
    Impl& r = *rs_->d;
    if (r.mode != EditMode::None) return r.buffer[size_t(index_)];
    if (!r.open) throw DaoError::Make(err::ObjectClosed);
    if (r.forward) {
        if (!r.eof && !r.bof && !r.cursor) throw DaoError::Make(err::ObjectClosed);  // the connection was closed
        if (!r.hasCurrent()) throw DaoError::Make(err::NoCurrentRecord);
        return ReadColumn(r.cursor, index_, (*r.cols)[size_t(index_)].conv);
    }
    if (r.bof || r.eof || r.onDeleted) r.requireCurrent();
    if (!r.stamps.empty()) r.requireCurrent();
    return r.valueAt(r.cur, index_);
}

QString Recordset::Field::Text() const
{
    Impl& r = *rs_->d;
    if (r.mode != EditMode::None) return r.buffer[size_t(index_)].toString();
    if (!r.open) throw DaoError::Make(err::ObjectClosed);
    const Conv conv = (*r.cols)[size_t(index_)].conv;
    if (r.forward) {
        if (!r.eof && !r.bof && !r.cursor) throw DaoError::Make(err::ObjectClosed);
        if (!r.hasCurrent()) throw DaoError::Make(err::NoCurrentRecord);
        sqlite3_stmt* st = r.cursor;
        const int t = sqlite3_column_type(st, index_);
        switch (t) {
        case SQLITE_NULL: return QString();
        case SQLITE_INTEGER: return ConvertedText(t, sqlite3_column_int64(st, index_), 0, nullptr, 0, conv);
        case SQLITE_FLOAT: return ConvertedText(t, 0, sqlite3_column_double(st, index_), nullptr, 0, conv);
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, index_));
            return ConvertedText(t, 0, 0, p, sqlite3_column_bytes(st, index_), conv);
        }
        }
    }
    if (r.bof || r.eof || r.onDeleted) r.requireCurrent();
    if (!r.stamps.empty()) r.requireCurrent();
    const Cell& c = r.rowCells(r.cur)[index_];
    switch (c.kind) {
    case SQLITE_NULL: return QString();
    case SQLITE_INTEGER: return ConvertedText(SQLITE_INTEGER, c.i, 0, nullptr, 0, conv);
    case SQLITE_FLOAT: return ConvertedText(SQLITE_FLOAT, 0, c.d, nullptr, 0, conv);
    case Cell::Boxed: return r.boxes[c.box].toString();
    default: return ConvertedText(SQLITE_TEXT, 0, 0, c.text, int(c.len), conv);
    }
}

void Recordset::Field::AppendText(QString& to) const
{
    const Impl& r = *rs_->d;
    if (r.mode == EditMode::None && r.forward && r.open && r.cursor && !r.bof && !r.eof) {
        sqlite3_stmt* st = r.cursor;
        const int t = sqlite3_column_type(st, index_);
        if (t == SQLITE_TEXT) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, index_));
            AppendConvertedText(to, t, 0, 0, p, sqlite3_column_bytes(st, index_), (*r.cols)[size_t(index_)].conv);
            return;
        }
    }
    to += Text();
}

namespace {

// The stored value of a column of the current row; the row checked by the caller.
StoredValue StoredAt(const Recordset::Impl& r, int index);

}  // namespace

StoredValue Recordset::Field::Stored() const
{
    Impl& r = *rs_->d;
    if (r.mode != EditMode::None) return {StoredValue::Other};
    if (!r.open) throw DaoError::Make(err::ObjectClosed);
    if (r.forward) {
        if (!r.eof && !r.bof && !r.cursor) throw DaoError::Make(err::ObjectClosed);
        if (!r.hasCurrent()) throw DaoError::Make(err::NoCurrentRecord);
    } else {
        if (r.bof || r.eof || r.onDeleted) r.requireCurrent();
        if (!r.stamps.empty()) r.requireCurrent();
    }
    return StoredAt(r, index_);
}

void Recordset::StoredRow(const int* fields, int count, StoredValue* out) const
{
    const Impl& r = *d;
    if (r.mode != EditMode::None || !r.forward || !r.open || !r.cursor || r.bof || r.eof) {
        for (int i = 0; i < count; ++i) out[i] = const_cast<Recordset*>(this)->Fields(fields[i]).Stored();
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (fields[i] < 0 || fields[i] >= r.ncols) throw DaoError::Make(err::ItemNotFound);
        out[i] = StoredAt(r, fields[i]);
    }
}

namespace {

StoredValue StoredAt(const Recordset::Impl& r, int index)
{
    StoredValue out;
    int kind;
    if (r.forward) {
        sqlite3_stmt* st = r.cursor;
        kind = sqlite3_column_type(st, index);
        switch (kind) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: out.integer = sqlite3_column_int64(st, index); break;
        case SQLITE_FLOAT: out.real = sqlite3_column_double(st, index); break;
        default:
            out.text = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
            out.length = sqlite3_column_bytes(st, index);
            if (!out.text) out.text = "";
            kind = SQLITE_TEXT;
            break;
        }
    } else {
        const Cell& c = r.rowCells(r.cur)[index];
        kind = c.kind;
        switch (kind) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: out.integer = c.i; break;
        case SQLITE_FLOAT: out.real = c.d; break;
        case Cell::Boxed: out.kind = StoredValue::Other; return out;
        default:
            out.text = c.text;
            out.length = int(c.len);
            kind = SQLITE_TEXT;
            break;
        }
    }
    switch (kind) {
    case SQLITE_NULL: out.kind = StoredValue::Null; break;
    case SQLITE_INTEGER: out.kind = StoredValue::Integer; break;
    case SQLITE_FLOAT: out.kind = StoredValue::Real; break;
    default: out.kind = StoredValue::Text; break;
    }
    return out;
}

}  // namespace

void Recordset::Field::SetValue(const FieldValue& v)
{
    Impl& r = *rs_->d;
    r.checkOpen();
    if (r.mode == EditMode::None) throw DaoError::Make(err::UpdateWithoutEdit);
    const int tc = r.tableCol[size_t(index_)];
    if (tc < 0) throw DaoError::Make(err::FieldNotUpdatable);
    const TableColumn& c = r.table->columns[size_t(tc)];
    FieldValue value = CoerceForColumn(v, c.jet.type, c.jet.size);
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

// ---------------------------------------------------------------------------------------------
// Opening

namespace {

// "SELECT ..." with the table's rowid put first, for editable recordsets over one table.
std::string WithRowid(const std::string& sql)
{
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    if (sql.size() - i < 6) return {};
    std::string head = sql.substr(i, 6);
    for (char& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (head != "SELECT") return {};
    size_t j = i + 6;
    if (j < sql.size() && !std::isspace(static_cast<unsigned char>(sql[j]))) return {};
    std::string rest = sql.substr(j);
    std::string probe;
    for (size_t k = 0; k < rest.size() && probe.size() < 9; ++k)
        if (!std::isspace(static_cast<unsigned char>(rest[k])) || !probe.empty()) probe += char(std::toupper(static_cast<unsigned char>(rest[k])));
    if (probe.rfind("DISTINCT", 0) == 0) return {};
    return sql.substr(0, j) + " rowid AS \"__rowid__\"," + rest;
}

}  // namespace

std::unique_ptr<Recordset> Database::OpenRecordset(const QString& source, int type, const Params& params)
{
    d->ensureOpen();
    d->flushColumns();
    auto r = std::make_unique<Recordset::Impl>();
    r->owner = shared_from_this();
    r->db = d.get();
    r->type = type == dbOpenForwardOnly ? dbOpenSnapshot : type;
    r->forward = type == dbOpenForwardOnly;
    const QString src = source.trimmed();

    std::shared_ptr<TableInfo> named;
    {
        static const QRegularExpression plainName(QStringLiteral("^\\[?[^\\s\\[\\]\"';()]+\\]?$|^\\[[^\\]]+\\]$"));
        if (plainName.match(src).hasMatch()) {
            named = d->tableInfo(src);
            // A bare name that is neither a table nor a saved query.
            static const QRegularExpression keyword(QStringLiteral("^(SELECT|TRANSFORM|INSERT|UPDATE|DELETE)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (!named && !keyword.match(src).hasMatch()) {
                QString n = src;
                if (n.startsWith('[') && n.endsWith(']')) n = n.mid(1, n.size() - 2);
                throw DaoError::Make(err::TableNotFound, n);
            }
        }
    }
    sqlite3_stmt* st = nullptr;
    int skip = 0;
    bool ownStmt = false;
    if (named) {
        const bool edit = !named->isView && r->type != dbOpenSnapshot && !d->readOnly;
        const std::string sql = (edit ? "SELECT rowid AS \"__rowid__\", * FROM " : "SELECT * FROM ") +
                                QuoteIdent(named->name).toStdString();
        st = d->internalStmt(sql);
        skip = edit ? 1 : 0;
        r->cols = d->describe(st, skip);
        if (edit) {
            r->updatable = true;
            r->table = named;
        }
        if (named->isView && r->type == dbOpenTable) r->type = dbOpenDynaset;
    } else {
        if (r->type == dbOpenTable) r->type = dbOpenDynaset;
        CachedQuery& q = d->query(src);
        if (q.tr.kind == jet::StatementKind::Crosstab) {
            // The headings first, then the query with one column per heading.
            std::vector<std::string> headings;
            sqlite3_stmt* pv = d->prepare(q.tr.pivotValuesSql, src);
            try {
                d->bindParams(pv, params, 1, 0, src);
                int rc;
                while ((rc = sqlite3_step(pv)) == SQLITE_ROW) {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(pv, 0));
                    headings.emplace_back(t ? t : "");
                }
                if (rc != SQLITE_DONE) d->fail(rc, src);
            } catch (...) {
                sqlite3_finalize(pv);
                throw;
            }
            sqlite3_finalize(pv);
            // Jet's 255 fields of a result, less the row heading.
            if (headings.size() > 254) throw DaoError::Make(err::TooManyCrosstabHeadings);
            st = d->prepare(q.tr.buildCrosstab(headings), src);
            ownStmt = true;
            r->type = dbOpenSnapshot;
            r->cols = d->describe(st, 0);
        } else if (q.tr.kind != jet::StatementKind::Select || !q.stmt) {
            // Not a query that gives rows: report what SQLite finds wrong with it, if anything.
            sqlite3_finalize(d->prepare(q.tr.sql, src));
            throw DaoError::Make(err::InvalidArgument);
        } else {
            if (r->type != dbOpenSnapshot && !q.tr.singleTable.isEmpty() && !d->readOnly) {
                if (!q.rowidTried) {
                    q.rowidTried = true;
                    auto info = d->tableInfo(q.tr.singleTable);
                    const std::string sql = WithRowid(q.tr.sql);
                    if (info && !info->isView && !sql.empty()) {
                        sqlite3_stmt* rs = nullptr;
                        if (sqlite3_prepare_v3(d->db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &rs,
                                               nullptr) == SQLITE_OK &&
                            rs) {
                            q.rowidStmt = rs;
                            q.rowidColumns = d->describe(rs, 1);
                            q.rowidTable = info->name;
                        } else {
                            sqlite3_finalize(rs);
                        }
                    }
                }
                if (q.rowidStmt) {
                    st = q.rowidStmt;
                    skip = 1;
                    r->cols = q.rowidColumns;
                    r->updatable = true;
                    r->table = d->tableInfo(q.rowidTable);
                    if (!r->table) r->updatable = false;
                }
            }
            if (!st) {
                st = q.stmt;
                r->cols = q.columns ? q.columns : std::make_shared<ColumnList>();
            }
        }
    }
    r->ncols = int(r->cols->size());
    r->chunkRows = std::max(1, Recordset::Impl::kChunkCells / std::max(r->ncols, 1));
    if (r->updatable) {
        const QString t = r->table->name.toUpper();
        r->tableCol.assign(size_t(r->ncols), -1);
        for (int i = 0; i < r->ncols; ++i) {
            const ColumnMeta& m = (*r->cols)[size_t(i)];
            if (m.table != t) continue;
            for (int c = 0; c < int(r->table->columns.size()); ++c)
                if (r->table->columns[size_t(c)].name.compare(m.origin, Qt::CaseInsensitive) == 0) r->tableCol[size_t(i)] = c;
        }
    }
    if (r->forward) {
        // A statement of its own, so that the cached one stays free for other readers of the
        // same text while this one is part-way.
        if (!ownStmt) {
            st = d->prepare(sqlite3_sql(st), src);
            ownStmt = true;
        }
        r->source = src;
        r->cursor = st;
        d->cursors.push_back(r.get());
        d->bindParams(st, params, 1, 0, src);  // on failure the recordset finalizes it
        r->step();
        return std::unique_ptr<Recordset>(new Recordset(std::move(r)));
    }
    try {
        StmtReset reset{ownStmt ? nullptr : st};
        d->bindParams(st, params, 1, 0, src);
        r->materialise(st, skip, r->updatable);
    } catch (...) {
        if (ownStmt) sqlite3_finalize(st);
        throw;
    }
    if (ownStmt) sqlite3_finalize(st);
    if (r->rows > 0) {
        r->moveTo(0);
        r->known = r->type == dbOpenTable ? r->rows : 1;
    } else {
        r->bof = r->eof = true;
    }
    return std::unique_ptr<Recordset>(new Recordset(std::move(r)));
}

namespace detail {

void DetachCursors(Database::Impl& db)
{
    const std::vector<Recordset::Impl*> open = db.cursors;
    for (Recordset::Impl* r : open) r->dropCursor();
}

}  // namespace detail

}  // namespace dao
