#pragma once
// The lists of the reference-book window, in four files around this model:
//   list_read.h   where a list's rows are READ from the database: the upper list whole, or lazily
//                 for a long one (its first screen, its count, its keys in the source's order, the
//                 cells of rows as they come into view), the lower list, a list read again after
//                 writes. The statements it runs are list_statements.h's.
//   list_rows.h   where the rows are KEPT: a list read whole in a RowStore, a long one in LazyRows
//                 (keys, the blocks of rows read, the texts of columns held whole).
//   list_sort.h   how they are SORTED: one path for every sort (the cells' sort keys by the
//                 column's kind, CompareListTexts for texts, the rows ordered by keys made once),
//                 the type-ahead through texts in that order, the job that sorts a long list on the
//                 pool's threads. A change to how a list sorts is made there.
//   list_cells.h  how they are PAINTED: the text a cell shows for a stored value, drawn in one
//                 line as Qt's delegate draws it; list_view.h is the view that paints them.
// Combo boxes and lists of fixed entries are combo_lists.h's, their type-ahead combo_type_ahead.h's.
//
// The Qt model behind every list of the reference-book window: column 0 hidden (it carries no
// data), each row's key "R"+id. Its rows are either read whole into a RowStore or read lazily
// (LazyRows: the count at once, the keys as needed, the cells of the rows
// that come into view); the model tells its views what changed and runs the work that reads on
// while the program is idle. data() never reads the database: a view's rows are read before it
// paints them (PrepareRows), and a row no one prepared is read behind the scenes.
//
// Sorting is by the model with the column's sort kind; a lazy list is sorted by a job on the
// threads of QtConcurrent's pool (SortJob) while the rows keep their old order until the new
// one is ready. Rows found gone when they come into view (deleted elsewhere) leave the list, so
// that it never shows a row that is not there and its count is the count of what it shows.
#include "refbook/list_rows.h"
#include "refbook/list_sort.h"

#include <QAbstractTableModel>
#include <QFutureWatcher>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {
class LongWork;
}

