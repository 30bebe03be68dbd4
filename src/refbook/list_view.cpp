#include "refbook/list_view.h"

#include "platform/ui/long_work.h"
#include "platform/ui/twips.h"
#include "refbook/list_cells.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <utility>

namespace refbook {

namespace {

// A header whose captions that do not fit their column end in "..." instead of being cut at
// both ends; the whole caption is the tooltip (ListModel::headerData).
class ElidingHeader : public QHeaderView {
public:
    explicit ElidingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    // The list's columns were set anew: the next reset lays the sections out and measures them.
    void ColumnsChanged() { columnsChanged_ = true; }

    // New rows under the same columns leave the sections, their sizes and the header's measured
    // height as they are: the header is neither measured nor painted again for them (a list of
    // 61 columns measured every caption at every reload).
    void reset() override
    {
        if (sectionsHold()) {
            QAbstractItemView::reset();
            return;
        }
        QHeaderView::reset();
    }
    void doItemsLayout() override
    {
        if (sectionsHold())
            return;
        QHeaderView::doItemsLayout();
        columnsChanged_ = false;
    }

protected:
    // Sections look the same whatever row is current or selected unless they are highlighted with
    // the selection: the header is then not painted again when the list's selection moves.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        if (highlightSections())
            QHeaderView::currentChanged(current, previous);
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        if (highlightSections())
            QHeaderView::selectionChanged(selected, deselected);
    }

    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
        int room = sectionSize(logicalIndex) - 2 * margin;
        if (option->sortIndicator != QStyleOptionHeader::None)
            room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, option, this) + margin;
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(0, room));
    }

private:
    bool sectionsHold() const { return !columnsChanged_ && model() && count() == model()->columnCount() && count() > 0; }

    bool columnsChanged_ = true;
};

// The colour group of a cell's text.
QPalette::ColorGroup TextGroup(QStyle::State state)
{
    return !(state & QStyle::State_Enabled) ? QPalette::Disabled
                                            : ((state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive);
}

// The cells of a list: a line of text each (no icon, check box or wrap), painted as the style
// paints an item's panel, text and focus; the text's layout kept from one painting to the next
// (CellTexts), where the style lays every text out three times at each painting.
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
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QVariant align = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment alignment = align.canConvert<Qt::Alignment>() ? align.value<Qt::Alignment>()
                                        : align.isValid()                  ? Qt::Alignment(align.toInt())
                                                                           : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (!text.isEmpty()) {
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            const QPen pen = painter->pen();
            painter->setPen(opt.palette.color(TextGroup(opt.state), (opt.state & QStyle::State_Selected)
                                                                         ? QPalette::HighlightedText
                                                                         : QPalette::Text));
            texts_.Draw(painter, opt.rect, margin, text, alignment, opt.font, opt.direction);
            painter->setPen(pen);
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
    }

    // One line of text: the height is the style's for a one-line cell in the font, whatever the
    // text (measured once per font and style); the width is the text's.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (!(height_ > 0 && style == style_ && option.font == font_)) {
            QStyleOptionViewItem opt = option;
            opt.features = QStyleOptionViewItem::HasDisplay;
            opt.text = QStringLiteral("0");
            height_ = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget).height();
            style_ = style;
            font_ = option.font;
        }
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const qreal width = CellTexts::Width(text, option.font);
        return QSize(int(std::ceil(width)) + 2 * margin, height_);
    }

    // The cells' texts laid out so far (the list's rows painted directly draw them too).
    CellTexts& Texts() const { return texts_; }

private:
    mutable CellTexts texts_;
    mutable int height_ = 0;
    mutable const QStyle* style_ = nullptr;
    mutable QFont font_;
};

}  // namespace

