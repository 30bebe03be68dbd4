#include "refbook/list_view.h"

#include "platform/ui/long_work.h"
#include "platform/ui/twips.h"
#include "refbook/list_cells.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QSignalBlocker>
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
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const qreal width = CellTexts::Width(text, option.font);
        return QSize(int(std::ceil(width)) + 2 * margin, LineHeight(option));
    }

    // The height of a cell, whatever its text.
    int LineHeight(const QStyleOptionViewItem& option) const
    {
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
        return height_;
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

ListView::ListView(QWidget* parent) : QTableView(parent), model_(new ListModel(this))
{
    setHorizontalHeader(new ElidingHeader(this));
    // Rows of one height, without a header of their own: the row header only places them.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(0);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    setModel(model_);
    cells_ = new CellDelegate(this);
    setItemDelegate(cells_);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list, as it leaves a tree view.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    header()->setHighlightSections(false);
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
    UpdateRowHeight();
    // Rows replaced where they stand: what was selected or current was another row, and only the
    // rows' part of the list is painted again (a reset would paint the whole list and lay it out
    // anew, header and all).
    connect(model_, &ListModel::rowsReplaced, this, [this] {
        // Painted again: the columns whose texts changed, and the rows that were selected or
        // current (they are no longer).
        const int rows = model_->Count();
        QRegion region;
        if (rows > 0) {
            const int top = rowViewportPosition(0);
            const int height = rowHeight(0) * rows;
            for (int column : model_->ReplacedColumns())
                if (!header()->isSectionHidden(column))
                    region += QRect(columnViewportPosition(column), top, columnWidth(column), height);
            if (selectionModel()) {
                std::vector<int> left = SelectedRows();
                if (currentIndex().isValid())
                    left.push_back(currentIndex().row());
                for (int row : left)
                    if (row < rows)
                        region += QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
            }
        }
        if (QItemSelectionModel* selection = selectionModel())
            selection->reset();
        viewport()->update(region.intersected(viewport()->rect()));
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

QHeaderView* ListView::header() const { return horizontalHeader(); }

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
        selectionBehavior() != SelectRows || !header()->isSectionHidden(0))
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

void ListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, int row, int left, int right) const
{
    if (!PaintsRowsDirectly()) {
        drawRowThroughDelegate(painter, option, row, left, right);
        return;
    }
    const QHeaderView* head = header();
    const QWidget* view = viewport();
    QStyle* style = this->style();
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
    int first = head->visualIndexAt(std::max(left, 0));
    int last = head->visualIndexAt(std::min(right, view->width() - 1));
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
        focus.backgroundColor = option.palette.color(
            group, selection && selection->isSelected(model_->index(row, 0)) ? QPalette::Highlight : QPalette::Window);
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

void ListView::drawRowThroughDelegate(QPainter* painter, const QStyleOptionViewItem& option, int row, int areaLeft,
                                      int areaRight) const
{
    // As a tree view in report form paints a row: the style's row panel under each cell, the cell
    // by its delegate, the current row's focus frame over the whole row.
    const QHeaderView* head = header();
    const QItemSelectionModel* selection = selectionModel();
    const QModelIndex current = currentIndex();
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const int y = option.rect.y();
    const int height = option.rect.height();
    const bool focus = hasFocus() && current.isValid() && current.row() == row && !current.parent().isValid();
    // The columns in view (visual order) and those shown next to them, for each cell's place in
    // the row.
    const int count = head->count();
    int left = head->visualIndexAt(std::max(areaLeft, 0));
    int right = head->visualIndexAt(std::min(areaRight, viewport()->width() - 1));
    left = left < 0 ? 0 : left;
    right = right < 0 ? count - 1 : right;
    int before = -1, after = -1;
    for (int v = left - 1; v >= 0 && before < 0; --v)
        if (!head->isSectionHidden(head->logicalIndex(v)))
            before = head->logicalIndex(v);
    std::vector<int> shown;
    for (int v = left; v < count; ++v) {
        const int logical = head->logicalIndex(v);
        if (head->isSectionHidden(logical))
            continue;
        if (v > right) {
            after = logical;
            break;
        }
        shown.push_back(logical);
    }
    QStyleOptionViewItem opt = option;
    opt.showDecorationSelected = true;
    for (size_t i = 0; i < shown.size(); ++i) {
        const int column = shown[i];
        const QModelIndex cell = model_->index(row, column);
        if (!cell.isValid())
            continue;
        const int next = i + 1 < shown.size() ? shown[i + 1] : after;
        const int previous = i > 0 ? shown[i - 1] : before;
        if (count == 1 || (next == 0 && previous == -1) || (column == 0 && next == -1))
            opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
        else if (column == 0 || (next != 0 && previous == -1))
            opt.viewItemPosition = QStyleOptionViewItem::Beginning;
        else if (next == 0 || next == -1)
            opt.viewItemPosition = QStyleOptionViewItem::End;
        else
            opt.viewItemPosition = QStyleOptionViewItem::Middle;
        opt.state = state;
        if (selection && selection->isSelected(cell))
            opt.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Inactive;
            if (!(model_->flags(cell) & Qt::ItemIsEnabled)) {
                opt.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            } else if (opt.state & QStyle::State_Active) {
                group = QPalette::Active;
            }
            opt.palette.setCurrentColorGroup(group);
        }
        const QStyle::State cellState = opt.state;
        opt.state &= ~QStyle::State_Selected;
        opt.rect = QRect(columnViewportPosition(column), y, head->sectionSize(column), height);
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
        opt.state = cellState;
        itemDelegateForIndex(cell)->paint(painter, opt, cell);
    }
    if (focus) {
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(option);
        frame.state |= QStyle::State_KeyboardFocusChange;
        const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
        frame.backgroundColor = option.palette.color(
            group, selection && selection->isSelected(model_->index(row, 0)) ? QPalette::Highlight : QPalette::Window);
        frame.rect = style()->visualRect(layoutDirection(), viewport()->rect(),
                                         QRect(-head->offset(), y, head->length(), height));
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter);
    }
}

void ListView::paintEvent(QPaintEvent* event)
{
    executeDelayedItemsLayout();
    QPainter painter(viewport());
    const int rows = model_->rowCount();
    if (rows == 0 || header()->count() == 0 || !itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QRegion region = event->region();
    const bool several = region.rectCount() > 1;
    const QRect full(-header()->offset(), 0, header()->length(), 0);
    // Each part of the region: the cells of its rows and columns, within it (the parts do not
    // overlap, so that no pixel is painted twice).
    for (const QRect& area : region) {
        int first = rowAt(area.top());
        if (first < 0)
            first = area.top() < rowViewportPosition(0) ? 0 : rows;
        int last = rowAt(area.bottom());
        if (last < 0)
            last = rows - 1;
        if (first > last)
            continue;
        if (several)
            painter.setClipRect(area);
        for (int row = first; row <= last; ++row) {
            option.rect = QRect(full.x(), rowViewportPosition(row), full.width(), rowHeight(row));
            // Every row but the last has one after it, as a tree view tells its style.
            option.state = state | (row + 1 < rows ? QStyle::State_Sibling : QStyle::State_None);
            drawRow(&painter, option, row, area.left(), area.right());
        }
    }
}

QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/)
{
    executeDelayedItemsLayout();
    const int rows = model_->rowCount();
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        // The first row, in the first column shown.
        int visual = 0;
        while (visual < header()->count() && header()->isSectionHidden(header()->logicalIndex(visual)))
            ++visual;
        if (rows == 0 || visual >= header()->count())
            return {};
        return model_->index(0, header()->logicalIndex(visual));
    }
    if (isRightToLeft()) {
        if (action == MoveRight)
            action = MoveLeft;
        else if (action == MoveLeft)
            action = MoveRight;
    }
    const int row = current.row();
    const int column = current.column();
    switch (action) {
    case MoveNext:
    case MoveDown:
        return model_->index(std::min(row + 1, rows - 1), column);
    case MovePrevious:
    case MoveUp:
        return model_->index(std::max(row - 1, 0), column);
    case MovePageUp: {
        const int at = rowAt(rowViewportPosition(row) - viewport()->height());
        return model_->index(at < 0 ? 0 : at, column);
    }
    case MovePageDown: {
        const int at = rowAt(rowViewportPosition(row) + viewport()->height());
        return model_->index(at < 0 ? rows - 1 : at, column);
    }
    case MoveHome:
        return model_->index(0, column);
    case MoveEnd:
        return model_->index(rows - 1, column);
    case MoveLeft:
    case MoveRight: {
        // The columns scroll sideways; the current row stays.
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() + (action == MoveLeft ? -bar->singleStep() : bar->singleStep()));
        updateGeometries();
        viewport()->update();
        return current;
    }
    }
    return current;
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    const bool was = std::exchange(pressing_, true);
    QTableView::mousePressEvent(event);
    pressing_ = was;
}

