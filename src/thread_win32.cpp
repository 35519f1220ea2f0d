// SPDX-License-Identifier: GPL-3.0-or-later
// Threads, mutexes and the condition variable on Win32 kernel objects. A thread
// or mutex handle is the object's own HANDLE. Win32 mutexes are owned by the
// thread that took them and re-entrant for it, and a mutex whose owner ended
// while holding it is handed to the next waiter as abandoned, which counts as
// taken. The condition variable is a critical section, a semaphore and an
// event; releasing the mutex and starting to wait are one step
// (SignalObjectAndWait), so a signal that comes in between is not lost.
#include "thread.h"

#include <windows.h>

namespace
{

// What a new thread runs. Thread functions of the program use the default
// calling convention, which on 32-bit Windows is not the stdcall convention
// that CreateThread calls with, so every thread starts in run_thread.
struct thread_start {
    unsigned long (*function)(void*);
    void* argument;
};

DWORD WINAPI run_thread(LPVOID raw)
{
    const thread_start start = *static_cast<thread_start*>(raw);
    delete static_cast<thread_start*>(raw);
    return start.function(start.argument);
}

HANDLE native(void** handle)
{
    return static_cast<HANDLE>(*handle);
}

bool is_thread(void* handle)
{
    return handle != nullptr && handle != NO_THREAD;
}

// The result of a wait for a mutex: an abandoned mutex is taken all the same.
bool took_mutex(DWORD wait)
{
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

struct cond_record {
    CRITICAL_SECTION waiters_lock; // guards waiters and was_broadcast
    int waiters;                   // threads between entering cond_wait and waking
    HANDLE sema;                   // waiters block here; a release is never lost
    HANDLE waiters_done;           // auto-reset: the last thread a broadcast wakes sets it
    int was_broadcast;             // 1 while a broadcast waits for its waiters
};

cond_record* record_of(cond_t* cond)
{
    return static_cast<cond_record*>(cond->impl);
}

} // namespace

int thread_create(void** handle, unsigned long (*function)(void*), void* argument)
{
    auto* start = new thread_start{function, argument};
    HANDLE thread = CreateThread(nullptr, 0, run_thread, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        *handle = nullptr;
        return -1;
    }
    *handle = thread;
    return 1;
}

int thread_wait(void** handle)
{
    if (!is_thread(*handle))
        return -1;
    if (WaitForSingleObject(native(handle), INFINITE) != WAIT_OBJECT_0)
        return -1;
    CloseHandle(native(handle));
    *handle = NO_THREAD;
    return 1;
}

int thread_detach(void** handle)
{
    if (!is_thread(*handle) || !CloseHandle(native(handle)))
        return -1;
    *handle = NO_THREAD;
    return 1;
}

int thread_destroy(void** handle)
{
    if (handle == nullptr)
        ExitThread(0);
    if (!is_thread(*handle))
        return -1;
    if (!TerminateThread(native(handle), 0))
        return -1;
    // Termination runs on after the call returns; the thread is gone once its
    // handle is signalled.
    WaitForSingleObject(native(handle), INFINITE);
    CloseHandle(native(handle));
    *handle = NO_THREAD;
    return 1;
}

int mutex_create(void** handle)
{
    *handle = CreateMutexA(nullptr, FALSE, nullptr);
    return *handle != nullptr ? 1 : -1;
}

int mutex_try_lock(void** handle)
{
    return took_mutex(WaitForSingleObject(native(handle), 0)) ? 1 : 0;
}

int mutex_lock(void** handle)
{
    return took_mutex(WaitForSingleObject(native(handle), INFINITE)) ? 1 : -1;
}

int mutex_unlock(void** handle)
{
    return ReleaseMutex(native(handle)) ? 1 : -1;
}

int mutex_destroy(void** handle)
{
    if (*handle == nullptr || !CloseHandle(native(handle)))
        return -1;
    *handle = nullptr;
    return 1;
}

int cond_create(cond_t* cond, void*)
{
    auto* record = new cond_record;
    InitializeCriticalSection(&record->waiters_lock);
    record->waiters = 0;
    record->was_broadcast = 0;
    record->sema = CreateSemaphoreA(nullptr, 0, 0x7fffffff, nullptr);
    record->waiters_done =
        record->sema != nullptr ? CreateEventA(nullptr, FALSE, FALSE, nullptr) : nullptr;
    if (record->waiters_done == nullptr) {
        if (record->sema != nullptr)
            CloseHandle(record->sema);
        DeleteCriticalSection(&record->waiters_lock);
        delete record;
        cond->impl = nullptr;
        return -1;
    }
    cond->impl = record;
    return 1;
}

int cond_wait(cond_t* cond, void** mutex)
{
    cond_record* record = record_of(cond);
    EnterCriticalSection(&record->waiters_lock);
    ++record->waiters;
    LeaveCriticalSection(&record->waiters_lock);

    const DWORD woken = SignalObjectAndWait(native(mutex), record->sema, INFINITE, FALSE);

    EnterCriticalSection(&record->waiters_lock);
    --record->waiters;
    const bool last_of_broadcast = record->waiters == 0 && record->was_broadcast != 0;
    LeaveCriticalSection(&record->waiters_lock);
    if (woken != WAIT_OBJECT_0) {
        if (last_of_broadcast)
            SetEvent(record->waiters_done);
        return -1;
    }

    // The last thread of a broadcast tells the broadcaster that every waiter is
    // awake and queues for the mutex in one step, so that it is in the queue
    // with the others by the time the broadcaster lets the mutex go.
    const DWORD taken = last_of_broadcast ? SignalObjectAndWait(record->waiters_done, native(mutex),
                                                                INFINITE, FALSE)
                                          : WaitForSingleObject(native(mutex), INFINITE);
    return took_mutex(taken) ? 1 : -1;
}

int cond_signal(cond_t* cond)
{
    cond_record* record = record_of(cond);
    EnterCriticalSection(&record->waiters_lock);
    const int waiters = record->waiters;
    LeaveCriticalSection(&record->waiters_lock);
    if (waiters != 0 && !ReleaseSemaphore(record->sema, 1, nullptr))
        return -1;
    return 1;
}

int cond_broadcast(cond_t* cond)
{
    cond_record* record = record_of(cond);
    EnterCriticalSection(&record->waiters_lock);
    const int waiters = record->waiters;
    if (waiters != 0) {
        if (!ReleaseSemaphore(record->sema, waiters, nullptr)) {
            LeaveCriticalSection(&record->waiters_lock);
            return -1;
        }
        record->was_broadcast = 1;
    }
    LeaveCriticalSection(&record->waiters_lock);
    if (waiters == 0)
        return 1;
    // The caller keeps the mutex meanwhile; the woken threads take it in turn
    // once it lets go.
    const DWORD done = WaitForSingleObject(record->waiters_done, INFINITE);
    EnterCriticalSection(&record->waiters_lock);
    record->was_broadcast = 0;
    LeaveCriticalSection(&record->waiters_lock);
    return done == WAIT_OBJECT_0 ? 1 : -1;
}

int cond_destroy(cond_t* cond)
{
    cond_record* record = record_of(cond);
    if (record == nullptr)
        return -1;
    if (!CloseHandle(record->waiters_done) || !CloseHandle(record->sema))
        return -1;
    DeleteCriticalSection(&record->waiters_lock);
    delete record;
    cond->impl = nullptr;
    return 1;
}

std::uint64_t process_id()
{
    return GetCurrentProcessId();
}
