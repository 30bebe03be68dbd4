#include "refbook/list_rows.h"

#include "platform/dao/database.h"
#include "platform/ui/long_work.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <numeric>
#include <unordered_set>

namespace refbook {

// ---- The texts of a column ----------------------------------------------------------------------

void TextColumn::Reserve(size_t rows, size_t chars)
{
    ends_.reserve(rows);
    chars_.reserve(chars);
}

void TextColumn::Add(QStringView text)
{
    const auto* t = reinterpret_cast<const char16_t*>(text.utf16());
    chars_.insert(chars_.end(), t, t + text.size());
    ends_.push_back(chars_.size());
}

void TextColumn::AddShownOtherwise(QStringView text)
{
    otherwise_.push_back(ends_.size());
    Add(text);
}

void TextColumn::AddUtf8(const char* text, size_t bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + bytes;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            chars_.push_back(char16_t(c));
            ++p;
            continue;
        }
        // The length of the sequence and its first bits; anything else is one invalid byte.
        int more = 0;
        char32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        }
        bool valid = more > 0 && end - p > more;
        for (int i = 1; valid && i <= more; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (!valid || cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            chars_.push_back(char16_t(0xFFFD));
            ++p;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            chars_.push_back(char16_t(0xD800 + (cp >> 10)));
            chars_.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            chars_.push_back(char16_t(cp));
        }
        p += more + 1;
    }
    ends_.push_back(chars_.size());
}

// ---- A list read whole --------------------------------------------------------------------------

