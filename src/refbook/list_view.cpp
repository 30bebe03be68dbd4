#include "refbook/list_view.h"

#include "platform/ui/twips.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QItemSelectionModel>

#include <algorithm>

namespace refbook {

namespace {

// A header whose captions that do not fit their column end in "..." instead of being cut at
// both ends; the whole caption is the tooltip (ListModel::headerData).
class ElidingHeader : public QHeaderView {
public:
    explicit ElidingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
        int room = sectionSize(logicalIndex) - 2 * margin;
        if (option->sortIndicator != QStyleOptionHeader::None)
            room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, option, this) + margin;
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(0, room));
    }
};

}  // namespace

ListView::ListView(QWidget* parent) : QTreeView(parent), model_(new ListModel(this))
{
    setHeader(new ElidingHeader(this));
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionsClickable(true);
    // Long captions end in "..." (the whole caption is the header's tooltip), so that twins such
    // as "(рус.)" and "(каз.)" keep their distinct start in view.
    header()->setTextElideMode(Qt::ElideRight);
    // The column and direction the rows are sorted by.
    header()->setSortIndicatorShown(false);
    connect(model_, &ListModel::sortedBy, this, [this](int column, bool descending) {
        header()->setSortIndicatorShown(true);
        header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
}

void ListView::SetupColumns(const QStringList& captions, const std::vector<int>& alignments)
{
    setVisible(false);
    model_->SetColumns(captions, alignments);
    header()->setSortIndicatorShown(false);
    for (int c = 0; c < model_->ColumnCount(); ++c)
        header()->resizeSection(c, ui::TwipsToPixelsX(10));
    header()->setSectionHidden(0, true);
}

void ListView::SetColumnWidthTwips(int column, double twips)
{
    if (column < 0 || column >= model_->ColumnCount())
        return;
    if (column == 0)
        return;  // the key column stays hidden
    header()->resizeSection(column, std::max(0, ui::TwipsToPixelsX(twips)));
}

int ListView::SelectedRow() const
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid() || !selectionModel() || !selectionModel()->isRowSelected(cur.row(), {}))
        return -1;
    return cur.row();
}

std::vector<int> ListView::SelectedRows() const
{
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    // Read from the selection's ranges: a range over every column selects its rows whole (the
    // list selects rows). Qt's selectedRows() looks at every cell of every row, which takes a
    // noticeable moment once 60 000 rows are selected.
    const int lastColumn = model_->columnCount() - 1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (range.parent().isValid())
            continue;
        const bool wholeRows = range.left() == 0 && range.right() == lastColumn;
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (wholeRows || selectionModel()->isRowSelected(r, {}))
                rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ListView::SelectOnly(int row)
{
    if (!selectionModel())
        return;
    if (!model_->HasRow(row)) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex i = model_->index(row, 1);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::EnsureVisible(int row)
{
    if (model_->HasRow(row))
        scrollTo(model_->index(row, 1), QAbstractItemView::EnsureVisible);
}

void ListView::SetMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool ListView::MultiSelect() const
{
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

}  // namespace refbook
