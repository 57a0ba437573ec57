#pragma once
// Virtual time for tests, modelled on a task environment with mock time. While one exists it is the
// executor behind every dispatch call: main is the thread that created it (the test's thread), each
// serial queue and a small pool for the global queues are logical threads of which exactly one runs
// at a time, and time moves only when every runnable thread is blocked or idle. The same inputs give
// the same interleaving and the same result on every run.
//
// Declare it first in a fixture so it is destroyed last. Its end drops pending work and unwinds jobs
// still blocked (their blocking call throws an internal exception; a destructor that blocks then
// returns at once), then joins every thread.

#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmor::dispatch {

class VirtualExecutor;

// Thrown by the blocking call on main that found a deadlock, once a custom deadlock handler returns.
struct DeadlockError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VirtualTimeEnvironment {
public:
    // startUptime: the uptime the clock starts at. startNow: the wall clock at start (seconds since
    // 2001-01-01 UTC); the default is a fixed instant so results never depend on the real date.
    explicit VirtualTimeEnvironment(Seconds startUptime = 0, Seconds startNow = 820000000.0);
    ~VirtualTimeEnvironment();
    VirtualTimeEnvironment(const VirtualTimeEnvironment&) = delete;
    VirtualTimeEnvironment& operator=(const VirtualTimeEnvironment&) = delete;

    // Runs every task due within d (in due order, FIFO among equal times), moving the clock to each
    // task's due time, and leaves the clock at now + d. Time is counted in whole nanoseconds, so
    // fastForwardBy(0.279) then fastForwardBy(0.001) reaches a task due at 0.28 exactly.
    // Idle callbacks run whenever nothing is due at the current instant.
    void fastForwardBy(Seconds d);
    // Moves the clock by d and runs nothing.
    void advanceClock(Seconds d);
    // Runs everything due now (and what that schedules for now), never moving the clock.
    void runUntilIdle();

    template <class Rep, class Period>
    void fastForwardBy(std::chrono::duration<Rep, Period> d)
    {
        fastForwardBy(std::chrono::duration<double>(d).count());
    }
    template <class Rep, class Period>
    void advanceClock(std::chrono::duration<Rep, Period> d)
    {
        advanceClock(std::chrono::duration<double>(d).count());
    }

    // Work not started yet (cancelled items excluded), idle callbacks, and jobs that sleep or wait
    // with a time-out (they continue by time alone).
    size_t pendingTaskCount() const;
    // The delay until the next of those, or none when nothing is pending.
    std::optional<Seconds> nextTaskDelay() const;
    // Every queue's pending and running work, for failure messages.
    QString describePending() const;

    Seconds uptime() const;

    // Called when every logical thread waits with no timed wake (the program would hang for real).
    // The default reports the dump on stderr and aborts the test. When a handler returns, the
    // blocking call on main throws DeadlockError.
    void setDeadlockHandler(std::function<void(const QString& dump)> handler);

    static VirtualTimeEnvironment* current();

private:
    std::unique_ptr<VirtualExecutor> executor;
};

} // namespace velmor::dispatch
