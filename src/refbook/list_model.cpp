#include "refbook/list_model.h"

#include "platform/dao/jet_text.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <climits>
#include <mutex>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace refbook {

namespace {

constexpr int kBlockRows = 128;        // rows read at once when a row comes into view
constexpr int kMaxBlockRows = 4096;    // ... and at most, for a reader going through the list
constexpr size_t kCachedRows = 16384;  // rows kept read
constexpr int kKeySlice = 4096;        // keys read at a time
constexpr int kSliceMs = 8;            // background work at a time, so that the program answers
constexpr int kTextKind = 0;           // SortKeyKind of texts

unsigned NextGeneration()
{
    static unsigned generation = 0;
    return ++generation;
}

QString RawText(QStringView v)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(v.data()), v.size());
}

}  // namespace

// The texts of one column by place among the keys. A column read in another order than the keys
// keeps the place of each of its texts rather than copying them into place.
struct ListModel::PlacedTexts {
    std::shared_ptr<const TextColumn> texts;
    std::vector<int> at;  // place -> index into texts (-1: none); empty: the same
    // Texts of places read again since, and of places added.
    std::unordered_map<size_t, QString> changed;
    size_t places = 0;    // with the places added

    size_t Size() const { return std::max(places, at.empty() ? (texts ? texts->Size() : 0) : at.size()); }
    QStringView At(size_t place) const
    {
        if (!changed.empty())
            if (const auto it = changed.find(place); it != changed.end())
                return it->second;
        if (at.empty())
            return texts && place < texts->Size() ? texts->At(place) : QStringView();
        const int i = place < at.size() ? at[place] : -1;
        return i < 0 ? QStringView() : texts->At(size_t(i));
    }
};

// A sort of a lazy list being made: the column's texts read, then keys and order made on a
// thread of its own.
struct ListModel::SortJob {
    int column = 0;  // header position
    bool descending = false;
    int kind = 0;
    int totalColumn = 0;
    unsigned generation = 0;
    std::shared_ptr<const PlacedTexts> texts;   // by place among the keys
    std::shared_ptr<const PlacedTexts> totals;
    std::shared_ptr<const ColumnSortKeys> keys;  // made before, when the column was sorted last
    std::vector<int> rows;                     // the shown rows' places
    std::vector<int> rank;                     // place -> place in the source's order (empty: the place)
    std::atomic<bool> cancelled{false};
    std::vector<int> result;
    std::shared_ptr<const ColumnSortKeys> madeKeys;
    bool started = false;
    bool failed = false;
};

// The state of a lazily read list.
struct ListModel::Lazy {
    std::shared_ptr<ListRowSource> source;
    std::function<void(ListModel&)> whole;
    int rows = 0;                    // rows shown (rowCount)
    std::vector<qint64> keys;        // by place: the source's order
    std::vector<int> order;          // shown row -> place; grows as keys are read
    std::unique_ptr<RowPass> rest;   // reads the other keys
    bool settle = false;             // every key read: the count and the keys to be checked
    // The texts of one column by place, read with the keys or for a sort.
    int textColumn = 0;
    std::shared_ptr<TextColumn> growing;      // while the keys are read
    std::shared_ptr<const PlacedTexts> texts;
    int textsOrder = 0;              // 1 / -1: `order` is the ascending / descending order of the texts
    bool checkNext = false;
    bool textsGiveOrder = false;     // shown in the sort of the texts' column, taken to be the source's order
    // Other columns read whole, by sub-item.
    std::unordered_map<int, std::shared_ptr<const PlacedTexts>> columns;
    // The order: the header position it is sorted by (0: the source's order), and the keys of
    // the column sorted last, kept for the next sort by it.
    int sortColumn = 0;
    bool sortDescending = false;
    int sortKind = 0;
    bool sourceOrder = false;        // the rows are shown in the source's order
    bool reordered = false;          // rows read again stand elsewhere than their places say
    QString identity;                // what the list was read from
    std::uint64_t writeMark = 0;     // the database's write mark from before it was read
    int keysColumn = 0;
    int keysKind = -1;
    std::shared_ptr<const ColumnSortKeys> sortKeys;
    // Rows read so far, by key, and the keys of each block in the order the blocks were read:
    // the oldest blocks are dropped once the cache is full.
    std::unordered_map<qint64, CachedRow> cache;
    std::deque<std::vector<qint64>> blocks;
    size_t cachedRows = 0;
    int nextRow = -1;  // the row after the last block read: reading on from there reads more at once
    int blockRows = kBlockRows;
    // Keys whose rows were found gone when their block was read.
    std::vector<qint64> gone;
    // The place of each key (made when a column comes in another order than the keys): by key
    // less the least key when the keys lie close together, else the keys' places sorted by key.
    std::vector<int> placeOfKey;
    qint64 leastKey = 0;
    std::vector<int> byKey;
    size_t placeHint = 0;
    bool placesMade = false;
    // A column being read for a sort.
    int readingColumn = 0;
    std::unique_ptr<RowPass> columnPass;
    std::shared_ptr<TextColumn> arrived;
    std::vector<int> arrivedAt;  // place -> index into arrived
    // A column that could not be read whole, kept for the reader that asked for it only: it is
    // never taken for the column's texts.
    std::shared_ptr<const PlacedTexts> unreadColumn;
    // The database failed to give rows as they came into view: the list is emptied by the
    // background work, and no row is asked for again meanwhile.
    bool unreadable = false;
    // The sort being made.
    std::shared_ptr<SortJob> job;
    std::thread worker;
};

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

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent)
{
    work_.setSingleShot(true);
    work_.setInterval(0);
    connect(&work_, &QTimer::timeout, this, [this] {
        work();
        for (const QString& message : std::exchange(failures_, {}))
            emit readFailed(message);
    });
}

