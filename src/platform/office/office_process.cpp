#include "platform/office/office_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef BLANKOR_LO_PROGRAM_DIR
#define BLANKOR_LO_PROGRAM_DIR "/usr/lib/libreoffice/program"
#endif

extern char** environ;

namespace office::detail {

namespace {

// A descriptor that becomes readable when the process ends (any process, not only a child of
// ours); -1 when the system gives none (then the waits below look again at short intervals).
int PidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    if (pid > 0)
        return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
#endif
    return -1;
}

// Waits for any of the descriptors to become readable, at most `ms` milliseconds (0 descriptors:
// a plain timed wait); interrupted waits go on.
void PollFor(std::vector<pollfd>& fds, long long ms)
{
    if (ms <= 0)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return;
        if (::poll(fds.data(), nfds_t(fds.size()), int(std::min<long long>(left, 60000))) >= 0 || errno != EINTR)
            return;
    }
}

// Without a pidfd the end of a process is looked for this often.
constexpr long long kLookAgainMs = 20;

}  // namespace

OfficeProgram FindOfficeProgram()
{
    OfficeProgram p;
    QString configured = qEnvironmentVariable("BLANKOR_OFFICE_PROGRAM");
    if (!configured.isEmpty()) {
        p.requested = configured;
    } else {
        p.requested = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (p.requested.isEmpty())
            p.requested = QStringLiteral(BLANKOR_LO_PROGRAM_DIR "/soffice");
    }
    QFileInfo info(p.requested);
    if (!info.isFile() || !info.isExecutable())
        return p;
    QFileInfo real(info.canonicalFilePath());
    QString dir = real.absolutePath();
    QFileInfo bin(QDir(dir).filePath(QStringLiteral("soffice.bin")));
    p.binary = bin.isFile() && bin.isExecutable() ? bin.absoluteFilePath() : real.absoluteFilePath();
    p.programDir = dir;
    return p;
}

