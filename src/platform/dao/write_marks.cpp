// Marks of what a connection wrote: the journal of rows written since a mark, the content mark
// and the file's own mark.
#include "platform/dao/dao_internal.h"

#include <algorithm>

namespace dao {

using namespace detail;

// Compares SQLite's count of changed rows with the rows the update hook reported. If the count
// rose by 5 and the hook saw 3, the journal has gaps and is forgotten. The hook is silent, for
// instance, for WITHOUT ROWID tables.
void Database::Impl::checkJournal()
{
    // Every row SQLite counts as changed since the last check must have been seen one by one.
    const sqlite3_int64 changes = sqlite3_total_changes64(db);
    const bool unseen = changes - journaledChanges > sqlite3_int64(writtenRows - checkedRows);
    journaledChanges = changes;
    if (unseen) forgetJournal();
    checkedRows = writtenRows;
}

void Database::Impl::checkOthers()
{
    sqlite3_stmt* st = internalStmt("PRAGMA data_version");
    StmtReset reset{st};
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) fail(rc, QString());
    const std::int64_t version = sqlite3_column_int64(st, 0);
    if (othersVersion >= 0 && version != othersVersion) forgetJournal();
    othersVersion = version;
}

void Database::Impl::forgetJournal()
{
    if (!journaling) return;
    journal.clear();
    // The serial moves on so that older marks fall below unknownUpTo: from 7 it goes to 8, mark 7
    // is then refused, and a mark of 8 taken afterwards is good.
    unknownUpTo = ++writtenRows;
    checkedRows = writtenRows;
}

namespace {

constexpr size_t kJournalRows = 65536;  // rows the journal keeps

void NoteRowWritten(void* impl, int, const char*, const char* table, sqlite3_int64 rowid)
{
    auto* d = static_cast<Database::Impl*>(impl);
    // Each table name is stored once, and the journal's entries hold its position in the list.
    int t = 0;
    while (t < int(d->journalTables.size()) && sqlite3_stricmp(d->journalTables[size_t(t)].c_str(), table) != 0) ++t;
    if (t == int(d->journalTables.size())) d->journalTables.emplace_back(table);
    d->journal.push_back({++d->writtenRows, t, std::int64_t(rowid)});
    if (d->journal.size() > kJournalRows) {
        // A mark equal to the dropped serial stays good, as only rows with higher serials are
        // asked for. If row 1 is dropped, mark 0 is refused and mark 1 is not.
        d->unknownUpTo = d->journal.front().serial;
        d->journal.pop_front();
    }
}

}  // namespace

std::uint64_t Database::WriteMark()
{
    d->ensureOpen();
    // The first mark starts the journal. What was written before is unknown, so the counters start
    // from the present state.
    if (!d->journaling) {
        sqlite3_update_hook(d->db, &NoteRowWritten, d.get());
        d->journaling = true;
        d->journaledChanges = sqlite3_total_changes64(d->db);
        d->unknownUpTo = d->writtenRows;
        d->checkedRows = d->writtenRows;
        d->othersVersion = -1;
    }
    d->checkOthers();
    return d->writtenRows;
}

std::optional<std::vector<std::int64_t>> Database::RowsWrittenSince(std::uint64_t mark, const QString& table, bool* others)
{
    if (others) *others = false;
    if (!d->db || !d->journaling || mark < d->unknownUpTo || mark > d->writtenRows) return std::nullopt;
    d->checkJournal();
    d->checkOthers();
    // Tested again because both checks above may have forgotten the journal.
    if (mark < d->unknownUpTo) return std::nullopt;
    const std::string name = table.toStdString();
    std::vector<std::int64_t> rows;
    // Serials rise towards the back, so the walk goes backwards and stops at the first entry the
    // mark covers.
    for (auto it = d->journal.rbegin(); it != d->journal.rend() && it->serial > mark; ++it) {
        if (sqlite3_stricmp(d->journalTables[size_t(it->table)].c_str(), name.c_str()) == 0)
            rows.push_back(it->rowid);
        else if (others)
            *others = true;
    }
    // A row written several times is reported once; deleted rows are among them, since the hook
    // reports deletes too.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::optional<QByteArray> Database::ContentMark()
{
    d->ensureOpen();
    // Inside a read transaction the pager has checked the file for other connections' commits;
    // its data version then changes with every commit of any connection.
    if (!d->pendingTables.empty() || sqlite3_txn_state(d->db, "main") != SQLITE_TXN_READ) return std::nullopt;
    // SQLite is asked for the pager's version directly, without a statement. If it cannot tell,
    // there is no mark.
    unsigned int version = 0;
    if (sqlite3_file_control(d->db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return std::nullopt;
    QByteArray mark;
    mark.append(reinterpret_cast<const char*>(&d->connection), sizeof d->connection);
    mark.append(reinterpret_cast<const char*>(&version), sizeof version);
    return mark;
}

std::int32_t Database::FileMark()
{
    d->ensureOpen();
    d->flushColumns();
    sqlite3_stmt* st = d->internalStmt("PRAGMA user_version");
    StmtReset reset{st};
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) d->fail(rc, QString());
    // user_version is a signed 32-bit number in the database header and is 0 until it is set.
    return std::int32_t(sqlite3_column_int(st, 0));
}

void Database::SetFileMark(std::int32_t mark)
{
    d->ensureOpen();
    d->flushColumns();
    d->execInternal("PRAGMA user_version = " + std::to_string(mark));
    d->noteWrite();
}

}  // namespace dao