namespace {

constexpr size_t kBlockBytes = size_t(1) << 20;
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

void RowStore::Reset(int columns)
{
    {
        const std::lock_guard<std::mutex> lock(SpareMutex());
        auto& spare = SpareBlocks();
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

void RowStore::Swap(RowStore& other) noexcept
{
    std::swap(columns_, other.columns_);
    blocks_.swap(other.blocks_);
    ownBlock_.swap(other.ownBlock_);
    std::swap(blockUsed_, other.blockUsed_);
    rows_.swap(other.rows_);
    order_.swap(other.order_);
    loadedRank_.swap(other.loadedRank_);
    std::swap(sort, other.sort);
}

void RowStore::Reserve(size_t rows)
{
    rows_.reserve(rows);
    order_.reserve(rows);
}

unsigned char* RowStore::reserve(size_t bytes)
{
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes > kBlockBytes / 4) {
        // A long row gets a block of its own, put before the block being filled.
        std::unique_ptr<unsigned char[]> own(new unsigned char[bytes]);
        unsigned char* p = own.get();
        const bool filling = !blocks_.empty() && !ownBlock_.back();
        blocks_.insert(blocks_.end() - (filling ? 1 : 0), std::move(own));
        ownBlock_.insert(ownBlock_.end() - (filling ? 1 : 0), 1);
        return p;
    }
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
    loadedRank_.assign(rows_.size(), 0);
    for (size_t r = 0; r < order_.size(); ++r)
        loadedRank_[size_t(order_[r])] = int(r);
}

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
    const int sub = column - 1;
    const bool hasTotal = totalColumn > 0 && totalColumn < columns_;
    ColumnCells cells{rows_.size(), [this, sub](size_t s) { return CellOf(int(s), sub); }, {}};
    if (hasTotal)
        cells.total = [this, totalColumn](size_t s) { return IsTotalRowText(CellOf(int(s), totalColumn)); };
    return SortByColumnKeys(cells, order_, {keyKind, descending, &loadedRank_});
}

// ---- The rows of a long list read so far --------------------------------------------------------

CachedRow::CachedRow(const QString* cells, int columns)
{
    ends.reserve(size_t(std::max(columns, 1)));
    ends.push_back(0);
    for (int c = 1; c < columns; ++c) {
        text += cells[c];
        ends.push_back(quint32(text.size()));
    }
}

CachedRow::CachedRow(const QStringView* cells, int columns)
{
    ends.reserve(size_t(std::max(columns, 1)));
    ends.push_back(0);
    qsizetype length = 0;
    for (int c = 1; c < columns; ++c)
        length += cells[c].size();
    text.reserve(length);
    for (int c = 1; c < columns; ++c) {
        text += cells[c];
        ends.push_back(quint32(text.size()));
    }
}

QStringView CachedRow::Cell(int column) const
{
    if (column < 1 || size_t(column) >= ends.size())
        return {};
    const quint32 from = ends[size_t(column) - 1];
    return QStringView(text).mid(qsizetype(from), qsizetype(ends[size_t(column)] - from));
}

void RowCache::Put(qint64 key, CachedRow row)
{
    if (!rows_.insert_or_assign(key, std::move(row)).second)
        return;
    if (blocks_.empty())
        blocks_.emplace_back();
    blocks_.back().push_back(key);
}

void RowCache::Trim(size_t limit)
{
    // A key whose row went meanwhile (Erase) is simply not found.
    while (rows_.size() > limit && blocks_.size() > 1) {
        for (qint64 k : blocks_.front())
            rows_.erase(k);
        blocks_.pop_front();
    }
}

// ---- A long list read lazily --------------------------------------------------------------------

namespace {

constexpr int kBlockRows = 128;        // rows read at once when a row comes into view
constexpr int kMaxBlockRows = 4096;    // ... and at most, for a reader going through the list
constexpr size_t kCachedRows = 16384;  // rows kept read
constexpr int kKeySlice = 4096;        // keys read at a time
constexpr int kColumnSlice = 1024;     // a column's texts read at a time for a sort, between looks at the clock
constexpr int kTextKind = 0;           // SortKeyKind of texts

const QString kColumnUnread = QStringLiteral("Не удалось прочитать столбец для сортировки: ");

}  // namespace

LazyRows::LazyRows(LazyList list, int columns, Events events)
    : columns_(columns), events_(std::move(events)), blockRows_(kBlockRows)
{
    source_ = std::move(list.source);
    whole_ = std::move(list.whole);
    keys_ = std::move(list.keys);
    rest_ = std::move(list.rest);
    sourceOrder_ = list.order.empty();
    if (list.order.empty() || rest_) {
        order_.resize(keys_.size());
        std::iota(order_.begin(), order_.end(), 0);
    } else {
        order_ = std::move(list.order);
    }
    rows_ = rest_ ? std::max(list.rows, int(keys_.size())) : int(order_.size());
    if (list.textColumn > 0 && list.textColumn < columns_ && list.texts.Size() == keys_.size()) {
        textColumn_ = list.textColumn;
        growing_ = std::make_shared<refbook::TextColumn>(std::move(list.texts));
        auto texts = std::make_shared<PlacedTexts>();
        texts->texts = growing_;
        texts_ = std::move(texts);
        textsOrder_ = list.textsOrder;
        // Keys read in the source's order, shown in the sort of the texts: the texts are checked.
        textsGiveOrder_ = list.textsOrder == 1 && rest_ && list.sortColumn >= 2;
        if (!rest_)
            growing_.reset();
    }
    sort_ = {list.sortColumn, list.sortDescending, list.sortKind};
    identity_ = std::move(list.identity);
    writeMark_ = list.writeMark;
    cache_.StartBlock();
    for (auto& [k, row] : list.firstRows)
        if (row.Columns() >= columns_)
            cache_.Put(k, std::move(row));
}

// ---- Keys -----------------------------------------------------------------------------------------

bool LazyRows::MayRead()
{
    return !dao::Database::InProgressTick() && !ui::LongWork::CallUnderWay();
}

namespace {

// What waits for the rows to be readable again, each with its context; the windows' thread's own.
// The end of a tick (on any thread) or of a call has the windows' thread look once at them.
struct ReadWaits {
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
    std::atomic<bool> armed{false};   // something waits
    std::atomic<bool> posted{false};  // a look is on its way
};

ReadWaits& Waits()
{
    static ReadWaits waits;
    return waits;
}

void LookAgain()
{
    ReadWaits& w = Waits();
    w.posted = false;
    // Inside another statement's tick or call: the end of that one is told in turn.
    if (!LazyRows::MayRead())
        return;
    auto ready = std::exchange(w.waiting, {});
    w.armed = false;
    for (auto& [context, then] : ready)
        if (context)
            then();
}

// A tick or a call has ended: one look on the windows' thread, when something waits.
void HoldEnded()
{
    ReadWaits& w = Waits();
    if (!w.armed.load() || w.posted.exchange(true))
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &LookAgain, Qt::QueuedConnection);
    else
        w.posted = false;
}

}  // namespace