int ListView::RowHeightHint() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    if (itemDelegate() == cells_)
        return static_cast<const CellDelegate*>(cells_)->LineHeight(option);
    // Another delegate: the tallest cell of the first row among the columns in view, as a tree
    // view of rows of one height measures them.
    if (model_->rowCount() == 0 || !itemDelegate())
        return verticalHeader()->defaultSectionSize();
    const QHeaderView* head = header();
    int first = head->visualIndexAt(0);
    int last = head->visualIndexAt(viewport()->width());
    first = first < 0 ? 0 : first;
    last = last < 0 ? head->count() - 1 : last;
    int height = -1;
    for (int v = first; v <= last; ++v) {
        const int column = head->logicalIndex(v);
        if (head->isSectionHidden(column))
            continue;
        const QModelIndex cell = model_->index(0, column);
        if (cell.isValid())
            height = std::max(height, itemDelegateForIndex(cell)->sizeHint(option, cell).height());
    }
    return height > 0 ? height : verticalHeader()->defaultSectionSize();
}

void ListView::UpdateRowHeight()
{
    if (updatingHeight_)
        return;
    const int height = RowHeightHint();
    QHeaderView* rows = verticalHeader();
    if (height <= 0 || height == rows->defaultSectionSize())
        return;
    updatingHeight_ = true;
    {
        // Each row of a long list would tell its own new height: the view is told once.
        const QSignalBlocker quiet(rows);
        rows->setDefaultSectionSize(height);
    }
    updatingHeight_ = false;
    updateGeometries();
    viewport()->update();
}

