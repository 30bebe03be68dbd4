#pragma once
// Files being written under a hidden name beside their target, renamed into place when they are
// whole, and what a stopped write leaves of them. Every folder such a file is written into is
// remembered in the settings ([Settings] PartFileFolders) before the write begins, so that the
// next start finds what a killed write left wherever it was, not only in the folders it knows.
#include <QString>
#include <QStringList>

namespace platform {

// The bytes a name from PartFileBeside adds to its target's name: "." and "." before and after
// the target's name, up to 7 digits of a process id (the kernel's limit), "-", up to 8 letters and
// digits of a start time (890 years after boot), "-", 4 hex digits and ".part".
constexpr int kPartNameExtraBytes = 28;

// A hidden name beside target for a file being written: "." + target's name + "." + the id of
// this process + "-" + its start time (clock ticks after boot, as /proc/<id>/stat gives it, in
// base 36) + "-" + 4 random hex digits + ".part". The id and start time together name this one
// process: a process that got the same id later has another start time. Target's folder is
// remembered first (RememberPartFolder).
QString PartFileBeside(const QString& target);

// The folders a hidden file was written into whose leftovers may not be gone yet, as they were
// remembered (absolute paths, oldest first).
QStringList PartFolders();
// Adds the folder to PartFolders (a no-op when it is there). The list keeps the latest 32.
void RememberPartFolder(const QString& folder);
// Takes the folders out of PartFolders.
void ForgetPartFolders(const QStringList& folders);

// What a file of a folder is to the start-up tidy.
enum class Leftover {
    None,          // not a file of ours
    StillWritten,  // a write of ours that may still run: left alone
    Left,          // what a stopped write of ours left: to be removed
};
// Judges one file name of folder:
// - a ".….part" file (and its "-journal", "-wal", "-shm"): StillWritten while the process its name
//   carries runs: the same id and start time, or, for the older name without a start time, the
//   same id running this program's executable; Left otherwise, also whatever other process holds
//   that id now. A ".….part" name without an id (an older build's) is Left;
// - the office's lock of a ".….part" file (".~lock.<that name>#"): as that file;
// - the office's temporary file "lu<office's id><letters>.tmp" of a save into the folder: Left when
//   it was last written before this process started and no running office has that id;
//   StillWritten otherwise;
// - any other name: None.
Leftover JudgeLeftover(const QString& folder, const QString& name);

}  // namespace platform
