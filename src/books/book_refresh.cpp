#include "books/book_refresh.h"

#include "books/book_builder.h"
#include "books/book_queries.h"
#include "data/app_database.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace books {

const QString kCrosstabQueryName = QStringLiteral("cctrans");
const QString kBookFillingText = QStringLiteral("Идет заполнение отчета...");
const QString kTooManyDisciplinesQuestion = QStringLiteral(
    "К сожалению, нет возможности отобразить в книге регистрации список дисциплин с оценками, поскольку количество "
    "дисциплин слишком большое. Сформировать книгу регистрации без дисциплин и оценок?");

void StoreCrosstabQuery(const QString& jetText, const QStringList& headings)
{
    if (!AppDatabase) return;
    dao::Database& db = *AppDatabase;
    try {
        const auto defs = db.QueryDefs();
        for (const auto& q : defs)
            if (q.name == kCrosstabQueryName && q.sql == jetText) return;
        db.BeginTrans();
        try {
            for (auto it = defs.rbegin(); it != defs.rend(); ++it)
                if (it->name == kCrosstabQueryName) db.DeleteQueryDef(it->name);
            db.CreateQueryDef(kCrosstabQueryName, jetText, &headings);
            db.CommitTrans();
        } catch (...) {
            db.Rollback();
            throw;
        }
    } catch (const std::exception&) {
        // The saved query is kept as it was; nothing reads it.
    }
}

namespace {

void InstallToolTips(refbook::ListView& list, const BookColumnTable& table)
{
    auto shared = std::make_shared<BookColumnTable>(table);
    refbook::ListModel* model = list.Model();
    model->ToolTipFor = [shared, model](int row, int column) { return BookCellToolTip(*shared, *model, row, column); };
}

void SetupColumns(refbook::ListView& list, const BookColumnTable& table)
{
    list.SetupColumns(table.Captions(), table.Alignments());
    ResizeListViewColumns(list, table);
    list.setVisible(true);
}

}  // namespace

BookBuildResult RebuildBook(int kind, int groupId, refbook::ListView& list, BookColumnTable& table)
{
    BookBuildResult result;
    BookColumnTable next = BookColumns(kind);
    next.gradeFlags = table.gradeFlags;
    // The queries tick while they read; the rows are counted as they go into the list.
    // A window being opened is not shown yet: the dialog then belongs to the active window.
    QWidget* owner = list.window()->isVisible() ? list.window() : nullptr;
    ui::LongWork progress(kBookFillingText, 0, true, owner);
    try {
        if (!AppDatabase) throw dao::DaoError::Make(dao::err::ObjectClosed);
        dao::Database& db = *AppDatabase;
        // A query read on the work's own thread (the grades, the saved query's write) only looks
        // whether the work was cancelled; on the window's thread it lets the windows paint.
        const std::atomic<bool>& cancelled = progress.CancelFlag();
        const QThread* window = QThread::currentThread();
        dao::TickScope ticking(db, [&progress, &cancelled, window] {
            return QThread::currentThread() == window ? progress.Step(0) : !cancelled.load();
        });
        const BookBounds bounds = BoundsOf(kind);
        const BookFilter filter = MakeBookFilter(kind, groupId, bounds);
        const QString rowSql = StudentRowSql(kind);
        std::vector<BookPass> passes;
        BookGrades grades;
        std::vector<int> first;
        if (kind == 1) {
            first = ReadIds(db, BookMainSql(kind, filter.main));
            if (first.empty()) first = ReadIds(db, UngradedStudentsSql(kind, filter, false));
            passes.push_back({first, nullptr});
        } else {
            // The grade rows of a whole book are millions: read and put in the crosstab's order on
            // a thread of their own, while the windows paint and "Отмена" is taken.
            grades = ui::LongWork::Call([&db, kind, &filter] { return ReadBookGrades(db, kind, filter); });
            const bool graded = !grades.ids.empty();
            const bool refused = grades.headings.size() > kMaxGradeHeadings;
            if (graded && kind == 5 && !refused) {
                // A write to the file waits for the disk.
                const QString text = BookMainSql(kind, MakeBookFilter(kind, groupId, bounds, true).main).sql;
                ui::LongWork::Call([&text, &grades] { StoreCrosstabQuery(text, grades.headings); });
            }
            if (refused) {
                SetupColumns(list, next);
                table = next;
                if (ui::Dialogs::Message(kTooManyDisciplinesQuestion, ui::Buttons::YesNo, ui::Icon::Error, {}, nullptr,
                                         ui::Answer::OK, ui::SafeAnswer{ui::Answer::No}) !=
                    ui::Answer::Yes) {
                    result.outcome = BookBuildOutcome::Declined;
                    return result;
                }
                // The book's own students, by name, without grade columns.
                first = ReadIds(db, QStringLiteral("SELECT SPSTUD.ID AS id FROM (SPSTUD  INNER JOIN SPGRUP ON "
                                                   "SPSTUD.IDG = SPGRUP.IDG)  ") +
                                        filter.student + QStringLiteral(" ORDER BY SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH"));
                passes.push_back({first, nullptr});
            } else if (graded) {
                // The students without grade rows follow; the graded ones are listed already and
                // are skipped, so the book's whole student list serves as the second pass.
                SetGradeColumns(next, grades.headings);
                passes.push_back({grades.ids, &grades});
                passes.push_back({grades.students, nullptr});
            } else {
                passes.push_back({grades.students, nullptr});
            }
        }
        SetupColumns(list, next);
        table = next;
        InstallToolTips(list, table);
        list.setUpdatesEnabled(false);
        FillBookRows(*list.Model(), table, db, rowSql, passes,
                     [&progress](int done, int total) { return progress.Step(done, total); });
        list.setUpdatesEnabled(true);
    } catch (const dao::DaoError& e) {
        list.setUpdatesEnabled(true);
        list.Model()->Clear();
        if (progress.Cancelled()) {
            result.outcome = BookBuildOutcome::Cancelled;
            return result;
        }
        result.outcome = BookBuildOutcome::Failed;
        result.errorNumber = e.number();
        result.errorText = e.description();
    } catch (const std::exception& e) {
        list.setUpdatesEnabled(true);
        list.Model()->Clear();
        result.outcome = BookBuildOutcome::Failed;
        result.errorNumber = 3000;
        result.errorText = QString::fromUtf8(e.what());
    }
    return result;
}

}  // namespace books