void ListModel::NoteReadFailure(const QString& message) const
{
    if (!failures_.contains(message))
        failures_ << message;
    work_.start();
}

QString ReadInPartMessage(const QString& description)
{
    return QStringLiteral("Список прочитан не до конца: ") + description +
           QStringLiteral(". Показаны только прочитанные строки.");
}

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
    stopWorker();
    lazy_.reset();
    clearRows();
}

void ListModel::stopWorker()
{
    if (lazy_ && lazy_->worker.joinable()) {
        if (lazy_->job)
            lazy_->job->cancelled = true;
        lazy_->worker.join();
    }
}

void ListModel::clearRows()
{
    const bool wasSorting = Sorting();
    stopWorker();
    lazy_.reset();
    // Failures noted are told all the same.
    if (failures_.isEmpty())
        work_.stop();
    if (wasSorting)
        emit busyChanged(false);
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
    sortColumn_ = 0;
    sortDescending_ = false;
    sortKind_ = 0;
}

void ListModel::Clear()
{
    beginResetModel();
    clearRows();
    endResetModel();
}

void ListModel::BeginLoad(int expectedRows)
{
    // A whole list read again keeps its place with the views until it is loaded: when it has as
    // many rows as before, they are replaced where they stand (EndLoad). Nothing reads the model
    // in between: the rows are appended without a turn of the event loop.
    replacing_ = !lazy_ && !loading_ && Count() > 0 ? Count() : -1;
    if (replacing_ < 0)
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
    if (!loadedRank_.empty())
        loadedRank_.push_back(int(order_.size()));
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
    // Rows shown in another order than they were appended in keep that order among equals when
    // they are sorted.
    bool appended = true;
    for (size_t r = 0; r < order_.size() && appended; ++r)
        appended = order_[r] == int(r);
    if (!appended) {
        loadedRank_.assign(rows_.size(), 0);
        for (size_t r = 0; r < order_.size(); ++r)
            loadedRank_[size_t(order_[r])] = int(r);
    }
    if (replacing_ >= 0) {
        const int before = std::exchange(replacing_, -1);
        if (Count() == before) {
            emit rowsReplaced();
            return;
        }
        // Another number of rows: the views take the list anew.
        beginResetModel();
    }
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
        const int place = storageOf(row);
        const qint64 k = lazy_->keys[size_t(place)];
        lazy_->cache[k] = std::move(changed);
        // A column held whole no longer holds this row's text as it is shown.
        lazy_->columns.erase(column);
        if (lazy_->textColumn == column) {
            lazy_->textColumn = 0;
            lazy_->texts.reset();
            lazy_->textsOrder = 0;
        }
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

// ---- Rows ---------------------------------------------------------------------------------------

int ListModel::Count() const
{
    return lazy_ ? lazy_->rows : int(order_.size());
}

bool ListModel::HasRow(int row) const
{
    return row >= 0 && row < Count();
}

std::vector<qint64> ListModel::OrderedKeys() const
{
    std::vector<qint64> out;
    if (!lazy_ || Loading())
        return out;
    out.reserve(lazy_->order.size());
    for (int place : lazy_->order)
        out.push_back(lazy_->keys[size_t(place)]);
    return out;
}

int ListModel::storageOf(int row) const
{
    if (!lazy_)
        return row >= 0 && row < int(order_.size()) ? order_[size_t(row)] : -1;
    Lazy& z = *lazy_;
    if (row < 0 || row >= z.rows)
        return -1;
    if (row >= int(z.order.size()))
        readKeys(row + 1);
    return row < int(z.order.size()) ? z.order[size_t(row)] : -1;
}

QString ListModel::Key(int row) const
{
    const int s = storageOf(row);
    if (s < 0)
        return QString();
    if (lazy_)
        return QLatin1Char('R') + QString::number(lazy_->keys[size_t(s)]);
    return key(s).toString();
}

QStringView ListModel::textSpan(int storageRow, int from, int to) const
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
    return textSpan(storageRow, 0, 1);
}

QStringView ListModel::cell(int storageRow, int column) const
{
    if (column < 1)
        return {};
    return textSpan(storageRow, column, column + 1);
}

Qt::Alignment ListModel::Alignment(int column) const
{
    return AlignmentFlags(column >= 0 && size_t(column) < alignments_.size() ? alignments_[size_t(column)] : 0);
}

