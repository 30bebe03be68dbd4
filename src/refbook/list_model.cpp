#include "refbook/list_model.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace refbook {

// The state of a lazily read list.
struct ListModel::Lazy {
    std::shared_ptr<ListRowSource> source;
    std::vector<qint64> keys;  // by storage row
    int total = 0;             // every row, before their order is taken
    // Rows read so far, by key, and the keys of each block in the order the blocks were read:
    // the oldest blocks are dropped once the cache is full.
    std::unordered_map<qint64, CachedRow> cache;
    std::deque<std::vector<qint64>> blocks;
    size_t cachedRows = 0;
    int nextRow = -1;  // the row after the last block read: reading on from there reads more at once
    int blockRows = 0;
    // One whole column read at once, by storage row.
    int prefetchedColumn = -1;
    std::vector<QString> columnTexts;
    // The order being made.
    struct Job {
        std::atomic<bool> cancelled{false};
        ListOrder result;
        bool failed = false;
    };
    std::shared_ptr<Job> job;
    std::thread worker;
    unsigned generation = 0;
    std::function<void(ListModel&)> whole;
    // Storage row of a key, made when a column comes back in another order than the keys.
    std::unordered_map<qint64, int> storageOfKey;
};

namespace {

constexpr int kBlockRows = 128;        // rows read at once when a row comes into view
constexpr int kMaxBlockRows = 4096;    // ... and at most, for a reader going through the list
constexpr size_t kCachedRows = 16384;  // rows kept read

unsigned NextGeneration()
{
    static unsigned generation = 0;
    return ++generation;
}

}  // namespace

