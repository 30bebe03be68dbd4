/*
 * Owns the shared database connection and runs small lookups on it. The TryGet functions do the
 * work and return nullopt without an open connection; the plain Get versions call them and flatten
 * that to an empty text or 0. CloseDatabase empties the shared pointer, after which the lookups
 * give those neutral values.
 */
#include "data/app_database.h"

std::shared_ptr<dao::Database> AppDatabase;

std::optional<dao::FieldValue> TryGetSqlValue(const QString& sql, const QString& fieldName,
                                              const dao::Params& params)
{
    // The local copy keeps the database object alive during the query even if AppDatabase is
    // emptied meanwhile.
    const std::shared_ptr<dao::Database> db = AppDatabase;
    if (!db || !db->IsOpen()) return std::nullopt;
    try {
        std::optional<dao::FieldValue> v = db->FirstRowValue(sql, fieldName, params);
        if (!v) return dao::FieldValue(QString());
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

dao::FieldValue GetSqlValue(const QString& sql, const QString& fieldName, const dao::Params& params)
{
    std::optional<dao::FieldValue> v = TryGetSqlValue(sql, fieldName, params);
    return v ? std::move(*v) : dao::FieldValue(QString());
}

dao::FieldValue GetSqlValue(const QString& sql, const QString& fieldName)
{
    return GetSqlValue(sql, fieldName, {});
}

std::optional<std::int32_t> TryGetRecordCount(const QString& sql, const dao::Params& params)
{
    const std::shared_ptr<dao::Database> db = AppDatabase;
    if (!db || !db->IsOpen()) return std::nullopt;
    std::unique_ptr<dao::Recordset> rs;
    std::optional<std::int32_t> result;
    try {
        rs = db->OpenRecordset(sql, dao::dbOpenSnapshot, params);
        result = 0;
        if (!rs->Eof()) {
            // In DAO a snapshot's RecordCount covers only the rows visited so far, so the last row
            // is reached first.
            rs->MoveLast();
            result = rs->RecordCount();
        }
    } catch (...) {
    }
    CloseRecordset(rs);
    return result;
}

std::int32_t GetRecordCount(const QString& sql, const dao::Params& params)
{
    return TryGetRecordCount(sql, params).value_or(0);
}

std::int32_t GetRecordCount(const QString& sql)
{
    return GetRecordCount(sql, {});
}

void CloseRecordset(std::unique_ptr<dao::Recordset>& rs)
{
    if (!rs) return;
    try {
        rs->Close();
    } catch (...) {
    }
    // Runs even when Close threw, so the caller is left with an empty reference either way.
    rs.reset();
}

void CloseDatabase()
{
    if (!AppDatabase) return;
    try {
        AppDatabase->Close();
    } catch (...) {
    }
    AppDatabase.reset();
}

dao::FieldValue KeyToId(const dao::FieldValue& key)
{
    if (key.isNull()) return dao::FieldValue();
    QString text = key.toString();
    text.remove(QLatin1Char('R'), Qt::CaseSensitive);
    // The leading zero keeps the text numeric when nothing follows the letter: "R" becomes "0" and
    // gives 0.
    return dao::FieldValue(dao::FieldValue(QStringLiteral("0") + text).toDouble());
}

std::int32_t SafeUBound(const dao::FieldValue& value)
{
    if (!value.isArray()) return -1;
    return std::int32_t(value.array().size()) - 1;
}

QString DigitsOnly(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}