QString ListModel::Text(int row, int column) const
{
    if (!HasRow(row) || column < 0 || column >= columns_)
        return QString();
    if (lazy_)
        return lazyText(row, column);
    return cell(order_[size_t(row)], column).toString();
}

QStringView ListModel::TextView(int row, int column, QString& holder) const
{
    if (!HasRow(row) || column < 0 || column >= columns_)
        return QStringView();
    if (lazy_) {
        holder = lazyText(row, column);
        return holder;
    }
    return cell(order_[size_t(row)], column);
}

int ListModel::FindKey(const QString& key) const
{
    if (lazy_) {
        if (!key.startsWith(QLatin1Char('R')))
            return -1;
        bool ok = false;
        const qint64 k = QStringView(key).mid(1).toLongLong(&ok);
        if (!ok || QLatin1Char('R') + QString::number(k) != key)
            return -1;
        Lazy& z = *lazy_;
        for (int r = 0;; ++r) {
            if (r >= int(z.order.size())) {
                if (!z.rest)
                    return -1;
                readKeys(int(z.order.size()) + kKeySlice);
                if (r >= int(z.order.size()))
                    return -1;
            }
            if (z.keys[size_t(z.order[size_t(r)])] == k)
                return r;
        }
    }
    for (int r = 0; r < Count(); ++r)
        if (this->key(order_[size_t(r)]) == key)
            return r;
    return -1;
}

// ---- Sorting ------------------------------------------------------------------------------------

void ListModel::SortByColumn(int column, bool descending, int keyKind, int totalColumn)
{
    if (column < 2 || column > columns_ || keyKind < 0 || keyKind > 3)
        return;
    if (!lazy_) {
        sortWhole(column, descending, keyKind, totalColumn);
        return;
    }
    cancelSort();
    auto job = std::make_shared<SortJob>();
    job->column = column;
    job->descending = descending;
    job->kind = keyKind;
    job->totalColumn = totalColumn > 0 && totalColumn < columns_ ? totalColumn : 0;
    job->generation = NextGeneration();
    lazy_->job = std::move(job);
    emit busyChanged(true);
    work_.start();
}

void ListModel::TakeAsSortedBy(int column, bool descending, int keyKind)
{
    if (lazy_ || column < 2 || column > columns_) {
        SortByColumn(column, descending, keyKind);
        return;
    }
    sortColumn_ = column;
    sortDescending_ = descending;
    sortKind_ = keyKind;
    emit sortedBy(column - 1, descending);
}

void ListModel::sortWhole(int column, bool descending, int keyKind, int totalColumn)
{
    const int sub = column - 1;
    const bool hasTotal = totalColumn > 0 && totalColumn < columns_;
    const std::optional<ColumnSortKeys> keys = ColumnSortKeys::Make(
        rows_.size(), [this, sub](size_t s) { return cell(int(s), sub); }, keyKind,
        hasTotal ? std::function<bool(size_t)>([this, totalColumn](size_t s) { return IsTotalRowText(cell(int(s), totalColumn)); })
                 : std::function<bool(size_t)>());
    if (!keys)
        return;
    std::vector<int> order = SortRowsByKeys(order_, *keys, descending, loadedRank_);
    sortColumn_ = column;
    sortDescending_ = descending;
    sortKind_ = keyKind;
    if (order != order_)
        reorder(std::move(order));
    emit sortedBy(sub, descending);
}

void ListModel::reorder(std::vector<int> order)
{
    std::vector<int>& current = lazy_ ? lazy_->order : order_;
    const size_t places = lazy_ ? lazy_->keys.size() : rows_.size();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newRowOf(places, -1);
    for (size_t r = 0; r < order.size(); ++r)
        newRowOf[size_t(order[r])] = int(r);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) {
        const bool valid = i.row() >= 0 && i.row() < int(current.size());
        const int row = valid ? newRowOf[size_t(current[size_t(i.row())])] : -1;
        after << (row >= 0 ? index(row, i.column()) : QModelIndex());
    }
    current = std::move(order);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool ListModel::Sorting() const
{
    return lazy_ && lazy_->job;
}

void ListModel::cancelSort()
{
    if (!lazy_ || !lazy_->job)
        return;
    stopWorker();
    lazy_->job.reset();
    lazy_->columnPass.reset();
    lazy_->readingColumn = 0;
    emit busyChanged(false);
}

