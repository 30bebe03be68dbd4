#pragma once
// The database-file commands of the main menu: open a file of the user's choice, create a new
// one, save a copy, compact and archive the open one. Each keeps the open database usable when it
// fails and tells the user why in Russian. They do not close child windows: the main window does
// that before a command replaces the connection.
#include <QString>
#include <QStringList>

namespace shell {

// Opens the file exclusively (rolling back a write that a stopped program left unfinished),
// checks it (upgrading an older schema) and makes that connection the shared one. On any failure
// the database that was open stays open. True when the file is open.
bool OpenDatabaseFile(const QString& path);

// A new database file under the next free name "bkkaz" + N + ".mdb" in the program folder, with
// the reference rows and, unless referenceOnly, the sample organisation; opened as the shared
// connection. On failure the database that was open before is opened again. The new path on
// success, else an empty text.
QString CreateDatabaseFile(int referenceOnly);

// A checked copy of the open database at target (an existing file there is replaced only when
// the copy is complete). False, with a message, on failure; the open database stays untouched.
bool SaveDatabaseCopy(const QString& target);

// Rewrites the open database compactly and opens it again. The original file is kept until the
// compacted one is in place and opens. False, with a message, on failure.
bool CompactDatabase(QString* report = nullptr);

// A checked copy of the open database in the folder "Архив" of the program folder, named after
// the file with the date and time. The archive's path, or an empty text after a failure.
QString ArchiveDatabase();

// At start, in each folder given and in every folder a write of ours was remembered for
// (platform::PartFolders): removes what a stopped copy, compaction, archive or document save left,
// and only what is provably the program's (platform::JudgeLeftover: a hidden file, or a folder a
// document was written in with the office's files, whose name carries the signature of a process
// of ours that no longer runs, with its journals and the office's lock of it); a remembered folder
// is forgotten once none of that is left in it. In the folders given it also gives back the data
// that an interrupted replace of an older build left only in "<name>.old<N>.tmp",
// "<name>.compact<N>.tmp" or "<name>.copy<N>.tmp": under "<name>.mdb" when no file is there, else
// under "<name> (восстановлено N).mdb", telling the user which files hold it; such a file is never
// removed. Only a file of that name that is a database of the program's own schema on which no
// connection holds a lock (its writer is gone) is given back; every other file of such a name
// stays as it is. Every step is logged.
void TidyDatabaseFolders(const QStringList& folders);
// After a database became the shared connection: the office choice and the remembered location.
void DatabaseOpened(const QString& path);

}  // namespace shell