void LazyRows::WhenMayRead(QObject* context, std::function<void()> then)
{
    static const bool hooked = [] {
        dao::Database::SetTickEndedHook(&HoldEnded);
        ui::LongWork::SetCallEndedHook(&HoldEnded);
        return true;
    }();
    (void)hooked;
    ReadWaits& w = Waits();
    w.waiting.emplace_back(context, std::move(then));
    w.armed = true;
    if (MayRead())
        HoldEnded();
}

void LazyRows::ReadKeys(int rows)
{
    while (rest_ && int(order_.size()) < rows && ReadKeySlice(std::max(kKeySlice, rows - int(order_.size())))) {
    }
}

bool LazyRows::ReadKeySlice(int rows)
{
    if (!rest_ || !MayRead())
        return false;
    refbook::TextColumn* texts = growing_.get();
    if (keys_.capacity() < size_t(rows_)) {
        // Room for every key at once, made as the rest of the keys start to come (after the list
        // stands with its first screen): memory that grows is touched again and again.
        keys_.reserve(size_t(rows_));
        order_.reserve(size_t(rows_));
        if (texts && texts->Size() < size_t(rows_))
            texts->Reserve(size_t(rows_), size_t(rows_) * 16);
    }
    refbook::TextColumn unused;
    const size_t before = keys_.size();
    const bool more = rest_->Next(rows, keys_, texts ? *texts : unused);
    for (size_t place = before; place < keys_.size(); ++place) {
        order_.push_back(int(place));
        if (texts && textsOrder_ == 1) {
            // The texts stand in the order of the source; a text the database orders otherwise
            // than the list is compared with its neighbours.
            const bool plain = !texts->ShownOtherwise(place);
            if ((!plain || checkNext_) && place > 0 &&
                CompareListTexts(texts->At(place - 1), texts->At(place)) > 0)
                textsOrder_ = 0;
            checkNext_ = !plain;
        }
    }
    if (!more)
        keysRead(rest_->Failed());
    return more;
}

void LazyRows::keysRead(bool failed)
{
    // The keys read are the list (a pass that failed ends it where it stopped, and the user is
    // told): the count, the keys and the order are checked by the model's background work.
    if (failed)
        events_.failed(ReadInPartMessage(rest_->Error()));
    rest_.reset();
    growing_.reset();
    check_ = true;
    events_.workDue();
}

int LazyRows::PlaceOf(int row)
{
    if (row < 0 || row >= rows_)
        return -1;
    if (row >= int(order_.size()))
        ReadKeys(row + 1);
    return row < int(order_.size()) ? order_[size_t(row)] : -1;
}

int LazyRows::FindKey(qint64 key)
{
    for (int r = 0;; ++r) {
        if (r >= int(order_.size())) {
            if (!rest_)
                return -1;
            ReadKeys(int(order_.size()) + kKeySlice);
            if (r >= int(order_.size()))
                return -1;
        }
        if (keys_[size_t(order_[size_t(r)])] == key)
            return r;
    }
}

std::vector<qint64> LazyRows::OrderedKeys() const
{
    std::vector<qint64> out;
    out.reserve(order_.size());
    for (int place : order_)
        out.push_back(keys_[size_t(place)]);
    return out;
}

