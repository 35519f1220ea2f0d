// SPDX-License-Identifier: GPL-3.0-or-later
// The one-shot alarm on a Win32 waitable timer. Each alarm gets a thread of its
// own that sets a one-shot waitable timer and waits for it or for the alarm's
// cancel event, and calls the registered function when the timer came first.
// Cancelling sets the event and waits for the thread to end, so once
// timer_cancel has returned the function cannot run for the cancelled alarm; a
// thread is never ended by force, since one ended inside the function could
// leave behind a lock of the run-time library. A thread whose alarm fired is
// joined by the next timer_set, or at the end of the process.
#include <atomic>
#include <climits>

#include <windows.h>

#include "thread.h"

namespace
{

std::atomic<void (*)()> callback{nullptr};

// What the timer thread of one alarm is given; the thread deletes it.
struct alarm_request {
    int milliseconds;
    unsigned long generation; // the alarm's number, see alarm_state
    HANDLE cancel;            // manual-reset event, set when the alarm is cancelled
};

// Everything the setter, the canceller and the timer thread share, under lock.
struct alarm_state {
    CRITICAL_SECTION lock;
    // True from timer_set until the alarm was cancelled or its thread is done.
    bool pending = false;
    // Names the current alarm; a timer thread whose number is no longer current
    // has been cancelled.
    unsigned long generation = 0;
    // The thread of the pending alarm, or of the last one that fired and has
    // not been joined yet.
    void* worker = NO_THREAD;
    // The cancel event of the pending alarm; its thread closes it after it has
    // left the lock for the last time, so it is open while pending is true.
    HANDLE cancel = nullptr;
    // The thread that runs the function at this moment, or 0.
    DWORD calling_thread = 0;

    alarm_state() { InitializeCriticalSection(&lock); }

    // The process ends: a pending alarm is cancelled, every thread joined.
    ~alarm_state()
    {
        EnterCriticalSection(&lock);
        ++generation;
        if (pending)
            SetEvent(cancel);
        pending = false;
        void* last = worker;
        worker = NO_THREAD;
        LeaveCriticalSection(&lock);
        if (last != NO_THREAD)
            thread_wait(&last);
        DeleteCriticalSection(&lock);
    }
};

alarm_state state;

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
    EnterCriticalSection(&state.lock);
    const bool current = state.generation == generation;
    if (current)
        state.calling_thread = GetCurrentThreadId();
    LeaveCriticalSection(&state.lock);
    return current;
}

// Waits for the alarm's timer and calls the function, unless the alarm was
// cancelled first.
void sound_when_due(const alarm_request& request)
{
    HANDLE timer = CreateWaitableTimerA(nullptr, TRUE, nullptr);
    if (timer == nullptr)
        return;
    // A negative due time is relative, in units of 100 nanoseconds.
    LARGE_INTEGER due;
    due.QuadPart = -10000LL * request.milliseconds;
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        const HANDLE events[2] = {timer, request.cancel};
        // The function runs without the lock, so that it may take locks of its
        // own; a canceller meanwhile waits for this thread to end.
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 &&
            is_current(request.generation)) {
            if (auto function = callback.load())
                function();
        }
    }
    CloseHandle(timer);
}

unsigned long timer_handler(void* raw)
{
    auto* request = static_cast<alarm_request*>(raw);
    sound_when_due(*request);
    EnterCriticalSection(&state.lock);
    if (state.generation == request->generation) {
        state.pending = false;
        state.cancel = nullptr;
    }
    if (state.calling_thread == GetCurrentThreadId())
        state.calling_thread = 0;
    LeaveCriticalSection(&state.lock);
    CloseHandle(request->cancel);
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
    EnterCriticalSection(&state.lock);
    if (state.pending) {
        LeaveCriticalSection(&state.lock);
        return -1;
    }
    void* finished = state.worker;
    state.worker = NO_THREAD;
    auto* request = new alarm_request{milliseconds_of(csecs), ++state.generation,
                                      CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    int result = -1;
    void* worker = NO_THREAD;
    if (request->cancel != nullptr && thread_create(&worker, timer_handler, request) == 1) {
        state.worker = worker;
        state.cancel = request->cancel;
        state.pending = true;
        result = 1;
    } else {
        if (request->cancel != nullptr)
            CloseHandle(request->cancel);
        delete request;
    }
    LeaveCriticalSection(&state.lock);
    // The previous alarm's thread has left the lock for the last time.
    if (finished != NO_THREAD)
        thread_wait(&finished);
    return result;
}

int timer_cancel()
{
    EnterCriticalSection(&state.lock);
    if (!state.pending) {
        LeaveCriticalSection(&state.lock);
        return 0;
    }
    ++state.generation;
    state.pending = false;
    SetEvent(state.cancel);
    state.cancel = nullptr;
    void* cancelled = state.worker;
    state.worker = NO_THREAD;
    const bool from_function = state.calling_thread == GetCurrentThreadId();
    LeaveCriticalSection(&state.lock);
    // Waits out a function that is running at this moment, unless it is that
    // function itself that cancels: a thread cannot wait for its own end, so
    // its handle is let go and the thread ends by itself.
    if (from_function)
        CloseHandle(static_cast<HANDLE>(cancelled));
    else
        thread_wait(&cancelled);
    return 1;
}