ListView::ListView(QWidget* parent) : QTreeView(parent), model_(new ListModel(this))
{
    setHeader(new ElidingHeader(this));
    setModel(model_);
    cells_ = new CellDelegate(this);
    setItemDelegate(cells_);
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
    // Rows replaced where they stand: what was selected or current was another row, and only the
    // rows' part of the list is painted again (a reset would paint the whole list and lay it out
    // anew, header and all).
    connect(model_, &ListModel::rowsReplaced, this, [this] {
        if (QItemSelectionModel* selection = selectionModel())
            selection->reset();
        const int rows = model_->Count();
        const QModelIndex first = model_->index(0, 0);
        if (rows <= 0 || !first.isValid())
            return;
        const int shown = header()->logicalIndexAt(0);  // a column in view, whose cells have a place
        const int top = visualRect(model_->index(0, shown < 0 ? 1 : shown)).top();
        const QRect area(0, top, viewport()->width(), rowHeight(first) * rows);
        viewport()->update(area.intersected(viewport()->rect()));
    });
    connect(model_, &ListModel::sortedBy, this, [this](int column, bool descending) {
        shownSort_ = {column, descending ? Qt::DescendingOrder : Qt::AscendingOrder};
        ShowSortIndicator();
    });
    // Rows read anew stand in the order they were read in until a sort of theirs lands (a list
    // read whole is sorted before the views look again).
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        shownSort_ = {};
        ShowSortIndicator();
    });
    // A click on a header turns the arrow before the list is sorted: it is put back, and turns
    // with the rows once they stand in the new order.
    connect(header(), &QHeaderView::sortIndicatorChanged, this, [this] {
        if (!settingIndicator_)
            ShowSortIndicator();
    });
}

void ListView::ShowSortIndicator()
{
    QHeaderView* head = header();
    const bool was = std::exchange(settingIndicator_, true);
    if (shownSort_.section >= 0) {
        head->setSortIndicator(shownSort_.section, shownSort_.order);
        head->setSortIndicatorShown(true);
    } else {
        head->setSortIndicatorShown(false);
    }
    settingIndicator_ = was;
}

ListView::~ListView() = default;

void ListView::SetupColumns(const QStringList& captions, const std::vector<int>& alignments)
{
    setVisible(false);
    static_cast<ElidingHeader*>(header())->ColumnsChanged();
    model_->SetColumns(captions, alignments);
    shownSort_ = {};
    ShowSortIndicator();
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

bool ListView::PaintsRowsDirectly() const
{
    if (!directRows_ || itemDelegate() != cells_ || alternatingRowColors() || isRightToLeft() ||
        selectionBehavior() != SelectRows || !allColumnsShowFocus() || !header()->isSectionHidden(0))
        return false;
    // Styles whose row panel draws nothing without alternate colours and whose item panel is the
    // common style's (looked at again when the style changes).
    const QStyle* current = style();
    if (current != plainStyleOf_) {
        const QString name = current->name();
        plainStyle_ = name == QLatin1String("fusion") || name == QLatin1String("windows");
        plainStyleOf_ = current;
    }
    return plainStyle_;
}

void ListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!PaintsRowsDirectly() || index.parent().isValid()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    const QHeaderView* head = header();
    const QWidget* view = viewport();
    QStyle* style = this->style();
    const int row = index.row();
    const int y = option.rect.y();
    const int height = option.rect.height();
    const bool enabled = option.state & QStyle::State_Enabled;
    // The item panel's colour group (the common style's: the widget's, inactive without focus of
    // the window) and the text's.
    QPalette::ColorGroup panelGroup = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    if (panelGroup == QPalette::Normal && !(option.state & QStyle::State_Active))
        panelGroup = QPalette::Inactive;
    const QPalette::ColorGroup textGroup = TextGroup(option.state);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QItemSelectionModel* selection = selectionModel();
    int first = head->visualIndexAt(0);
    int last = head->visualIndexAt(view->width() - 1);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = head->count() - 1;
    const QPen pen = painter->pen();
    CellTexts& texts = static_cast<const CellDelegate*>(cells_)->Texts();
    QColor inked;  // the pen's colour set for the cells so far
    QString holder;
    for (int visual = first; visual <= last; ++visual) {
        const int column = head->logicalIndex(visual);
        if (column < 0 || head->isSectionHidden(column) || itemDelegateForColumn(column))
            continue;
        const QModelIndex cell = model_->index(row, column);
        if (!cell.isValid())
            continue;
        const QRect rect(head->sectionViewportPosition(column), y, head->sectionSize(column), height);
        const bool selected = selection && selection->isSelected(cell);
        // The item panel: the selection's colour over the whole cell.
        if (selected)
            painter->fillRect(rect, option.palette.brush(panelGroup, QPalette::Highlight));
        const QStringView text = model_->TextView(row, column, holder);
        if (text.isEmpty())
            continue;
        const QColor colour = option.palette.color(textGroup, selected ? QPalette::HighlightedText : QPalette::Text);
        if (colour != inked) {
            painter->setPen(colour);
            inked = colour;
        }
        texts.Draw(painter, rect, margin, text, model_->Alignment(column), option.font, option.direction);
    }
    if (inked.isValid())
        painter->setPen(pen);
    // The current row's focus frame, over the whole row.
    const QModelIndex current = currentIndex();
    if (hasFocus() && current.isValid() && current.row() == row && !current.parent().isValid()) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.state |= QStyle::State_KeyboardFocusChange;
        const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = option.palette.color(group, selection && selection->isSelected(index) ? QPalette::Highlight
                                                                                                     : QPalette::Window);
        const QRect frame(-head->offset(), y, head->length(), height);
        focus.rect = style->visualRect(layoutDirection(), view->rect(), frame);
        // Drawn within a clip of the row and a pixel around it, which holds every pixel the frame
        // touches in the viewport: the raster engine strokes the style's antialiased frame some
        // ten times faster within a rectangular clip than within none or the region painted.
        painter->save();
        painter->setClipRect(QRect(-1, y - 1, view->width() + 2, height + 2), Qt::IntersectClip);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
        painter->restore();
    }
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    const bool was = std::exchange(pressing_, true);
    QTreeView::mousePressEvent(event);
    pressing_ = was;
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

void ListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (!placing_ && model_->Sorting())
        model_->FollowRows();
    QTreeView::currentChanged(current, previous);
}

void ListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!placing_ && model_->Sorting())
        model_->FollowRows();
    QTreeView::selectionChanged(selected, deselected);
}

void ListView::keyboardSearch(const QString& search)
{
    if (model_->IsLazy() && !LazyRows::MayRead()) {
        typedWhileHeld_ += search;
        if (!std::exchange(searchDue_, true))
            LazyRows::WhenMayRead(this, [this] { searchTyped(); });
        return;
    }
    QTreeView::keyboardSearch(search);
}

void ListView::searchTyped()
{
    // The list read again meanwhile is searched in the order it was typed in, once its sort has
    // landed.
    if (model_->Sorting()) {
        connect(
            model_, &ListModel::busyChanged, this,
            [this](bool busy) {
                if (!busy)
                    searchTyped();
            },
            Qt::SingleShotConnection);
        return;
    }
    searchDue_ = false;
    keyboardSearch(std::exchange(typedWhileHeld_, {}));
}

bool ListView::SelectKey(const QString& key)
{
    const int row = model_->FindKey(key);
    if (row < 0) {
        // No row has it: nothing is selected, and a place selected next stays a place while the
        // order of a load is being made.
        SelectPlace(-1);
        return false;
    }
    SelectOnly(row);
    EnsureVisible(row);
    return true;
}

void ListView::SelectPlace(int row)
{
    const bool was = std::exchange(placing_, true);
    SelectOnly(row);
    placing_ = was;
}

void ListView::SelectOnly(int row)
{
    if (!selectionModel())
        return;
    if (!placing_ && model_->Sorting())
        model_->FollowRows();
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

void ListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid()) {
        QTreeView::scrollTo(index, hint);
        return;
    }
    // Qt brings the index's column into view as well: the row is brought in through a column
    // wholly in view, which leaves the horizontal scroll as it is.
    const QHeaderView* head = header();
    const int left = head->offset();
    const int right = left + viewport()->width();
    int column = -1;
    for (int visual = std::max(head->visualIndexAt(0), 0); visual < head->count() && column < 0; ++visual) {
        const int logical = head->logicalIndex(visual);
        if (head->isSectionHidden(logical) || head->sectionSize(logical) <= 0)
            continue;
        const int start = head->sectionPosition(logical);
        if (start >= right)
            break;
        if (start >= left && start + head->sectionSize(logical) <= right)
            column = logical;
    }
    if (column >= 0) {
        QTreeView::scrollTo(index.siblingAtColumn(column), hint);
        return;
    }
    // No column fits (one wider than the list): the scroll is put back as it was.
    QScrollBar* bar = horizontalScrollBar();
    const int x = bar->value();
    QTreeView::scrollTo(index, hint);
    if (bar->value() != x)
        bar->setValue(x);
}

bool ListView::SettleSelection()
{
    if (!model_->HoldsPlaces() || SelectedRows().empty())
        return true;
    ui::LongWork work(QStringLiteral("Сортировка списка..."), 0, true, window());
    return model_->FinishSort([&work] { return work.Step(0); });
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
