#include "refbook/reference_delete.h"

#include "data/app_database.h"
#include "data/log.h"
#include "platform/dao/dao_error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"

#include <algorithm>

namespace refbook {

namespace {

const QString kMoreRows = QStringLiteral("\r\n\r\nУдалить остальные выделенные строки?");
const QString kDeletingText = QStringLiteral("Идет удаление строк...");

int chunkRows = 5000;

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// A failed write: Jet's number and the description, as the messages show them.
struct Failure {
    int number = 0;  // 0: not the database's error
    QString description;
    QString Text() const { return number ? QString::number(number) + QLatin1Char(' ') + description : description; }
};

Failure FailureOf(const dao::DaoError& e) { return {e.number(), e.description()}; }
Failure FailureOf(const std::exception& e) { return {0, QString::fromUtf8(e.what())}; }

// Failures of the disk or the file, or of the transaction itself: the rows after the failing one
// would fail the same way, so the chunk is undone and the deletion stops.
bool EndsTheChunk(const Failure& f)
{
    return f.number == dao::err::DiskFull || f.number == dao::err::DiskOrNetwork ||
           f.number == dao::err::NotInTransaction || f.number == dao::err::ObjectClosed || f.number == 0;
}

// The writes of one deletion, in chunks: each chunk is one transaction, and a row of several
// statements a savepoint in it, so that a row whose statements fail leaves the rows before it.
// The statements are the connection's cached ones, bound anew for every row.
class ChunkWriter {
public:
    enum class Result { Written, RowFailed, ChunkFailed };

    explicit ChunkWriter(int rowsPerChunk)
        : rowsPerChunk_(std::max(1, rowsPerChunk)), baseLevel_(AppDatabase ? AppDatabase->TransactionLevel() : 0)
    {
    }
    // Only when an exception passes through is a chunk still open: what was not committed is
    // not kept.
    ~ChunkWriter() { Undo(); }
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Runs the row's statements, each with the id bound; `counts`: the row counts as deleted when
    // the last statement removed a row. The chunk is committed once it is full.
    // RowFailed: the row's own writes were undone, the chunk's other rows stand;
    // ChunkFailed: the chunk's rows were undone (LastFailure() says why, FirstRowOfChunk()
    // where the chunk began).
    Result Write(const std::vector<QString>& statements, int id, bool counts, int rowIndex)
    {
        if (!AppDatabase) {
            failure_ = {dao::err::ObjectClosed, dao::ErrorDescription(dao::err::ObjectClosed)};
            return Result::ChunkFailed;
        }
        // A row of several statements has a savepoint of its own; a single statement that fails
        // is undone by the database by itself.
        const bool savepoint = statements.size() > 1;
        try {
            if (!open_) {
                firstRow_ = rowIndex;
                AppDatabase->BeginTrans();
                open_ = true;
                pendingDeleted_ = pendingRows_ = 0;
            }
            if (savepoint)
                AppDatabase->BeginTrans();
        } catch (const dao::DaoError& e) {
            return Abandon(FailureOf(e));
        } catch (const std::exception& e) {
            return Abandon(FailureOf(e));
        }
        int affected = 0;
        try {
            for (const QString& sql : statements) {
                AppDatabase->Execute(sql, {dao::FieldValue(id)});
                affected = AppDatabase->RecordsAffected();
            }
            if (savepoint)
                AppDatabase->CommitTrans();
        } catch (const std::exception& e) {
            const auto* dao = dynamic_cast<const dao::DaoError*>(&e);
            failure_ = dao ? FailureOf(*dao) : FailureOf(e);
            // A failure that took the transaction with it counts as one of the chunk.
            if (EndsTheChunk(failure_) || AppDatabase->TransactionLevel() <= baseLevel_)
                return Abandon(failure_);
            if (savepoint) {
                try {
                    AppDatabase->Rollback();
                } catch (const dao::DaoError& undo) {
                    WriteLog(QStringLiteral("Удаление строк: ") + failure_.Text() + QStringLiteral("; ") +
                             FailureOf(undo).Text());
                    return Abandon(failure_);
                }
            }
            return Result::RowFailed;
        }
        ++pendingRows_;
        if (counts && affected > 0)
            ++pendingDeleted_;
        if (pendingRows_ >= rowsPerChunk_ && !Commit())
            return Result::ChunkFailed;
        return Result::Written;
    }

