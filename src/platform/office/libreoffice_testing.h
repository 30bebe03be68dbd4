#pragma once
// What the tests of the office layer and of its users need of our routines inside LibreOffice
// (routines.bas): the module, whether it is used, and which way the work went; of the connection
// to the office: breaking it; and of the office thread: a moment to land a cancel in.
#include <QString>

#include <functional>

namespace office::testing {

// The Basic module of our routines, as the program installs it.
QString RoutinesSource();
// Installs this module in place of ours from the next routine on (a test that breaks it on
// purpose); an empty text goes back to ours.
void SetRoutinesSource(const QString& basic);
// With our routines (the default), or without them: every change is then made call by call.
void UseRoutines(bool on);
bool RoutinesUsed();
// Installs the module in the office now; throws office::Error when the office cannot use it (a
// module that does not compile answers nothing).
void CheckRoutines();

// Ends this program's end of the connection to the office, as a connection that breaks ends;
// the office itself keeps running. Nothing when no office runs.
void BreakConnection();

// Runs on the office thread after each call handed over to it has returned (or thrown), before
// the call's end is taken; empty: nothing.
void SetCallReturnedHook(std::function<void()> hook);

// The ways the work went since ResetWays(): routines that ran in the office, and pieces of work
// that a routine does, done call by call instead.
struct Ways {
    int routines = 0;
    int calls = 0;
};
Ways WaysTaken();
void ResetWays();

}  // namespace office::testing
