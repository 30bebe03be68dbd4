#include "data/create_database.h"

#include "data/app_database.h"
#include "data/check_db_structure.h"
#include "data/log.h"
#include "data/seed_steps.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <new>
#include <optional>

namespace {

create_database_testing::RowHook g_rowHook;

// Visual Basic's overflow, for a counter of file names that runs past the 16-bit range.
constexpr int kOverflow = 6;
// A seed step that did not leave its table with the keys the next steps count on.
constexpr int kKeyMismatch = 3000;

// The file mark of a file whose seeding has committed ("BLK1").
constexpr std::int32_t kSeededMark = 0x424C4B31;

// A failure of the schema step, whose own message has already been shown.
struct SchemaStepFailed {};

QString CandidatePath(const QDir& folder, int n) {
    return folder.filePath(QStringLiteral("bkkaz%1.mdb").arg(n));
}

// Takes the first bkkazN.mdb of the program folder that does not exist yet, by creating it empty
// and exclusively: of two programs starting at once each gets a name of its own. Any entry of
// that name (a file, a folder, a link) counts as taken, so nothing existing is ever touched.
// taken is false when the name is free but cannot be made (a folder that holds no files): the
// schema step then fails on it with its own message.
QString TakeFreeName(bool& taken) {
    const QDir folder(platform::ProgramFolder());
    for (int n = 0;; ++n) {
        const QString candidate = CandidatePath(folder, n);
        const QFileInfo info(candidate);
        // Copies an interrupted replace left beside the name ("bkkazN.old0.tmp") hold the data of
        // that name: it is not given to a new file.
        const auto dataBeside = [&] {
            return !folder.entryList({QStringLiteral("bkkaz%1.*.tmp").arg(n)}, QDir::Files | QDir::Hidden | QDir::System)
                        .isEmpty();
        };
        if (!info.exists() && !info.isSymLink() && !dataBeside()) {
            QFile file(candidate);
            taken = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
            if (taken || (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())) return candidate;
            // Taken by another program in the meantime: the next number.
        }
        if (n == 32767) throw dao::DaoError(kOverflow, QStringLiteral("Переполнение"));
    }
}

bool IsSkipped(const dao::FieldValue& v) {
    return v.isEmpty() || (v.isText() && v.toString().isEmpty());
}

// Stores one step's rows: one new record per row (the INF row is edited instead), value k of a
// row into column k; the missing marker and the empty text leave their column unset.
void WriteSeedRows(dao::Database& db, const SeedStep& step) {
    const int width = int(step.columns.size());
    if (width == 0) return;
    if (step.values.size() % size_t(width) != 0)
        throw dao::DaoError(dao::err::InvalidArgument,
                            QStringLiteral("Число значений шага %1 не кратно числу столбцов таблицы %2")
                                .arg(step.number)
                                .arg(step.table));
    const int rows = step.rowCount();
    if (step.table == QLatin1String("INF")) {
        auto rs = db.OpenRecordset(step.table, dao::dbOpenTable);
        for (int r = 0; r < rows; ++r) {
            if (g_rowHook) g_rowHook(step.number, r);
            if (!rs->Eof())
                rs->Edit();
            else
                rs->AddNew();
            for (int k = 0; k < width; ++k) {
                const dao::FieldValue& v = step.values[size_t(r) * width + k];
                if (!IsSkipped(v)) rs->Fields(step.columns[k]).SetValue(v);
            }
            rs->Update();
        }
        rs->Close();
        return;
    }

    // New rows: one INSERT over the columns that receive a value, prepared once and bound per row;
    // a skipped value is bound as Null, which is what an unset column of a new row holds.
    const std::optional<dao::TableDef> def = db.GetTableDef(step.table);
    if (!def) throw dao::DaoError::Make(dao::err::TableNotFound, step.table);
    std::vector<int> used;     // column positions in the step that receive a value
    std::vector<bool> boolean; // Yes/No columns take 1 as True (-1) and 0 as False
    for (int k = 0; k < width; ++k) {
        bool receives = false;
        for (int r = 0; r < rows && !receives; ++r) receives = !IsSkipped(step.values[size_t(r) * width + k]);
        if (!receives) continue;
        const dao::FieldDef* field = def->field(step.columns[k]);
        if (!field) throw dao::DaoError::Make(dao::err::ItemNotFound);
        used.push_back(k);
        boolean.push_back(field->type == dao::dbBoolean);
    }
    if (used.empty()) throw dao::DaoError::Make(dao::err::InvalidArgument);
    QStringList names, marks;
    for (int k : used) {
        names << QLatin1Char('[') + step.columns[k] + QLatin1Char(']');
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                            .arg(step.table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    dao::Params params(used.size());
    for (int r = 0; r < rows; ++r) {
        if (g_rowHook) g_rowHook(step.number, r);
        for (size_t i = 0; i < used.size(); ++i) {
            const dao::FieldValue& v = step.values[size_t(r) * width + used[i]];
            if (IsSkipped(v))
                params[i] = dao::FieldValue::Null();
            else if (boolean[i] && v.isNumeric())
                params[i] = dao::FieldValue(v.toLong() != 0);
            else
                params[i] = v;
        }
        db.Execute(sql, params);
    }
}

// The rows of the later steps link to this table by position: after the step it must hold
// exactly the keys 1 to lastKey.
void CheckLastKey(dao::Database& db, const SeedStep& step) {
    auto rs = db.OpenRecordset(QStringLiteral("SELECT Max([%1]) AS LastKey, Count(*) AS Rows FROM [%2]")
                                   .arg(step.keyColumn, step.table),
                               dao::dbOpenSnapshot);
    const int lastKey = rs->Fields(0).Value().toLong();
    const int rows = rs->Fields(1).Value().toLong();
    rs->Close();
    if (lastKey != step.lastKey || rows != step.lastKey)
        throw dao::DaoError(kKeyMismatch,
                            QStringLiteral("После шага %1 таблица %2 содержит %3 строк с последним ключом %4 "
                                           "вместо %5")
                                .arg(step.number)
                                .arg(step.table)
                                .arg(rows)
                                .arg(lastKey)
                                .arg(step.lastKey));
}

void Seed(dao::Database& db, bool referenceOnly) {
    const std::vector<SeedStep> steps = SeedSteps(referenceOnly);
    for (const SeedStep& step : steps) {
        WriteSeedRows(db, step);
        CheckLastKey(db, step);
    }
}

// Undoes what this run made: the open connection and the half-built file.
void Discard(const QString& path, bool fileIsOurs) {
    if (AppDatabase) {
        try {
            while (AppDatabase->TransactionLevel() > 0) AppDatabase->Rollback();
        } catch (...) {
        }
        try {
            AppDatabase->Close();
        } catch (...) {
        }
        AppDatabase.reset();
    }
    if (fileIsOurs && !path.isEmpty()) {
        QFile::remove(path);
        for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
    }
}

}  // namespace

const QString kCreatingText = QStringLiteral("Идет создание базы данных...");

bool CreateNewDatabase(QString& dbPath, int referenceOnly) {
    try {
        CloseDatabase();
    } catch (...) {
    }

    int number = 0;
    QString description;
    bool fileIsOurs = false;
    // The file is made in one go: no "Отмена", and a close of the windows waits for it.
    std::optional<ui::LongWork> work(std::in_place, kCreatingText, 0, false);
    try {
        dbPath = TakeFreeName(fileIsOurs);  // ours: made empty by this process just now
        if (!CheckDbStructure(dbPath, true)) throw SchemaStepFailed{};
        // The check's own exclusive connection becomes the shared one.
        AppDatabase = OpenCheckedDatabase(dbPath);
        if (!AppDatabase) throw SchemaStepFailed{};
        AppDatabase->BeginTrans();
        {
            dao::TickScope ticking(*AppDatabase, [&work] { return work->Step(0); });
            Seed(*AppDatabase, referenceOnly != 0);
        }
        AppDatabase->SetFileMark(kSeededMark);  // last, in the same transaction as the rows
        AppDatabase->CommitTrans();
        return true;
    } catch (const SchemaStepFailed&) {
        // The schema step has told the user why: no second message.
        Discard(dbPath, fileIsOurs);
        return false;
    } catch (const dao::DaoError& e) {
        number = e.number();
        description = e.description();
        LogDaoError(QStringLiteral("Ошибка создания базы данных ") + dbPath, e);
    } catch (const std::bad_alloc&) {
        number = 7;
        description = QStringLiteral("Недостаточно памяти");
    } catch (const std::exception& e) {
        number = dao::err::SyntaxErrorStatement;
        description = QString::fromLocal8Bit(e.what());
    }

    Discard(dbPath, fileIsOurs);
    work.reset();
    // The message ends in one full stop, also after a description that ends in its own.
    if (!description.endsWith(QLatin1Char('.')))
        description += QLatin1Char('.');
    ui::Dialogs::Message(QStringLiteral("Произошла ошибка при создании файла базы данных. Ошибка: ") +
                             QString::number(number) + QStringLiteral(" ") + description,
                         ui::Buttons::OK, ui::Icon::Warning);
    return false;
}

bool IsCompleteDatabase(dao::Database& db) {
    if (db.FileMark() != 0) return true;
    // Unmarked: every start writes these tables' rows first, in the one transaction of the rows.
    for (const char* table : {"SPBALL", "USERS", "SPTPGR", "SPPRED"}) {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT Count(*) AS n FROM ") + QLatin1String(table),
                                   dao::dbOpenSnapshot);
        const bool rows = rs->Fields(0).Value().toLong() > 0;
        rs->Close();
        if (rows) return true;
    }
    return false;
}

void create_database_testing::SetRowHook(RowHook hook) { g_rowHook = std::move(hook); }
