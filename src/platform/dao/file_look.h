#pragma once
// A look at a file that may be a database, taken without opening it as one: nothing of it runs,
// no journal beside it is played back, and no lock is taken on it. For files the program did not
// open itself (closing a file drops the locks this process holds on it).
#include <QString>
#include <QStringList>

namespace dao {

struct FileLook {
    bool database = false;  // it starts as a database file of this layer
    QStringList tables;     // the names of its tables, as its schema lists them (a database only)
    bool inUse = false;     // a connection (of any process, on any machine whose locks reach the
                            // file) holds a lock of SQLite's on it: it is being read or written
};
FileLook LookAtFile(const QString& path);

}  // namespace dao
