#pragma once
// A disk that fills up: the connection's file may grow by a few pages more, then every write that
// needs another page fails as on a full disk (SQLITE_FULL, Jet's 3035).
#include "platform/dao/database.h"

#include <QByteArray>

#include <sqlite3.h>

namespace blankor::test {

// True when the limit is set.
inline bool FillDiskAfter(dao::Database& db, int pages)
{
    sqlite3* handle = db.Handle();
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA page_count", -1, &count, nullptr) != SQLITE_OK)
        return false;
    const bool read = sqlite3_step(count) == SQLITE_ROW;
    const int now = read ? sqlite3_column_int(count, 0) : 0;
    sqlite3_finalize(count);
    const QByteArray limit = "PRAGMA max_page_count = " + QByteArray::number(now + pages);
    return read && sqlite3_exec(handle, limit.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace blankor::test
