// Compiled into every office test program. The programs whose documents go through our routines
// inside the office run twice (tests/CMakeLists.txt): with the routines, and with them switched
// off (BLANKOR_OFFICE_ROUTINES=off), when every change is made call by call. After each test the
// way its work went is checked: with the routines nothing was done call by call, without them no
// routine ran; and over the whole program the way asked for was taken.
#include "platform/office/libreoffice_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

bool RoutinesAskedFor()
{
    const char* v = std::getenv("BLANKOR_OFFICE_ROUTINES");
    return !(v && std::strcmp(v, "off") == 0);
}

class WayCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        office::testing::UseRoutines(RoutinesAskedFor());
        office::testing::ResetWays();
    }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (info.result() && info.result()->Skipped())
            return;
        const office::testing::Ways ways = office::testing::WaysTaken();
        if (RoutinesAskedFor())
            EXPECT_EQ(ways.calls, 0) << "work done call by call while the routines were on";
        else
            EXPECT_EQ(ways.routines, 0) << "a routine ran while the routines were off";
        taken += RoutinesAskedFor() ? ways.routines : ways.calls;
        office::testing::UseRoutines(true);
    }
    int taken = 0;
};

class WayEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The check runs before the result printer, so that a test it fails is printed failed.
        ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
        ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
        check_ = new WayCheck;
        listeners.Append(check_);
        if (printer)
            listeners.Append(printer);
    }
    void TearDown() override
    {
        // A program run both ways has tests whose work goes the way asked for.
        if (std::getenv("BLANKOR_OFFICE_ROUTINES")) {
            EXPECT_GT(check_->taken, 0) << "no test went the way asked for";
        }
    }

private:
    WayCheck* check_ = nullptr;
};

const bool kRegistered = [] {
    ::testing::AddGlobalTestEnvironment(new WayEnvironment);
    return true;
}();

}  // namespace