bool LazyRows::KeysRepeat() const
{
    if (keys_.empty())
        return false;
    const auto [least, most] = std::minmax_element(keys_.begin(), keys_.end());
    if (quint64(*most - *least) < quint64(keys_.size()) * 4 + 1024) {
        // Keys close together (a table's counter keys): each marked once.
        std::vector<bool> seen(size_t(*most - *least) + 1, false);
        for (qint64 k : keys_) {
            const size_t i = size_t(k - *least);
            if (seen[i])
                return true;
            seen[i] = true;
        }
        return false;
    }
    std::vector<qint64> sorted = keys_;
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

bool LazyRows::TakeSortDue()
{
    const bool due = textsGiveOrder_ && textsOrder_ == 0;
    textsGiveOrder_ = false;
    return due;
}

int LazyRows::placeOfKey(qint64 key)
{
    if (!placesMade_) {
        placesMade_ = true;
        const auto [least, most] = std::minmax_element(keys_.begin(), keys_.end());
        const size_t n = keys_.size();
        if (n > 0 && quint64(*most - *least) < quint64(n) * 4 + 1024) {
            // Keys close together (a table's counter keys): a place per key.
            leastKey_ = *least;
            placeOfKey_.assign(size_t(*most - *least) + 1, -1);
            for (size_t p = 0; p < n; ++p)
                placeOfKey_[size_t(keys_[p] - *least)] = int(p);
        } else {
            byKey_.resize(n);
            std::iota(byKey_.begin(), byKey_.end(), 0);
            std::sort(byKey_.begin(), byKey_.end(), [this](int a, int b) { return keys_[size_t(a)] < keys_[size_t(b)]; });
            placeHint_ = 0;
        }
    }
    if (!placeOfKey_.empty()) {
        const qint64 i = key - leastKey_;
        return i >= 0 && i < qint64(placeOfKey_.size()) ? placeOfKey_[size_t(i)] : -1;
    }
    // Columns come in the order of the keys, mostly: the next place is looked at first.
    if (placeHint_ < byKey_.size() && keys_[size_t(byKey_[placeHint_])] == key)
        return byKey_[placeHint_++];
    const auto it = std::lower_bound(byKey_.begin(), byKey_.end(), key,
                                     [this](int place, qint64 k) { return keys_[size_t(place)] < k; });
    if (it == byKey_.end() || keys_[size_t(*it)] != key)
        return -1;
    placeHint_ = size_t(it - byKey_.begin()) + 1;
    return *it;
}

// ---- Cells ----------------------------------------------------------------------------------------

std::optional<QStringView> LazyRows::HeldText(int row, int column) const
{
    if (column < 1 || column >= columns_ || row < 0 || row >= int(order_.size()))
        return std::nullopt;
    const int place = order_[size_t(row)];
    if (const CachedRow* r = cache_.Find(keys_[size_t(place)]))
        return r->Cell(column);
    // A column held whole (read for a search or a sort, or with the keys).
    if (column == textColumn_ && texts_ && size_t(place) < texts_->Size())
        return texts_->At(size_t(place));
    if (const auto c = columnsHeld_.find(column); c != columnsHeld_.end() && size_t(place) < c->second->Size())
        return c->second->At(size_t(place));
    return std::nullopt;
}

QString LazyRows::Text(int row, int column)
{
    if (column < 1 || column >= columns_ || PlaceOf(row) < 0)
        return QString();
    if (const std::optional<QStringView> held = HeldText(row, column))
        return held->toString();
    const CachedRow* r = Row(row);
    return r ? r->Cell(column).toString() : QString();
}

const CachedRow* LazyRows::Row(int row)
{
    const int place = PlaceOf(row);
    if (place < 0)
        return nullptr;
    const qint64 k = keys_[size_t(place)];
    if (const CachedRow* r = cache_.Find(k))
        return r;
    readBlock(row);
    return cache_.Find(k);
}

void LazyRows::ReadRows(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, rows_ - 1);
    for (int r = first; r <= last; ++r)
        Row(r);
}

void LazyRows::cacheRow(qint64 key, const QString* cells)
{
    cache_.Put(key, CachedRow(cells, columns_));
}

void LazyRows::readBlock(int row)
{
    if (unreadable_ || !MayRead())
        return;
    int first = row;
    if (row == nextRow_) {
        // Reading on through the list: longer blocks.
        blockRows_ = std::min(blockRows_ * 2, kMaxBlockRows);
    } else {
        blockRows_ = kBlockRows;
        // A jump: the rows around it too, for a view scrolling either way.
        first = std::max(0, row - kBlockRows / 4);
    }
    ReadKeys(std::min(rows_, first + blockRows_));
    const int last = std::min(int(order_.size()), first + blockRows_);
    std::vector<qint64> keys;
    keys.reserve(size_t(std::max(0, last - first)));
    for (int r = first; r < last; ++r) {
        const qint64 k = keys_[size_t(order_[size_t(r)])];
        if (!cache_.Has(k))
            keys.push_back(k);
    }
    nextRow_ = last;
    if (keys.empty())
        return;
    cache_.StartBlock();
    const bool read = source_->FetchRows(keys, [this](qint64 k, const QString* cells) { cacheRow(k, cells); });
    // Rows gone since the keys were read leave the list (not while it is being painted: the
    // model's background work takes them out).
    if (read)
        for (qint64 k : keys)
            if (!cache_.Has(k))
                gone_.push_back(k);
    if (!read && !unreadable_) {
        // No row is shown empty: the model's background work empties the list, and the user is told.
        unreadable_ = true;
        events_.failed(QStringLiteral("Не удалось прочитать строки списка: ") + source_->Error());
    }
    if (!gone_.empty())
        events_.workDue();
    cache_.Trim(std::max(kCachedRows, size_t(blockRows_) * 2));
}

