#include "refbook/list_view.h"

#include "platform/ui/twips.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <QApplication>

#include <algorithm>
#include <cmath>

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

// The cells of a list: a line of text each (no icon, check box or wrap), painted as the style
// paints an item's panel and focus, the text laid out once (the style's own item painting lays
// every text out twice, once to size it and once to draw it), cut with "..." when it does not fit.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        opt.index = index;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        opt.features = QStyleOptionViewItem::HasDisplay;
        opt.text.clear();
        // The panel: the selection's colour and the current row's frame, as the style draws them.
        painter->save();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QVariant align = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment alignment = align.canConvert<Qt::Alignment>() ? align.value<Qt::Alignment>()
                                        : align.isValid()                  ? Qt::Alignment(align.toInt())
                                                                           : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (!text.isEmpty()) {
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
            const bool enabled = opt.state & QStyle::State_Enabled;
            const QPalette::ColorGroup group =
                !enabled ? QPalette::Disabled : ((opt.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive);
            painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                          : QPalette::Text));
            painter->setFont(opt.font);
            QTextLayout layout(text, opt.font, painter->device());
            QTextOption textOption;
            textOption.setWrapMode(QTextOption::NoWrap);
            textOption.setTextDirection(opt.direction);
            layout.setTextOption(textOption);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            const qreal width = line.isValid() ? line.naturalTextWidth() : 0;
            if (line.isValid() && width <= room.width()) {
                const QRect at = QStyle::alignedRect(opt.direction, QStyle::visualAlignment(opt.direction, alignment),
                                                     QSize(int(std::ceil(width)), int(std::ceil(line.height()))), room);
                painter->setClipRect(opt.rect, Qt::IntersectClip);
                layout.draw(painter, at.topLeft());
            } else {
                const QString elided = QFontMetrics(opt.font, painter->device())
                                           .elidedText(text, Qt::ElideRight, room.width(), Qt::TextSingleLine);
                painter->setClipRect(opt.rect, Qt::IntersectClip);
                painter->drawText(room, int(QStyle::visualAlignment(opt.direction, alignment)) | Qt::TextSingleLine, elided);
            }
        }
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = opt.rect;
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
            focus.backgroundColor = opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::Highlight
                                                                                                    : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        painter->restore();
    }
};

}  // namespace

ListView::ListView(QWidget* parent) : QTreeView(parent), model_(new ListModel(this))
{
    setHeader(new ElidingHeader(this));
    setModel(model_);
    setItemDelegate(new CellDelegate(this));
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