namespace refbook {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);
    // A sort being made is cancelled and waited for: it never returns into a model that is gone.
    ~ListModel() override;

    // Columns: captions and alignments (0 left, 1 right, 2 centre), element 0 the key column.
    // Removes every row.
    void SetColumns(const QStringList& captions, const std::vector<int>& alignments);
    int ColumnCount() const { return columns_; }
    // How a column's cells are aligned (as the model's TextAlignmentRole gives it).
    Qt::Alignment Alignment(int column) const;

    // Bulk loading: BeginLoad (the rows there were go), AppendRow for each row, EndLoad: one
    // reset of the model, or, when a whole list is read again with as many rows as it had, the
    // rows replaced where they stand (rowsReplaced; ReplacedColumns then says which columns show
    // other texts than before). cells holds ColumnCount() texts; element 0 (the key column) is
    // ignored.
    void Clear();
    void BeginLoad(int expectedRows = 0);
    void AppendRow(QStringView key, const QString* cells);
    void AppendRow(QStringView key, const QStringView* cells);
    // While loading: shows the rows appended so far in this order (order[v]: the place among them
    // of the row shown v-th; each once).
    void OrderLoadedRows(std::vector<int> order);
    void EndLoad();
    // The columns in which some row shows another text than the row at its place before the last
    // replace (rowsReplaced), ascending.
    const std::vector<int>& ReplacedColumns() const { return replacedColumns_; }

    // Single rows (list-view verbs): add an item with a key, then set its sub-items.
    int AddItem(const QString& key);
    void SetSubItem(int row, int column, const QString& text);

    // Lazy loading: the list shows `list.rows` rows at once, its keys read as described there.
    void BeginLazy(LazyList list);
    bool IsLazy() const { return lazy_ != nullptr; }
    // The keys of a lazily read list in list order once every key is read and no sort is being
    // made; empty otherwise.
    std::vector<qint64> OrderedKeys() const;
    // True while a lazy list still reads keys after its first screen, or a sort is being made.
    bool Loading() const;
    // True while a sort is being made (the rows keep their old order until it is done).
    bool Sorting() const { return job_ != nullptr; }
    // Reads every key and waits for a sort being made: the list is then complete.
    void FinishLoading();
    // Where a lazily read list reads its rows back by their keys (KeyAt), for a reader of its rows
    // that works off the window's thread (an export) while no list reads; null for a list read
    // whole.
    std::shared_ptr<ListRowSource> LazyRowSource() const;
    // The same for a sort being made alone, calling step (long work's step: the windows paint)
    // while its column is read, and waiting for its job in long work's wait; false once step says
    // stop (the sort then goes on as before). A reader that counts rows by their places
    // (find-next) reads the list in the order it will stand in. With `work` (the long work that
    // step steps), cancelling the work stops the job too, where it stands.
    bool FinishSort(const std::function<bool()>& step = {}, ui::LongWork* work = nullptr);
    // Stops a sort being made: the rows keep their order (busyChanged(false)).
    void CancelSort() { cancelSort(); }
    // A sort of the load being made (SortLoadedRows) moves the selected rows with their rows when
    // it lands, rather than keeping the places: a view calls it once a row, not a place, was
    // selected (by the user, or by its key).
    void FollowRows();
    // True while a sort of the load being made keeps the places (no row was chosen since): the
    // row at a selected place is known once it lands.
    bool HoldsPlaces() const { return job_ && job_->keepPlaces; }
    // A lazy list reads the whole column at once, for a caller about to read it row by row.
    void PrefetchColumn(int column);
    // The same a slice at a time, calling step between the slices (long work's step: the windows
    // paint); false once step says stop, the column then not read.
    bool PrefetchColumn(int column, const std::function<bool()>& step);
    // Makes shown rows first..last ready to be painted: their keys and cells read, rows found gone
    // since the list was read taken out of it. The view calls it before it paints.
    void PrepareRows(int first, int last);

    // A lazy list read from `identity`, every key read, shown in the source's order and not being
    // sorted: rows written since its write mark can be put right one by one. Gives the mark.
    bool CanRefresh(const QString& identity, std::uint64_t& writeMark) const;
    // The key of a shown row as a number (0 when there is none).
    qint64 KeyAt(int row) const;
    // Rows written since the list was read: these keys' rows leave the list...
    void RemoveKeys(const std::vector<qint64>& keys);
    // ... and a row read again comes in at a place (cells as ListRowSource::FetchRows gives them);
    // then the list takes the new write mark.
    void InsertRow(int row, qint64 key, const QString* cells);
    void SetWriteMark(std::uint64_t writeMark);

    // The rows of the list (a lazy list's every row, also those whose keys are not read yet).
    int Count() const;
    bool HasRow(int row) const { return row >= 0 && row < Count(); }
    // A row's key and texts; a lazy list reads them when they are not read yet.
    QString Key(int row) const;
    QString Text(int row, int column) const;
    // The same text, without a copy where the list holds it whole (valid until the model changes);
    // `holder` keeps it otherwise.
    QStringView TextView(int row, int column, QString& holder) const;
    int FindKey(const QString& key) const;  // -1 when no row has it

    // The database failed the list (a load, or a read of rows, keys or a column for the list):
    // the message is told once through readFailed by the model's background work, never while
    // a view or a reader asks the model for rows. Failures noted and not yet told are told also
    // when the list is read again meanwhile.
    void NoteReadFailure(const QString& message) const;
    // The last failure noted since the list was last loaded (empty when none): a command that
    // finds the list empty tells this rather than an empty list. ReadFailures counts them all.
    const QString& ReadFailure() const { return lastFailure_; }
    int ReadFailures() const { return failureCount_; }

    // Sorts by a column (1-based header position: column 1 is the key column and leaves the rows
    // as they are). totalColumn: the sub-item that marks total rows, 0 for none. Unknown kinds
    // leave the rows as they are. Rows with equal keys keep the order they were loaded in. A lazy
    // list is sorted by a job of its own: the call returns at once, the rows take their new order
    // when it is ready (sortedBy).
    void SortByColumn(int column, bool descending, int keyKind, int totalColumn = 0);
    // The order a list is loaded in, when the database did not give it: as SortByColumn, except
    // that when a lazy list's rows take their new order, the rows at each place (the selection,
    // the current row, the scroll) stay where they are, as after a load.
    void SortLoadedRows(int column, bool descending, int keyKind);
    // A whole list whose rows were loaded in the order SortByColumn would give them (the
    // database ordered them by that column's texts): taken as sorted by it, nothing moved.
    void TakeAsSortedBy(int column, bool descending, int keyKind);

    // Type-ahead: the first row from `from` on (round to the top) whose text in the column the
    // list is sorted by (the first column when it is not sorted) begins with `text`, letter case
    // ignored; -1 when no row does. A list in the order of that column's texts is searched by
    // halves, any other one through the texts it holds: no row is read for it.
    int FindByPrefix(const QString& text, int from) const;
    // The column type-ahead searches (model column, from 1).
    int TypeAheadColumn() const;