void LazyRows::SetRow(int row, const QString* cells, int changedColumn)
{
    const int place = PlaceOf(row);
    if (place < 0)
        return;
    cache_.Put(keys_[size_t(place)], CachedRow(cells, columns_));
    // A column held whole no longer holds this row's text as it is shown.
    columnsHeld_.erase(changedColumn);
    if (textColumn_ == changedColumn) {
        textColumn_ = 0;
        texts_.reset();
        textsOrder_ = 0;
    }
}

// ---- Rows gone ------------------------------------------------------------------------------------

std::vector<std::pair<int, int>> LazyRows::TakeGoneRuns()
{
    const std::unordered_set<qint64> gone(gone_.begin(), gone_.end());
    gone_.clear();
    std::vector<std::pair<int, int>> runs;
    auto isGone = [&](int row) { return gone.count(keys_[size_t(order_[size_t(row)])]) != 0; };
    // From the bottom up, each run of rows at once.
    int r = int(order_.size()) - 1;
    while (r >= 0) {
        if (!isGone(r)) {
            --r;
            continue;
        }
        int first = r;
        while (first > 0 && isGone(first - 1))
            --first;
        runs.emplace_back(first, r);
        r = first - 1;
    }
    nextRow_ = -1;
    return runs;
}

void LazyRows::RemoveRows(int first, int last)
{
    order_.erase(order_.begin() + first, order_.begin() + last + 1);
    rows_ -= last - first + 1;
}

void LazyRows::ForgetKeys(const std::vector<qint64>& keys)
{
    for (qint64 k : keys) {
        cache_.Erase(k);
        gone_.push_back(k);
    }
    // Texts held for other columns and the keys of the last sort no longer hold for these rows.
    columnsHeld_.clear();
    sortKeys_.reset();
    keysColumn_ = 0;
}

void LazyRows::InsertRow(int row, qint64 key, const QString* cells)
{
    row = std::clamp(row, 0, rows_);
    const int place = int(keys_.size());
    keys_.push_back(key);
    placesMade_ = false;
    placeOfKey_.clear();
    byKey_.clear();
    reordered_ = true;
    if (textColumn_ > 0 && texts_) {
        auto texts = std::make_shared<PlacedTexts>(*texts_);
        texts->places = keys_.size();
        texts->changed[size_t(place)] = cells[textColumn_];
        texts_ = std::move(texts);
    }
    cacheRow(key, cells);
    order_.insert(order_.begin() + row, place);
    ++rows_;
}

// ---- Columns held whole ---------------------------------------------------------------------------

std::shared_ptr<const PlacedTexts> LazyRows::HeldColumn(int column) const
{
    if (column == textColumn_ && texts_ && texts_->Size() == keys_.size())
        return texts_;
    const auto it = columnsHeld_.find(column);
    return it != columnsHeld_.end() ? it->second : nullptr;
}

const PlacedTexts* LazyRows::ColumnTexts(int column)
{
    if (const std::shared_ptr<const PlacedTexts> held = HeldColumn(column); held && !rest_)
        return held.get();
    if (!MayRead()) {
        // Not now: no text for this reader, and the column not taken as read.
        static const PlacedTexts none;
        return &none;
    }
    ReadKeys(INT_MAX);
    if (const std::shared_ptr<const PlacedTexts> held = HeldColumn(column))
        return held.get();
    auto arrived = std::make_shared<refbook::TextColumn>();
    auto texts = std::make_shared<PlacedTexts>();
    texts->at.assign(keys_.size(), -1);
    const std::unique_ptr<RowPass> pass = source_->ReadColumn(column);
    if (pass) {
        arrived->Reserve(keys_.size(), keys_.size() * 12);
        std::vector<qint64> keys;
        for (bool more = true; more;) {
            keys.clear();
            const int first = int(arrived->Size());
            more = pass->Next(kKeySlice, keys, *arrived);
            for (size_t i = 0; i < keys.size(); ++i)
                if (const int place = placeOfKey(keys[i]); place >= 0)
                    texts->at[size_t(place)] = first + int(i);
        }
    }
    texts->texts = std::move(arrived);
    if (!pass || pass->Failed()) {
        // Texts missing are no empty cells: the column is not held, and the user is told.
        events_.failed(kColumnUnread + (pass ? pass->Error() : source_->Error()));
        unreadColumn_ = texts;
        return texts.get();
    }
    columnsHeld_[column] = texts;
    return texts.get();
}

