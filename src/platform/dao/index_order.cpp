// Whether a file's indexes are in the order of this program's collation, and their rebuilding.
#include "platform/dao/dao_internal.h"
#include "platform/dao/jet_internal.h"

#include <cstring>
#include <string>
#include <vector>

namespace dao {

using namespace detail;

namespace {

// One column of an index's entries: where it comes from and how SQLite orders it.
struct IndexColumn {
    QString source;  // the column's name, or empty for the rowid
    QByteArray collation;
    bool descending = false;
    bool key = false;  // a column of the key (the others are the rowid after it)
};

// One value of an entry as the index holds it.
struct Value {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string bytes;  // a text's or blob's

    void Read(sqlite3_stmt* st, int column)
    {
        type = sqlite3_column_type(st, column);
        switch (type) {
        case SQLITE_INTEGER: integer = sqlite3_column_int64(st, column); break;
        case SQLITE_FLOAT: real = sqlite3_column_double(st, column); break;
        case SQLITE_TEXT:
            bytes.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, column)), size_t(sqlite3_column_bytes(st, column)));
            break;
        case SQLITE_BLOB: {
            const void* blob = sqlite3_column_blob(st, column);
            bytes.assign(blob ? static_cast<const char*>(blob) : "", size_t(sqlite3_column_bytes(st, column)));
            break;
        }
        default: break;
        }
    }
};

int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int Bytewise(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    const int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return r != 0 ? Sign(r) : Sign(static_cast<long long>(a.size()) - static_cast<long long>(b.size()));
}

// SQLite's built-in NOCASE: ASCII letters folded, byte by byte.
int NoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
        if (const int d = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]))) return Sign(d);
    }
    return Sign(static_cast<long long>(a.size()) - static_cast<long long>(b.size()));
}

// SQLite's built-in RTRIM: trailing blanks left out.
int RightTrimmed(std::string a, std::string b)
{
    while (!a.empty() && a.back() == ' ') a.pop_back();
    while (!b.empty() && b.back() == ' ') b.pop_back();
    return Bytewise(a, b);
}

// Two values of one index column in SQLite's order: NULL, numbers, texts by the column's
// collation, blobs.
int Compare(const Value& a, const Value& b, const QByteArray& collation)
{
    const auto rank = [](int type) {
        switch (type) {
        case SQLITE_NULL: return 0;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: return 1;
        case SQLITE_TEXT: return 2;
        default: return 3;
        }
    };
    if (rank(a.type) != rank(b.type)) return rank(a.type) < rank(b.type) ? -1 : 1;
    switch (rank(a.type)) {
    case 0: return 0;
    case 1:
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
        {
            const double x = a.type == SQLITE_INTEGER ? double(a.integer) : a.real;
            const double y = b.type == SQLITE_INTEGER ? double(b.integer) : b.real;
            return x < y ? -1 : x > y ? 1 : 0;
        }
    case 2:
        if (a.bytes == b.bytes) return 0;
        if (collation.compare("RUNOCASE", Qt::CaseInsensitive) == 0)
            return jet::detail::CollateUtf8(a.bytes.data(), int(a.bytes.size()), b.bytes.data(), int(b.bytes.size()));
        if (collation.compare("NOCASE", Qt::CaseInsensitive) == 0) return NoCase(a.bytes, b.bytes);
        if (collation.compare("RTRIM", Qt::CaseInsensitive) == 0) return RightTrimmed(a.bytes, b.bytes);
        return Bytewise(a.bytes, b.bytes);
    default: return Bytewise(a.bytes, b.bytes);
    }
}

QString Text(sqlite3_stmt* st, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)), sqlite3_column_bytes(st, column));
}

}  // namespace

