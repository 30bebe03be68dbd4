#pragma once
// Creation of a database file's structure and the check and upgrade of an existing file.
#include "platform/dao/database.h"

#include <QString>

#include <functional>
#include <memory>

// createMode true: makes a new file at path with the base tables, their key indexes and one
// empty INF row. createMode false: opens the file exclusively, compares its version with the
// program's, checks the base tables strictly, adds the tables and columns of later versions
// (with their default rows and data conversions), rebuilds SPOTD.NAIM when its size differs,
// adds the missing indexes of schema::LookupIndexes, and stamps the program's version unless the
// file is newer. Shows one message and returns false on a fatal finding. The file is closed when
// the call returns; AppDatabase is untouched.
bool CheckDbStructure(const QString& path, bool createMode);

// Check mode for a file about to be worked with: the same check, and the exclusive connection it
// ran on handed back open (nullptr after the message of a fatal finding), so that the file is
// opened, recovered from an interrupted write and checked once, and no other program can take it
// between the check and the work. The open and the check run off the window's thread, the window
// waiting with a progress dialog (kOpeningText) once it takes a while. Indexes that another
// program built under another order of texts are built anew in the program's order, and the user
// is told.
std::shared_ptr<dao::Database> OpenCheckedDatabase(const QString& path);

// What the opening of a file the user chose asks of the check besides it. Both calls are made where
// the check runs (off the window's thread), on the check's connection.
struct OpenChecks {
    // "Отмена" offered: the user may stop the open until the check has passed (the file's upgrade
    // committed); the file is then as it was and closed, nothing is told, and `cancelled` is set.
    // A stop that comes later is too late: the open ends as it would have.
    bool cancellable = false;
    bool cancelled = false;
    // The open's dialog shows at once (the caller's work before it had its dialog up already).
    bool showAtOnce = false;
    // Asked once the base tables are found as they should be, before anything is written to the
    // file; it only reads. False refuses the file as it is, without a message of the check's (the
    // caller says why), and sets `refused`. What it throws ends the open, the file closed.
    std::function<bool(dao::Database&)> admit;
    // Made after a check that passed: reads what the caller needs next of the file.
    std::function<void(dao::Database&)> thenRead;
    bool refused = false;
};
std::shared_ptr<dao::Database> OpenCheckedDatabase(const QString& path, OpenChecks& checks);

// The look at the schema of a database file at path before anything of it runs: a trigger, a view
// that is not one of the program's saved queries as the data layer writes them, an index over an
// expression or part of the rows, a virtual table, a CHECK constraint, generated column or DEFAULT
// expression the layer never writes, an object that needs a collation or function the program does
// not register (an index over a column of another collation, a view calling another program's
// function). Any of those ends the open (or the work the file was checked for) with 3343
// ("Нераспознаваемый формат базы данных '<path>'"), its cause naming the object.
dao::SchemaGate ForeignSchemaGate(const QString& path);

extern const QString kOpeningText;  // "Идет открытие базы данных..."