    // Commits the open chunk (nothing when none is open). False when the commit failed: the
    // chunk is then undone.
    bool Commit()
    {
        if (!open_)
            return true;
        try {
            AppDatabase->CommitTrans();
        } catch (const dao::DaoError& e) {
            Abandon(FailureOf(e));
            return false;
        } catch (const std::exception& e) {
            Abandon(FailureOf(e));
            return false;
        }
        open_ = false;
        deleted_ += pendingDeleted_;
        pendingDeleted_ = pendingRows_ = 0;
        return true;
    }

    // Whether the next row written fills the chunk and commits it.
    bool NextRowCommits() const { return pendingRows_ + 1 >= rowsPerChunk_; }
    int Deleted() const { return deleted_; }  // rows deleted in committed chunks
    const Failure& LastFailure() const { return failure_; }
    int FirstRowOfChunk() const { return firstRow_; }

private:
    Result Abandon(const Failure& f)
    {
        failure_ = f;
        Undo();
        return Result::ChunkFailed;
    }

    // Undoes every level the open chunk opened; the database may have undone it already.
    void Undo()
    {
        pendingDeleted_ = pendingRows_ = 0;
        if (!open_)
            return;
        open_ = false;
        while (AppDatabase && AppDatabase->TransactionLevel() > baseLevel_) {
            try {
                AppDatabase->Rollback();
            } catch (const dao::DaoError& e) {
                if (e.number() != dao::err::NotInTransaction)
                    WriteLog(QStringLiteral("Удаление строк: откат не выполнен: ") + FailureOf(e).Text());
                break;
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("Удаление строк: откат не выполнен: ") + FailureOf(e).Text());
                break;
            }
        }
    }

    int rowsPerChunk_;
    int baseLevel_;
    bool open_ = false;
    int firstRow_ = 0;
    int pendingRows_ = 0;
    int pendingDeleted_ = 0;
    int deleted_ = 0;
    Failure failure_;
};

QString CountFailedText(const QString& rowText)
{
    return QStringLiteral("Невозможно удалить строку ") + Quoted(rowText) +
           QStringLiteral(", так как не удалось проверить, используется ли она в других справочниках.");
}

}  // namespace

int DeleteChunkRows() { return chunkRows; }
void SetDeleteChunkRows(int rows) { chunkRows = std::max(1, rows); }

QString ReferringCaption(const QString& table, QString& previous)
{
    for (int k = 0; k < int(app::TableName.size()); ++k) {
        if (app::TableName[size_t(k)] == table) {
            previous = app::CatalogueWindowCaption(k);
            break;
        }
    }
    return previous;
}

DeleteRequest MakeDeleteRequest(int windowKind, bool lowerList, const TableDescriptor& descriptor)
{
    DeleteRequest r;
    r.windowKind = windowKind;
    r.lowerList = lowerList;
    r.table = windowKind == 0 && !lowerList ? QStringLiteral("SPSTUD") : app::CatalogueTableName(windowKind);
    r.keyField = lowerList ? app::CatalogueDetailKeyField(windowKind) : app::CatalogueKeyField(windowKind);
    r.referringTables = descriptor.referringTables;
    r.referringFields = descriptor.referringFields;
    return r;
}

