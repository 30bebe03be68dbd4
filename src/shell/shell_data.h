#pragma once
// What the shell needs of the data layer, in one place: the open database, one-value queries,
// the repairs run when the main window loads, and the office choice of the organisation.
#include "platform/dao/database.h"
#include "platform/dao/field_value.h"

#include <QString>

#include <memory>
#include <optional>

namespace shell {

// The shared connection, or nullptr when no database is open.
std::shared_ptr<dao::Database> CurrentDatabase();
// Makes db the shared connection (nullptr: none). The old one is let go, not closed.
void SetCurrentDatabase(std::shared_ptr<dao::Database> db);
// The path of the open database file, or an empty text.
QString CurrentDatabasePath();

// One column of the first row of a query on the shared connection; empty text when there is no
// row or anything fails.
dao::FieldValue SqlValue(const QString& sql, const QString& field);
// True when the query on the shared connection returns at least one row; false also on failure.
bool SqlHasRows(const QString& sql, const dao::Params& params = {});
// Runs an action query; false on failure (nothing reported).
bool SqlExecute(const QString& sql);

// Val("0" & text) rounded to a long: the leading number of a text, 0 when there is none.
int NumberOfValue(const dao::FieldValue& value);

// The organisation's settings the main window goes by: its office program (INF.OOo; an empty
// text when there is no row or it cannot be read) and whether the register command shows
// (INF.reestr; none when there is no row or it cannot be read, the failure logged).
struct OrganisationSettings {
    dao::FieldValue office = dao::FieldValue(QString());
    std::optional<dao::FieldValue> registerCommand;
};
// Reads both from the first row of INF of db together, on any thread: the organisation's texts
// stored ahead of them in the row may be hundreds of megabytes long, and reaching a column after
// them walks all of that.
OrganisationSettings ReadOrganisationSettings(dao::Database& db);
// Keeps settings read from db (the shared connection, or about to become it) for the reads of
// them that follow, until anything writes to INF.
void KeepOrganisationSettings(dao::Database& db, const OrganisationSettings& settings);
// The settings of the open database: the ones kept while nothing has written to INF since, else
// read anew off the window's thread (the window waits painting) and kept.
OrganisationSettings CurrentOrganisationSettings();

// UseOpenOffice from the organisation's office program (INF.OOo 2 = OpenOffice.org).
void LoadOfficeChoice();

// Repairs of derived columns run when the main window loads.
void RunFillMissingExamDocKind();
void RunUpdateRegNomKeys();

}  // namespace shell
