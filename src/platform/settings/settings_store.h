#pragma once
// The per-user settings store: texts under a section and a key, kept in an INI file at
// $XDG_CONFIG_HOME/blankor/blankor.ini. Sections and keys compare without regard to case.
// Values read exactly as they stand after the first "=" of their line; CR LF, LF and a lone CR
// each end a line. Writing a key rewrites only that line, and only when its value changes; a line
// the program adds ends as the file's first CR LF or LF line does (LF when it has none), and
// every other line keeps its bytes and its ending. A value's line breaks are stored as blanks.
//
// Every running copy of the program shares the file. A change takes a lock that every copy
// respects (an OS lock on "<file>.lock" beside it, which ends with the process holding it: a copy
// that is gone is never waited for), reads the file under it, changes its own key only and
// replaces the file in one rename; a file that is there is never written anew from nothing.
// A change whose lock is not free within a few milliseconds is handed to a writer thread of this
// copy, which applies the changes handed to it later, in their order, those that came meanwhile in
// one replace; meanwhile every read of this copy sees them as if they were written. Nothing waits
// longer than that on the calling thread. The changes of a file longer than 1 MiB all go to the
// writer thread (rewriting it takes a while).
//
// A line longer than 1 MiB is not read: it is no section and no key (one that stands as a
// "[section]" line ends the section before it). Bytes that are no UTF-8 read as replacement
// characters; a NUL byte reads as a character. Either way the line stays in the file byte for byte
// unless its own key is written with another value (written back as it reads, it keeps its bytes),
// and a line not read as it stands is logged once.
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// The path of the settings file (read anew at each call, so tests can move XDG_CONFIG_HOME).
QString SettingsFilePath();

// The stored text, or the default when the key was never written.
QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue = {});
// Stores the text; returns false, changing nothing, when the file could not be read or written or
// when the section or key could not read back as itself: blank, blanks at either end, a line
// break, or (a key) "=" or a first character "[", ";" or "#"; or when the key's line would be
// longer than the store reads. True also when the change was handed to
// the writer thread (the next read sees it).
bool WriteSetting(const QString& section, const QString& key, const QString& value);

// A change of one setting made from its value as the file holds it under the lock (nullopt: the
// key is not there): the new value, or nullopt to leave the setting as it is. It is also called
// for the reads of this copy while the change waits for the lock, and after it was applied, so it
// must only compute (no calls into this store) and give the same again when applied to its own
// result (set a value, add or take out an entry).
using SettingChange = std::function<std::optional<QString>(const std::optional<QString>& current)>;
// Called once when the change has been applied (written true) or could not be (false, logged):
// with the value the change was made from. On the thread that applied it: the caller's, or the
// writer thread's.
using SettingDone = std::function<void(bool written, const std::optional<QString>& before)>;
// Changes the setting as WriteSetting does (false for the same names, and for a value it cannot
// store: then nothing changes and done is not called).
bool UpdateSetting(const QString& section, const QString& key, SettingChange change, SettingDone done = {});

// Waits up to waitMs for the changes handed to the writer thread to be written (and, for a replace
// of the file under way then, up to 10 s more); true when none is left. What is still left is
// logged. Called at the end of the program.
bool FlushSettings(int waitMs);

// Where the store's own log lines go (lines it cannot read, changes it could not write); qWarning
// until set. Set once at start.
void SetSettingsLog(void (*log)(const QString& line));

namespace settings_testing {
// The most tries of the lock one change made on the thread that asked for it, since the last
// reset (the tries are 1 ms apart).
int MostLockTriesOfAChange();
// How many changes were handed to the writer thread since the last reset.
int ChangesHandedOver();
void ResetCounts();
// Called on the thread that holds the lock, right after it was taken and before the file is read
// (null: nothing). A test's child stops itself there, so that another process finds the lock held.
void SetUnderLockHook(std::function<void()> hook);
// The most bytes a line may have and still be read.
qsizetype LongestReadLine();
// How many times this process has read a settings file anew (a version it did not know).
int FilesRead();
}  // namespace settings_testing

}  // namespace platform
