/*
 * Stores each row as an offset table followed by its texts in 1 MiB blocks, and shows rows through
 * a separate order of stored indexes. Appending reserves space, writes the row there and records
 * its address; reading goes back from that address through the offsets to a view of the text.
 * Sorting moves no text, it only computes another order. Blocks of ordinary size pass through a
 * process-wide spare list shared by all stores, which a mutex guards.
 */
#include "refbook/row_store.h"

#include <algorithm>
#include <mutex>

namespace refbook {

namespace {

constexpr size_t kBlockBytes = size_t(1) << 20;
// At most 48 MiB stays held for reuse.
constexpr size_t kSpareBlocks = 48;

// Blocks given back by lists that were cleared or closed, for the next lists: fresh memory
// costs a page fault per page, reused memory does not.
std::vector<std::unique_ptr<unsigned char[]>>& SpareBlocks()
{
    static std::vector<std::unique_ptr<unsigned char[]>> spare;
    return spare;
}

std::mutex& SpareMutex()
{
    static std::mutex m;
    return m;
}

// Writes a row: its offsets (Offset wide enough for the row's length), then its texts.
template <typename Offset, typename Cell>
void WriteRow(unsigned char* row, int columns, QStringView key, const Cell* cells)
{
    // With 3 columns, key "R7" and cells "ab" and "", the offsets are 0, 2, 4, 4: an empty cell
    // starts where the next element starts.
    auto* off = reinterpret_cast<Offset*>(row);
    auto* text = reinterpret_cast<char16_t*>(row + sizeof(Offset) * size_t(columns + 1));
    off[0] = 0;
    Offset at = Offset(key.size());
    std::copy_n(reinterpret_cast<const char16_t*>(key.constData()), key.size(), text);
    for (int c = 1; c < columns; ++c) {
        off[c] = at;
        const QStringView t(cells[c]);
        std::copy_n(t.utf16(), t.size(), text + at);
        at = Offset(at + t.size());
    }
    off[columns] = at;
}

}  // namespace

RowStore::~RowStore() { Reset(1); }

// Every view handed out before becomes invalid here, because its block is freed or goes to another
// list.
void RowStore::Reset(int columns)
{
    {
        const std::lock_guard<std::mutex> lock(SpareMutex());
        auto& spare = SpareBlocks();
        // Only blocks of the standard size may be handed on, since a store taking a spare assumes
        // kBlockBytes; the others are freed by the clear below.
        for (size_t i = 0; i < blocks_.size(); ++i)
            if (!ownBlock_[i] && spare.size() < kSpareBlocks)
                spare.push_back(std::move(blocks_[i]));
    }
    blocks_.clear();
    ownBlock_.clear();
    blockUsed_ = 0;
    rows_.clear();
    order_.clear();
    loadedRank_.clear();
    sort = {};
    columns_ = std::max(1, columns);
}

void RowStore::Reserve(size_t rows)
{
    rows_.reserve(rows);
    order_.reserve(rows);
}

unsigned char* RowStore::reserve(size_t bytes)
{
    // Rounding up to 8 (13 bytes take 16) keeps the next row's address a multiple of 8, which
    // leaves the lowest bit free for the offset-width mark.
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes > kBlockBytes / 4) {
        // A long row gets a block of its own, put before the block being filled.
        std::unique_ptr<unsigned char[]> own(new unsigned char[bytes]);
        unsigned char* p = own.get();
        // The block being filled must stay last, because blockUsed_ counts only in blocks_.back().
        // When there is none, the long row's block goes last and its flag makes the next short row
        // start a new block.
        const bool filling = !blocks_.empty() && !ownBlock_.back();
        blocks_.insert(blocks_.end() - (filling ? 1 : 0), std::move(own));
        ownBlock_.insert(ownBlock_.end() - (filling ? 1 : 0), 1);
        return p;
    }
    // The rest of the previous block stays unused; as longer requests were handled above, that is
    // less than 256 KiB.
    if (blocks_.empty() || ownBlock_.back() || blockUsed_ + bytes > kBlockBytes) {
        std::unique_ptr<unsigned char[]> block;
        {
            const std::lock_guard<std::mutex> lock(SpareMutex());
            auto& spare = SpareBlocks();
            if (!spare.empty()) {
                block = std::move(spare.back());
                spare.pop_back();
            }
        }
        if (!block)
            block.reset(new unsigned char[kBlockBytes]);
        blocks_.push_back(std::move(block));
        ownBlock_.push_back(0);
        blockUsed_ = 0;
    }
    unsigned char* p = blocks_.back().get() + blockUsed_;
    blockUsed_ += bytes;
    return p;
}