void ListModel::startSortWorker()
{
    Lazy& z = *lazy_;
    SortJob& job = *z.job;
    job.started = true;
    job.rows = z.order;
    // Equal keys keep the source's order: the places in it, or, once rows were read again, their
    // rows in the source's order as shown.
    if (z.sourceOrder && z.reordered) {
        job.rank.assign(z.keys.size(), 0);
        for (size_t r = 0; r < z.order.size(); ++r)
            job.rank[size_t(z.order[r])] = int(r);
    }
    if (z.keysColumn == job.column && z.keysKind == job.kind && job.totalColumn == 0)
        job.keys = z.sortKeys;
    const size_t places = z.keys.size();
    z.worker = std::thread([this, j = z.job, places] {
        try {
            std::shared_ptr<const ColumnSortKeys> keys = j->keys;
            if (!keys) {
                const PlacedTexts* totals = j->totals.get();
                std::optional<ColumnSortKeys> made = ColumnSortKeys::Make(
                    places, [t = j->texts.get()](size_t p) { return t->At(p); }, j->kind,
                    totals ? std::function<bool(size_t)>([totals](size_t p) { return IsTotalRowText(totals->At(p)); })
                           : std::function<bool(size_t)>(),
                    &j->cancelled);
                if (made)
                    keys = std::make_shared<const ColumnSortKeys>(std::move(*made));
            }
            if (keys && !j->cancelled) {
                j->madeKeys = keys;
                j->result = SortRowsByKeys(j->rows, *keys, j->descending, j->rank, &j->cancelled);
            }
            j->failed = !keys || (j->result.empty() && !j->rows.empty());
        } catch (...) {
            j->failed = true;
        }
        if (!j->cancelled)
            QMetaObject::invokeMethod(this, [this, generation = j->generation] { applySort(generation); }, Qt::QueuedConnection);
    });
}

void ListModel::applySort(unsigned generation)
{
    if (!lazy_ || !lazy_->job || lazy_->job->generation != generation)
        return;
    Lazy& z = *lazy_;
    if (z.worker.joinable())
        z.worker.join();
    const std::shared_ptr<SortJob> job = std::move(z.job);
    if (!job->failed) {
        // Rows taken out of the list while it was sorted stay out.
        std::vector<char> shown(z.keys.size(), 0);
        for (int place : z.order)
            shown[size_t(place)] = 1;
        std::vector<int> order;
        order.reserve(z.order.size());
        for (int place : job->result)
            if (shown[size_t(place)])
                order.push_back(place);
        const int sub = job->column - 1;
        if (order.size() == z.order.size()) {
            if (order != z.order)
                reorder(std::move(order));
            z.sourceOrder = false;
            z.sortColumn = job->column;
            z.sortDescending = job->descending;
            z.sortKind = job->kind;
            if (job->totalColumn == 0) {
                z.sortKeys = job->madeKeys;
                z.keysColumn = job->column;
                z.keysKind = job->kind;
            }
            // Type-ahead searches the sorted column by halves when its texts give the order.
            z.textColumn = sub;
            z.texts = job->texts;
            z.growing.reset();
            z.textsOrder = job->kind == kTextKind && job->totalColumn == 0 ? (job->descending ? -1 : 1) : 0;
            emit sortedBy(sub, job->descending);
        }
    }
    emit busyChanged(false);
}

// ---- Lazy lists ---------------------------------------------------------------------------------

void ListModel::BeginLazy(LazyList list)
{
    beginResetModel();
    clearRows();
    lazy_ = std::make_unique<Lazy>();
    Lazy& z = *lazy_;
    z.source = std::move(list.source);
    z.whole = std::move(list.whole);
    z.keys = std::move(list.keys);
    z.rest = std::move(list.rest);
    if (list.order.empty() || z.rest) {
        z.order.reserve(size_t(std::max(list.rows, int(z.keys.size()))));
        z.order.resize(z.keys.size());
        std::iota(z.order.begin(), z.order.end(), 0);
    } else {
        z.order = std::move(list.order);
    }
    if (!z.rest)
        z.rows = int(z.order.size());
    else
        z.rows = std::max(list.rows, int(z.keys.size()));
    if (list.textColumn > 0 && list.textColumn < columns_ && list.texts.Size() == z.keys.size()) {
        z.textColumn = list.textColumn;
        z.growing = std::make_shared<TextColumn>(std::move(list.texts));
        auto texts = std::make_shared<PlacedTexts>();
        texts->texts = z.growing;
        z.texts = std::move(texts);
        z.textsOrder = list.textsOrder;
        // Keys read in the source's order, shown in the sort of the texts: the texts are checked.
        z.textsGiveOrder = list.textsOrder == 1 && z.rest && list.sortColumn >= 2;
        if (!z.rest)
            z.growing.reset();
    }
    z.sortColumn = list.sortColumn;
    z.sortDescending = list.sortDescending;
    z.sortKind = list.sortKind;
    z.sourceOrder = list.order.empty();
    z.identity = std::move(list.identity);
    z.writeMark = list.writeMark;
    for (const auto& [k, cells] : list.firstRows)
        if (int(cells.size()) >= columns_)
            cacheRow(k, cells.data());
    endResetModel();
    watchView();
    if (z.rest)
        work_.start();
}

bool ListModel::Loading() const
{
    return lazy_ && (lazy_->rest || lazy_->settle || lazy_->job);
}

void ListModel::FinishLoading()
{
    for (int guard = 0; lazy_ && guard < 1000000; ++guard) {
        Lazy& z = *lazy_;
        if (z.rest || z.settle || !z.gone.empty() || (z.job && !z.job->started)) {
            work();
            continue;
        }
        if (z.job) {
            if (z.worker.joinable())
                z.worker.join();
            applySort(z.job->generation);
            continue;
        }
        break;
    }
}

