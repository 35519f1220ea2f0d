// SPDX-License-Identifier: GPL-3.0-or-later
// The one-shot alarm. Each alarm gets a thread of its own that sleeps until its
// deadline unless its sleep is cut short, then calls the registered function.
// Cancelling cuts the sleep short and waits for the thread to end, so once
// timer_cancel has returned the function cannot run for the cancelled alarm; a
// thread is never ended by force, since one ended inside the function could
// leave behind a lock of the run-time library. A thread whose alarm fired is
// joined by the next timer_set, or at the end of the process. Only the sleep
// differs between platforms (timer_posix.cpp, timer_win32.cpp).
#include <atomic>
#include <climits>

#include "thread.h"

namespace
{

std::atomic<void (*)()> callback{nullptr};

// What the thread of one alarm is given; the thread deletes it.
struct alarm_request {
    int milliseconds;
    unsigned long generation; // the alarm's number, see alarm_state
    void* sleeper;            // cut short when the alarm is cancelled
};

// Everything the setter, the canceller and the timer thread share, under lock.
struct alarm_state {
    void* lock;
    // True from timer_set until the alarm was cancelled or its thread is done.
    bool pending = false;
    // Names the current alarm, and while one is pending names that one; a
    // timer thread whose number is no longer current has been cancelled.
    unsigned long generation = 0;
    // The thread of the pending alarm, or of the last one that fired and has
    // not been joined yet.
    void* worker = NO_THREAD;
    // The sleep of the pending alarm; its thread destroys it after it has left
    // the lock for the last time, so it exists while pending is true.
    void* sleeper = nullptr;

    alarm_state() { mutex_create(&lock); }

    // The process ends: a pending alarm is cancelled, every thread joined.
    ~alarm_state()
    {
        mutex_lock(&lock);
        ++generation;
        if (pending)
            sleeper_wake(&sleeper);
        pending = false;
        sleeper = nullptr;
        void* last = worker;
        worker = NO_THREAD;
        mutex_unlock(&lock);
        if (last != NO_THREAD)
            thread_wait(&last);
        mutex_destroy(&lock);
    }
};

alarm_state state;

// The number of the alarm whose function runs on this thread, or 0.
thread_local unsigned long calling_generation = 0;

int milliseconds_of(int csecs)
{
    if (csecs > INT_MAX / 10)
        return INT_MAX;
    if (csecs < 0)
        return 0;
    return csecs * 10;
}

bool is_current(unsigned long generation)
{
    mutex_lock(&state.lock);
    const bool current = state.generation == generation;
    mutex_unlock(&state.lock);
    return current;
}

unsigned long run_alarm(void* raw)
{
    auto* request = static_cast<alarm_request*>(raw);
    // The function runs without the lock, so that it may take locks of its
    // own; a canceller meanwhile waits for this thread to end.
    if (sleeper_sleep(&request->sleeper, request->milliseconds) == 1 &&
        is_current(request->generation)) {
        if (auto function = callback.load()) {
            calling_generation = request->generation;
            function();
            calling_generation = 0;
        }
    }
    mutex_lock(&state.lock);
    if (state.generation == request->generation) {
        state.pending = false;
        state.sleeper = nullptr;
    }
    mutex_unlock(&state.lock);
    sleeper_destroy(&request->sleeper);
    delete request;
    return 0;
}

} // namespace

int timer_function(void (*function)())
{
    callback.store(function);
    return 1;
}

int timer_set(int csecs)
{
    mutex_lock(&state.lock);
    if (state.pending) {
        mutex_unlock(&state.lock);
        return -1;
    }
    void* finished = state.worker;
    state.worker = NO_THREAD;
    auto* request = new alarm_request{milliseconds_of(csecs), ++state.generation, nullptr};
    int result = -1;
    void* worker = NO_THREAD;
    if (sleeper_create(&request->sleeper) != 1) {
        delete request;
    } else if (thread_create(&worker, run_alarm, request) != 1) {
        sleeper_destroy(&request->sleeper);
        delete request;
    } else {
        state.worker = worker;
        state.sleeper = request->sleeper;
        state.pending = true;
        result = 1;
    }
    mutex_unlock(&state.lock);
    // The previous alarm's thread has left the lock for the last time.
    if (finished != NO_THREAD)
        thread_wait(&finished);
    return result;
}

int timer_cancel()
{
    mutex_lock(&state.lock);
    if (!state.pending) {
        mutex_unlock(&state.lock);
        return 0;
    }
    const bool from_function = calling_generation == state.generation;
    ++state.generation;
    state.pending = false;
    sleeper_wake(&state.sleeper);
    state.sleeper = nullptr;
    void* cancelled = state.worker;
    state.worker = NO_THREAD;
    mutex_unlock(&state.lock);
    // Waits out a function that is running at this moment, unless it is that
    // function itself that cancels: a thread cannot wait for its own end, so
    // it is let go and ends by itself.
    if (from_function)
        thread_detach(&cancelled);
    else
        thread_wait(&cancelled);
    return 1;
}
