// How the office layer tells an office at work from one that does nothing: the processor time a
// process has used, and whether it is stopped. A busy child process, then the same one stopped; and
// a busy process started by another that only waits for it, as a wrapper script starts the office.
#include "platform/office/office_process.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using office::detail::ProcessCpu;
using office::detail::ProgressWatch;
using office::detail::ReadGroupCpu;
using office::detail::ReadProcessCpu;

namespace {

// A child that only spins; killed with the test.
class Spinner {
public:
    Spinner()
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            volatile unsigned long n = 0;
            for (;;) {
                const unsigned long next = n + 1;
                n = next;
            }
        }
    }
    ~Spinner()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A process group as a wrapper script makes it: its leader starts a child that only spins and
// waits for it, using no processor time of its own. Both are killed with the test.
class Wrapper {
public:
    Wrapper()
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            const pid_t child = ::fork();
            if (child == 0) {
                volatile unsigned long n = 0;
                for (;;) {
                    const unsigned long next = n + 1;
                    n = next;
                }
            }
            ::waitpid(child, nullptr, 0);
            ::_exit(0);
        }
        ::setpgid(pid_, pid_);
    }
    ~Wrapper()
    {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Waits (up to a long while) until the process has used more processor time than `ticks`.
bool UsesMoreThan(pid_t pid, long long ticks)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ProcessCpu cpu;
    while (std::chrono::steady_clock::now() < until) {
        if (ReadProcessCpu(pid, &cpu) && cpu.ticks > ticks)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(ProcessProgress, AWorkingProcessProgressesAStoppedOneDoesNot)
{
    Spinner spinner;
    ASSERT_GT(spinner.pid(), 0);
    ProcessCpu first;
    ASSERT_TRUE(ReadProcessCpu(spinner.pid(), &first));
    EXPECT_FALSE(first.stopped);
    ASSERT_TRUE(UsesMoreThan(spinner.pid(), first.ticks));

    // At work: each look finds it has used time since the last one.
    ProgressWatch watch;
    EXPECT_EQ(watch.Idle(spinner.pid()), 0);
    ProcessCpu now;
    ASSERT_TRUE(ReadProcessCpu(spinner.pid(), &now));
    ASSERT_TRUE(UsesMoreThan(spinner.pid(), now.ticks));
    EXPECT_EQ(watch.Idle(spinner.pid()), 0);

    // Stopped: it does nothing, and the watch counts the time since it last did.
    ::kill(spinner.pid(), SIGSTOP);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(spinner.pid()), &info, WSTOPPED | WNOWAIT), 0);
    // The stop is reported while the child is still leaving the processor: the time of that last
    // moment may show in the next look, so the looks begin once two in a row agree.
    ProcessCpu stopped;
    ASSERT_TRUE(ReadProcessCpu(spinner.pid(), &stopped));
    for (int look = 0; look < 100; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ProcessCpu again;
        ASSERT_TRUE(ReadProcessCpu(spinner.pid(), &again));
        if (again.ticks == stopped.ticks)
            break;
        stopped = again;
    }
    EXPECT_TRUE(stopped.stopped);
    watch.Reset();
    EXPECT_EQ(watch.Idle(spinner.pid()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_GE(watch.Idle(spinner.pid()), 100);
    ASSERT_TRUE(ReadProcessCpu(spinner.pid(), &now));
    EXPECT_EQ(now.ticks, stopped.ticks);

    // No such process: nothing to tell.
    EXPECT_FALSE(ReadGroupCpu(0, &now));
    EXPECT_FALSE(ReadProcessCpu(0, &now));
    EXPECT_EQ(watch.Idle(0), 0);
}

TEST(ProcessProgress, AnOfficeStartedByAWrapperIsWatchedWhereItWorks)
{
    Wrapper wrapper;
    ASSERT_GT(wrapper.pid(), 0);
    ProgressWatch watch;
    EXPECT_EQ(watch.Idle(wrapper.pid()), 0);
    // The group works while its leader only waits: every look that follows some work of the group
    // finds it at work.
    for (int look = 0; look < 3; ++look) {
        ProcessCpu group;
        ASSERT_TRUE(ReadGroupCpu(wrapper.pid(), &group));
        EXPECT_FALSE(group.stopped);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        ProcessCpu now;
        while (std::chrono::steady_clock::now() < until &&
               !(ReadGroupCpu(wrapper.pid(), &now) && now.ticks > group.ticks))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(now.ticks, group.ticks);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(watch.Idle(wrapper.pid()), 0) << "look " << look;
    }

    // The whole group stopped: it does nothing, and the watch counts the time since it last did.
    ::kill(-wrapper.pid(), SIGSTOP);
    ProcessCpu stopped;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until && !(ReadGroupCpu(wrapper.pid(), &stopped) && stopped.stopped))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(stopped.stopped);
    watch.Reset();
    EXPECT_EQ(watch.Idle(wrapper.pid()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_GE(watch.Idle(wrapper.pid()), 100);
    ::kill(-wrapper.pid(), SIGCONT);
}

// What a start of the office waits on between two tries of its connection ends the wait as it
// happens, whatever time the wait was given: the pipe's socket appearing, the office's process
// ending (a child of ours, or a process another started), a cancel from another thread. Without
// any of them the wait ends when its time has passed.
TEST(ProcessProgress, AStartsWaitEndsOnWhatItWaitsFor)
{
    using Ended = office::detail::StartWaits::Ended;
    const auto minute = std::chrono::minutes(1);
    office::detail::StartWaits waits;
    const QByteArray file = QFile::encodeName(QDir(blankor::test::NewTempDir()).filePath(QStringLiteral("сокет")));
    {
        std::thread make([&file] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QFile f(QFile::decodeName(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        });
        EXPECT_EQ(waits.Wait(file, 0, minute), Ended::File);
        make.join();
        // A file that is there already ends the wait at once.
        EXPECT_EQ(waits.Wait(file, 0, minute), Ended::File);
    }
    {
        const pid_t child = ::fork();
        if (child == 0) {
            ::usleep(100 * 1000);
            ::_exit(0);
        }
        EXPECT_EQ(waits.Wait(file + ".нет", child, minute), Ended::Process);
        ::waitpid(child, nullptr, 0);
    }
    {
        std::thread cancel([&waits] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            waits.Wake();
        });
        Spinner office;
        EXPECT_EQ(waits.Wait(file + ".нет", office.pid(), minute), Ended::Wake);
        cancel.join();
    }
    EXPECT_EQ(waits.Wait(file + ".нет", 0, std::chrono::milliseconds(50)), Ended::Time);
}
