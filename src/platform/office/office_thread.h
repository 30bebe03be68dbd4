#pragma once
// The office's own thread. LibreOffice is started there (the office process dies with the thread
// that started it, and this one lives until the program's end, EndOfficeThread) and every call to
// it is made there, one after the other, while the caller's thread waits. How the caller waits is the program's to
// say (SetWaiter): the window's thread waits in the long-work runner, painting; any other thread,
// or a program that installed nothing, simply blocks.
#include "platform/office/office.h"

#include <functional>
#include <memory>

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

// Cuts short the office call under way (a start or any other), from any thread (the window's
// "Отмена", a close, a signal): the office's process group is killed, and the call fails at once
// with kErrCancelled ("Работа с LibreOffice отменена пользователем"; a start: "Запуск LibreOffice
// отменен"); the next use starts a new office. Nothing when no call is under way.
void CancelCurrentCall();
// The same (the name it had when only a start could be called off).
void CancelStart();
// Cuts short the call under way as CancelCurrentCall does, and from now on until AcceptCalls every
// call fails at once as cancelled, unmade (a start too): the work of a job whose window closes, or
// of a program that ends, makes no more calls, so that nothing of it waits on the office. From any
// thread.
void RefuseCalls();
void AcceptCalls();

// How long the office has done nothing for the call under way, in milliseconds: its process has
// used no processor time (or is stopped) for so long. 0 when no call is under way, or the office
// works. From any thread.
long long CallStalledMs();
// A call that waits so long on an office doing nothing is told as not answering.
constexpr long long kNotAnsweringMs = 5000;

// True on the office thread.
bool OnOfficeThread();

// Makes a call on the office thread and waits for it as installed, rethrowing what it threw; on
// the office thread itself the call is simply made. Throws kErrOfficeMissing when the thread
// cannot be started.
void RunOnOfficeThread(const std::function<void()>& call, bool starting = false);

// LibreOffice reached through the office thread (what Current() gives when no stand-in is
// installed).
Office& ThreadedLibreOffice();
// Any office reached the same way: every call on it and on its documents and sheets is made on
// the office thread (tests of that way).
std::unique_ptr<Office> ThreadedOffice(Office& inner);

}  // namespace office