std::optional<DeleteOutcome> DeleteRows(const DeleteRequest& request, const std::vector<DeleteRow>& rows,
                                        const RowText& rowText)
{
    if (rows.empty())
        return std::nullopt;
    int selected = int(rows.size());
    const QString question =
        QStringLiteral("Удалить выделенн") + (selected < 2 ? QStringLiteral("ую строку?") : QStringLiteral("ые строки?"));
    if (ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Warning, {}, request.window, ui::Answer::No,
                             ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes)
        return std::nullopt;
    shell::SetStatusText(kDeletingText);

    DeleteOutcome out;
    const int kind = request.windowKind;
    const bool studentRows = kind == 0 || kind == 3;
    QString caption;  // the caption of the referring table found last
    const QString rowDelete = QStringLiteral("DELETE * From ") + request.table + QStringLiteral(" WHERE ((") +
                              request.keyField + QStringLiteral(")=?);");
    // The reference counts, one statement per referring table, bound anew for every row.
    QStringList countQueries;
    const int references = std::min(request.referringTables.size(), request.referringFields.size());
    for (int i = 0; i < references; ++i)
        countQueries << QStringLiteral("SELECT Count(") + request.referringFields[i] + QStringLiteral(") AS [CountID] From ") +
                            request.referringTables[i] + QStringLiteral(" WHERE (((") + request.referringFields[i] +
                            QStringLiteral(")=?));");
    auto textOf = [&rowText](const DeleteRow& row) { return rowText ? rowText(row) : row.text; };

    ui::LongWork progress(kDeletingText, int(rows.size()), true, request.window);
    ChunkWriter writer(DeleteChunkRows());
    bool stop = false;
    // A write that failed with the chunk it belonged to: the rows from the chunk's first one on
    // are still in the file, and nothing more is deleted.
    auto chunkFailed = [&] {
        stop = true;
        out.changed = true;
        const DeleteRow& first = rows[size_t(writer.FirstRowOfChunk())];
        ui::Dialogs::Message(QStringLiteral("Не удалось удалить строку ") + Quoted(textOf(first)) +
                                 QStringLiteral(" и следующие за ней выделенные строки. Удаление остановлено. ") +
                                 writer.LastFailure().Text(),
                             ui::Buttons::OK, ui::Icon::Warning);
    };
    // Every message comes with the rows deleted so far committed: no question waits with a
    // transaction open, and the rows deleted before the user stops stay deleted.
    auto message = [&](const QString& text, ui::Buttons buttons, ui::Answer defaultButton,
                       ui::SafeAnswer safe) -> std::optional<ui::Answer> {
        if (!writer.Commit()) {
            chunkFailed();
            return std::nullopt;
        }
        return ui::Dialogs::Message(text, buttons, ui::Icon::Warning, {}, nullptr, defaultButton, safe);
    };
    // Tells why the row stays. With more rows selected the user may go on with them (Yes) or stop
    // (No).
    auto refuse = [&](const QString& text, int others) {
        const std::optional<ui::Answer> a =
            others > 1 ? message(text + kMoreRows, ui::Buttons::YesNo, ui::Answer::No, ui::SafeAnswer{ui::Answer::No})
                       : message(text, ui::Buttons::OK, ui::Answer::OK, ui::SafeAnswer{ui::Answer::OK});
        if (!a || (others > 1 && *a == ui::Answer::No))
            stop = true;
        else
            --selected;
    };
    auto write = [&](const std::vector<QString>& statements, const DeleteRow& row, size_t index, bool counts) {
        out.changed = true;
        switch (writer.Write(statements, row.id, counts, int(index))) {
        case ChunkWriter::Result::Written: break;
        case ChunkWriter::Result::RowFailed:
            refuse(QStringLiteral("Не удалось удалить строку ") + Quoted(textOf(row)) + QStringLiteral(". ") +
                       writer.LastFailure().Text(),
                   selected);
            break;
        case ChunkWriter::Result::ChunkFailed: chunkFailed(); break;
        }
    };

    for (size_t index = 0; index < rows.size() && !stop; ++index) {
        // "Отмена" stops between rows; the rows deleted before stay deleted. The windows paint
        // before a commit, whose wait for the disk would otherwise add to theirs.
        if (!(writer.NextRowCommits() ? progress.StepBeforeLongCall(int(index)) : progress.Step(int(index))))
            break;
        const DeleteRow& row = rows[index];
        if (out.firstIndex == 0)
            out.firstIndex = row.position;
        bool skip = false;
        bool withGrades = false;  // a student deleted together with the final grades

        if (!request.lowerList) {
            for (int i = 0; i < references && !skip && !stop; ++i) {
                const QString& table = request.referringTables[i];
                if (table.isEmpty())
                    continue;
                const QString refCaption = ReferringCaption(table, caption);
                const auto count = TryGetSqlValue(countQueries[i], QStringLiteral("CountID"), {dao::FieldValue(row.id)});
                // A count that cannot be read never lets a row go.
                if (!count || count->isNull()) {
                    skip = true;
                    refuse(CountFailedText(textOf(row)), selected);
                    break;
                }
                if (count->toLong() > 0) {
                    skip = true;
                    if (!studentRows) {
                        refuse(QStringLiteral("Невозможно удалить строку ") + Quoted(textOf(row)) +
                                   QStringLiteral(", так как она используется в справочнике ") + Quoted(refCaption) +
                                   QLatin1Char('.'),
                               selected);
                        break;
                    }
                    // "Cтрока" begins with a Latin C, as the message always read.
                    const std::optional<ui::Answer> a = message(
                        QStringLiteral("Cтрока ") + Quoted(textOf(row)) + QStringLiteral(" используется в справочнике ") +
                            Quoted(refCaption) + QStringLiteral(". Все равно удалить?"),
                        ui::Buttons::YesNo, ui::Answer::No, ui::SafeAnswer{ui::Answer::No});
                    if (!a)
                        break;
                    if (*a != ui::Answer::Yes) {
                        --selected;
                        break;
                    }
                    skip = false;
                    withGrades = true;
                    continue;
                }
                if (kind == 6) {
                    const auto ocen = TryGetSqlValue(QStringLiteral("select ocen from spball where idb=?;"),
                                                     QStringLiteral("ocen"), {dao::FieldValue(row.id)});
                    if (!ocen) {
                        skip = true;
                        refuse(CountFailedText(textOf(row)), selected);
                        break;
                    }
                    static const QStringList base = {QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                                                     QStringLiteral("+"), QStringLiteral("x"), QStringLiteral("х")};
                    if (base.contains(ocen->toString())) {
                        skip = true;
                        refuse(QStringLiteral("Невозможно удалить строку ") + Quoted(textOf(row)) +
                                   QStringLiteral(", так как она является базовой."),
                               selected);
                        break;
                    }
                }
            }
        }
        if (stop || skip)
            continue;

        if (kind == 21 && !request.lowerList) {
            // A receipt goes only with all its blanks; issued or written-off blanks keep it.
            const auto issued = TryGetSqlValue(QStringLiteral("select count(idbl) as d from blank where idbd = ? and status<>0;"),
                                               QStringLiteral("d"), {dao::FieldValue(row.id)});
            if (!issued || issued->isNull()) {
                refuse(CountFailedText(textOf(row)), selected);
                continue;
            }
            const QString blanksDelete = QStringLiteral("DELETE * From blank WHERE idbd =? and status=0;");
            // The receipt leaves the selection whatever becomes of it.
            const int others = selected;
            out.changed = true;
            if (issued->toLong() > 0) {
                const std::optional<ui::Answer> a = message(
                    QStringLiteral("Невозможно удалить выбранный документ прихода, так как он содержит номера выданных либо "
                                   "списанных бланков. Удалить номера бланков со статусом \"Не выдан\"?"),
                    ui::Buttons::YesNo, ui::Answer::No, ui::SafeAnswer{ui::Answer::No});
                if (!a)
                    continue;
                if (*a == ui::Answer::Yes)
                    write({blanksDelete}, row, index, false);
            } else {
                // The receipt counts as deleted when it is gone with its blanks.
                write({blanksDelete, QStringLiteral("DELETE * From BLANK_DOC WHERE idbd =?;")}, row, index, true);
            }
            selected = others - 1;
            continue;
        }

        std::vector<QString> statements;
        if (withGrades)
            statements.push_back(QStringLiteral("DELETE * From exam WHERE id=?;"));
        statements.push_back(rowDelete);
        write(statements, row, index, true);
    }
    if (!writer.Commit())
        chunkFailed();
    out.deleted = writer.Deleted();
    return out;
}

