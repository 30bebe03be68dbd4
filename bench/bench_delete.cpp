// Deleting 60 000 students of one group in the students window as the user does it: every row
// selected with Ctrl+A, the Delete key, the question answered, until the window shows the emptied
// list; against the same rows deleted by one raw SQL DELETE in one transaction. The group is filled
// again before every repetition, outside the timing.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include "stall_meter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDate>
#include <QKeyEvent>

#include <memory>

namespace {

// Besides the row count, this is the modulus of the surnames in Refill. It shares no factor with
// 7919, so every student gets a different surname; a multiple of 7919 here would make them repeat.
constexpr int kStudents = 60000;

// A database of the program's schema with one group, refilled with kStudents students on demand.
class DeleteFile {
public:
    DeleteFile()
    {
        // On failure the constructor leaves group_ at 0, which Refill turns into false, so the
        // benchmarks stop with an error instead of running.
        if (!CreateNewDatabase(path_, 1))
            return;
        app::BuildAllCatalogues();
        AppDatabase->Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"),
                             {dao::FieldValue(QStringLiteral("ААА-удаление")), dao::FieldValue(QStringLiteral("ААА-удаление"))});
        // Max(IDG) stands for the group inserted just above, so nothing else may add a group
        // between the two statements.
        group_ = GetSqlValue(QStringLiteral("SELECT Max(IDG) AS m FROM SPGRUP"), QStringLiteral("m")).toLong();
        db_ = AppDatabase;
    }

    // The file made AppDatabase and its group filled anew; false when that failed.
    bool Refill()
    {
        if (path_.isEmpty() || group_ == 0)
            return false;
        // A connection closed since the last call is opened again from the same path; an open one
        // is kept.
        if (!db_ || !db_->IsOpen())
            db_ = dao::Database::Open(path_, true);
        // The baseline takes its handle from AppDatabase after this call, so it must point at this
        // file again even if other code replaced it.
        AppDatabase = db_;
        sqlite3* db = db_->Handle();
        // One transaction around all the inserts; without it SQLite would commit each row
        // separately.
        bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(db,
                                      "INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, D_R, REGNOM, DIPL, typeDoc, OTL) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)",
                                      -1, &st, nullptr) == SQLITE_OK;
        // Captures st by value, so it has to follow the prepare. SQLITE_TRANSIENT makes SQLite
        // copy the bytes, because u is gone when the lambda returns.
        auto text = [st](int i, const QString& t) {
            const QByteArray u = t.toUtf8();
            sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        };
        for (int i = 1; ok && i <= kStudents; ++i) {
            sqlite3_bind_int(st, 1, group_);
            // Steps through the surnames out of order: i = 1 gives 7919, i = 8 gives 63352 % 60000
            // = 3352, i = 60000 gives 0.
            text(2, QStringLiteral("Фамилия%1").arg((qint64(i) * 7919) % kStudents));
            text(3, QStringLiteral("Имя%1").arg(i % 300));
            text(4, QStringLiteral("Отчество%1").arg(i % 200));
            text(5, QDate(1990, 1, 1).addDays(i % 5000).toString(Qt::ISODate));
            text(6, QString::number(i));
            text(7, QStringLiteral("ЖБ %1").arg(i, 7, 10, QLatin1Char('0')));
            sqlite3_bind_int(st, 8, i % 5);
            // A failed insert clears ok, which ends the loop and selects ROLLBACK below.
            ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // The call stands left of "&& ok" so that ROLLBACK is run even when ok is false, and a
        // successful ROLLBACK still yields false.
        ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        // Nothing here deletes old rows: with 10 left over from an earlier run the count would be
        // 60010 and the refill would fail.
        return ok && Students() == kStudents;
    }

    int Students() const
    {
        return GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD WHERE IDG=?"), QStringLiteral("n"),
                           {dao::FieldValue(group_)})
            .toLong();
    }
    int Group() const { return group_; }

private:
    QString path_;
    int group_ = 0;
    std::shared_ptr<dao::Database> db_;
};

DeleteFile& TheFile()
{
    // Built on first use and shared by both benchmarks, so they delete from the same group of the
    // same file.
    static DeleteFile f;
    return f;
}

// sendEvent delivers directly instead of queueing, so the widget's key handlers have returned
// before this function does.
void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

void BM_DeleteRows60k(benchmark::State& state)
{
    DeleteFile& f = TheFile();
    StallMeter stalls;
    for (auto _ : state) {
        state.PauseTiming();
        if (!f.Refill()) {
            state.SkipWithError("the students could not be written");
            break;
        }
        platform::WriteSetting(QStringLiteral("User"), QStringLiteral("DG3"), QStringLiteral("0"));
        app::CurSpravKind = 3;
        auto window = std::make_unique<refbook::ReferenceWindow>();
        window->resize(1200, 700);
        window->show();
        QApplication::processEvents();
        refbook::ListView* list = window->Спр;
        list->Model()->FinishLoading();  // the user waits for the whole list before Ctrl+A
        QApplication::processEvents();
        list->setFocus();
        ui::Dialogs::ClearScript();
        // Queued before Delete is pressed, since nobody is there to answer the question.
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        stalls.Start();
        state.ResumeTiming();

        Press(list, Qt::Key_A, Qt::ControlModifier);
        Press(list, Qt::Key_Delete);
        QApplication::processEvents();
        // Renders the window at once, so the time includes drawing the emptied list.
        window->grab();

        state.PauseTiming();
        stalls.Stop();
        // Checks the table, the list and the dialogs: exactly one may have appeared, the question
        // itself. Must be worked out before window.reset(), which destroys list.
        const bool right = f.Students() == 0 && list->Count() == 0 && ui::Dialogs::Shown().size() == 1;
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
        if (!right) {
            state.SkipWithError("the rows were not all deleted");
            break;
        }
    }
    state.counters["rows"] = kStudents;
    stalls.Report(state);
}
BENCHMARK(BM_DeleteRows60k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows by one DELETE in one transaction, through raw sqlite3.
void BM_DeleteRows60k_Baseline(benchmark::State& state)
{
    DeleteFile& f = TheFile();
    for (auto _ : state) {
        state.PauseTiming();
        if (!f.Refill()) {
            state.SkipWithError("the students could not be written");
            break;
        }
        sqlite3* db = AppDatabase->Handle();
        sqlite3_stmt* st = nullptr;
        // Prepared and bound while the clock is stopped; only BEGIN, the DELETE and COMMIT are
        // timed.
        sqlite3_prepare_v2(db, "DELETE FROM SPSTUD WHERE IDG=?", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, f.Group());
        state.ResumeTiming();

        bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;

        state.PauseTiming();
        sqlite3_finalize(st);
        ok = ok && f.Students() == 0;
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the raw DELETE failed");
            break;
        }
    }
    state.counters["rows"] = kStudents;
}
BENCHMARK(BM_DeleteRows60k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
