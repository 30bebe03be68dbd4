#pragma once
// The headless office process of this program run: found, started with its own profile folder and
// pipe, and ended again. Internal to platform/office.
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

#include <sys/types.h>

namespace office::detail {

// The office program to run: BLANKOR_OFFICE_PROGRAM when set, else "soffice" on PATH, else the
// install folder's. Empty when nothing executable is found. The launcher script is resolved to
// the real binary (soffice.bin beside it), so that the process we start is the office itself.
struct OfficeProgram {
    QString requested;    // as configured or found (for messages)
    QString binary;       // what is executed; empty when not found
    QString programDir;   // LibreOffice's program folder (fundamentalrc, types)
};
OfficeProgram FindOfficeProgram();

class OfficeProcess {
public:
    // Starts the program in a process group of its own; it dies with this process. Returns false
    // when it could not be started (errno-text in error).
    bool Launch(const QString& binary, const QStringList& args, QString* error);
    // From any thread (the process is started, reaped and ended on one thread only).
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }
    // True when the process has ended (reaped); its exit code (or 128 + signal) in *code.
    bool Exited(int* code);
    // True when the process has ended, without reaping it (Exited then tells its code).
    bool Ended() const;
    // Waits up to timeoutMs for the end (reaped then); true when it ended. The wait ends the moment
    // the process does.
    bool WaitExit(int timeoutMs);
    // Ends the process and anything left in its process group: SIGTERM, a short wait, SIGKILL.
    void Kill();
    // Kills the process and its process group at once (SIGKILL) and reaps it.
    void KillNow();

private:
    // A process group of ours whose leader has ended while a process of it may still be ending
    // (one the office started, or the office a wrapper started): it is killed and waited for
    // (a while) before the next start, since an office still ending keeps answering for its
    // profile folder and would take the next one's work.
    void AwaitEnded();

    std::atomic<pid_t> pid_{0};
    pid_t ended_ = 0;
};

// What a start of the office waits on between two tries of its connection: the socket of its pipe
// appearing, its process ending, or a wake-up from another thread (a cancel). A wait ends as soon as
// one of them happens, or once the time given has passed (the office may put its socket where it is
// not looked for).
class StartWaits {
public:
    StartWaits();
    ~StartWaits();
    StartWaits(const StartWaits&) = delete;
    StartWaits& operator=(const StartWaits&) = delete;

    // From any thread: the wait under way (or the next one) ends at once.
    void Wake();
    // What ended a wait.
    enum class Ended { File, Process, Wake, Time };
    // Waits for `file` to appear (none: an empty name), the process `pid` to end (none: 0) or a
    // wake-up, at most `timeout`; what came first (a file already there: File at once).
    Ended Wait(const QByteArray& file, pid_t pid, std::chrono::milliseconds timeout);

private:
    int wake_ = -1;      // an eventfd
    int notify_ = -1;    // an inotify descriptor, for the folder of the file
    QByteArray watched_; // the folder it watches
};

// The processor time a process has used so far (user and system, in clock ticks), and whether it
// is stopped (SIGSTOP, a debugger); false when there is no such process (or it is a zombie).
struct ProcessCpu {
    long long ticks = 0;
    bool stopped = false;
};
bool ReadProcessCpu(pid_t pid, ProcessCpu* cpu);
// The same for a process and the process group it leads (the office and whatever started it, or
// it started): the time of all their live processes together, stopped when one of them is. False
// when none lives.
bool ReadGroupCpu(pid_t leader, ProcessCpu* cpu);

// Tells how long an office has done nothing: no process of its process group (the group of the
// process Launch started, which leads it) used processor time, or one of them is stopped. The
// office is watched where it runs, whatever program started it: a wrapper that waits for it uses
// no time of its own. Each Idle() looks anew; another group (or a Reset) starts the count again.
class ProgressWatch {
public:
    // Milliseconds since the process and its group last used processor time (0 when they just
    // did); 0 for no process.
    long long Idle(pid_t leader);
    void Reset() { pid_ = 0; }

private:
    pid_t pid_ = 0;
    long long ticks_ = -1;
    std::chrono::steady_clock::time_point since_{};
};

// Makes sure a process started by Launch is killed when this program ends by a signal
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL); only that process
// group is touched. Installed once; SetGuardedPid(0) disarms it. The end of a session (SIGTERM,
// SIGINT, SIGHUP) that the program had a handler for before the guard goes to that handler, and
// the office is left running: the program cancels its work and ends the office at its exit.
void InstallSignalGuard();
// Kills the guarded process group and removes the guarded file at once (async-signal-safe): the
// program's last resort when its work does not stop at the end of the session.
void KillGuarded();
void SetGuardedPid(pid_t pid);
// A file the guard removes as well (the office's pipe socket); empty for none.
void SetGuardedFile(const QByteArray& path);

}  // namespace office::detail
