#include "refbook/list_model.h"

#include "platform/dao/database.h"
#include "platform/ui/long_work.h"
#include "refbook/list_sort.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <unordered_map>
#include <climits>
#include <utility>

namespace refbook {

namespace {

constexpr int kSliceMs = 8;   // background work at a time, so that the program answers
constexpr int kKeySlice = 4096;
constexpr int kTextKind = 0;  // SortKeyKind of texts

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

QString ReadInPartMessage(const QString& description)
{
    return QStringLiteral("Список прочитан не до конца: ") + description +
           QStringLiteral(". Показаны только прочитанные строки.");
}

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent)
{
    work_.setSingleShot(true);
    work_.setInterval(0);
    connect(&work_, &QTimer::timeout, this, [this] {
        // Inside the tick of a long statement (long work painting its windows) the connection is
        // mid-step: the list reads once the statement has ended.
        if (!LazyRows::MayRead()) {
            workSoon();
            return;
        }
        work();
        for (const QString& message : std::exchange(failures_, {}))
            emit readFailed(message);
    });
}

ListModel::~ListModel()
{
    stopSortJob();
}

void ListModel::workSoon() const
{
    if (!LazyRows::MayRead()) {
        // Once the statement's tick or the call that keeps the connection has ended.
        if (!std::exchange(awaitingRead_, true))
            LazyRows::WhenMayRead(const_cast<ListModel*>(this), [this] {
                awaitingRead_ = false;
                workSoon();
            });
        return;
    }
    if (!work_.isActive())
        work_.start(0);
}

void ListModel::NoteReadFailure(const QString& message) const
{
    lastFailure_ = message;
    ++failureCount_;
    if (!failures_.contains(message))
        failures_ << message;
    workSoon();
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

Qt::Alignment ListModel::Alignment(int column) const
{
    return AlignmentFlags(column >= 0 && size_t(column) < alignments_.size() ? alignments_[size_t(column)] : 0);
}

void ListModel::clearRows()
{
    cancelSort();
    lazy_.reset();
    askedFirst_ = askedLast_ = -1;
    // Failures noted are told all the same.
    if (failures_.isEmpty())
        work_.stop();
    whole_.Reset(columns_);
}

void ListModel::Clear()
{
    beginResetModel();
    clearRows();
    endResetModel();
}

// ---- Whole lists ----------------------------------------------------------------------------------

void ListModel::BeginLoad(int expectedRows)
{
    // A whole list read again keeps its place with the views until it is loaded: when it has as
    // many rows as before, they are replaced where they stand (EndLoad). Nothing reads the model
    // in between: the rows are appended without a turn of the event loop.
    lastFailure_.clear();
    replacing_ = !lazy_ && !loading_ && Count() > 0 ? Count() : -1;
    if (replacing_ < 0)
        beginResetModel();
    else
        replaced_.Swap(whole_);  // kept to tell which columns change
    clearRows();
    loading_ = true;
    whole_.Reserve(size_t(expectedRows));
}

void ListModel::AppendRow(QStringView key, const QString* cells) { whole_.Append(key, cells); }

void ListModel::AppendRow(QStringView key, const QStringView* cells) { whole_.Append(key, cells); }

void ListModel::OrderLoadedRows(std::vector<int> order)
{
    if (loading_ && int(order.size()) == whole_.Count())
        whole_.SetOrder(std::move(order));
}

void ListModel::EndLoad()
{
    loading_ = false;
    whole_.Loaded();
    if (replacing_ >= 0) {
        const int before = std::exchange(replacing_, -1);
        if (Count() == before) {
            replacedColumns_.clear();
            for (int c = 1; c < columns_; ++c)
                for (int r = 0; r < before; ++r)
                    if (whole_.Cell(r, c) != replaced_.Cell(r, c)) {
                        replacedColumns_.push_back(c);
                        break;
                    }
            replaced_.Reset(columns_);
            emit rowsReplaced();
            return;
        }
        replaced_.Reset(columns_);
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
    whole_.Append(key, empty.data());
    endInsertRows();
    return row;
}

void ListModel::SetSubItem(int row, int column, const QString& text)
{
    if (!HasRow(row) || column < 1 || column >= columns_)
        return;
    std::vector<QString> cells(static_cast<size_t>(columns_));
    if (lazy_) {
        if (!lazy_->Row(row))
            return;
        for (int c = 1; c < columns_; ++c)
            cells[size_t(c)] = c == column ? text : lazy_->Text(row, c);
        lazy_->SetRow(row, cells.data(), column);
    } else {
        const int stored = whole_.StoredAt(row);
        for (int c = 1; c < columns_; ++c)
            cells[size_t(c)] = c == column ? text : whole_.CellOf(stored, c).toString();
        whole_.Set(stored, whole_.KeyOf(stored).toString(), cells.data());
    }
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

// ---- Rows -----------------------------------------------------------------------------------------

int ListModel::Count() const
{
    return lazy_ ? lazy_->Count() : whole_.Count();
}

QString ListModel::Key(int row) const
{
    if (!HasRow(row))
        return QString();
    if (!lazy_)
        return whole_.Key(row).toString();
    const int place = lazy_->PlaceOf(row);
    return place < 0 ? QString() : QLatin1Char('R') + QString::number(lazy_->KeyOfPlace(place));
}

qint64 ListModel::KeyAt(int row) const
{
    if (!HasRow(row))
        return 0;
    if (!lazy_)
        return whole_.Key(row).mid(1).toLongLong();
    const int place = lazy_->PlaceOf(row);
    return place < 0 ? 0 : lazy_->KeyOfPlace(place);
}

QString ListModel::Text(int row, int column) const
{
    if (!HasRow(row) || column < 0 || column >= columns_)
        return QString();
    return lazy_ ? lazy_->Text(row, column) : whole_.Cell(row, column).toString();
}

QStringView ListModel::TextView(int row, int column, QString& holder) const
{
    if (!HasRow(row) || column < 0 || column >= columns_)
        return QStringView();
    if (!lazy_)
        return whole_.Cell(row, column);
    // Held (read, or a column held whole): as it stands.
    if (const std::optional<QStringView> held = lazy_->HeldText(row, column))
        return *held;
    holder = lazy_->Text(row, column);
    return holder;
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
        return lazy_->FindKey(k);
    }
    for (int r = 0; r < whole_.Count(); ++r)
        if (whole_.Key(r) == key)
            return r;
    return -1;
}

std::vector<qint64> ListModel::OrderedKeys() const
{
    if (!lazy_ || Loading())
        return {};
    return lazy_->OrderedKeys();
}

// ---- Sorting --------------------------------------------------------------------------------------

void ListModel::SortByColumn(int column, bool descending, int keyKind, int totalColumn)
{
    if (column < 2 || column > columns_ || keyKind < 0 || keyKind > 3)
        return;
    if (!lazy_) {
        const std::optional<std::vector<int>> order = whole_.SortedOrder(column, descending, keyKind, totalColumn);
        if (!order)
            return;
        whole_.sort = {column, descending, keyKind};
        if (*order != whole_.Order())
            reorder(*order);
        emit sortedBy(column - 1, descending);
        return;
    }
    cancelSort();
    job_ = std::make_shared<SortJob>();
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    job_->column = column;
    job_->descending = descending;
    job_->kind = keyKind;
    job_->totalColumn = totalColumn > 0 && totalColumn < columns_ ? totalColumn : 0;
    emit busyChanged(true);
    workSoon();
}

void ListModel::SortLoadedRows(int column, bool descending, int keyKind)
{
    SortByColumn(column, descending, keyKind);
    if (job_)
        job_->keepPlaces = true;
}

void ListModel::TakeAsSortedBy(int column, bool descending, int keyKind)
{
    if (lazy_ || column < 2 || column > columns_) {
        SortByColumn(column, descending, keyKind);
        return;
    }
    whole_.sort = {column, descending, keyKind};
    emit sortedBy(column - 1, descending);
}

void ListModel::reorder(std::vector<int> order, bool keepPlaces)
{
    const std::vector<int>& current = lazy_ ? lazy_->Order() : whole_.Order();
    const size_t places = lazy_ ? lazy_->Places() : whole_.Stored();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    if (keepPlaces) {
        if (lazy_)
            lazy_->SetOrder(std::move(order));
        else
            whole_.SetOrder(std::move(order));
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    const QModelIndexList before = persistentIndexList();
    // The new rows of the places the persistent indexes stand at (a few: the selection, the
    // current row), found in one pass over the new order.
    std::vector<quint64> wanted((places + 63) / 64, 0);
    for (const QModelIndex& i : before)
        if (i.row() >= 0 && i.row() < int(current.size())) {
            const size_t place = size_t(current[size_t(i.row())]);
            wanted[place / 64] |= quint64(1) << (place % 64);
        }
    std::unordered_map<int, int> newRowOf;
    for (size_t r = 0; r < order.size(); ++r) {
        const size_t place = size_t(order[r]);
        if (wanted[place / 64] & (quint64(1) << (place % 64)))
            newRowOf[order[r]] = int(r);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) {
        const bool valid = i.row() >= 0 && i.row() < int(current.size());
        const auto found = valid ? newRowOf.find(current[size_t(i.row())]) : newRowOf.end();
        after << (found != newRowOf.end() ? index(found->second, i.column()) : QModelIndex());
    }
    if (lazy_)
        lazy_->SetOrder(std::move(order));
    else
        whole_.SetOrder(std::move(order));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListModel::stopSortJob()
{
    // The job running on the pool stops at its next look at the flag; it is waited for, so that
    // nothing of it outlives the list.
    if (cancelled_)
        *cancelled_ = true;
    if (sortWatcher_) {
        sortWatcher_->waitForFinished();
        sortWatcher_.reset();  // its signal, posted or not, is never delivered
    }
    cancelled_.reset();
    job_.reset();
    if (lazy_)
        lazy_->StopColumnRead();
}

void ListModel::cancelSort()
{
    if (!job_)
        return;
    stopSortJob();
    emit busyChanged(false);
}

void ListModel::startSortJob()
{
    LazyRows& z = *lazy_;
    SortJob& job = *job_;
    job.started = true;
    job.rows = z.Order();
    job.rank = z.SourceRank();
    job.places = z.Places();
    job.texts = z.HeldColumn(job.column - 1);
    if (job.totalColumn > 0)
        job.totals = z.HeldColumn(job.totalColumn);
    if (job.totalColumn == 0)
        job.keys = z.KeptSortKeys(job.column, job.kind);
    // The result comes back on the model's thread through a watcher of this job alone; never
    // once the model is gone (the job is waited for first, and the watcher goes with the model).
    sortWatcher_ = std::make_unique<QFutureWatcher<SortOutcome>>();
    QFutureWatcher<SortOutcome>* watcher = sortWatcher_.get();
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (sortWatcher_.get() == watcher)
            sortJobDone();
    });
    watcher->setFuture(QtConcurrent::run(RunSortJob, std::shared_ptr<const SortJob>(job_),
                                         std::shared_ptr<const std::atomic<bool>>(cancelled_)));
}

void ListModel::sortJobDone()
{
    if (!lazy_ || !job_ || !job_->started || !sortWatcher_)
        return;
    sortWatcher_->waitForFinished();
    QFuture<SortOutcome> future = sortWatcher_->future();
    SortOutcome outcome = future.isValid() && future.resultCount() > 0 ? future.takeResult() : SortOutcome{};
    // The watcher may be the sender of the call: it goes once the call is over.
    sortWatcher_.release()->deleteLater();
    const std::shared_ptr<SortJob> job = std::exchange(job_, {});
    // A sort stopped meanwhile (its long work cancelled) leaves the rows as they are.
    const bool stopped = cancelled_ && *cancelled_;
    cancelled_.reset();
    LazyRows& z = *lazy_;
    if (!outcome.done && !outcome.error.isEmpty())
        NoteReadFailure(QStringLiteral("Не удалось отсортировать список: ") + outcome.error);
    if (outcome.done && !stopped) {
        std::vector<int> order;
        if (outcome.order.size() == z.Order().size()) {
            // Every row the job sorted is still shown.
            order = std::move(outcome.order);
        } else {
            // Rows taken out of the list while it was sorted stay out.
            std::vector<char> shown(z.Places(), 0);
            for (int place : z.Order())
                shown[size_t(place)] = 1;
            order.reserve(z.Order().size());
            for (int place : outcome.order)
                if (shown[size_t(place)])
                    order.push_back(place);
        }
        if (order.size() == z.Order().size()) {
            if (order != z.Order())
                reorder(std::move(order), job->keepPlaces);
            z.Sorted({job->column, job->descending, job->kind}, job->totalColumn, outcome.keys, job->texts);
            emit sortedBy(job->column - 1, job->descending);
        }
    }
    emit busyChanged(false);
}

// ---- Lazy lists -----------------------------------------------------------------------------------

void ListModel::BeginLazy(LazyList list)
{
    lastFailure_.clear();
    beginResetModel();
    clearRows();
    LazyRows::Events events;
    events.failed = [this](const QString& message) { NoteReadFailure(message); };
    events.workDue = [this] { workSoon(); };
    lazy_ = std::make_unique<LazyRows>(std::move(list), columns_, std::move(events));
    endResetModel();
    watchView();
    if (lazy_->ReadingKeys())
        workSoon();
}

bool ListModel::Loading() const
{
    return lazy_ && (lazy_->ReadingKeys() || lazy_->KeysToCheck() || job_);
}

void ListModel::FinishLoading()
{
    if (!LazyRows::MayRead())
        return;
    for (int guard = 0; lazy_ && guard < 1000000; ++guard) {
        if (lazy_->ReadingKeys() || lazy_->KeysToCheck() || lazy_->HasGone() || (job_ && !job_->started)) {
            work();
            continue;
        }
        if (job_) {
            sortJobDone();
            continue;
        }
        break;
    }
}

std::shared_ptr<ListRowSource> ListModel::LazyRowSource() const
{
    return lazy_ ? lazy_->Source() : nullptr;
}

bool ListModel::FinishSort(const std::function<bool()>& step, ui::LongWork* longWork)
{
    // Cancelling the long work stops the sort where it stands: its column's read, its job, and a
    // result that comes back meanwhile is not taken.
    const std::shared_ptr<std::atomic<bool>> stop = job_ ? cancelled_ : nullptr;
    if (longWork && stop)
        longWork->RaiseOnCancel(stop.get());
    struct Unwatch {
        ui::LongWork* work;
        ~Unwatch()
        {
            if (work)
                work->RaiseOnCancel(nullptr);
        }
    } unwatch{stop ? longWork : nullptr};
    while (lazy_ && job_ && LazyRows::MayRead()) {
        if (stop && *stop)
            return false;
        if (!job_->started) {
            // Keys and the sort's column, a slice at a time; the job starts once they are read.
            work();
        } else if (sortWatcher_ && !sortWatcher_->isFinished()) {
            if (!step) {
                sortWatcher_->waitForFinished();
                continue;
            }
            // The job's end is waited for in long work's own wait, which the end wakes: the
            // windows paint and "Отмена" is taken meanwhile.
            QFuture<SortOutcome> running = sortWatcher_->future();
            ui::LongWork::Await([&running](std::function<void()> done) {
                running.then(QtFuture::Launch::Sync, [done = std::move(done)](QFuture<SortOutcome>) { done(); });
            });
        } else {
            sortJobDone();
            continue;
        }
        if (step && !step())
            return false;
    }
    return true;
}

void ListModel::FollowRows()
{
    if (job_)
        job_->keepPlaces = false;
}

void ListModel::PrefetchColumn(int column)
{
    if (lazy_ && column >= 1 && column < columns_)
        lazy_->ColumnTexts(column);
}

bool ListModel::PrefetchColumn(int column, const std::function<bool()>& step)
{
    if (!lazy_ || column < 1 || column >= columns_ || lazy_->HeldColumn(column))
        return true;
    // A sort reading its own column a slice at a time would take turns with this read: read at once.
    if (!step || (job_ && !job_->started)) {
        lazy_->ColumnTexts(column);
        return true;
    }
    while (lazy_ && lazy_->ReadingKeys()) {
        lazy_->ReadKeySlice(kKeySlice);
        if (!step())
            return false;
    }
    for (;;) {
        if (!lazy_)
            return true;
        QElapsedTimer clock;
        clock.start();
        if (lazy_->ReadColumnSlice(column, clock, kSliceMs * 4) || lazy_->ColumnFailed())
            return true;
        if (!step()) {
            if (lazy_)
                lazy_->StopColumnRead();
            return false;
        }
    }
}

void ListModel::PrepareRows(int first, int last)
{
    if (lazy_ && !LazyRows::MayRead()) {
        // Painted as held meanwhile; read (and painted again) once the statement has ended.
        if (first <= last && last >= 0) {
            askedFirst_ = askedFirst_ < 0 ? std::max(first, 0) : std::min(askedFirst_, std::max(first, 0));
            askedLast_ = std::max(askedLast_, last);
        }
        workSoon();
        return;
    }
    for (int round = 0; round < 4 && lazy_; ++round) {
        LazyRows& z = *lazy_;
        last = std::min(last, z.Count() - 1);
        first = std::max(first, 0);
        if (first > last)
            return;
        z.ReadRows(first, last);
        // Every key read: the count is that of the keys (rows deleted before their keys were read
        // are not among them).
        if (z.KeysToCheck()) {
            checkKeys();
            if (!lazy_)
                return;
        }
        if (!lazy_->HasGone())
            return;
        removeGoneRows();
    }
}

void ListModel::checkKeys()
{
    LazyRows& z = *lazy_;
    z.KeysChecked();
    // Rows are read back by key: two rows of one key cannot be, and the list is read whole.
    if (z.KeysRepeat()) {
        auto whole = z.TakeWhole();
        if (whole)
            whole(*this);
        else
            Clear();
        return;
    }
    // The count was made before the keys were read: the list shows the rows it has.
    const int known = z.KnownRows();
    if (known < z.Count()) {
        beginRemoveRows({}, known, z.Count() - 1);
        z.SetCount(known);
        endRemoveRows();
    } else if (known > z.Count()) {
        beginInsertRows({}, z.Count(), known - 1);
        z.SetCount(known);
        endInsertRows();
    }
    // A list shown in the order of a column whose texts turned out to stand otherwise is sorted.
    if (z.TakeSortDue() && !job_)
        SortByColumn(z.SortedBy().column, z.SortedBy().descending, z.SortedBy().kind);
}

void ListModel::removeGoneRows()
{
    for (const auto& [first, last] : lazy_->TakeGoneRuns()) {
        beginRemoveRows({}, first, last);
        lazy_->RemoveRows(first, last);
        endRemoveRows();
    }
}

void ListModel::readAskedRows()
{
    // Rows a reader asked data() for before they were read (not a view, which prepares its rows
    // before it paints them): read now, and shown as they are.
    const int first = std::exchange(askedFirst_, -1);
    const int last = std::exchange(askedLast_, -1);
    if (first < 0 || !lazy_)
        return;
    PrepareRows(first, last);
    if (lazy_ && lazy_->Count() > 0)
        emit dataChanged(index(std::min(first, lazy_->Count() - 1), 1),
                         index(std::min(last, lazy_->Count() - 1), columns_ - 1), {Qt::DisplayRole});
}

void ListModel::work()
{
    if (!lazy_)
        return;
    // 0. Rows the database failed to give: the list shows none rather than empty ones.
    if (lazy_->Unreadable()) {
        Clear();
        return;
    }
    QElapsedTimer t;
    t.start();
    // 1. The keys.
    while (lazy_->ReadingKeys() && t.elapsed() < kSliceMs)
        lazy_->ReadKeySlice(kKeySlice);
    if (lazy_->ReadingKeys()) {
        workSoon();
        return;
    }
    if (lazy_->KeysToCheck()) {
        checkKeys();
        if (!lazy_)
            return;
    }
    // 2. Rows found gone, rows asked for.
    if (lazy_->HasGone())
        removeGoneRows();
    readAskedRows();
    if (!lazy_)
        return;
    // 3. A sort: the column's texts, then its keys and order made on the pool.
    if (job_ && !job_->started) {
        for (int column : {job_->column - 1, job_->totalColumn}) {
            if (column <= 0 || lazy_->HeldColumn(column))
                continue;
            if (!lazy_->ReadColumnSlice(column, t, kSliceMs)) {
                if (lazy_->ColumnFailed())
                    cancelSort();  // the rows keep their order
                else
                    workSoon();
                return;
            }
        }
        startSortJob();
    }
}

bool ListModel::CanRefresh(const QString& identity, std::uint64_t& writeMark) const
{
    if (!lazy_)
        return false;
    const LazyRows& z = *lazy_;
    if (z.Identity().isEmpty() || z.Identity() != identity || z.ReadingKeys() || z.KeysToCheck() || job_ ||
        z.HasGone() || !z.SourceOrder() || z.Unreadable())
        return false;
    writeMark = z.WriteMark();
    return true;
}

void ListModel::RemoveKeys(const std::vector<qint64>& keys)
{
    if (!lazy_ || keys.empty())
        return;
    lazy_->ForgetKeys(keys);
    removeGoneRows();
}

void ListModel::InsertRow(int row, qint64 key, const QString* cells)
{
    if (!lazy_)
        return;
    row = std::clamp(row, 0, lazy_->Count());
    beginInsertRows({}, row, row);
    lazy_->InsertRow(row, key, cells);
    endInsertRows();
}

void ListModel::SetWriteMark(std::uint64_t writeMark)
{
    if (lazy_)
        lazy_->SetWriteMark(writeMark);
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

// ---- Type-ahead -----------------------------------------------------------------------------------

int ListModel::TypeAheadColumn() const
{
    const int sorted = lazy_ ? lazy_->SortedBy().column : whole_.sort.column;
    return sorted >= 2 && sorted - 1 < columns_ ? sorted - 1 : std::min(1, columns_ - 1);
}

int ListModel::FindByPrefix(const QString& text, int from) const
{
    const int n = Count();
    const int column = TypeAheadColumn();
    if (n == 0 || text.isEmpty() || column < 1)
        return -1;
    PrefixSearch search;
    if (lazy_) {
        LazyRows& z = *lazy_;
        const PlacedTexts* texts = nullptr;
        if (column == z.TextsColumn() && z.Texts()) {
            texts = z.Texts();
            search.sorted = z.TextsOrder();
        } else {
            texts = z.ColumnTexts(column);
        }
        search.textOf = [&z, texts](int row) { return texts->At(size_t(z.Order()[size_t(row)])); };
        search.rows = z.KnownRows();
        if (z.ReadingKeys())
            search.more = [&z](int rows) {
                z.ReadKeys(rows);
                return z.KnownRows();
            };
    } else {
        if (whole_.sort.column - 1 == column && whole_.sort.kind == kTextKind)
            search.sorted = whole_.sort.descending ? -1 : 1;
        search.textOf = [this, column](int row) { return whole_.Cell(row, column); };
        search.rows = n;
    }
    return FindPrefix(search, text, std::clamp(from, 0, n - 1));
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
        lazy_->ColumnTexts(start.column());
    return QAbstractTableModel::match(start, role, value, hits, flags);
}

// ---- QAbstractItemModel ---------------------------------------------------------------------------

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
        if (!lazy_)
            return whole_.Cell(index.row(), index.column()).toString();
        if (const std::optional<QStringView> text = lazy_->HeldText(index.row(), index.column()))
            return text->toString();
        // Not read yet: read behind the scenes, and shown when it is.
        askedFirst_ = askedFirst_ < 0 ? index.row() : std::min(askedFirst_, index.row());
        askedLast_ = std::max(askedLast_, index.row());
        workSoon();
        return {};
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