template <typename Text>
void RowStore::write(int stored, QStringView key, const Text* cells)
{
    size_t total = size_t(key.size());
    for (int c = 1; c < columns_; ++c)
        total += size_t(cells[c].size());
    // Most rows are short: 16-bit offsets; a row of 64K characters or more gets 32-bit ones,
    // marked in the lowest bit of its address (rows start on 8-byte boundaries).
    const bool wide = total > 0xFFFF;
    const size_t head = (wide ? sizeof(quint32) : sizeof(quint16)) * size_t(columns_ + 1);
    unsigned char* const row = reserve(head + total * sizeof(char16_t));
    if (wide)
        WriteRow<quint32>(row, columns_, key, cells);
    else
        WriteRow<quint16>(row, columns_, key, cells);
    rows_[size_t(stored)] = row + (wide ? 1 : 0);
}

template <typename Text>
void RowStore::append(QStringView key, const Text* cells)
{
    const int stored = int(rows_.size());
    rows_.push_back(nullptr);
    write(stored, key, cells);
    // An empty loadedRank_ means that load order equals stored order. Once filled, it needs an
    // entry for each new row, taken before order_ grows.
    if (!loadedRank_.empty())
        loadedRank_.push_back(int(order_.size()));
    order_.push_back(stored);
}

void RowStore::Append(QStringView key, const QString* cells) { append(key, cells); }

void RowStore::Append(QStringView key, const QStringView* cells) { append(key, cells); }

void RowStore::Set(int stored, QStringView key, const QString* cells)
{
    write(stored, key, cells);
}

void RowStore::Loaded()
{
    // Rows shown in another order than they were appended in keep that order among equals when
    // they are sorted.
    loadedRank_.clear();
    bool appended = true;
    for (size_t r = 0; r < order_.size() && appended; ++r)
        appended = order_[r] == int(r);
    if (appended)
        return;
    // This inverts order_: rows shown as 2, 0, 1 give the ranks 1, 2, 0.
    loadedRank_.assign(rows_.size(), 0);
    for (size_t r = 0; r < order_.size(); ++r)
        loadedRank_[size_t(order_[r])] = int(r);
}

// Nothing is checked here: stored must be an existing row and to at most columns_.
QStringView RowStore::span(int stored, int from, int to) const
{
    const auto tagged = reinterpret_cast<quintptr>(rows_[size_t(stored)]);
    const auto* row = reinterpret_cast<const unsigned char*>(tagged & ~quintptr(1));
    const size_t n = size_t(columns_ + 1);
    if (tagged & 1) {
        const auto* off = reinterpret_cast<const quint32*>(row);
        const auto* text = reinterpret_cast<const char16_t*>(row + sizeof(quint32) * n);
        return QStringView(text + off[from], qsizetype(off[to] - off[from]));
    }
    const auto* off = reinterpret_cast<const quint16*>(row);
    const auto* text = reinterpret_cast<const char16_t*>(row + sizeof(quint16) * n);
    return QStringView(text + off[from], qsizetype(off[to] - off[from]));
}

std::optional<std::vector<int>> RowStore::SortedOrder(int column, bool descending, int keyKind, int totalColumn) const
{
    // Header position 3 sorts by sub-item 2; position 1 is the key column, for which CellOf gives
    // empty text.
    const int sub = column - 1;
    const bool hasTotal = totalColumn > 0 && totalColumn < columns_;
    // Keys are made by stored index, not by shown row, so they match the entries of order_
    // whatever order is shown now. The result is only returned; order_ and sort stay as they are.
    const std::optional<ColumnSortKeys> keys = ColumnSortKeys::Make(
        rows_.size(), [this, sub](size_t s) { return CellOf(int(s), sub); }, keyKind,
        hasTotal ? std::function<bool(size_t)>([this, totalColumn](size_t s) { return IsTotalRowText(CellOf(int(s), totalColumn)); })
                 : std::function<bool(size_t)>());
    if (!keys)
        return std::nullopt;
    return SortRowsByKeys(order_, *keys, descending, loadedRank_);
}

}  // namespace refbook