void DeleteSelectedRows(ReferenceWindow& window, ListView& list)
{
    if (list.Count() == 0)
        return;
    const bool lower = &list == window.Спр2;
    std::vector<DeleteRow> rows;
    const std::vector<int> selected = list.SelectedRows();
    rows.reserve(selected.size());
    for (int r : selected)
        rows.push_back(DeleteRow{int(KeyToId(dao::FieldValue(list.Key(r))).toLong()), QString(), r + 1});
    if (rows.empty())
        return;  // nothing selected: nothing to ask about
    // A row's text is read when a message names it (before any row is deleted from the list).
    const RowText textOf = [&list](const DeleteRow& row) { return list.SubItem(row.position - 1, 1); };
    DeleteRequest request = MakeDeleteRequest(window.WindowKind, lower, window.Descriptor);
    request.window = &window;
    const std::optional<DeleteOutcome> out = DeleteRows(request, rows, textOf);
    list.setFocus();
    if (!out)
        return;
    if (out->changed) {
        const int kind = window.WindowKind;
        int first = out->firstIndex;
        auto reselect = [&first](ListView& l) {
            if (first > l.Count())
                first = l.Count();
            l.SetMultiSelect(false);
            if (first > 0) {
                // The place, for the row that stands there once the list is in its order.
                l.SelectPlace(first - 1);
                l.EnsureVisible(first - 1);
            }
            l.viewport()->update();
            l.SetMultiSelect(true);
        };
        if (!lower) {
            window.Ref();
            reselect(list);
            if (kind == 21)
                window.LoadDetailList();
        } else {
            window.LoadDetailList();
            reselect(list);
        }
    }
    window.ShowResultStatus(QStringLiteral("Удалено строк: ") + QString::number(out->deleted));
}

}  // namespace refbook