bool LazyRows::ReadColumnSlice(int column, const QElapsedTimer& clock, int ms)
{
    if (!MayRead())
        return false;  // read on once the statement has ended
    if (readingColumn_ != column) {
        columnPass_ = source_->ReadColumn(column);
        readingColumn_ = column;
        columnFailed_ = false;
        arrived_ = std::make_shared<refbook::TextColumn>();
        arrived_->Reserve(keys_.size(), keys_.size() * 12);
        arrivedAt_.assign(keys_.size(), -1);
        if (!columnPass_) {
            // The column cannot be read: the rows keep their order.
            events_.failed(kColumnUnread + source_->Error());
            StopColumnRead();
            columnFailed_ = true;
            return false;
        }
        // The place of each key, made now: the rows come in the next slices.
        if (!keys_.empty())
            placeOfKey(keys_.front());
    }
    bool more = true;
    std::vector<qint64> keys;
    while (more && clock.elapsed() < ms) {
        keys.clear();
        const int first = int(arrived_->Size());
        more = columnPass_->Next(kColumnSlice, keys, *arrived_);
        for (size_t i = 0; i < keys.size(); ++i)
            if (const int place = placeOfKey(keys[i]); place >= 0)
                arrivedAt_[size_t(place)] = first + int(i);
    }
    if (more)
        return false;
    if (columnPass_->Failed()) {
        // Read in part: the rows keep their order, and the texts read are not kept.
        events_.failed(kColumnUnread + columnPass_->Error());
        StopColumnRead();
        columnFailed_ = true;
        return false;
    }
    // The texts by place; a row the pass did not give has an empty text.
    auto texts = std::make_shared<PlacedTexts>();
    texts->texts = std::move(arrived_);
    texts->at = std::move(arrivedAt_);
    columnsHeld_[column] = std::move(texts);
    StopColumnRead();
    return true;
}

void LazyRows::StopColumnRead()
{
    columnPass_.reset();
    readingColumn_ = 0;
    arrived_.reset();
    arrivedAt_.clear();
}

// ---- Order ----------------------------------------------------------------------------------------

std::vector<int> LazyRows::SourceRank() const
{
    // Equal keys keep the source's order: the places in it, or, once rows were read again, their
    // rows in the source's order as shown.
    std::vector<int> rank;
    if (sourceOrder_ && reordered_) {
        rank.assign(keys_.size(), 0);
        for (size_t r = 0; r < order_.size(); ++r)
            rank[size_t(order_[r])] = int(r);
    }
    return rank;
}

std::shared_ptr<const ColumnSortKeys> LazyRows::KeptSortKeys(int column, int kind) const
{
    return keysColumn_ == column && keysKind_ == kind ? sortKeys_ : nullptr;
}

void LazyRows::Sorted(const Sort& sort, int totalColumn, std::shared_ptr<const ColumnSortKeys> keys,
                      std::shared_ptr<const PlacedTexts> texts)
{
    sourceOrder_ = false;
    sort_ = sort;
    if (totalColumn == 0) {
        sortKeys_ = std::move(keys);
        keysColumn_ = sort.column;
        keysKind_ = sort.kind;
    }
    // Type-ahead searches the sorted column by halves when its texts give the order.
    textColumn_ = sort.column - 1;
    texts_ = std::move(texts);
    growing_.reset();
    textsOrder_ = sort.kind == kTextKind && totalColumn == 0 ? (sort.descending ? -1 : 1) : 0;
}

}  // namespace refbook