void ListModel::readKeys(int rows) const
{
    while (lazy_->rest && int(lazy_->order.size()) < rows)
        readKeySlice(std::max(kKeySlice, rows - int(lazy_->order.size())));
}

bool ListModel::readKeySlice(int rows) const
{
    Lazy& z = *lazy_;
    if (!z.rest)
        return false;
    TextColumn* texts = z.growing.get();
    TextColumn unused;
    const size_t before = z.keys.size();
    const bool more = z.rest->Next(rows, z.keys, texts ? *texts : unused);
    for (size_t place = before; place < z.keys.size(); ++place) {
        z.order.push_back(int(place));
        if (texts && z.textsOrder == 1) {
            // The texts stand in the order of the source; a text the database orders otherwise
            // than the list is compared with its neighbours.
            const QStringView text = texts->At(place);
            const bool plain = !texts->ShownOtherwise(place);
            if ((!plain || z.checkNext) && place > 0 &&
                dao::CompareText(RawText(texts->At(place - 1)), RawText(text)) > 0)
                z.textsOrder = 0;
            z.checkNext = !plain;
        }
    }
    if (!more)
        keysRead(z.rest->Failed());
    return more;
}

void ListModel::keysRead(bool failed) const
{
    // The keys read are the list (a pass that failed ends it where it stopped, and the user is
    // told): the count, the keys and the order are checked by the background work.
    Lazy& z = *lazy_;
    if (failed)
        NoteReadFailure(ReadInPartMessage(z.rest->Error()));
    z.rest.reset();
    z.growing.reset();
    z.settle = true;
    work_.start();
}

void ListModel::settleCount()
{
    Lazy& z = *lazy_;
    z.settle = false;
    // Rows are read back by key: two rows of one key cannot be, and the list is read whole.
    std::vector<qint64> sorted = z.keys;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        auto whole = std::move(z.whole);
        if (whole)
            whole(*this);
        else
            Clear();
        return;
    }
    // The count was made before the keys were read: the list shows the rows it has.
    const int known = int(z.order.size());
    if (known < z.rows) {
        beginRemoveRows({}, known, z.rows - 1);
        z.rows = known;
        endRemoveRows();
    } else if (known > z.rows) {
        beginInsertRows({}, z.rows, known - 1);
        z.rows = known;
        endInsertRows();
    }
    // A list shown in the order of a column whose texts turned out to stand otherwise is sorted.
    if (z.textsGiveOrder && z.textsOrder == 0 && !z.job)
        SortByColumn(z.sortColumn, z.sortDescending, z.sortKind);
    z.textsGiveOrder = false;
}

void ListModel::work()
{
    if (!lazy_)
        return;
    // 0. Rows the database failed to give: the list shows none rather than empty ones.
    if (lazy_->unreadable) {
        Clear();
        return;
    }
    QElapsedTimer t;
    t.start();
    // 1. The keys.
    while (lazy_->rest && t.elapsed() < kSliceMs)
        readKeySlice(kKeySlice);
    if (lazy_->rest) {
        work_.start();
        return;
    }
    if (lazy_->settle) {
        settleCount();
        if (!lazy_)
            return;
    }
    // 2. Rows found gone.
    if (!lazy_->gone.empty())
        removeGoneRows();
    // 3. A sort: the column's texts, then keys and order on a thread of their own.
    Lazy& z = *lazy_;
    if (z.job && !z.job->started) {
        SortJob& job = *z.job;
        const int sub = job.column - 1;
        auto held = [&z](int column) -> std::shared_ptr<const PlacedTexts> {
            if (column == z.textColumn && z.texts && z.texts->Size() == z.keys.size())
                return z.texts;
            const auto it = z.columns.find(column);
            return it != z.columns.end() ? it->second : nullptr;
        };
        for (int column : {sub, job.totalColumn}) {
            if (column <= 0 || held(column))
                continue;
            if (z.readingColumn != column) {
                z.columnPass = z.source->ReadColumn(column);
                z.readingColumn = column;
                z.arrived = std::make_shared<TextColumn>();
                z.arrived->Reserve(z.keys.size(), z.keys.size() * 12);
                z.arrivedAt.assign(z.keys.size(), -1);
                if (!z.columnPass) {
                    // The column cannot be read: the rows keep their order.
                    NoteReadFailure(QStringLiteral("Не удалось прочитать столбец для сортировки: ") + z.source->Error());
                    cancelSort();
                    return;
                }
            }
            bool more = true;
            std::vector<qint64> keys;
            while (more && t.elapsed() < kSliceMs) {
                keys.clear();
                const int first = int(z.arrived->Size());
                more = z.columnPass->Next(kKeySlice, keys, *z.arrived);
                for (size_t i = 0; i < keys.size(); ++i)
                    if (const int place = placeOfKey(keys[i]); place >= 0)
                        z.arrivedAt[size_t(place)] = first + int(i);
            }
            if (more) {
                work_.start();
                return;
            }
            if (z.columnPass->Failed()) {
                // Read in part: the rows keep their order, and the texts read are not kept.
                NoteReadFailure(QStringLiteral("Не удалось прочитать столбец для сортировки: ") + z.columnPass->Error());
                cancelSort();
                return;
            }
            // The texts by place; a row the pass did not give has an empty text.
            auto texts = std::make_shared<PlacedTexts>();
            texts->texts = std::move(z.arrived);
            texts->at = std::move(z.arrivedAt);
            z.columns[column] = std::move(texts);
            z.columnPass.reset();
            z.readingColumn = 0;
            z.arrivedAt.clear();
        }
        job.texts = held(sub);
        if (job.totalColumn > 0)
            job.totals = held(job.totalColumn);
        if (!job.texts) {
            work_.start();
            return;
        }
        startSortWorker();
    }
}

