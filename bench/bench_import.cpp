// The import of 10 000 students with every caption of the students' set, from .ods under the
// OpenOffice.org rules and from .xlsx under the Microsoft rules: loading, check and import, against
// one read of the sheet's texts plus a raw sqlite3 insert of the same rows in one transaction.
//
//   blankor_bench --benchmark_filter='ImportStudents10k'
//
// The check and import of 10 000 disciplines into a table that holds 10 000 already, against the
// same rows' keys read once raw, compared in memory and inserted with one prepared statement in
// one transaction.
//
//   blankor_bench --benchmark_filter='ImportDisciplines10k'
#include "data/app_database.h"
#include "data/create_database.h"
#include "import/import_engine.h"
#include "import/import_window.h"
#include "platform/dao/database.h"
#include "platform/office/office.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Times two imports, students from generated spreadsheets and disciplines from rows in memory,
// beside plain sqlite3 versions of each. ImportFiles and DisciplineFile are built once, on first
// use, and each creates its own database. The student benchmarks reach theirs through the global
// AppDatabase, while the discipline database is held by its fixture and swapped in for the length
// of one benchmark. Imported rows are deleted with timing paused, so the iterations start from the
// same table contents.
constexpr int kStudents = 10000;

// Writes the same student table as an .ods and an .xlsx file in a temporary folder, which
// QTemporaryDir removes when the static object is destroyed. ok becomes true after both files are
// saved; an office::Error leaves it false and the student benchmarks skip.
struct ImportFiles {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/blankor-bench-import-XXXXXX")};
    QString ods, xlsx;
    bool ok = false;

    ImportFiles()
    {
        QString path;
        if (!CreateNewDatabase(path, 1))
            return;
        app::BuildAllCatalogues();
        AppDatabase->Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
        const import::ImportColumnSet set = import::BuildImportColumnSet(3);
        office::Block block;
        office::Row header;
        // The header row and the data rows below are both built in the order of the column set, so
        // a cell's position is what ties it to its caption.
        for (const QString& c : set.ImportCaptions)
            header.emplace_back(c);
        block.push_back(header);
        for (int r = 0; r < kStudents; ++r) {
            office::Row row;
            for (int k = 0; k < set.size(); ++k) {
                const QString& field = set.ImportFields[k];
                // The order of these tests matters: fields with a branch of their own come before
                // the lookup-table test, which would leave them blank. The group text joins the
                // NAIM and NAIMKZ inserted above. Birth dates repeat after 3000 rows, and numbers
                // run from 2000 to 2019. Blank cells are still appended to keep the columns
                // aligned. Other fields get their column and row, such as "Текст 5-12".
                if (field == QLatin1String("IDG"))
                    row.emplace_back("Б 31(Б 31 кз)");
                else if (field == QLatin1String("pol"))
                    row.emplace_back(r % 2 ? "Мужской" : "Женский");
                else if (field == QLatin1String("D_R"))
                    row.emplace_back(QDate(1995, 1, 1).addDays(r % 3000));
                else if (set.ImportSortKinds[k] == import::kSortNumber)
                    row.emplace_back(2000 + r % 20);
                else if (field == QLatin1String("typedoc"))
                    row.emplace_back("Аттестат");
                else if (!set.ImportLookupTables[k].isEmpty() || field == QLatin1String("Dat"))
                    row.emplace_back();
                else
                    row.emplace_back(QStringLiteral("Текст %1-%2").arg(k).arg(r));
            }
            block.push_back(std::move(row));
        }
        try {
            for (const QString& ext : {QStringLiteral("ods"), QStringLiteral("xlsx")}) {
                auto doc = office::Current().NewSpreadsheet();
                // The whole block, header plus 10000 rows, is handed over in one call starting at
                // the first cell.
                doc->SheetAt(0).SetValues(1, 1, block);
                const QString file = dir.path() + QStringLiteral("/students.") + ext;
                doc->SaveAs(file);
                doc->Close();
                (ext == QLatin1String("ods") ? ods : xlsx) = file;
            }
            ok = true;
        } catch (const office::Error&) {
        }
    }
};

ImportFiles& Files()
{
    static ImportFiles f;
    return f;
}

// Empties the student table of whichever database AppDatabase points to, so it relies on the
// discipline benchmarks putting the previous one back.
void ClearStudents()
{
    AppDatabase->Execute(QStringLiteral("DELETE FROM SPSTUD"));
}

