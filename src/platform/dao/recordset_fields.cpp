// A recordset's fields: their names, types, values and texts as the current row holds them.
#include "platform/dao/recordset_impl.h"

namespace dao {

// The reference points into the recordset's column list and is good only while that list lives.
const QString& Recordset::Field::Name() const
{
    rs_->d->checkOpen();
    return (*rs_->d->cols)[size_t(index_)].name;
}

// Columns with a fixed conversion, and recordsets with no row to look at, report the type from the
// column list; the others take it from an actual value, so it can differ from row to row.
int Recordset::Field::Type() const
{
    const Impl& r = *rs_->d;
    r.checkOpen();
    const ColumnMeta& m = (*r.cols)[size_t(index_)];
    // A forward-only recordset cannot go back to its first row, so without a current row it has no
    // value to judge by.
    if (r.forward) {
        if (m.conv != Conv::Auto || !r.hasCurrent()) return m.type;
    } else if (m.conv != Conv::Auto || r.rows == 0) {
        return m.type;
    }
    // A calculated column: the type of its value in the current (or first) row.
    const int row = r.hasCurrent() ? r.cur : 0;
    // A row just written still holds the values given from C++; reading it back first makes the
    // type that of the stored value.
    if (!r.forward && !r.stamps.empty() && r.stamps[size_t(row)] == kNotReadBack) rs_->d->ensureFresh(row);
    switch ((r.forward ? ReadColumn(r.cursor, index_, m.conv) : r.valueAt(row, index_)).type()) {
    case ValueType::Integer: return dbInteger;
    case ValueType::Long: return dbLong;
    case ValueType::Double: return dbDouble;
    case ValueType::Boolean: return dbBoolean;
    case ValueType::Date: return dbDate;
    // Null ends up here too, so a calculated column that is null in this row reports text.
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

// While an edit is open the value comes from the buffer, so a new value can be read back before
// Update; otherwise it comes from the cursor or the rows in memory.
FieldValue Recordset::Field::Value() const
{
    Impl& r = *rs_->d;
    if (r.mode != EditMode::None) return r.buffer[size_t(index_)];
    if (!r.open) throw DaoError::Make(err::ObjectClosed);
    if (r.forward) {
        // At its end step sets eof when it drops the cursor, so a missing cursor with neither flag
        // set means it was detached from outside.
        if (!r.eof && !r.bof && !r.cursor) throw DaoError::Make(err::ObjectClosed);  // the connection was closed
        if (!r.hasCurrent()) throw DaoError::Make(err::NoCurrentRecord);
        return ReadColumn(r.cursor, index_, (*r.cols)[size_t(index_)].conv);
    }
    // With one of these flags set requireCurrent throws the fitting error. A plain row skips the
    // call, which keeps repeated reads cheap.
    if (r.bof || r.eof || r.onDeleted) r.requireCurrent();
    // Rows with stamps can go stale, so they are checked at each read.
    if (!r.stamps.empty()) r.requireCurrent();
    return r.valueAt(r.cur, index_);
}

// Follows the same path as Value, but builds the text straight from the SQLite or cell value
// without making a FieldValue first.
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
        // The type is read before sqlite3_column_text, which may convert the value and leave its
        // type undefined.
        const int t = sqlite3_column_type(st, index_);
        switch (t) {
        case SQLITE_NULL: return QString();
        case SQLITE_INTEGER: return ConvertedText(t, sqlite3_column_int64(st, index_), 0, nullptr, 0, conv);
        case SQLITE_FLOAT: return ConvertedText(t, 0, sqlite3_column_double(st, index_), nullptr, 0, conv);
        default: {
            // The text is fetched before its byte count, so that the count belongs to the
            // converted form.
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
    // A boxed value came from C++ and has not been read back, so the column's conversion is not
    // applied.
    case Cell::Boxed: return r.boxes[c.box].toString();
    default: return ConvertedText(SQLITE_TEXT, 0, 0, c.text, int(c.len), conv);
    }
}

// Text in a forward-only row is appended without a temporary QString. Everything else goes through
// Text, which also throws the errors for a closed recordset or a missing row.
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

// Gives the value as stored, with no conversion. Other tells the caller to use Value or Text
// instead, as during an edit. A text is not copied: from a forward-only row its pointer is good
// only until the cursor moves.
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

// Checks the state once for the whole row when the cursor stands on one; otherwise each field goes
// through Stored with its own checks and errors.
void Recordset::StoredRow(const int* fields, int count, StoredValue* out) const
{
    const Impl& r = *d;
    if (r.mode != EditMode::None || !r.forward || !r.open || !r.cursor || r.bof || r.eof) {
        for (int i = 0; i < count; ++i) out[i] = const_cast<Recordset*>(this)->Fields(fields[i]).Stored();
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Throws part-way, so entries of out before the bad index are already filled.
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
        // Blobs are handed out as text as well, matching how store keeps them in cells.
        default:
            out.text = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
            out.length = sqlite3_column_bytes(st, index);
            // A Text result never carries a null pointer, so callers need not test for one.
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

}  // namespace dao