int ListModel::placeOfKey(qint64 key) const
{
    Lazy& z = *lazy_;
    if (!z.placesMade) {
        z.placesMade = true;
        const auto [least, most] = std::minmax_element(z.keys.begin(), z.keys.end());
        const size_t n = z.keys.size();
        if (n > 0 && quint64(*most - *least) < quint64(n) * 4 + 1024) {
            // Keys close together (a table's counter keys): a place per key.
            z.leastKey = *least;
            z.placeOfKey.assign(size_t(*most - *least) + 1, -1);
            for (size_t p = 0; p < n; ++p)
                z.placeOfKey[size_t(z.keys[p] - *least)] = int(p);
        } else {
            z.byKey.resize(n);
            std::iota(z.byKey.begin(), z.byKey.end(), 0);
            std::sort(z.byKey.begin(), z.byKey.end(), [&z](int a, int b) { return z.keys[size_t(a)] < z.keys[size_t(b)]; });
            z.placeHint = 0;
        }
    }
    if (!z.placeOfKey.empty()) {
        const qint64 i = key - z.leastKey;
        return i >= 0 && i < qint64(z.placeOfKey.size()) ? z.placeOfKey[size_t(i)] : -1;
    }
    // Columns come in the order of the keys, mostly: the next place is looked at first.
    if (z.placeHint < z.byKey.size() && z.keys[size_t(z.byKey[z.placeHint])] == key)
        return z.byKey[z.placeHint++];
    const auto it = std::lower_bound(z.byKey.begin(), z.byKey.end(), key,
                                     [&z](int place, qint64 k) { return z.keys[size_t(place)] < k; });
    if (it == z.byKey.end() || z.keys[size_t(*it)] != key)
        return -1;
    z.placeHint = size_t(it - z.byKey.begin()) + 1;
    return *it;
}

const ListModel::PlacedTexts* ListModel::columnTexts(int column) const
{
    Lazy& z = *lazy_;
    readKeys(INT_MAX);
    if (column == z.textColumn && z.texts && z.texts->Size() == z.keys.size())
        return z.texts.get();
    if (const auto it = z.columns.find(column); it != z.columns.end())
        return it->second.get();
    auto arrived = std::make_shared<TextColumn>();
    auto texts = std::make_shared<PlacedTexts>();
    texts->at.assign(z.keys.size(), -1);
    const std::unique_ptr<RowPass> pass = z.source->ReadColumn(column);
    if (pass) {
        arrived->Reserve(z.keys.size(), z.keys.size() * 12);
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
        NoteReadFailure(QStringLiteral("Не удалось прочитать столбец для сортировки: ") +
                        (pass ? pass->Error() : z.source->Error()));
        z.unreadColumn = texts;
        return texts.get();
    }
    z.columns[column] = texts;
    return texts.get();
}

void ListModel::PrefetchColumn(int column)
{
    if (lazy_ && column >= 1 && column < columns_)
        columnTexts(column);
}

void ListModel::cacheRow(qint64 k, const QString* cells) const
{
    CachedRow cached;
    cached.ends.reserve(size_t(columns_));
    cached.ends.push_back(0);
    for (int c = 1; c < columns_; ++c) {
        cached.text += cells[c];
        cached.ends.push_back(quint32(cached.text.size()));
    }
    Lazy& z = *lazy_;
    if (z.cache.insert_or_assign(k, std::move(cached)).second) {
        ++z.cachedRows;
        if (z.blocks.empty() || z.blocks.back().size() >= size_t(kBlockRows))
            z.blocks.emplace_back();
        z.blocks.back().push_back(k);
    }
}

