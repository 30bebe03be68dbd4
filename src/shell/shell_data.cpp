#include "shell/shell_data.h"

#include "data/app_database.h"
#include "data/log.h"
#include "platform/dao/database.h"
#include "platform/ui/long_work.h"
#include "shell/app_state.h"

#include "data/repairs.h"

#include <cstdint>
#include <vector>

namespace shell {

std::shared_ptr<dao::Database> CurrentDatabase()
{
    return AppDatabase;
}

void SetCurrentDatabase(std::shared_ptr<dao::Database> db)
{
    AppDatabase = std::move(db);
}

QString CurrentDatabasePath()
{
    const auto db = CurrentDatabase();
    if (!db || !db->IsOpen())
        return {};
    return db->Name();
}

dao::FieldValue SqlValue(const QString& sql, const QString& field)
{
    return GetSqlValue(sql, field);
}

bool SqlHasRows(const QString& sql, const dao::Params& params)
{
    const auto db = CurrentDatabase();
    if (!db || !db->IsOpen())
        return false;
    try {
        auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot, params);
        const bool rows = rs && !rs->Eof();
        if (rs)
            rs->Close();
        return rows;
    } catch (...) {
        return false;
    }
}

bool SqlExecute(const QString& sql)
{
    const auto db = CurrentDatabase();
    if (!db || !db->IsOpen())
        return false;
    try {
        db->Execute(sql);
        return true;
    } catch (...) {
        return false;
    }
}

int NumberOfValue(const dao::FieldValue& value)
{
    try {
        const QString text = value.isNull() || value.isEmpty() ? QString() : value.toString();
        return dao::FieldValue(dao::FieldValue(QStringLiteral("0") + text).toDouble()).toLong();
    } catch (...) {
        return 0;
    }
}

namespace {

struct KeptSettings {
    std::weak_ptr<dao::Database> db;
    std::uint64_t mark = 0;  // the connection's write mark once they were read
    OrganisationSettings settings;
};
std::optional<KeptSettings> g_kept;

}  // namespace

OrganisationSettings ReadOrganisationSettings(dao::Database& db)
{
    OrganisationSettings settings;
    try {
        std::vector<dao::FieldValue> values;
        if (db.FirstRowValues(QStringLiteral("SELECT OOo, reestr FROM INF"), {}, values) && values.size() == 2) {
            settings.office = values[0];
            settings.registerCommand = values[1];
        }
        return settings;
    } catch (...) {
        // One of them cannot be read: each on its own, so that the other still counts.
    }
    try {
        if (auto office = db.FirstRowValue(QStringLiteral("SELECT OOo FROM INF"), QStringLiteral("OOo")))
            settings.office = *office;
    } catch (...) {
        settings.office = dao::FieldValue(QString());
    }
    try {
        settings.registerCommand = db.FirstRowValue(QStringLiteral("SELECT reestr FROM INF"), QStringLiteral("reestr"));
    } catch (...) {
        settings.registerCommand.reset();
        LogHandledError(QStringLiteral("Не удалось прочитать настройку реестра"));
    }
    return settings;
}

void KeepOrganisationSettings(dao::Database& db, const OrganisationSettings& settings)
{
    try {
        g_kept = KeptSettings{db.shared_from_this(), db.WriteMark(), settings};
    } catch (...) {
        g_kept.reset();
    }
}

OrganisationSettings CurrentOrganisationSettings()
{
    const std::shared_ptr<dao::Database> db = CurrentDatabase();
    if (!db || !db->IsOpen())
        return {};
    if (g_kept && g_kept->db.lock() == db) {
        try {
            const auto written = db->RowsWrittenSince(g_kept->mark, QStringLiteral("INF"));
            if (written && written->empty())
                return g_kept->settings;
        } catch (...) {
            // Cannot tell: read anew.
        }
    }
    g_kept.reset();
    OrganisationSettings settings;
    // A read cannot stop halfway (its result is the program's settings): no "Отмена".
    ui::LongWork::Call({QStringLiteral("Идет чтение параметров учреждения...")},
                       [&db, &settings] { settings = ReadOrganisationSettings(*db); });
    KeepOrganisationSettings(*db, settings);
    return settings;
}

void LoadOfficeChoice()
{
    if (!CurrentDatabase())
        return;
    app::UseOpenOffice = NumberOfValue(CurrentOrganisationSettings().office) > 1;
}

void RunFillMissingExamDocKind()
{
    try {
        FillMissingExamDocKind();
    } catch (...) {
        LogHandledError(QStringLiteral("Не удалось дополнить вид документа итоговых оценок"));
    }
}

void RunUpdateRegNomKeys()
{
    try {
        UpdateRegNomKeys();
    } catch (...) {
        LogHandledError(QStringLiteral("Не удалось обновить ключи регистрационных номеров"));
    }
}

}  // namespace shell
