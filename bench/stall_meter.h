#pragma once
// How long the program stopped answering while a user's path ran: a 10 ms timer ticks on the
// GUI thread, and the longest gap between two of its ticks (or between the last tick and the end
// of the path) is the longest time the event loop did not run. A path that keeps the event loop
// running shows gaps of about 10 ms (a coarser tick would hide a stall shorter than itself); a
// path that blocks it for a second shows a gap of a second.
// Benchmarks report the longest gap of every iteration as the counter "stall_ms".
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
    }

    // The path starts (the timer runs from now).
    void Start()
    {
        since_.start();
        timer_.start();
    }
    // The path has ended: the gap up to now counts too.
    void Stop()
    {
        if (!timer_.isActive())
            return;
        Tick();
        timer_.stop();
    }
    // The longest gap so far, in milliseconds.
    double LongestMs() const { return longest_; }
    void Report(benchmark::State& state) const { state.counters["stall_ms"] = longest_; }

private:
    void Tick()
    {
        longest_ = std::max(longest_, double(since_.nsecsElapsed()) / 1e6);
        since_.restart();
    }

    static constexpr int kTickMs = 10;
    QTimer timer_;
    QElapsedTimer since_;
    double longest_ = 0;
};