void ListModel::fetchBlock(int row) const
{
    Lazy& z = *lazy_;
    if (z.unreadable)
        return;
    int first = row;
    if (row == z.nextRow) {
        // Reading on through the list: longer blocks.
        z.blockRows = std::min(z.blockRows * 2, kMaxBlockRows);
    } else {
        z.blockRows = kBlockRows;
        // A jump: the rows around it too, for a view scrolling either way.
        first = std::max(0, row - kBlockRows / 4);
    }
    readKeys(std::min(z.rows, first + z.blockRows));
    const int last = std::min(int(z.order.size()), first + z.blockRows);
    std::vector<qint64> keys;
    keys.reserve(size_t(std::max(0, last - first)));
    for (int r = first; r < last; ++r) {
        const qint64 k = z.keys[size_t(z.order[size_t(r)])];
        if (!z.cache.count(k))
            keys.push_back(k);
    }
    z.nextRow = last;
    if (keys.empty())
        return;
    std::vector<qint64> block;
    block.reserve(keys.size());
    const bool read = z.source->FetchRows(keys, [&](qint64 k, const QString* cells) {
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
    // Rows gone since the keys were read leave the list (not while it is being painted: the
    // background work takes them out).
    if (read)
        for (qint64 k : keys)
            if (!z.cache.count(k))
                z.gone.push_back(k);
    if (!read && !z.unreadable) {
        // No row is shown empty: the background work empties the list, and the user is told.
        z.unreadable = true;
        NoteReadFailure(QStringLiteral("Не удалось прочитать строки списка: ") + z.source->Error());
    }
    if (!z.gone.empty())
        work_.start();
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
    const int place = storageOf(row);
    if (place < 0)
        return nullptr;
    const qint64 k = z.keys[size_t(place)];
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
    Lazy& z = *lazy_;
    const int place = storageOf(row);
    if (place < 0)
        return QString();
    // The row as it was read; else a column held whole (read for a search or a sort, or with the
    // keys), so that a reader going through the column reads no row; else the row's block.
    const CachedRow* r = nullptr;
    if (const auto it = z.cache.find(z.keys[size_t(place)]); it != z.cache.end()) {
        r = &it->second;
    } else {
        const PlacedTexts* held = nullptr;
        if (column == z.textColumn && z.texts && size_t(place) < z.texts->Size())
            held = z.texts.get();
        else if (const auto c = z.columns.find(column); c != z.columns.end() && size_t(place) < c->second->Size())
            held = c->second.get();
        if (held)
            return held->At(size_t(place)).toString();
        r = lazyRow(row);
    }
    if (!r || size_t(column) >= r->ends.size())
        return QString();
    const quint32 from = r->ends[size_t(column) - 1];
    return r->text.mid(qsizetype(from), qsizetype(r->ends[size_t(column)] - from));
}

void ListModel::removeGoneRows()
{
    Lazy& z = *lazy_;
    const std::unordered_set<qint64> gone(z.gone.begin(), z.gone.end());
    z.gone.clear();
    // From the bottom up, each run of rows at once.
    int r = int(z.order.size()) - 1;
    while (r >= 0) {
        if (!gone.count(z.keys[size_t(z.order[size_t(r)])])) {
            --r;
            continue;
        }
        int first = r;
        while (first > 0 && gone.count(z.keys[size_t(z.order[size_t(first - 1)])]))
            --first;
        beginRemoveRows({}, first, r);
        z.order.erase(z.order.begin() + first, z.order.begin() + r + 1);
        z.rows -= r - first + 1;
        endRemoveRows();
        r = first - 1;
    }
    z.nextRow = -1;
}

bool ListModel::CanRefresh(const QString& identity, std::uint64_t& writeMark) const
{
    if (!lazy_)
        return false;
    const Lazy& z = *lazy_;
    if (z.identity.isEmpty() || z.identity != identity || z.rest || z.settle || z.job || !z.gone.empty() ||
        !z.sourceOrder || z.unreadable)
        return false;
    writeMark = z.writeMark;
    return true;
}

qint64 ListModel::KeyAt(int row) const
{
    const int place = storageOf(row);
    if (place < 0)
        return 0;
    return lazy_ ? lazy_->keys[size_t(place)] : key(place).mid(1).toLongLong();
}

void ListModel::RemoveKeys(const std::vector<qint64>& keys)
{
    if (!lazy_ || keys.empty())
        return;
    Lazy& z = *lazy_;
    for (qint64 k : keys) {
        z.cachedRows -= z.cache.erase(k);
        z.gone.push_back(k);
    }
    removeGoneRows();
    // Texts held for other columns and the keys of the last sort no longer hold for these rows.
    z.columns.clear();
    z.sortKeys.reset();
    z.keysColumn = 0;
}

void ListModel::InsertRow(int row, qint64 k, const QString* cells)
{
    if (!lazy_)
        return;
    Lazy& z = *lazy_;
    row = std::clamp(row, 0, z.rows);
    const int place = int(z.keys.size());
    z.keys.push_back(k);
    z.placesMade = false;
    z.placeOfKey.clear();
    z.byKey.clear();
    z.reordered = true;
    if (z.textColumn > 0 && z.texts) {
        auto texts = std::make_shared<PlacedTexts>(*z.texts);
        texts->places = z.keys.size();
        texts->changed[size_t(place)] = cells[z.textColumn];
        z.texts = std::move(texts);
    }
    cacheRow(k, cells);
    beginInsertRows({}, row, row);
    z.order.insert(z.order.begin() + row, place);
    ++z.rows;
    endInsertRows();
}

void ListModel::SetWriteMark(std::uint64_t writeMark)
{
    if (lazy_)
        lazy_->writeMark = writeMark;
}

void ListModel::PrepareRows(int first, int last)
{
    if (!lazy_)
        return;
    for (int round = 0; round < 4 && lazy_; ++round) {
        Lazy& z = *lazy_;
        last = std::min(last, z.rows - 1);
        first = std::max(first, 0);
        if (first > last)
            return;
        for (int r = first; r <= last; ++r)
            lazyRow(r);
        // Every key read: the count is that of the keys (rows deleted before their keys were read
        // are not among them).
        if (z.settle) {
            settleCount();
            if (!lazy_)
                return;
        }
        if (lazy_->gone.empty())
            return;
        removeGoneRows();
    }
}

void ListModel::watchView()
{
    if (watching_)
        return;
    // The view this model belongs to: its rows are made ready before it paints them.
    if (auto* view = qobject_cast<QAbstractItemView*>(parent())) {
        view->viewport()->installEventFilter(this);
        watching_ = true;
    }
}

bool ListModel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && lazy_) {
        if (auto* view = qobject_cast<QAbstractItemView*>(parent()); view && watched == view->viewport()) {
            const QModelIndex top = view->indexAt(QPoint(0, 0));
            const QModelIndex bottom = view->indexAt(QPoint(0, view->viewport()->height() - 1));
            if (top.isValid())
                PrepareRows(top.row(), bottom.isValid() ? bottom.row() : Count() - 1);
        }
    }
    return QAbstractTableModel::eventFilter(watched, event);
}

