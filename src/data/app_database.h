#pragma once
// The one shared database connection and the small query helpers around it. The helpers never
// report anything and never let a failure escape: each returns a fixed neutral value instead.
#include "platform/dao/database.h"
#include "platform/dao/field_value.h"

#include <QString>

#include <memory>
#include <optional>

// The open database of the program; empty until start-up opens it. Every query of every
// window runs on it.
extern std::shared_ptr<dao::Database> AppDatabase;

// The value of fieldName in the first row of the query on AppDatabase (read from a snapshot):
// Null when that field is Null, the empty text when there is no row or anything fails.
dao::FieldValue GetSqlValue(const QString& sql, const QString& fieldName);
dao::FieldValue GetSqlValue(const QString& sql, const QString& fieldName, const dao::Params& params);

// The same, but a failure (no connection, invalid SQL, a missing table, column or field) is
// nullopt, told apart from "no row", which is the empty text. For checks that must not take a
// failed query for "no duplicate found".
std::optional<dao::FieldValue> TryGetSqlValue(const QString& sql, const QString& fieldName,
                                              const dao::Params& params = {});

// The number of rows of the query on AppDatabase; 0 when there is none or anything fails.
std::int32_t GetRecordCount(const QString& sql);
std::int32_t GetRecordCount(const QString& sql, const dao::Params& params);
// The same; nullopt when the query fails.
std::optional<std::int32_t> TryGetRecordCount(const QString& sql, const dao::Params& params = {});

// Closes the recordset (failures ignored) and empties the reference; nothing when it is empty.
void CloseRecordset(std::unique_ptr<dao::Recordset>& rs);
// Closes AppDatabase (failures ignored) and empties it; nothing when it is empty.
void CloseDatabase();

// A list row key ("R15") back to the record id: every capital "R" removed, "0" put in front,
// and the number read as VB's Val reads it (15). Empty when the key is Null.
dao::FieldValue KeyToId(const dao::FieldValue& key);
// The upper bound of the array held in the value; -1 when there is no array or no element.
std::int32_t SafeUBound(const dao::FieldValue& value);
// The ASCII digits 0-9 of the text, in their order.
QString DigitsOnly(const QString& text);
