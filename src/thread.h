// SPDX-License-Identifier: GPL-3.0-or-later
// Threads, mutexes, a condition variable and a one-shot alarm timer, with one
// source per platform beside this header (thread_*.cpp, timer_*.cpp): the only
// code that calls the operating system's threads, locks, timers and process
// id. Plain scoped locks that need none of what these mutexes add (re-entry, taking over
// from an owner that ended) are the standard library's std::mutex, the same on
// every platform: the front end's and the clock's. Handles are opaque void*
// values; a thread handle variable that holds no thread holds -1 (all bits
// set). Every function returns 1 for success and -1 for failure unless it says
// otherwise.
#pragma once

#include <cstdint>

// The value of a thread handle variable that holds no thread.
inline void* const NO_THREAD = reinterpret_cast<void*>(~std::uintptr_t{0});

// Starts a thread running function(argument); stores its handle in *handle.
int thread_create(void** handle, unsigned long (*function)(void*), void* argument);
// Waits until the thread has ended and releases its handle.
int thread_wait(void** handle);
// Lets the thread run on by itself, to end unwaited for, and stores NO_THREAD
// in *handle.
int thread_detach(void** handle);
// With a null argument ends the calling thread and does not return. Otherwise
// ends the thread whose handle *handle holds and stores NO_THREAD there.
int thread_destroy(void** handle);

int mutex_create(void** handle);
// 0 when another thread holds the mutex, else 1 with the mutex taken.
int mutex_try_lock(void** handle);
// A mutex left behind by a thread that ended while holding it counts as taken.
int mutex_lock(void** handle);
// Only the thread that holds the mutex can release it.
int mutex_unlock(void** handle);
int mutex_destroy(void** handle);

// A condition variable built on a counting semaphore, so that a signal given
// after a waiter released its mutex is never lost.
struct cond_t {
    void* impl;
};

int cond_create(cond_t* cond, void* unused);
// Called with the mutex held: releases it, waits for a signal or broadcast and
// takes it again before returning.
int cond_wait(cond_t* cond, void** mutex);
// Wakes one waiting thread, if any; with none waiting the signal is forgotten.
int cond_signal(cond_t* cond);
// Wakes every waiting thread and returns only after all of them are awake.
int cond_broadcast(cond_t* cond);
int cond_destroy(cond_t* cond);

// A sleep that another thread can cut short, for the alarm's thread: a wake
// given before the sleep or during it ends it. sleeper_sleep returns 1 when
// the time ran out, 0 when woken, -1 when it could not wait.
int sleeper_create(void** handle);
int sleeper_sleep(void** handle, int milliseconds);
int sleeper_wake(void** handle);
int sleeper_destroy(void** handle);

// The one-shot alarm. timer_function registers what it calls; timer_set starts
// it for a number of centiseconds (-1 when one is pending already); timer_cancel
// returns 0 with none pending, else 1, and once it has returned the registered
// function is not called for the cancelled alarm.
int timer_function(void (*function)());
int timer_set(int csecs);
int timer_cancel();

// The operating system's id of this process (a part of the generator's seed).
std::uint64_t process_id();