void BM_ImportStudents10k(benchmark::State& state)
{
    ImportFiles& f = Files();
    if (!f.ok) {
        state.SkipWithError("no office");
        return;
    }
    // Argument 0 selects the .ods file with the OpenOffice.org rules, argument 1 the .xlsx file
    // with the Microsoft rules. The two globals below must be set before the window is created and
    // loaded.
    const bool calc = state.range(0) == 0;
    app::UseOpenOffice = calc;
    app::CurSpravKind = 3;
    for (auto _ : state) {
        // The path is queued ahead of Load so that loading can go on without a person choosing a
        // file.
        ui::Dialogs::QueueFile(calc ? f.ods : f.xlsx);
        import::ImportWindow window(nullptr);
        if (!window.Load()) {
            state.SkipWithError("load failed");
            return;
        }
        // Calls the window's own handlers in the order of use, the check first and then the
        // import, so the measured path includes the window's work.
        window.CheckIt_Click();
        window.OKButton_Click();
        // Clearing the table and the dialog script is not timed. The window itself is destroyed at
        // the end of the loop body, after timing resumes, so its teardown is counted.
        state.PauseTiming();
        ClearStudents();
        ui::Dialogs::ClearScript();
        state.ResumeTiming();
    }
    state.SetLabel(calc ? ".ods, Calc rules" : ".xlsx, Excel rules");
}
BENCHMARK(BM_ImportStudents10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportStudents10k_Baseline(benchmark::State& state)
{
    ImportFiles& f = Files();
    if (!f.ok) {
        state.SkipWithError("no office");
        return;
    }
    const import::ImportColumnSet set = import::BuildImportColumnSet(3);
    QStringList fields;
    for (const QString& field : set.ImportFields)
        fields << field;
    // Builds one placeholder per field: a first "?" and then ",?" repeated size - 1 times, so
    // three fields give (?,?,?). The field list must not be empty.
    QString sql = QStringLiteral("INSERT INTO SPSTUD (%1) VALUES (?%2)").arg(fields.join(QLatin1Char(',')), QStringLiteral(",?").repeated(fields.size() - 1));
    const QByteArray insert = sql.toUtf8();
    for (auto _ : state) {
        // Opening and reading the file is inside the timed loop, because the import it is compared
        // with loads the file in each iteration too.
        auto doc = office::Current().OpenSpreadsheet(state.range(0) == 0 ? f.ods : f.xlsx);
        office::Sheet& sheet = doc->SheetAt(0);
        const std::vector<QStringList> texts = sheet.Texts(sheet.UsedRange());
        doc->Close();
        sqlite3* db = AppDatabase->Handle();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, insert.constData(), -1, &stmt, nullptr);
        // Starts at 1 because row 0 holds the captions.
        for (size_t r = 1; r < texts.size(); ++r) {
            for (int k = 0; k < fields.size(); ++k) {
                // value(k) gives an empty string when a row is shorter than the field list, so a
                // short row needs no check. The texts are stored as read, with no lookup or
                // conversion.
                const QByteArray v = texts[r].value(k).toUtf8();
                // SQLite numbers parameters from 1, hence k + 1. The bytes are copied at once
                // because v lasts for one pass of the loop.
                sqlite3_bind_text(stmt, k + 1, v.constData(), v.size(), SQLITE_TRANSIENT);
            }
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        ClearStudents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportStudents10k_Baseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kDisciplines = 10000;

// A database whose SPPRED holds 10 000 disciplines, and 10 000 new ones to import.
struct DisciplineFile {
    std::shared_ptr<dao::Database> db;
    int lastKept = 0;  // the highest key of the table's own rows
    QVector<import::ImportListRow> rows;

    DisciplineFile()
    {
        const std::shared_ptr<dao::Database> previous = AppDatabase;
        QString path;
        if (!CreateNewDatabase(path, 1))
            return;
        app::BuildAllCatalogues();
        db = AppDatabase;
        db->BeginTrans();
        for (int i = 0; i < kDisciplines; ++i)
            db->Execute(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ, isNotPred) VALUES (?, ?, False)"),
                        {dao::FieldValue(QStringLiteral("Дисциплина %1").arg(i)),
                         dao::FieldValue(QStringLiteral("Пән %1").arg(i))});
        db->CommitTrans();
        // Must be read after the table's own rows are committed and before an import runs: cleanup
        // deletes whatever has a higher key.
        lastKept = GetSqlValue(QStringLiteral("SELECT Max(IDD) AS m FROM SPPRED"), QStringLiteral("m")).toLong();
        for (int i = 0; i < kDisciplines; ++i) {
            import::ImportListRow row;
            // The first data row has sheet row 2, as row 1 would hold the captions.
            row.sheetRow = i + 2;
            // The generated names begin differently from those already in the table, so the two
            // series do not collide. Every tenth row, 1000 of 10000, carries text in the third
            // cell.
            row.cells << QStringLiteral("Новая дисциплина %1").arg(i) << QStringLiteral("Жаңа пән %1").arg(i)
                      << (i % 10 == 0 ? QStringLiteral("Заголовок раздела") : QString());
            rows.push_back(row);
        }
        AppDatabase = previous;
    }
};

DisciplineFile& Disciplines()
{
    static DisciplineFile f;
    return f;
}

// Makes the discipline database the current one for a scope. The member is initialized before the
// constructor body runs, so previous holds the old pointer, and the destructor restores it however
// the benchmark ends.
struct UseDisciplineFile {
    std::shared_ptr<dao::Database> previous = AppDatabase;
    UseDisciplineFile() { AppDatabase = Disciplines().db; }
    ~UseDisciplineFile() { AppDatabase = previous; }
};

void RemoveImportedDisciplines()
{
    // Goes through the fixture's own pointer and not AppDatabase, so the baseline can call it
    // without switching databases.
    Disciplines().db->Execute(QStringLiteral("DELETE FROM SPPRED WHERE IDD > ?"), {dao::FieldValue(Disciplines().lastKept)});
}

void BM_ImportDisciplines10k(benchmark::State& state)
{
    // The first call builds the fixture, which keeps the 10000 inserts of its setup out of the
    // timed loop.
    if (!Disciplines().db) {
        state.SkipWithError("no database");
        return;
    }
    UseDisciplineFile use;
    import::ImportContext ctx;
    ctx.code = 2;
    ctx.set = import::BuildImportColumnSet(2);
    // Reads the field types from AppDatabase, so the switch above has to be in force already.
    ctx.fieldTypes = import::TargetFieldTypes(*AppDatabase, import::ImportTableOf(2), ctx.set);
    int imported = 0;
    for (auto _ : state) {
        // The check and the import work on the same copy, so what the check writes into the rows
        // is there for the import, while the fixture's rows stay as they were for the next
        // iteration.
        QVector<import::ImportListRow> rows = Disciplines().rows;
        const import::PassResult check = import::CheckImportRows(*AppDatabase, ctx, rows);
        const import::PassResult done = import::ImportRowsPass(*AppDatabase, ctx, rows, {});
        imported = done.count;
        state.PauseTiming();
        RemoveImportedDisciplines();
        state.ResumeTiming();
        // Marks the check's count as used, so the compiler cannot drop it as a dead value.
        benchmark::DoNotOptimize(check.count);
    }
    // Reports the count of the last iteration; the baseline sets a counter of the same name, so
    // the two can be compared.
    state.counters["rows"] = imported;
}
BENCHMARK(BM_ImportDisciplines10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportDisciplines10k_Baseline(benchmark::State& state)
{
    if (!Disciplines().db) {
        state.SkipWithError("no database");
        return;
    }
    sqlite3* db = Disciplines().db->Handle();
    int imported = 0;
    for (auto _ : state) {
        // The sets are rebuilt in each iteration because reading the existing keys belongs to the
        // measured work.
        QSet<QString> names, kazakh;
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "SELECT NAIM, NAIMKZ FROM SPPRED", -1, &read, nullptr);
        while (sqlite3_step(read) == SQLITE_ROW) {
            // Keys are upper-cased by Qt, which handles Cyrillic and Kazakh letters; SQLite's
            // built-in UPPER changes ASCII letters alone.
            names.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, 0))).toUpper());
            kazakh.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, 1))).toUpper());
        }
        sqlite3_finalize(read);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO SPPRED (NAIM, NAIMKZ, isNotPred) VALUES (?, ?, ?)", -1, &insert, nullptr);
        imported = 0;
        for (const import::ImportListRow& row : Disciplines().rows) {
            const QString name = row.cells[0].trimmed(), kz = row.cells[1].trimmed();
            // A row is passed over when either its name or its Kazakh name is already known, even
            // if the other one is new.
            if (names.contains(name.toUpper()) || kazakh.contains(kz.toUpper()))
                continue;
            // Accepted names join the sets at once, so a later row repeating one of them in the
            // same input is caught as well.
            names.insert(name.toUpper());
            kazakh.insert(kz.toUpper());
            const QByteArray a = name.toUtf8(), b = kz.toUtf8();
            sqlite3_bind_text(insert, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            // A yes in the third cell is stored as -1 and a no as 0.
            sqlite3_bind_int(insert, 3, import::ImportYesNo(row.cells[2]) ? -1 : 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            ++imported;
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Deletion is not timed and brings the table back to its own rows; otherwise the next
        // iteration would find all the names present and insert nothing.
        state.PauseTiming();
        RemoveImportedDisciplines();
        state.ResumeTiming();
    }
    state.counters["rows"] = imported;
}
BENCHMARK(BM_ImportDisciplines10k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
