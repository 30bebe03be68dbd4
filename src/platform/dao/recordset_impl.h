#pragma once
// A recordset's state: its rows in chunks of cells, their texts, the current row and the edit
// buffer. Shared by the parts of the recordset (recordset.cpp, recordset_fields.cpp,
// recordset_editing.cpp, recordset_open.cpp); nothing outside platform/dao includes this.
#include "platform/dao/dao_internal.h"

#include <algorithm>
#include <cstring>

namespace dao {

// The parts of the layer work in detail's names.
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

}  // namespace dao
