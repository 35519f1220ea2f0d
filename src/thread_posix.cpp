// SPDX-License-Identifier: GPL-3.0-or-later
// Threads, mutexes and the condition variable on POSIX threads. Mutexes behave
// as the engine expects of them: owned by the thread that took them, re-entrant
// for that thread, and taken over by the next locker when their owner ended
// while holding them.
#include "thread.h"

#include <cerrno>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace
{

// Lives on the heap because a handle is one void* and pthread_t is an opaque type that need not
// fit in it. Whichever of thread_wait, thread_detach or thread_destroy lets the thread go also
// deletes this record.
struct thread_record {
    pthread_t id;
};

// What a new thread runs; the thread deletes it, so the handle's record may
// go as soon as the thread is let go.
struct thread_start {
    unsigned long (*function)(void*);
    void* argument;
};

void* run_thread(void* raw)
{
    // Copied and freed before the call, because the function may end its thread through
    // thread_destroy(nullptr) and never return here. The function's own return value is dropped.
    const thread_start start = *static_cast<thread_start*>(raw);
    delete static_cast<thread_start*>(raw);
    start.function(start.argument);
    return nullptr;
}

bool is_thread(void* handle)
{
    return handle != nullptr && handle != NO_THREAD;
}

struct mutex_record {
    pthread_mutex_t mutex;
};

pthread_mutex_t* native(void** handle)
{
    return &static_cast<mutex_record*>(*handle)->mutex;
}

struct cond_record {
    std::mutex waiters_lock;
    // Threads counted into cond_wait and not yet counted out; read and written only under
    // waiters_lock, as is was_broadcast.
    int waiters = 0;
    int was_broadcast = 0;
    sem_t sema;         // waiters block here; a post is never lost
    sem_t waiters_done; // the last thread a broadcast wakes posts it
};

cond_record* record_of(cond_t* cond)
{
    return static_cast<cond_record*>(cond->impl);
}

int wait_semaphore(sem_t* s)
{
    // A signal handler can interrupt sem_wait with EINTR although nothing was posted, so only
    // other errors end the wait.
    while (sem_wait(s) != 0)
        if (errno != EINTR)
            return -1;
    return 1;
}

} // namespace

int thread_create(void** handle, unsigned long (*function)(void*), void* argument)
{
    auto* record = new thread_record{pthread_t{}};
    auto* start = new thread_start{function, argument};
    // The new thread may run before *handle is stored, so its function must not count on finding
    // the handle there. On failure no thread exists to delete start, so it is freed here.
    if (pthread_create(&record->id, nullptr, run_thread, start) != 0) {
        delete start;
        delete record;
        *handle = nullptr;
        return -1;
    }
    *handle = record;
    return 1;
}

int thread_wait(void** handle)
{
    if (!is_thread(*handle))
        return -1;
    auto* record = static_cast<thread_record*>(*handle);
    // A failed join leaves the record and the handle as they were.
    if (pthread_join(record->id, nullptr) != 0)
        return -1;
    delete record;
    *handle = NO_THREAD;
    return 1;
}

int thread_detach(void** handle)
{
    if (!is_thread(*handle))
        return -1;
    auto* record = static_cast<thread_record*>(*handle);
    const int rc = pthread_detach(record->id);
    delete record;
    *handle = NO_THREAD;
    return rc == 0 ? 1 : -1;
}

int thread_destroy(void** handle)
{
    if (handle == nullptr) {
        pthread_exit(nullptr);
    }
    if (!is_thread(*handle))
        return -1;
    auto* record = static_cast<thread_record*>(*handle);
    // pthread_cancel only requests the end, which by default takes effect at a cancellation point;
    // the join waits until the thread is really gone.
    if (pthread_cancel(record->id) != 0 || pthread_join(record->id, nullptr) != 0)
        return -1;
    delete record;
    *handle = NO_THREAD;
    return 1;
}

int mutex_create(void** handle)
{
    auto* record = new mutex_record;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Both attributes must be set before pthread_mutex_init, which reads them; the attribute
    // object is not needed afterwards.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&record->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    *handle = record;
    return 1;
}

