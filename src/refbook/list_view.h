#pragma once
// A list of the reference-book window: a view in report form over a ListModel, with the list-view
// verbs the window uses (keys, sub-items, selection, ensure visible, multi-select).
//
// It is a QTableView that looks and answers the keys as a QTreeView in report form does (whole rows
// selected, the current row's focus frame over the whole row, no grid, no row header; Home and End
// go to the first and last row, Left and Right scroll sideways), with rows of one height. A table
// keeps nothing per row but its height in the row header; a tree view lays every row out anew (an
// item of 40 bytes for each) at every load, sort and change of rows, which for a list of 1 000 000
// rows took a quarter of a second and more each time, most of it the memory's first touch.
#include "refbook/list_model.h"

#include <QTableView>

#include <vector>

class QHeaderView;

namespace refbook {

class ListView : public QTableView {
public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    ListModel* Model() const { return model_; }
    // The column header (the table's horizontal header).
    QHeaderView* header() const;

    // Columns from captions and alignments, element 0 the hidden key column; the list is hidden
    // and emptied, every column 10 twips wide, until the caller sizes and shows it.
    void SetupColumns(const QStringList& captions, const std::vector<int>& alignments);
    void SetColumnWidthTwips(int column, double twips);

    int Count() const { return model_->Count(); }
    QString Key(int row) const { return model_->Key(row); }
    QString SubItem(int row, int column) const { return model_->Text(row, column); }

    // The current (focused and selected) row, or -1.
    int SelectedRow() const;
    std::vector<int> SelectedRows() const;
    // Selects that row alone and makes it current; -1 clears the selection. The row stays
    // selected wherever a sort being made puts it (the selection is a row, not a place).
    void SelectOnly(int row);
    // Selects the row with that key alone, makes it current and scrolls it into view; false when
    // no row has it (nothing is then selected).
    bool SelectKey(const QString& key);
    // Selects a place after a load, for whichever row stands there once the list is in its order
    // (a sort of the load being made keeps it at its place).
    void SelectPlace(int row);
    // Scrolls the row into view, up or down only: the columns in view stay in view.
    void EnsureVisible(int row);
    // A place selected after a load whose order is still being made (the list read again in a
    // sort of its own): waits for the order, so that the row selected is the one that stands at
    // that place in it, before a command takes the selected rows. The wait shows long work's
    // dialog once it lasts; false when the user stopped it ("Отмена"): the command is not run.
    bool SettleSelection();
    // Rows are selected whole: bringing a row into view scrolls the list up or down, never to
    // another column (a list scrolled to a column far to the right stays there, whatever row is
    // chosen, sorted or read again).
    void scrollTo(const QModelIndex& index, ScrollHint hint = QAbstractItemView::EnsureVisible) override;

    // Type-ahead. A long list searches texts it reads as they are needed: what is typed while they
    // cannot be read (a statement's tick, a call working on the file) is searched once they can.
    void keyboardSearch(const QString& search) override;

    void SetMultiSelect(bool on);
    bool MultiSelect() const;

    // The list's tag: the card kind its rows open with.
    QString Tag;

    // Rows are painted by the list itself (on by default), or through the cells' delegate; both
    // give the same pixels.
    void SetDirectRowPainting(bool on) { directRows_ = on; }

    // A mouse press is being handled: a click makes its row current before it selects it (the
    // list's pressed() follows once the row is selected).
    bool HandlingPress() const { return pressing_; }

    // The rows' height follows the delegate, the font and the style.
    void doItemsLayout() override;

protected:
    // The rows in view, each painted as a tree view in report form paints it (drawRow).
    void paintEvent(QPaintEvent* event) override;
    // Keys as in a tree view in report form: Up, Down, Page Up and Page Down move by rows, Home and
    // End go to the first and last row, Left and Right scroll the columns sideways.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A row chosen (by the user or the program) while the list is being sorted stays with its row;
    // the rows the current row left and reached are painted again whole (the focus frame is the
    // row's).
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void changeEvent(QEvent* event) override;

private:
    bool PaintsRowsDirectly() const;
    // The header's arrow names the order the rows stand in: set when a sort lands, kept while a
    // sort is being made (a click on a header turns Qt's arrow at once), gone with the rows of a
    // list read anew until their order is made.
    void ShowSortIndicator();
    struct ShownSort {
        int section = -1;  // -1: the rows stand in no column's order
        Qt::SortOrder order = Qt::AscendingOrder;
    } shownSort_;
    bool settingIndicator_ = false;
    // A row painted directly (the cells' texts drawn as the list's delegate draws them, without a
    // style option and the style's panels for every cell) while the list is as the program sets
    // its lists up (one line of text in each cell, whole rows selected, the key column hidden, no
    // alternate colours, a style whose row panel is plain); otherwise through the delegate, cell by
    // cell, as a tree view in report form paints a row. Both give the same pixels.
    // Only the cells of the columns between x = left and x = right are painted.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, int row, int left, int right) const;
    void drawRowThroughDelegate(QPainter* painter, const QStyleOptionViewItem& option, int row, int left,
                                int right) const;
    // The height of every row: the delegate's for a line of text (for another delegate than the
    // list's own, the tallest of the first row's cells in view), set on the row header.
    int RowHeightHint() const;
    void UpdateRowHeight();

    ListModel* model_;
    QAbstractItemDelegate* cells_ = nullptr;
    bool directRows_ = true;
    bool pressing_ = false;
    bool placing_ = false;  // SelectPlace is selecting
    bool updatingHeight_ = false;
    QString typedWhileHeld_;  // typed while a long list's texts could not be read
    bool searchDue_ = false;
    void searchTyped();
    mutable const QStyle* plainStyleOf_ = nullptr;
    mutable bool plainStyle_ = false;
};

}  // namespace refbook
