#include "refbook/list_model.h"

#include <algorithm>
#include <mutex>

namespace refbook {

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

void ListModel::clearRows()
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
    loading_ = true;
    rows_.reserve(rows_.size() + size_t(expectedRows));
    order_.reserve(order_.size() + size_t(expectedRows));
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
template <typename Offset>
void WriteRow(unsigned char* row, int columns, QStringView key, const QString* cells)
{
    auto* off = reinterpret_cast<Offset*>(row);
    auto* text = reinterpret_cast<char16_t*>(row + sizeof(Offset) * size_t(columns + 1));
    off[0] = 0;
    Offset at = Offset(key.size());
    std::copy_n(key.utf16(), key.size(), text);
    for (int c = 1; c < columns; ++c) {
        off[c] = at;
        const QString& t = cells[c];
        std::copy_n(reinterpret_cast<const char16_t*>(t.constData()), t.size(), text + at);
        at = Offset(at + t.size());
    }
    off[columns] = at;
}

}  // namespace

void ListModel::setRow(int storageRow, QStringView key, const QString* cells)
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

void ListModel::AppendRow(QStringView key, const QString* cells)
{
    const int storage = int(rows_.size());
    rows_.push_back(nullptr);
    setRow(storage, key, cells);
    order_.push_back(storage);
}

void ListModel::EndLoad()
{
    loading_ = false;
    endResetModel();
}

int ListModel::AddItem(const QString& key)
{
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

QString ListModel::Key(int row) const
{
    if (row < 0 || row >= Count())
        return QString();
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
    if (row < 0 || row >= Count() || column < 0 || column >= columns_)
        return QString();
    return cell(order_[size_t(row)], column).toString();
}

int ListModel::FindKey(const QString& key) const
{
    for (int r = 0; r < Count(); ++r)
        if (this->key(order_[size_t(r)]) == key)
            return r;
    return -1;
}

void ListModel::SortByColumn(int column, bool descending, int keyKind, int totalColumn)
{
    if (column < 2 || column > columns_)
        return;
    const int sub = column - 1;
    const int n = Count();
    std::vector<SortKey> keys(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        const int s = order_[size_t(r)];
        const bool total =
            totalColumn > 0 && totalColumn < columns_ && IsTotalRowText(cell(s, totalColumn).toString());
        auto k = MakeSortKey(cell(s, sub).toString(), keyKind, total);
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
    std::vector<int> newRowOfStorage(rows_.size(), -1);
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
