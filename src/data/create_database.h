#pragma once
// Creation of a new database file at start-up: the first free name "bkkaz" + N + ".mdb" in the
// program folder, the schema built and checked in it, the file opened exclusively as
// AppDatabase, and the seed rows written: the reference vocabulary, and unless referenceOnly is
// nonzero the sample institution as well. All rows go in one transaction, which also marks the
// file as complete; on any failure the user gets one message and the half-built file is removed.
#include <QString>

// dbPath is replaced by the path of the new file (also on failure, once the name was chosen).
// Returns true when every step has run. The creation shows its progress with kCreatingText.
bool CreateNewDatabase(QString& dbPath, int referenceOnly);

extern const QString kCreatingText;  // "Идет создание базы данных..."

namespace dao { class Database; }

// False for a file whose creation never finished (a start that was stopped before its rows were
// written): the schema is there but not the rows every file starts with. Files of earlier builds,
// which carry no mark, count as complete when any of those rows is there. DaoError when the file
// cannot be read.
bool IsCompleteDatabase(dao::Database& db);

#include <functional>

namespace create_database_testing {
// Called before each seed row is written (step 1-22, row from 0). A hook that throws
// dao::DaoError makes the seeding fail there. Tests only; an empty hook removes it.
using RowHook = std::function<void(int step, int row)>;
void SetRowHook(RowHook hook);
}  // namespace create_database_testing