namespace detail {

// A statement of the scan, finalized however the scan ends.
struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

// The error of a failed step of the scan on db.
[[noreturn]] void ScanFailed(sqlite3* db, int rc, const QString& path)
{
    if ((rc & 0xff) == SQLITE_INTERRUPT) throw DaoError::Make(err::Cancelled);
    const int ext = sqlite3_extended_errcode(db);
    throw MapError((ext & 0xff) == (rc & 0xff) ? ext : rc, QString::fromUtf8(sqlite3_errmsg(db)), QString(), path);
}

QStringList IndexesOutOfOrder(sqlite3* db, const QString& path)
{
    struct Index {
        QString name, table;
        bool unique = false;
    };
    std::vector<Index> indexes;
    {
        Statement q;
        int rc = sqlite3_prepare_v2(db,
                                    "SELECT m.name, m.tbl_name, l.\"unique\" FROM sqlite_master AS m JOIN pragma_index_list(m.tbl_name) AS l "
                                    "ON l.name = m.name WHERE m.type = 'index' ORDER BY m.rowid",
                                    -1, &q.st, nullptr);
        if (rc != SQLITE_OK) ScanFailed(db, rc, path);
        while ((rc = sqlite3_step(q.st)) == SQLITE_ROW)
            indexes.push_back({Text(q.st, 0), Text(q.st, 1), sqlite3_column_int(q.st, 2) != 0});
        if (rc != SQLITE_DONE) ScanFailed(db, rc, path);
    }
    QStringList out;
    for (const Index& index : indexes) {
        std::vector<IndexColumn> columns;
        bool ours = false, expression = false;
        {
            Statement q;
            int rc = sqlite3_prepare_v2(db, "SELECT cid, name, \"desc\", coll, key FROM pragma_index_xinfo(?1) ORDER BY seqno", -1,
                                        &q.st, nullptr);
            if (rc != SQLITE_OK) ScanFailed(db, rc, path);
            const QByteArray name = index.name.toUtf8();
            sqlite3_bind_text(q.st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
                IndexColumn c;
                const int cid = sqlite3_column_int(q.st, 0);
                expression = expression || cid == -2;
                c.source = cid == -1 ? QString() : Text(q.st, 1);
                c.descending = sqlite3_column_int(q.st, 2) != 0;
                c.collation = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 3)));
                c.key = sqlite3_column_int(q.st, 4) != 0;
                ours = ours || (c.key && c.collation.compare("RUNOCASE", Qt::CaseInsensitive) == 0);
                columns.push_back(c);
            }
            if (rc != SQLITE_DONE) ScanFailed(db, rc, path);
        }
        // Only the order of this program's collation can differ from one program to another; an
        // index over an expression is none of the program's (the schema's gate refuses it).
        if (!ours || expression || columns.empty()) continue;
        QString select;
        for (const IndexColumn& c : columns)
            select += (select.isEmpty() ? QString() : QStringLiteral(", ")) + (c.source.isEmpty() ? QStringLiteral("rowid") : QuoteIdent(c.source));
        // The entries in the order the index holds them: a scan of the index itself.
        const std::string sql = (QStringLiteral("SELECT ") + select + QStringLiteral(" FROM ") + QuoteIdent(index.table) +
                                 QStringLiteral(" INDEXED BY ") + QuoteIdent(index.name))
                                    .toStdString();
        Statement q;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &q.st, nullptr);
        if (rc != SQLITE_OK) ScanFailed(db, rc, path);
        const int n = int(columns.size());
        std::vector<Value> previous(static_cast<size_t>(n)), current(static_cast<size_t>(n));
        bool first = true, disordered = false;
        while (!disordered && (rc = sqlite3_step(q.st)) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) current[size_t(i)].Read(q.st, i);
            if (!first) {
                int order = 0;
                bool keyEqual = true, keyNull = false;
                for (int i = 0; i < n && order == 0; ++i) {
                    const IndexColumn& c = columns[size_t(i)];
                    const int r = Compare(previous[size_t(i)], current[size_t(i)], c.collation);
                    order = c.descending ? -r : r;
                    if (c.key) {
                        keyEqual = keyEqual && r == 0;
                        keyNull = keyNull || current[size_t(i)].type == SQLITE_NULL;
                    }
                }
                // Two keys of a unique index that this order takes for one are out of its order too
                // (the key columns come first: equal keys were all compared).
                disordered = order > 0 || (index.unique && keyEqual && !keyNull);
            }
            std::swap(previous, current);
            first = false;
        }
        if (!disordered && rc != SQLITE_DONE) ScanFailed(db, rc, path);
        if (disordered) out << index.name;
    }
    return out;
}

}  // namespace detail

QStringList Database::IndexesOutOfOrder()
{
    d->ensureOpen();
    d->flushColumns();
    // Found by the open beside its check of the pages, the file held since.
    if (d->outOfOrder) return *d->outOfOrder;
    const InterruptOnCancel interruptible(d->db);
    try {
        return detail::IndexesOutOfOrder(d->db, d->path);
    } catch (const DaoError&) {
        // A transaction that SQLite rolled back on its own after the failure (an I/O error) is over.
        if (d->txLevel > 0 && sqlite3_get_autocommit(d->db)) {
            d->txLevel = 0;
            d->dropPendingColumns();
            d->noteWrite();
        }
        throw;
    }
}

void Database::RebuildIndexes(const QStringList& names)
{
    d->ensureOpen();
    d->flushColumns();
    const InterruptOnCancel interruptible(d->db);
    for (const QString& name : names) d->execInternal("REINDEX " + QuoteIdent(name).toStdString());
    d->noteWrite();
    // What the open found holds no more (and a rollback would bring the old order back): the next
    // look reads the indexes again.
    d->outOfOrder.reset();
}

}  // namespace dao
