// SPDX-License-Identifier: GPL-3.0-or-later
// The one-shot alarm. Each alarm gets a thread of its own that sleeps on a
// condition variable until its deadline, then calls the registered function.
// Cancelling wakes that thread and waits for it to end, so once timer_cancel
// has returned the function cannot run for the cancelled alarm. A thread whose
// alarm fired is joined by the next timer_set, or at the end of the process.
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "thread.h"

namespace
{

using steady = std::chrono::steady_clock;

std::atomic<void (*)()> callback{nullptr};

// Everything the setter, the canceller and the timer thread share, under lock.
struct alarm_state {
    std::mutex lock;
    std::condition_variable wake;
    // True from timer_set until the alarm was cancelled or its thread is done.
    bool pending = false;
    // Names the current alarm; a timer thread whose number is no longer current
    // has been cancelled.
    unsigned long generation = 0;
    // The thread of the pending alarm, or of the last one that fired and has
    // not been joined yet.
    std::thread worker;

    // The process ends: a pending alarm is cancelled, every thread joined.
    ~alarm_state()
    {
        std::thread last;
        {
            std::lock_guard<std::mutex> hold(lock);
            ++generation;
            pending = false;
            last = std::move(worker);
        }
        wake.notify_all();
        if (last.joinable())
            last.join();
    }
};

alarm_state state;

int milliseconds_of(int csecs)
{
    if (csecs > INT_MAX / 10)
        return INT_MAX;
    if (csecs < INT_MIN / 10)
        return INT_MIN;
    return csecs * 10;
}

void run_alarm(unsigned long generation, steady::time_point deadline)
{
    std::unique_lock<std::mutex> hold(state.lock);
    bool cancelled =
        state.wake.wait_until(hold, deadline, [&] { return state.generation != generation; });
    if (cancelled)
        return;
    // The function runs without the lock, so that it may take locks of its
    // own; a canceller meanwhile waits for this thread to end.
    hold.unlock();
    if (auto function = callback.load())
        function();
    hold.lock();
    if (state.generation == generation)
        state.pending = false;
}

} // namespace

int timer_function(void (*function)())
{
    callback.store(function);
    return 1;
}

int timer_set(int csecs)
{
    const steady::time_point deadline =
        steady::now() + std::chrono::milliseconds(milliseconds_of(csecs));
    std::thread finished;
    int result = 1;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (state.pending)
            return -1;
        finished = std::move(state.worker);
        const unsigned long generation = ++state.generation;
        try {
            state.worker = std::thread(run_alarm, generation, deadline);
            state.pending = true;
        } catch (const std::system_error&) {
            result = -1;
        }
    }
    // The previous alarm's thread has left the lock for the last time.
    if (finished.joinable())
        finished.join();
    return result;
}

int timer_cancel()
{
    std::thread cancelled;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (!state.pending)
            return 0;
        ++state.generation;
        state.pending = false;
        cancelled = std::move(state.worker);
    }
    state.wake.notify_all();
    // Waits out a function that is running at this moment, unless it is that
    // function itself that cancels: a thread cannot wait for its own end.
    if (cancelled.get_id() == std::this_thread::get_id())
        cancelled.detach();
    else if (cancelled.joinable())
        cancelled.join();
    return 1;
}
