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
// digits of a start time (890 years after boot), "-", 4 hex digits, "-", 8 hex digits of the
// machine and ".part".
constexpr int kPartNameExtraBytes = 37;

// A hidden name beside target for a file being written: "." + target's name + "." + the id of
// this process + "-" + its start time (clock ticks after boot, as /proc/<id>/stat gives it, in
// base 36; "0" when this process cannot read it) + "-" + 4 random hex digits + "-" + the mark of
// this machine (PartHostMark) + ".part": this program's signature. The id and start time together
// name this one process on this machine: a process that got the same id later has another start
// time. Target's folder is remembered first (RememberPartFolder).
QString PartFileBeside(const QString& target);
// A hidden folder beside target, made now (mode 0700) under a name PartFileBeside gives, for a
// file that another program (the office) writes with files of its own beside it: all of them are
// then inside a folder the name of which says whose it is. Empty (errno set) when it cannot be
// made.
QString PartFolderBeside(const QString& target);
// The mark of this machine in the names PartFileBeside gives: 8 hex digits of a hash of the
// machine's id and name.
QString PartHostMark();

// The folders a hidden file was written into whose leftovers may not be gone yet, as they were
// remembered (absolute paths, oldest first).
QStringList PartFolders();
// Adds the folder to PartFolders (a no-op when it is there). The list keeps the latest 32.
void RememberPartFolder(const QString& folder);
// Takes the folders out of PartFolders.
void ForgetPartFolders(const QStringList& folders);

// What a file or folder of a folder is to the start-up tidy.
enum class Leftover {
    None,          // not provably of this program: never touched
    StillWritten,  // a write of ours that may still run: left alone
    Left,          // what a stopped write of ours left: to be removed
};
// Judges one name of folder. Only a name with this program's signature (PartFileBeside: a file, or
// a folder from PartFolderBeside; a file with "-journal", "-wal" or "-shm" after it), and the
// office's lock of such a file (".~lock.<that name>#"), is ever judged ours:
// - StillWritten when its machine is another one: its writer may be running there;
// - Left when no process has the id it carries, or the one that has it started at another time
//   than it carries: its writer is gone;
// - StillWritten otherwise: the writer's start time is not known ("0"), or the process with the id
//   cannot be read, or it is the writer.
// A signature without a machine, of an earlier version, is judged as one of this machine.
// Every other name is None: a hidden ".….part" without the whole signature (an older build's, a
// user's), the office's "lu….tmp" files, anything a user could have made.
Leftover JudgeLeftover(const QString& folder, const QString& name);
// Removes a file JudgeLeftover found Left, or such a folder with the files in it. True when it is
// gone.
bool RemoveLeftover(const QString& path);

}  // namespace platform