// ---- Type-ahead ---------------------------------------------------------------------------------

int ListModel::TypeAheadColumn() const
{
    const int sorted = lazy_ ? lazy_->sortColumn : sortColumn_;
    return sorted >= 2 && sorted - 1 < columns_ ? sorted - 1 : std::min(1, columns_ - 1);
}

int ListModel::FindByPrefix(const QString& text, int from) const
{
    const int n = Count();
    const int column = TypeAheadColumn();
    if (n == 0 || text.isEmpty() || column < 1)
        return -1;
    from = std::clamp(from, 0, n - 1);
    // The texts of the shown rows, and whether they stand in their order.
    int sorted = 0;
    std::function<QStringView(int row)> textOf;
    std::function<int()> known = [n] { return n; };
    if (lazy_) {
        Lazy& z = *lazy_;
        const PlacedTexts* texts = nullptr;
        if (column == z.textColumn && z.texts) {
            texts = z.texts.get();
            sorted = z.textsOrder;
        } else {
            texts = columnTexts(column);
        }
        textOf = [&z, texts](int row) { return texts->At(size_t(z.order[size_t(row)])); };
        known = [&z] { return int(z.order.size()); };
    } else {
        if (sortColumn_ - 1 == column && sortKind_ == kTextKind)
            sorted = sortDescending_ ? -1 : 1;
        textOf = [this, column](int row) { return cell(order_[size_t(row)], column); };
    }
    auto matches = [&](int row) { return textOf(row).startsWith(text, Qt::CaseInsensitive); };
    if (sorted == 0) {
        // Any other order: through every text once, from the row on and round to the top.
        if (lazy_)
            readKeys(INT_MAX);
        const int rows = known();
        for (int i = 0; i < rows; ++i) {
            const int r = (from + i) % rows;
            if (matches(r))
                return r;
        }
        return -1;
    }
    // Texts in their order: those that begin with the text stand together, between the text and
    // the text followed by the last character of the order (U+FFFF sorts after every other one);
    // among them stand some that only collate alike ("ё" and "е"), which are passed over.
    const QString low = text;
    const QString high = text + QChar(0xFFFF);
    // First row at or past `bound` in the list's direction.
    auto boundary = [&](const QString& bound, int rows) {
        int lo = 0, hi = rows;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const int c = dao::CompareText(RawText(textOf(mid)), bound);
            if (sorted > 0 ? c < 0 : c >= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    int rows = known();
    // Keys still being read: enough of them to hold every row that begins with the text.
    while (lazy_ && lazy_->rest && boundary(sorted > 0 ? high : low, rows) >= rows) {
        readKeys(rows + kKeySlice * 16);
        rows = known();
    }
    const int begin = boundary(sorted > 0 ? low : high, rows);
    const int end = boundary(sorted > 0 ? high : low, rows);
    for (int r = std::max(begin, from); r < end; ++r)
        if (matches(r))
            return r;
    for (int r = begin; r < std::min(end, from); ++r)
        if (matches(r))
            return r;
    return -1;
}

QModelIndexList ListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                 Qt::MatchFlags flags) const
{
    if (role == Qt::DisplayRole && hits == 1 && flags == Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap) &&
        !start.parent().isValid()) {
        const int row = FindByPrefix(value.toString(), start.isValid() ? start.row() : 0);
        return row < 0 ? QModelIndexList{} : QModelIndexList{index(row, std::max(start.column(), 0))};
    }
    // Other searches read the cells; a lazy list reads the column whole first.
    if (lazy_ && start.isValid() && start.column() >= 1 && start.column() < columns_)
        columnTexts(start.column());
    return QAbstractTableModel::match(start, role, value, hits, flags);
}

// ---- QAbstractItemModel -------------------------------------------------------------------------

int ListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

int ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count() || index.column() >= columns_)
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