void ListView::doItemsLayout()
{
    UpdateRowHeight();
    QTableView::doItemsLayout();
}

void ListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateRowHeight();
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
    QTableView::currentChanged(current, previous);
    // The focus frame goes round the whole row.
    for (const QModelIndex& i : {previous, current})
        if (i.isValid() && i.row() < model_->rowCount())
            viewport()->update(QRect(0, rowViewportPosition(i.row()), viewport()->width(), rowHeight(i.row())));
}

void ListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!placing_ && model_->Sorting())
        model_->FollowRows();
    QTableView::selectionChanged(selected, deselected);
}

void ListView::keyboardSearch(const QString& search)
{
    if (model_->IsLazy() && !LazyRows::MayRead()) {
        typedWhileHeld_ += search;
        if (!std::exchange(searchDue_, true))
            LazyRows::WhenMayRead(this, [this] { searchTyped(); });
        return;
    }
    QTableView::keyboardSearch(search);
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
        QTableView::scrollTo(index, hint);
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
        QTableView::scrollTo(index.siblingAtColumn(column), hint);
        return;
    }
    // No column fits (one wider than the list): the scroll is put back as it was.
    QScrollBar* bar = horizontalScrollBar();
    const int x = bar->value();
    QTableView::scrollTo(index, hint);
    if (bar->value() != x)
        bar->setValue(x);
}

bool ListView::SettleSelection()
{
    if (!model_->HoldsPlaces() || SelectedRows().empty())
        return true;
    ui::LongWork work(QStringLiteral("Сортировка списка..."), 0, true, window());
    return model_->FinishSort([&work] { return work.Step(0); }, &work);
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
