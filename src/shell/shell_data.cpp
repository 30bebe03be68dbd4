#include "shell/shell_data.h"

#include "data/app_database.h"
#include "data/log.h"
#include "platform/dao/database.h"
#include "shell/app_state.h"

#include "data/repairs.h"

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

void LoadOfficeChoice()
{
    if (!CurrentDatabase())
        return;
    app::UseOpenOffice = NumberOfValue(SqlValue(QStringLiteral("SELECT OOo FROM INF"), QStringLiteral("OOo"))) > 1;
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