bool OfficeProcess::Launch(const QString& binary, const QStringList& args, QString* error)
{
    AwaitEnded();
    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    std::vector<QByteArray> store;
    store.push_back(QFile::encodeName(binary));
    for (const QString& a : args)
        store.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (auto& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    QByteArray path = store.front();
    const pid_t parent = getpid();

    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        close(errPipe[0]);
        close(errPipe[1]);
        return false;
    }
    if (child == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(path.constData(), argv.data(), environ);
        int e = errno;
        ssize_t w = write(errPipe[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    close(errPipe[1]);
    setpgid(child, child);  // also from this side, against the race with the child's own call
    int childErr = 0;
    ssize_t n;
    do {
        n = read(errPipe[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    close(errPipe[0]);
    if (n == static_cast<ssize_t>(sizeof childErr)) {
        waitpid(child, nullptr, 0);
        if (error)
            *error = QString::fromLocal8Bit(strerror(childErr));
        return false;
    }
    pid_ = child;
    return true;
}

bool OfficeProcess::Exited(int* code)
{
    if (pid_ <= 0)
        return true;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0)
        return false;
    if (r == pid_ && code)
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Anything the office left behind in its process group goes with it.
    kill(-pid_, SIGKILL);
    ended_ = pid_.load();
    pid_ = 0;
    return true;
}

bool OfficeProcess::Ended() const
{
    if (pid_ <= 0)
        return true;
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid_;
}

bool OfficeProcess::WaitExit(int timeoutMs)
{
    if (Exited(nullptr))
        return true;
    const int fd = PidFd(pid_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    for (;;) {
        ended = Exited(nullptr);
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (ended || left <= 0)
            break;
        std::vector<pollfd> fds;
        if (fd >= 0)
            fds.push_back({fd, POLLIN, 0});
        PollFor(fds, fd >= 0 ? left : std::min(left, kLookAgainMs));
    }
    if (fd >= 0)
        ::close(fd);
    return ended;
}

void OfficeProcess::Kill()
{
    if (pid_ <= 0)
        return;
    kill(-pid_, SIGTERM);
    kill(-pid_, SIGCONT);   // a stopped office takes the SIGTERM once it runs again
    if (WaitExit(3000))
        return;
    KillNow();
}

void OfficeProcess::KillNow()
{
    if (pid_ <= 0)
        return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ended_ = pid_.load();
    pid_ = 0;
}

namespace {

// The fields of /proc/<pid>/stat that the watch needs: the state, the process group, and the
// processor time (utime + stime). False when there is no such process or it is a zombie.
struct StatFields {
    char state = 0;
    long long group = 0;
    long long ticks = 0;
};

bool ReadStat(const char* path, StatFields* out)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buffer[n] = 0;
    // "pid (name) state ppid pgrp ..." where the name may hold blanks and brackets: the fields
    // after it start behind its last ')'. pgrp is the 5th field, utime and stime the 14th and 15th.
    const char* p = std::strrchr(buffer, ')');
    if (!p || p[1] != ' ' || !p[2])
        return false;
    out->state = p[2];
    if (out->state == 'Z' || out->state == 'X')
        return false;
    p += 3;
    long long utime = 0, stime = 0;
    for (int field = 4; field <= 15 && *p; ++field) {
        while (*p == ' ')
            ++p;
        char* end = nullptr;
        const long long value = std::strtoll(p, &end, 10);
        if (field == 5)
            out->group = value;
        if (field == 14)
            utime = value;
        if (field == 15)
            stime = value;
        p = end && end != p ? end : p + 1;
        while (*p && *p != ' ')
            ++p;
    }
    out->ticks = utime + stime;
    return true;
}

bool Stopped(char state) { return state == 'T' || state == 't'; }

}  // namespace

bool ReadProcessCpu(pid_t pid, ProcessCpu* cpu)
{
    if (pid <= 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    StatFields f;
    if (!ReadStat(path, &f))
        return false;
    cpu->ticks = f.ticks;
    cpu->stopped = Stopped(f.state);
    return true;
}

namespace {

// Calls `take` with each live process's pid and fields.
template <class Take>
void EachProcess(Take take)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || !end || *end)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        StatFields f;
        if (ReadStat(path, &f))
            take(pid, f);
    }
    ::closedir(proc);
}

}  // namespace

bool ReadGroupCpu(pid_t leader, ProcessCpu* cpu)
{
    if (leader <= 0)
        return false;
    bool any = false;
    ProcessCpu sum;
    EachProcess([&](long pid, const StatFields& f) {
        if (f.group != leader && pid != leader)
            return;
        any = true;
        sum.ticks += f.ticks;
        sum.stopped = sum.stopped || Stopped(f.state);
    });
    if (any)
        *cpu = sum;
    return any;
}

void OfficeProcess::AwaitEnded()
{
    const pid_t group = ended_;
    ended_ = 0;
    if (group <= 0)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const auto left = [&until]() -> long long {
        return std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    };
    for (;;) {
        // The processes of the group that live now, each waited for by its end (one the system
        // gives no descriptor for is looked for again shortly).
        std::vector<pollfd> ends;
        bool unwatched = false;
        EachProcess([&](long pid, const StatFields& f) {
            if (f.group != group)
                return;
            const int fd = PidFd(pid_t(pid));
            if (fd >= 0)
                ends.push_back({fd, POLLIN, 0});
            else
                unwatched = true;
        });
        if (ends.empty() && !unwatched)
            return;   // the group has ended
        kill(-group, SIGKILL);
        do {
            std::vector<pollfd> waiting = ends;
            PollFor(waiting, unwatched ? std::min(left(), kLookAgainMs) : left());
            ends.clear();
            for (const pollfd& p : waiting) {
                if (p.revents != 0)
                    ::close(p.fd);
                else
                    ends.push_back({p.fd, POLLIN, 0});
            }
        } while (!ends.empty() && !unwatched && left() > 0);
        for (const pollfd& p : ends)
            ::close(p.fd);
        if (left() <= 0)
            return;
    }
}

StartWaits::StartWaits()
{
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

StartWaits::~StartWaits()
{
    if (wake_ >= 0)
        ::close(wake_);
    if (notify_ >= 0)
        ::close(notify_);
}

void StartWaits::Wake()
{
    if (wake_ < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

StartWaits::Ended StartWaits::Wait(const QByteArray& file, pid_t pid, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The folder is watched before the file is looked for: a file that appears in between is seen.
    bool watching = false;
    if (!file.isEmpty() && notify_ >= 0) {
        const qsizetype slash = file.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? file.left(slash) : QByteArray("/");
        if (folder != watched_) {
            if (!watched_.isEmpty()) {
                // A new descriptor forgets the old folder's watch.
                ::close(notify_);
                notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
                watched_.clear();
            }
            if (notify_ >= 0 && ::inotify_add_watch(notify_, folder.constData(), IN_CREATE | IN_MOVED_TO) >= 0)
                watched_ = folder;
        }
        watching = !watched_.isEmpty();
    }
    const int end = PidFd(pid);
    Ended ended = Ended::Time;
    for (;;) {
        if (!file.isEmpty() && ::access(file.constData(), F_OK) == 0) {
            ended = Ended::File;
            break;
        }
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        std::vector<pollfd> fds;
        if (wake_ >= 0)
            fds.push_back({wake_, POLLIN, 0});
        if (end >= 0)
            fds.push_back({end, POLLIN, 0});
        if (watching)
            fds.push_back({notify_, POLLIN, 0});
        // Without a descriptor for the file or the process, they are looked at again shortly.
        PollFor(fds, (!file.isEmpty() && !watching) || (pid > 0 && end < 0) ? std::min(left, kLookAgainMs) : left);
        bool woken = false;
        bool gone = false;
        for (const pollfd& p : fds) {
            if (p.revents == 0)
                continue;
            if (p.fd == wake_) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
                woken = true;
            } else if (p.fd == end) {
                gone = true;
            } else if (p.fd == notify_) {
                // What appeared in the folder: the file is looked for at the top of the loop.
                alignas(inotify_event) char events[4096];
                while (::read(notify_, events, sizeof events) > 0) {
                }
            }
        }
        if (woken) {
            ended = Ended::Wake;
            break;
        }
        if (gone || (pid > 0 && end < 0 && ::kill(pid, 0) != 0)) {
            ended = Ended::Process;
            break;
        }
    }
    if (end >= 0)
        ::close(end);
    return ended;
}

long long ProgressWatch::Idle(pid_t leader)
{
    const auto now = std::chrono::steady_clock::now();
    ProcessCpu cpu;
    if (leader <= 0) {
        pid_ = 0;
        return 0;
    }
    const bool known = ReadGroupCpu(leader, &cpu);
    if (leader != pid_) {
        pid_ = leader;
        ticks_ = known ? cpu.ticks : -1;
        since_ = now;
        return 0;
    }
    // A process of the group that ended takes its time with it: any change is work done.
    if (known && cpu.ticks != ticks_ && !cpu.stopped) {
        ticks_ = cpu.ticks;
        since_ = now;
        return 0;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - since_).count();
}

// --- signal guard ------------------------------------------------------------------------------

namespace {

volatile sig_atomic_t g_guardedPid = 0;
char g_guardedFile[512] = {0};
const int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[sizeof kGuardedSignals / sizeof kGuardedSignals[0]];

constexpr size_t kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

// The signals that end a session (as against a crash).
bool EndsSession(int sig) { return sig == SIGTERM || sig == SIGINT || sig == SIGHUP; }

bool IsHandler(const struct sigaction& a)
{
    if (a.sa_flags & SA_SIGINFO)
        return a.sa_sigaction != nullptr;
    return a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN;
}

void OnGuardedSignal(int sig, siginfo_t* info, void* context)
{
    size_t i = 0;
    while (i < kGuardedCount && kGuardedSignals[i] != sig)
        ++i;
    if (i == kGuardedCount)
        return;
    // The end of the session, taken by the program itself (its handler was there before the
    // guard): it cancels its work, as "Отмена" does, and ends the office at its orderly exit (or
    // by KillGuarded when the work does not stop). Killing the office here would fail the office
    // call in progress under a message that nobody is left to answer.
    if (EndsSession(sig) && IsHandler(g_previous[i])) {
        if (g_previous[i].sa_flags & SA_SIGINFO)
            g_previous[i].sa_sigaction(sig, info, context);
        else
            g_previous[i].sa_handler(sig);
        return;
    }
    KillGuarded();
    sigaction(sig, &g_previous[i], nullptr);
    raise(sig);
}

}  // namespace

void InstallSignalGuard()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (size_t i = 0; i < kGuardedCount; ++i) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = OnGuardedSignal;
        sigemptyset(&sa.sa_mask);
        // A crash signal is taken once; the end of a session may be forwarded more than once.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER | (EndsSession(kGuardedSignals[i]) ? 0 : SA_RESETHAND);
        sigaction(kGuardedSignals[i], nullptr, &g_previous[i]);
        // A signal the program ignores stays ignored.
        if (g_previous[i].sa_handler == SIG_IGN && !(g_previous[i].sa_flags & SA_SIGINFO))
            continue;
        sigaction(kGuardedSignals[i], &sa, nullptr);
    }
}

void KillGuarded()
{
    const pid_t pid = g_guardedPid;
    if (pid > 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    if (g_guardedFile[0])
        unlink(g_guardedFile);
}

void SetGuardedPid(pid_t pid)
{
    g_guardedPid = pid;
}

void SetGuardedFile(const QByteArray& path)
{
    g_guardedFile[0] = 0;
    if (path.size() >= static_cast<int>(sizeof g_guardedFile))
        return;
    std::memcpy(g_guardedFile, path.constData(), path.size());
    g_guardedFile[path.size()] = 0;
}

}  // namespace office::detail
