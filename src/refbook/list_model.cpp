#include "refbook/list_model.h"

#include <algorithm>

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
    keys_.clear();
    texts_.clear();
    offsets_.clear();
    order_.clear();
    endResetModel();
}

void ListModel::Clear()
{
    beginResetModel();
    keys_.clear();
    texts_.clear();
    offsets_.clear();
    order_.clear();
    endResetModel();
}

void ListModel::BeginLoad(int expectedRows)
{
    beginResetModel();
    loading_ = true;
    keys_.reserve(keys_.size() + size_t(expectedRows));
    texts_.reserve(texts_.size() + size_t(expectedRows));
    order_.reserve(order_.size() + size_t(expectedRows));
    offsets_.reserve(offsets_.size() + size_t(expectedRows) * size_t(columns_ + 1));
}

void ListModel::setRow(int storageRow, const QString* cells)
{
    qsizetype total = 0;
    for (int c = 1; c < columns_; ++c)
        total += cells[c].size();
    QString& text = texts_[size_t(storageRow)];
    text.clear();
    text.reserve(total);
    quint32* off = offsets_.data() + size_t(storageRow) * size_t(columns_ + 1);
    off[0] = 0;
    for (int c = 1; c < columns_; ++c) {
        off[c] = quint32(text.size());
        text.append(cells[c]);
    }
    off[columns_] = quint32(text.size());
}

void ListModel::AppendRow(const QString& key, const QString* cells)
{
    const int storage = int(keys_.size());
    keys_.push_back(key);
    texts_.emplace_back();
    offsets_.resize(offsets_.size() + size_t(columns_ + 1));
    setRow(storage, cells);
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
    const int storage = int(keys_.size());
    keys_.push_back(key);
    texts_.emplace_back();
    offsets_.resize(offsets_.size() + size_t(columns_ + 1));
    setRow(storage, empty.data());
    order_.push_back(storage);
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
    setRow(storage, cells.data());
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

QString ListModel::Key(int row) const
{
    if (row < 0 || row >= Count())
        return QString();
    return keys_[size_t(order_[size_t(row)])];
}

QStringView ListModel::cell(int storageRow, int column) const
{
    const quint32* off = offsets_.data() + size_t(storageRow) * size_t(columns_ + 1);
    if (column < 1)
        return {};
    return QStringView(texts_[size_t(storageRow)]).mid(off[column], off[column + 1] - off[column]);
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
        if (keys_[size_t(order_[size_t(r)])] == key)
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
    std::vector<int> newRowOfStorage(keys_.size(), -1);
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
    if (role == Qt::DisplayRole)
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
