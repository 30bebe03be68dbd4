#pragma once
// The office's own thread. LibreOffice is started there (the office process dies with the thread
// that started it, and this one lives as long as the program) and every call to it is made there,
// one after the other, while the caller's thread waits. How the caller waits is the program's to
// say (SetWaiter): the window's thread waits in the long-work runner, painting; any other thread,
// or a program that installed nothing, simply blocks.
#include "platform/office/office.h"

#include <functional>

namespace office {

// Starts the work handed over; the work calls `done` once, from the office thread, when it has
// ended (what it threw is kept for the caller).
using HandOff = std::function<void(std::function<void()> done)>;
// Hands the work over (calls handOff once) and returns after `done`. `starting`: the work starts
// the office (its first use, or the first after it was lost or its start was called off), which
// takes seconds; CancelStart then ends it.
using Waiter = std::function<void(const HandOff& handOff, bool starting)>;

// Installs how callers wait; an empty waiter: they block. Not while a call is under way.
void SetWaiter(Waiter waiter);

// Calls off a start of the office under way, from any thread: the office being started is killed
// and the start fails with kErrCancelled; the next use starts a new one.
void CancelStart();

// True on the office thread.
bool OnOfficeThread();

// Makes a call on the office thread and waits for it as installed, rethrowing what it threw; on
// the office thread itself the call is simply made. Throws kErrOfficeMissing when the thread
// cannot be started.
void RunOnOfficeThread(const std::function<void()>& call, bool starting = false);

// LibreOffice reached through the office thread (what Current() gives when no stand-in is
// installed).
Office& ThreadedLibreOffice();

}  // namespace office
