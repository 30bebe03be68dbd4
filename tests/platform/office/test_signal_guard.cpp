// The guard that ends the office with the program: a crash, or an end of the session that the
// program does not take itself, kills the office's process group at once; an end of the session
// that the program takes itself (it has a handler of its own) goes to the program, and the office
// is left for the program to end once its work has stopped. A stand-in process plays the office.
#include "platform/office/office_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using namespace office::detail;

volatile sig_atomic_t g_programTookIt = 0;

void ProgramHandler(int) { g_programTookIt = 1; }

// Whether the stand-in office ends within `ms` (a killed process takes a moment to be gone).
bool EndsWithin(OfficeProcess& office, int ms)
{
    for (int i = 0; i < ms / 20; ++i) {
        if (office.Ended())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct Case {
    const char* name;
    int sig;
    bool programHandles;   // a handler of the program's own was there before the guard
    bool officeStays;
};

// The child's exit code: 0 when the program's handler ran (where it has one) and the office
// stayed or ended as it should.
int RunChild(const Case& c)
{
    if (c.programHandles) {
        struct sigaction a = {};
        a.sa_handler = &ProgramHandler;
        sigemptyset(&a.sa_mask);
        ::sigaction(c.sig, &a, nullptr);
    }
    OfficeProcess office;
    QString error;
    if (!office.Launch(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, &error))
        return 3;
    SetGuardedPid(office.pid());
    InstallSignalGuard();
    ::raise(c.sig);
    const bool ended = EndsWithin(office, c.officeStays ? 500 : 5000);
    const bool ok = g_programTookIt && ended != c.officeStays;
    office.Kill();
    return ok ? 0 : 1;
}

TEST(SignalGuard, TheOfficeEndsWithACrashAndIsLeftToTheProgramThatTakesTheEndOfItsSession)
{
    const Case cases[] = {
        {"SIGTERM taken by the program", SIGTERM, true, true},
        {"SIGHUP taken by the program", SIGHUP, true, true},
        {"SIGINT taken by the program", SIGINT, true, true},
        {"SIGABRT with a handler of the program's", SIGABRT, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(::_exit(RunChild(c)), ::testing::ExitedWithCode(0), "");
    }
}

// Without a handler of the program's, the end of the session ends the program and the office.
TEST(SignalGuard, AnEndOfTheSessionTheProgramDoesNotTakeKillsTheOffice)
{
    const auto child = [] {
        OfficeProcess office;
        QString error;
        if (!office.Launch(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, &error))
            ::_exit(3);
        SetGuardedPid(office.pid());
        InstallSignalGuard();
        ::raise(SIGTERM);
        ::_exit(4);
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