Qt::Alignment AlignmentFlags(int code)
{
    switch (code) {
    case 1:
        return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ListModel::SetColumns(const QStringList& captions, const std::vector<int>& alignments)
{
    beginResetModel();
    captions_ = captions;
    alignments_ = alignments;
    alignments_.resize(size_t(std::max<qsizetype>(captions.size(), 1)), 0);
    columns_ = std::max(1, int(captions.size()));
    clearRows();
    endResetModel();
}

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

}  // namespace

ListModel::~ListModel()
{
    clearRows();
}

void ListModel::stopWorker() const
{
    if (lazy_ && lazy_->worker.joinable()) {
        if (lazy_->job)
            lazy_->job->cancelled = true;
        lazy_->worker.join();
    }
}

void ListModel::clearRows()
{
    stopWorker();
    lazy_.reset();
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
}

void ListModel::Clear()
{
    beginResetModel();
    clearRows();
    endResetModel();
}

void ListModel::BeginLoad(int expectedRows)
{
    beginResetModel();
    clearRows();
    loading_ = true;
    rows_.reserve(size_t(expectedRows));
    order_.reserve(size_t(expectedRows));
}

unsigned char* ListModel::reserveRow(size_t bytes)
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

namespace {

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

template <typename Cell>
void ListModel::setRow(int storageRow, QStringView key, const Cell* cells)
{
    size_t total = size_t(key.size());
    for (int c = 1; c < columns_; ++c)
        total += size_t(cells[c].size());
    // Most rows are short: 16-bit offsets; a row of 64K characters or more gets 32-bit ones,
    // marked in the lowest bit of its address (rows start on 8-byte boundaries).
    const bool wide = total > 0xFFFF;
    const size_t head = (wide ? sizeof(quint32) : sizeof(quint16)) * size_t(columns_ + 1);
    unsigned char* const row = reserveRow(head + total * sizeof(char16_t));
    if (wide)
        WriteRow<quint32>(row, columns_, key, cells);
    else
        WriteRow<quint16>(row, columns_, key, cells);
    rows_[size_t(storageRow)] = row + (wide ? 1 : 0);
}

template <typename Cell>
void ListModel::appendRow(QStringView key, const Cell* cells)
{
    const int storage = int(rows_.size());
    rows_.push_back(nullptr);
    setRow(storage, key, cells);
    order_.push_back(storage);
}

void ListModel::AppendRow(QStringView key, const QString* cells) { appendRow(key, cells); }

void ListModel::AppendRow(QStringView key, const QStringView* cells) { appendRow(key, cells); }

void ListModel::OrderLoadedRows(std::vector<int> order)
{
    if (loading_ && order.size() == order_.size())
        order_ = std::move(order);
}

void ListModel::EndLoad()
{
    loading_ = false;
    endResetModel();
}

int ListModel::AddItem(const QString& key)
{
    if (lazy_) {
        // A row added by hand: the list is kept whole from now on.
        FinishLoading();
        const int n = Count();
        std::vector<QString> texts(static_cast<size_t>(n) * size_t(columns_));
        std::vector<QString> keys(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            keys[size_t(r)] = Key(r);
            for (int c = 1; c < columns_; ++c)
                texts[size_t(r) * size_t(columns_) + size_t(c)] = Text(r, c);
        }
        BeginLoad(n);
        for (int r = 0; r < n; ++r)
            AppendRow(keys[size_t(r)], texts.data() + size_t(r) * size_t(columns_));
        EndLoad();
    }
    const int row = Count();
    beginInsertRows({}, row, row);
    const std::vector<QString> empty(static_cast<size_t>(columns_));
    AppendRow(key, empty.data());
    endInsertRows();
    return row;
}

void ListModel::SetSubItem(int row, int column, const QString& text)
{
    if (row < 0 || row >= Count() || column < 1 || column >= columns_)
        return;
    if (lazy_) {
        const CachedRow* cached = lazyRow(row);
        if (!cached)
            return;
        CachedRow changed;
        for (int c = 1; c < columns_; ++c) {
            changed.text += c == column ? text : lazyText(row, c);
            changed.ends.push_back(quint32(changed.text.size()));
        }
        changed.ends.insert(changed.ends.begin(), 0);
        const qint64 k = lazy_->keys[size_t(order_[size_t(row)])];
        lazy_->cache[k] = std::move(changed);
        if (lazy_->prefetchedColumn == column)
            lazy_->columnTexts[size_t(order_[size_t(row)])] = text;
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i, {Qt::DisplayRole});
        return;
    }
    const int storage = order_[size_t(row)];
    std::vector<QString> cells(static_cast<size_t>(columns_));
    for (int c = 1; c < columns_; ++c)
        cells[size_t(c)] = cell(storage, c).toString();
    cells[size_t(column)] = text;
    const QString k = key(storage).toString();
    setRow(storage, k, cells.data());
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

int ListModel::Count() const
{
    if (Loading())
        const_cast<ListModel*>(this)->FinishLoading();
    return int(order_.size());
}

std::vector<qint64> ListModel::OrderedKeys() const
{
    std::vector<qint64> out;
    if (!lazy_ || Loading())
        return out;
    out.reserve(order_.size());
    for (int storage : order_)
        out.push_back(lazy_->keys[size_t(storage)]);
    return out;
}

int ListModel::TotalRows() const
{
    return Loading() ? lazy_->total : int(order_.size());
}

bool ListModel::HasRow(int row) const
{
    if (row < 0)
        return false;
    if (row < int(order_.size()))
        return true;
    return row < Count();
}

QString ListModel::Key(int row) const
{
    if (!HasRow(row))
        return QString();
    if (lazy_)
        return QLatin1Char('R') + QString::number(lazy_->keys[size_t(order_[size_t(row)])]);
    return key(order_[size_t(row)]).toString();
}

QStringView ListModel::span(int storageRow, int from, int to) const
{
    const auto tagged = reinterpret_cast<quintptr>(rows_[size_t(storageRow)]);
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

QStringView ListModel::key(int storageRow) const
{
    return span(storageRow, 0, 1);
}

QStringView ListModel::cell(int storageRow, int column) const
{
    if (column < 1)
        return {};
    return span(storageRow, column, column + 1);
}

QString ListModel::Text(int row, int column) const
{
    if (!HasRow(row) || column < 0 || column >= columns_)
        return QString();
    if (lazy_)
        return lazyText(row, column);
    return cell(order_[size_t(row)], column).toString();
}

int ListModel::FindKey(const QString& key) const
{
    if (lazy_) {
        const int n = Count();
        if (!key.startsWith(QLatin1Char('R')))
            return -1;
        bool ok = false;
        const qint64 k = QStringView(key).mid(1).toLongLong(&ok);
        if (!ok || QLatin1Char('R') + QString::number(k) != key)
            return -1;
        for (int r = 0; r < n; ++r)
            if (lazy_->keys[size_t(order_[size_t(r)])] == k)
                return r;
        return -1;
    }
    for (int r = 0; r < Count(); ++r)
        if (this->key(order_[size_t(r)]) == key)
            return r;
    return -1;
}

void ListModel::SortByColumn(int column, bool descending, int keyKind, int totalColumn)
{
    if (column < 2 || column > columns_)
        return;
    if (!lazy_) {
        sortRows(column, descending, keyKind, totalColumn,
                 [this](int storage, int c) { return cell(storage, c).toString(); });
        return;
    }
    // A lazy list reads the column (and the total column) whole.
    FinishLoading();
    if (!lazy_ || keyKind < 0 || keyKind > 3)
        return;
    const int sub = column - 1;
    const bool hasTotal = totalColumn > 0 && totalColumn < columns_;
    std::vector<QString> sortTexts;
    std::vector<QString> totalTexts;
    sortTexts = lazy_->prefetchedColumn == sub ? lazy_->columnTexts : readColumn(sub);
    if (hasTotal)
        totalTexts = lazy_->prefetchedColumn == totalColumn ? lazy_->columnTexts : readColumn(totalColumn);
    sortRows(column, descending, keyKind, totalColumn, [&](int storage, int c) {
        return c == sub ? sortTexts[size_t(storage)] : totalTexts[size_t(storage)];
    });
}

void ListModel::sortRows(int column, bool descending, int keyKind, int totalColumn,
                         const std::function<QString(int storage, int column)>& cellOf)
{
    const int sub = column - 1;
    const int n = int(order_.size());
    const size_t storageRows = lazy_ ? lazy_->keys.size() : rows_.size();
    std::vector<SortKey> keys(storageRows);
    for (int r = 0; r < n; ++r) {
        const int s = order_[size_t(r)];
        const bool total = totalColumn > 0 && totalColumn < columns_ && IsTotalRowText(cellOf(s, totalColumn));
        auto k = MakeSortKey(cellOf(s, sub), keyKind, total);
        if (!k)
            return;
        keys[size_t(s)] = std::move(*k);
    }
    emit sortedBy(sub, descending);
    auto before_ = [&](int a, int b) {
        const SortKey& ka = keys[size_t(a)];
        const SortKey& kb = keys[size_t(b)];
        // Total rows stay last whatever the direction.
        if ((ka.band == 3) != (kb.band == 3))
            return kb.band == 3;
        const int c = CompareSortKeys(ka, kb);
        return descending ? c > 0 : c < 0;
    };
    // Rows that already stand in order (a list source ordered the same way) stay as they are.
    if (std::is_sorted(order_.begin(), order_.end(), before_))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const std::vector<int> oldOrder = order_;
    std::stable_sort(order_.begin(), order_.end(), before_);
    std::vector<int> newRowOfStorage(storageRows, -1);
    for (int r = 0; r < n; ++r)
        newRowOfStorage[size_t(order_[size_t(r)])] = r;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) {
        const bool valid = i.row() >= 0 && i.row() < n;
        after << (valid ? index(newRowOfStorage[size_t(oldOrder[size_t(i.row())])], i.column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- Lazy lists ---------------------------------------------------------------------------------

void ListModel::BeginLazy(std::shared_ptr<ListRowSource> source, std::vector<qint64> firstKeys, int totalRows,
                          ListOrderTask task, std::function<void(ListModel&)> whole)
{
    beginResetModel();
    clearRows();
    lazy_ = std::make_unique<Lazy>();
    Lazy& z = *lazy_;
    z.source = std::move(source);
    z.whole = std::move(whole);
    z.keys = std::move(firstKeys);
    z.total = std::max(totalRows, int(z.keys.size()));
    z.blockRows = kBlockRows;
    order_.resize(z.keys.size());
    std::iota(order_.begin(), order_.end(), 0);
    endResetModel();

    z.generation = NextGeneration();
    z.job = std::make_shared<Lazy::Job>();
    z.worker = std::thread([this, job = z.job, task = std::move(task), generation = z.generation] {
        try {
            job->result = task(job->cancelled);
        } catch (...) {
            job->failed = true;
        }
        if (!job->cancelled)
            QMetaObject::invokeMethod(this, [this, generation] { takeOrder(generation); }, Qt::QueuedConnection);
    });
}

bool ListModel::Loading() const
{
    return lazy_ && lazy_->job;
}

void ListModel::FinishLoading()
{
    if (!Loading())
        return;
    if (lazy_->worker.joinable())
        lazy_->worker.join();
    takeOrder(lazy_->generation);
}

void ListModel::takeOrder(unsigned generation)
{
    if (!lazy_ || lazy_->generation != generation || !lazy_->job)
        return;
    if (lazy_->worker.joinable())
        lazy_->worker.join();
    const std::shared_ptr<Lazy::Job> job = std::move(lazy_->job);
    ListOrder& result = job->result;
    if (job->failed || !result.unique || result.order.size() != result.keys.size()) {
        // The list cannot be read by key: it is loaded whole.
        auto whole = std::move(lazy_->whole);
        if (whole)
            whole(*this);
        else
            Clear();
        return;
    }
    Lazy& z = *lazy_;
    const int shown = int(order_.size());
    const int total = int(result.order.size());
    // Where the rows shown so far stand among every row.
    std::unordered_map<qint64, int> shownRow;
    shownRow.reserve(size_t(shown));
    for (int r = 0; r < shown; ++r)
        shownRow.emplace(z.keys[size_t(order_[size_t(r)])], r);
    std::vector<int> shownStorage(size_t(shown), -1);
    int found = 0;
    for (size_t s = 0; s < result.keys.size() && found < shown; ++s) {
        const auto it = shownRow.find(result.keys[s]);
        if (it != shownRow.end() && shownStorage[size_t(it->second)] < 0) {
            shownStorage[size_t(it->second)] = int(s);
            ++found;
        }
    }
    if (found < shown) {
        // A row shown first is gone meanwhile: the list starts again with every row.
        beginResetModel();
        z.keys = std::move(result.keys);
        order_ = std::move(result.order);
        endResetModel();
        return;
    }
    bool sameHead = shown <= total;
    for (int r = 0; sameHead && r < shown; ++r)
        sameHead = result.order[size_t(r)] == shownStorage[size_t(r)];
    // 1. The rows shown keep their places; the others come after them.
    if (total > shown) {
        std::vector<int> interim;
        if (sameHead) {
            interim = result.order;
        } else {
            interim = shownStorage;
            std::vector<char> isShown(result.keys.size(), 0);
            for (int s : shownStorage)
                isShown[size_t(s)] = 1;
            interim.reserve(size_t(total));
            for (int s : result.order)
                if (!isShown[size_t(s)])
                    interim.push_back(s);
        }
        completing_ = true;
        beginInsertRows({}, shown, total - 1);
        z.keys = std::move(result.keys);
        order_ = std::move(interim);
        endInsertRows();
        completing_ = false;
    } else {
        z.keys = std::move(result.keys);
        order_ = shownStorage;
    }
    // 2. Then every row takes its place in the list order.
    if (!sameHead) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<int> newRowOfStorage(z.keys.size(), -1);
        for (int r = 0; r < total; ++r)
            newRowOfStorage[size_t(result.order[size_t(r)])] = r;
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& i : before) {
            const bool valid = i.row() >= 0 && i.row() < int(order_.size());
            after << (valid ? index(newRowOfStorage[size_t(order_[size_t(i.row())])], i.column()) : QModelIndex());
        }
        order_ = std::move(result.order);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    z.nextRow = -1;
}

void ListModel::PrefetchColumn(int column)
{
    FinishLoading();
    if (!lazy_ || column < 1 || column >= columns_ || lazy_->prefetchedColumn == column)
        return;
    lazy_->columnTexts = readColumn(column);
    lazy_->prefetchedColumn = column;
}

std::vector<QString> ListModel::readColumn(int column) const
{
    Lazy& z = *lazy_;
    std::vector<QString> texts(z.keys.size());
    size_t next = 0;
    z.source->FetchColumn(column, [&](qint64 k, const QString& t) {
        // The column comes in the order of the keys, unless the rows changed meanwhile.
        if (next < z.keys.size() && z.keys[next] == k) {
            texts[next++] = t;
            return;
        }
        next = z.keys.size();
        if (z.storageOfKey.empty()) {
            z.storageOfKey.reserve(z.keys.size());
            for (size_t i = 0; i < z.keys.size(); ++i)
                z.storageOfKey.emplace(z.keys[i], int(i));
        }
        const auto it = z.storageOfKey.find(k);
        if (it != z.storageOfKey.end())
            texts[size_t(it->second)] = t;
    });
    return texts;
}

void ListModel::fetchBlock(int row) const
{
    Lazy& z = *lazy_;
    const int n = int(order_.size());
    int first = row;
    if (row == z.nextRow) {
        // Reading on through the list: longer blocks.
        z.blockRows = std::min(z.blockRows * 2, kMaxBlockRows);
    } else {
        z.blockRows = kBlockRows;
        // A jump: the rows around it too, for a view scrolling either way.
        first = std::max(0, row - kBlockRows / 4);
    }
    const int last = std::min(n, first + z.blockRows);
    std::vector<qint64> keys;
    keys.reserve(size_t(last - first));
    for (int r = first; r < last; ++r) {
        const qint64 k = z.keys[size_t(order_[size_t(r)])];
        if (!z.cache.count(k))
            keys.push_back(k);
    }
    z.nextRow = last;
    if (keys.empty())
        return;
    std::vector<qint64> block;
    block.reserve(keys.size());
    z.source->FetchRows(keys, [&](qint64 k, const QString* cells) {
        CachedRow cached;
        cached.ends.reserve(size_t(columns_));
        cached.ends.push_back(0);
        for (int c = 1; c < columns_; ++c) {
            cached.text += cells[c];
            cached.ends.push_back(quint32(cached.text.size()));
        }
        if (z.cache.insert_or_assign(k, std::move(cached)).second)
            block.push_back(k);
    });
    // A row that is gone shows empty cells.
    for (qint64 k : keys)
        if (!z.cache.count(k)) {
            CachedRow empty;
            empty.ends.assign(size_t(columns_), 0);
            z.cache.emplace(k, std::move(empty));
            block.push_back(k);
        }
    z.cachedRows += block.size();
    z.blocks.push_back(std::move(block));
    const size_t limit = std::max(kCachedRows, size_t(z.blockRows) * 2);
    while (z.cachedRows > limit && z.blocks.size() > 1) {
        for (qint64 k : z.blocks.front())
            z.cachedRows -= z.cache.erase(k);
        z.blocks.pop_front();
    }
}

const ListModel::CachedRow* ListModel::lazyRow(int row) const
{
    Lazy& z = *lazy_;
    const qint64 k = z.keys[size_t(order_[size_t(row)])];
    auto it = z.cache.find(k);
    if (it == z.cache.end()) {
        fetchBlock(row);
        it = z.cache.find(k);
        if (it == z.cache.end())
            return nullptr;
    }
    return &it->second;
}

QString ListModel::lazyText(int row, int column) const
{
    if (column < 1 || column >= columns_)
        return QString();
    if (lazy_->prefetchedColumn == column)
        return lazy_->columnTexts[size_t(order_[size_t(row)])];
    const CachedRow* r = lazyRow(row);
    if (!r || size_t(column) >= r->ends.size())
        return QString();
    const quint32 from = r->ends[size_t(column) - 1];
    return r->text.mid(qsizetype(from), qsizetype(r->ends[size_t(column)] - from));
}

int ListModel::rowCount(const QModelIndex& parent) const
{
    // The rows shown so far: the view never waits for a lazy list's order.
    return parent.isValid() ? 0 : int(order_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(order_.size()) || index.column() >= columns_)
        return {};
    if (role == Qt::ToolTipRole && ToolTipFor) {
        if (index.column() == 0)
            return {};
        const QString tip = ToolTipFor(index.row(), index.column());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (index.column() == 0)
            return {};
        if (lazy_)
            return lazyText(index.row(), index.column());
        return cell(order_[size_t(index.row())], index.column()).toString();
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(AlignmentFlags(alignments_[size_t(index.column())]));
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_)
        return {};
    // The whole caption also as the tooltip: a narrow column shows it elided.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return section < captions_.size() ? captions_.at(section) : QString();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(AlignmentFlags(alignments_[size_t(section)]));
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace refbook