int mutex_try_lock(void** handle)
{
    int rc = pthread_mutex_trylock(native(handle));
    if (rc == EOWNERDEAD) {
        // The lock is already held here, but without this call the next unlock would make the
        // mutex permanently unusable.
        pthread_mutex_consistent(native(handle));
        return 1;
    }
    return rc == 0 ? 1 : 0;
}

int mutex_lock(void** handle)
{
    int rc = pthread_mutex_lock(native(handle));
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(native(handle));
        return 1;
    }
    return rc == 0 ? 1 : -1;
}

int mutex_unlock(void** handle)
{
    // Releases one level only: a thread that locked twice must unlock twice before another can
    // enter.
    return pthread_mutex_unlock(native(handle)) == 0 ? 1 : -1;
}

int mutex_destroy(void** handle)
{
    auto* record = static_cast<mutex_record*>(*handle);
    if (record == nullptr)
        return -1;
    int rc = pthread_mutex_destroy(&record->mutex);
    delete record;
    *handle = nullptr;
    return rc == 0 ? 1 : -1;
}

int cond_create(cond_t* cond, void*)
{
    auto* record = new cond_record;
    if (sem_init(&record->sema, 0, 0) != 0) {
        delete record;
        cond->impl = nullptr;
        return -1;
    }
    if (sem_init(&record->waiters_done, 0, 0) != 0) {
        sem_destroy(&record->sema);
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
    {
        std::lock_guard<std::mutex> hold(record->waiters_lock);
        // Counted while the caller still holds the mutex, so a thread that takes the mutex next
        // and signals already sees this waiter.
        ++record->waiters;
    }
    // A signal given between the release and the wait leaves its count in the
    // semaphore, so it wakes this thread all the same.
    mutex_unlock(mutex);
    int waited = wait_semaphore(&record->sema);
    bool last_of_broadcast;
    {
        std::lock_guard<std::mutex> hold(record->waiters_lock);
        --record->waiters;
        last_of_broadcast = record->waiters == 0 && record->was_broadcast != 0;
    }
    // Posted before the mutex is taken again: a broadcaster may hold that mutex while it waits for
    // this post, and the two would block each other otherwise.
    if (last_of_broadcast)
        sem_post(&record->waiters_done);
    if (waited != 1)
        return -1;
    return mutex_lock(mutex);
}

int cond_signal(cond_t* cond)
{
    cond_record* record = record_of(cond);
    int waiters;
    {
        std::lock_guard<std::mutex> hold(record->waiters_lock);
        waiters = record->waiters;
    }
    if (waiters != 0 && sem_post(&record->sema) != 0)
        return -1;
    return 1;
}

int cond_broadcast(cond_t* cond)
{
    cond_record* record = record_of(cond);
    int waiters;
    {
        std::lock_guard<std::mutex> hold(record->waiters_lock);
        waiters = record->waiters;
        if (waiters != 0) {
            // Posting under waiters_lock keeps woken threads from counting themselves out before
            // was_broadcast is set. With 3 waiters, 3 posts go out, the count falls 2, 1, 0, and
            // the thread that reaches 0 posts waiters_done once.
            for (int i = 0; i < waiters; ++i)
                if (sem_post(&record->sema) != 0)
                    return -1;
            record->was_broadcast = 1;
        }
    }
    if (waiters == 0)
        return 1;
    // Waits without waiters_lock, which the woken threads need to count themselves out. The caller
    // should hold the mutex throughout, since a newcomer in cond_wait would keep the count from
    // reaching 0.
    int waited = wait_semaphore(&record->waiters_done);
    std::lock_guard<std::mutex> hold(record->waiters_lock);
    record->was_broadcast = 0;
    return waited;
}

int cond_destroy(cond_t* cond)
{
    // impl is null after a failed cond_create or an earlier destroy, and both give -1 here.
    cond_record* record = record_of(cond);
    if (record == nullptr)
        return -1;
    int rc = sem_destroy(&record->waiters_done) == 0 && sem_destroy(&record->sema) == 0 ? 1 : -1;
    delete record;
    cond->impl = nullptr;
    return rc;
}

std::uint64_t process_id()
{
    return static_cast<std::uint64_t>(getpid());
}
