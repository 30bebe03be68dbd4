#pragma once
// Creation of a new database file at start-up: the first free name "bkkaz" + N + ".mdb" in the
// program folder, the schema built and checked in it, the file opened exclusively as
// AppDatabase, and the seed rows written: the reference vocabulary, and unless referenceOnly is
// nonzero the sample institution as well. All rows go in one transaction; on any failure the
// user gets one message and the half-built file is removed.
#include <QString>

// dbPath is replaced by the path of the new file (also on failure, once the name was chosen).
// Returns true when every step has run.
bool CreateNewDatabase(QString& dbPath, int referenceOnly);
