// Transactions: BeginTrans, CommitTrans and Rollback, nested as savepoints.
#include "platform/dao/dao_internal.h"

namespace dao {

using namespace detail;

void Database::BeginTrans()
{
    d->ensureOpen();
    // SQLite may roll a transaction back by itself, for example on a full disk. Autocommit is then
    // on again while the level still counts, so the level and the waiting columns are dropped.
    if (d->txLevel > 0 && sqlite3_get_autocommit(d->db)) {
        d->txLevel = 0;
        d->dropPendingColumns();
    }
    d->flushColumns();
    // The number in a savepoint's name is the level it opens: at level 1 the next is dao_sp2.
    if (d->txLevel == 0) d->stepInternal("BEGIN");
    else d->stepInternal("SAVEPOINT dao_sp" + std::to_string(d->txLevel + 1));
    if (d->txLevel == 0) ++d->txSerial;
    // Raised only after SQLite accepted the step, so a failure leaves the level true.
    ++d->txLevel;
}

void Database::CommitTrans()
{
    d->ensureOpen();
    if (d->txLevel > 0 && sqlite3_get_autocommit(d->db)) {
        d->txLevel = 0;
        d->dropPendingColumns();
    }
    if (d->txLevel == 0) throw DaoError::Make(err::NotInTransaction);
    // Waiting columns belong to this level and must be written before it closes.
    d->flushColumns();
    if (d->txLevel == 1) d->stepInternal("COMMIT");
    else d->stepInternal("RELEASE dao_sp" + std::to_string(d->txLevel));
    if (d->txLevel == 1) ++d->txSerial;
    --d->txLevel;
}

void Database::Rollback()
{
    d->ensureOpen();
    if (d->txLevel > 0 && sqlite3_get_autocommit(d->db)) {
        d->txLevel = 0;
        d->dropPendingColumns();
    }
    if (d->txLevel == 0) throw DaoError::Make(err::NotInTransaction);
    // The columns appended at this level go with it.
    d->dropPendingColumns();
    // Reset the cached statements first so that none holds the rolled-back state.
    sqlite3_stmt* st = nullptr;
    while ((st = sqlite3_next_stmt(d->db, st)) != nullptr) sqlite3_reset(st);
    if (d->txLevel == 1) {
        ++d->txSerial;
        d->execInternal("ROLLBACK");
    } else {
        const std::string sp = "dao_sp" + std::to_string(d->txLevel);
        // ROLLBACK TO leaves the savepoint open; RELEASE removes it, so that the level can go
        // down.
        d->execInternal("ROLLBACK TO " + sp + "; RELEASE " + sp);
    }
    --d->txLevel;
    d->invalidateSchema();
    d->noteWrite();
}

int Database::TransactionLevel() const { return d->txLevel; }

}  // namespace dao