signals:
    // The rows stand in the order of that column (0-based, as the header counts).
    void sortedBy(int column, bool descending);
    // A sort is being made (true) or is done (false).
    void busyChanged(bool busy);
    // A whole list was read again with as many rows as it had: every row is another one where it
    // stands (as after a reset, nothing of the old rows holds: neither selection nor current row).
    void rowsReplaced();
    // The database failed the list: the message for the user. A list whose rows could not be
    // read is empty by then; one read in part shows the rows read; a sort whose column could not
    // be read leaves the rows in their order.
    void readFailed(const QString& message);

public:
    // The tooltip of a cell (view row, column), derived from the row's texts when asked; without
    // it a cell's tooltip is its text. An empty text shows no tooltip.
    std::function<QString(int row, int column)> ToolTipFor;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // The rows as read: a lazy list's row not read yet shows nothing and is read behind the scenes.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    using QAbstractTableModel::span;
    // A view's type-ahead (one hit, starts with, round to the top) is FindByPrefix; other searches
    // look through the texts of the column, read whole for a lazy list, never row by row.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearRows();
    // Puts the rows in a new order (old shown rows to new ones by place), persistent indexes kept
    // with their rows (or with their places when `keepPlaces`).
    void reorder(std::vector<int> order, bool keepPlaces = false);

    // ---- Lazy lists
    // The model's background work, a slice at a time: keys, their check, rows found gone, rows
    // asked for by data(), the column of a sort and the start of its job.
    void work();
    // Has work() run soon: at once, or once the statement's progress tick or the call that keeps
    // the connection has ended. A run already due is never put off (a reader or a view asking
    // again and again would otherwise put it off for ever).
    void workSoon() const;
    void checkKeys();
    void removeGoneRows();
    void readAskedRows();
    void startSortJob();
    void sortJobDone();
    void cancelSort();     // told: busyChanged(false)
    void stopSortJob();
    void watchView();

    int columns_ = 1;
    QStringList captions_;
    std::vector<int> alignments_ = {0};
    RowStore whole_;                  // the rows of a list read whole
    RowStore replaced_;               // while a whole list is read again: its rows before
    std::vector<int> replacedColumns_;
    bool loading_ = false;
    int replacing_ = -1;              // while loading: the rows of the whole list being replaced (-1: a reset)
    std::unique_ptr<LazyRows> lazy_;  // set while the list is read lazily
    // The sort of a lazy list being made: asked for (its column read a slice at a time by work()),
    // then running on the pool; `cancelled_` stops it.
    std::shared_ptr<SortJob> job_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::unique_ptr<QFutureWatcher<SortOutcome>> sortWatcher_;
    mutable int askedFirst_ = -1;     // rows data() was asked for before they were read
    mutable int askedLast_ = -1;
    mutable QTimer work_;             // background work of a lazy list; tells the failures noted
    mutable bool awaitingRead_ = false;  // work waits for the rows to be readable (LazyRows::WhenMayRead)
    mutable QStringList failures_;    // noted, not yet told
    mutable QString lastFailure_;     // noted since the last load
    mutable int failureCount_ = 0;
    bool watching_ = false;
};

// Alignment flags of a list-view alignment code.
Qt::Alignment AlignmentFlags(int code);

}  // namespace refbook
