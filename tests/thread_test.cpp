// SPDX-License-Identifier: GPL-3.0-or-later
// The thread layer with real threads: signals that must not be lost or kept,
// a broadcast that returns only once every waiter is awake, mutexes held by
// another thread or left behind by an ended one, and the two ways of ending a
// thread. Threads meet by handshakes; a watchdog ends a test that gets stuck.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "thread.h"
#include "watchdog.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

namespace
{

using namespace std::chrono_literals;

// How long a test watches for something that must not happen.
constexpr auto quiet_time = 100ms;

// A mutex and a condition variable, with the flags their threads hand over.
struct meeting {
    void* mutex = nullptr;
    cond_t cond{};
    std::atomic<int> entered{0}; // threads that took the mutex and go on to wait
    std::atomic<int> woken{0};   // threads that came back from cond_wait
    int counted = 0;             // woken threads, counted under the mutex
    int inside = 0;              // threads between cond_wait and their unlock
    bool overlap = false;        // two threads held the mutex at once
    int signal_at = 0;           // the woken thread that makes counted this signals

    meeting()
    {
        mutex_create(&mutex);
        EXPECT_EQ(cond_create(&cond, nullptr), 1);
    }
    ~meeting()
    {
        cond_destroy(&cond);
        mutex_destroy(&mutex);
    }
};

// Takes the mutex, waits once, and notes under the mutex that it woke.
unsigned long wait_once(void* raw)
{
    auto* m = static_cast<meeting*>(raw);
    mutex_lock(&m->mutex);
    ++m->entered;
    cond_wait(&m->cond, &m->mutex);
    if (m->inside != 0)
        m->overlap = true;
    ++m->inside;
    if (++m->counted == m->signal_at)
        cond_signal(&m->cond);
    std::this_thread::yield();
    --m->inside;
    ++m->woken;
    mutex_unlock(&m->mutex);
    return 0;
}

// Returns once a waiter has released the mutex inside cond_wait: it counted
// itself while holding the mutex, so taking the mutex now means it let go.
void lock_after_waiters_released(meeting& m, int waiters)
{
    for (;;) {
        mutex_lock(&m.mutex);
        if (m.entered.load() == waiters)
            return;
        mutex_unlock(&m.mutex);
        std::this_thread::yield();
    }
}

} // namespace

TEST(Cond, SignalGivenRightAfterTheWaiterReleasedTheMutexIsNotLost)
{
    watchdog dog("a signalled waiter that never woke");
    // The signal goes out the moment the waiter has let the mutex go, so it
    // often falls between that release and the start of the waiter's wait.
    for (int round = 0; round < 200; ++round) {
        meeting m;
        void* waiter = NO_THREAD;
        ASSERT_EQ(thread_create(&waiter, wait_once, &m), 1);
        lock_after_waiters_released(m, 1);
        EXPECT_EQ(cond_signal(&m.cond), 1);
        mutex_unlock(&m.mutex);
        EXPECT_EQ(thread_wait(&waiter), 1);
        EXPECT_EQ(m.woken.load(), 1);
    }
}

TEST(Cond, SignalWithNoWaiterIsForgotten)
{
    watchdog dog("a waiter that the second signal did not wake");
    meeting m;
    EXPECT_EQ(cond_signal(&m.cond), 1);
    void* waiter = NO_THREAD;
    ASSERT_EQ(thread_create(&waiter, wait_once, &m), 1);
    lock_after_waiters_released(m, 1);
    mutex_unlock(&m.mutex);
    std::this_thread::sleep_for(quiet_time);
    EXPECT_EQ(m.woken.load(), 0) << "the early signal was kept for a later waiter";
    EXPECT_EQ(cond_signal(&m.cond), 1);
    EXPECT_EQ(thread_wait(&waiter), 1);
    EXPECT_EQ(m.woken.load(), 1);
}

TEST(Cond, BroadcastWithNoWaiterReturnsAndLeavesNothingBehind)
{
    watchdog dog("a broadcast with no waiter");
    meeting m;
    mutex_lock(&m.mutex);
    EXPECT_EQ(cond_broadcast(&m.cond), 1);
    mutex_unlock(&m.mutex);
    void* waiter = NO_THREAD;
    ASSERT_EQ(thread_create(&waiter, wait_once, &m), 1);
    lock_after_waiters_released(m, 1);
    mutex_unlock(&m.mutex);
    std::this_thread::sleep_for(quiet_time);
    EXPECT_EQ(m.woken.load(), 0);
    EXPECT_EQ(cond_signal(&m.cond), 1);
    EXPECT_EQ(thread_wait(&waiter), 1);
}

// When the broadcast returns, every waiter has used up its wake-up. The
// broadcaster then waits itself, still before any woken thread could run: a
// wake-up left over by a broadcast that returned early would end that wait at
// once, instead of the signal that the last woken thread gives.
TEST(Cond, BroadcastReturnsOnlyAfterAllThreeWaitersAreAwake)
{
    watchdog dog("a broadcast with three waiters");
    for (int round = 0; round < 50; ++round) {
        meeting m;
        m.signal_at = 3;
        void* waiters[3] = {NO_THREAD, NO_THREAD, NO_THREAD};
        for (void*& w : waiters)
            ASSERT_EQ(thread_create(&w, wait_once, &m), 1);
        lock_after_waiters_released(m, 3);
        EXPECT_EQ(cond_broadcast(&m.cond), 1);
        EXPECT_EQ(m.counted, 0) << "a woken thread ran while the broadcaster held the mutex";
        EXPECT_EQ(cond_wait(&m.cond, &m.mutex), 1);
        EXPECT_EQ(m.counted, 3) << "the broadcaster's own wait ended before the woken threads ran";
        mutex_unlock(&m.mutex);
        for (void*& w : waiters)
            EXPECT_EQ(thread_wait(&w), 1);
        EXPECT_EQ(m.woken.load(), 3);
        EXPECT_FALSE(m.overlap) << "two woken threads held the mutex at once";
    }
}

namespace
{

// A thread body that takes a mutex and hands back the result of the attempt.
struct attempt {
    void* mutex;
    bool try_only;
    bool release;
    std::atomic<int> result{-2};
};

unsigned long take_mutex(void* raw)
{
    auto* a = static_cast<attempt*>(raw);
    const int result = a->try_only ? mutex_try_lock(&a->mutex) : mutex_lock(&a->mutex);
    if (result == 1 && a->release)
        mutex_unlock(&a->mutex);
    a->result = result;
    return 0;
}

// The result of one attempt on the mutex from a thread of its own.
int attempt_from_another_thread(void* mutex, bool try_only)
{
    attempt a{mutex, try_only, true};
    void* thread = NO_THREAD;
    EXPECT_EQ(thread_create(&thread, take_mutex, &a), 1);
    EXPECT_EQ(thread_wait(&thread), 1);
    return a.result.load();
}

// How a thread ends: by returning, or by thread_destroy with a null argument.
enum class ending { by_return, by_destroy };

struct ender {
    ending how;
    void* mutex = nullptr; // taken before the end and never released, if set
    std::atomic<bool> before_end{false};
    std::atomic<bool> after_destroy{false};
};

unsigned long end_thread(void* raw)
{
    auto* e = static_cast<ender*>(raw);
    if (e->mutex != nullptr)
        mutex_lock(&e->mutex);
    e->before_end = true;
    if (e->how == ending::by_destroy) {
        thread_destroy(nullptr);
        e->after_destroy = true;
    }
    return 0;
}

} // namespace

TEST(Mutex, TryLockSaysZeroWhileAnotherThreadHoldsIt)
{
    watchdog dog("a try on a held mutex");
    void* m = nullptr;
    mutex_create(&m);
    ASSERT_EQ(mutex_lock(&m), 1);
    EXPECT_EQ(attempt_from_another_thread(m, true), 0);
    // The holder itself may take it again, as often as it releases it.
    EXPECT_EQ(mutex_try_lock(&m), 1);
    EXPECT_EQ(mutex_unlock(&m), 1);
    EXPECT_EQ(attempt_from_another_thread(m, true), 0);
    EXPECT_EQ(mutex_unlock(&m), 1);
    EXPECT_EQ(attempt_from_another_thread(m, true), 1);
    EXPECT_EQ(attempt_from_another_thread(m, false), 1);
    mutex_destroy(&m);
}

TEST(Mutex, MutexLeftBehindByAnEndedThreadIsTakenByTheNextLocker)
{
    watchdog dog("a mutex left behind by an ended thread");
    for (ending how : {ending::by_return, ending::by_destroy}) {
        for (bool try_only : {false, true}) {
            SCOPED_TRACE(testing::Message() << "destroyed " << (how == ending::by_destroy)
                                            << ", try_lock " << try_only);
            void* m = nullptr;
            mutex_create(&m);
            ender e{how, m};
            void* thread = NO_THREAD;
            ASSERT_EQ(thread_create(&thread, end_thread, &e), 1);
            ASSERT_EQ(thread_wait(&thread), 1);
            ASSERT_TRUE(e.before_end.load());

            dog.at("taking a mutex whose holder ended");
            attempt a{m, try_only, false};
            void* taker = NO_THREAD;
            ASSERT_EQ(thread_create(&taker, take_mutex, &a), 1);
            ASSERT_EQ(thread_wait(&taker), 1);
            EXPECT_EQ(a.result.load(), 1);
            // The taker ended too, so the mutex is abandoned once more, and the
            // main thread takes it over; then it really holds it.
            ASSERT_EQ(mutex_lock(&m), 1);
            EXPECT_EQ(attempt_from_another_thread(m, true), 0);
            EXPECT_EQ(mutex_unlock(&m), 1);
            EXPECT_EQ(attempt_from_another_thread(m, true), 1);
            mutex_destroy(&m);
        }
    }
}

TEST(Thread, ThreadWaitReturnsOneOnceTheThreadHasEnded)
{
    watchdog dog("waiting for an ended thread");
    for (ending how : {ending::by_return, ending::by_destroy}) {
        ender e{how};
        void* thread = NO_THREAD;
        ASSERT_EQ(thread_create(&thread, end_thread, &e), 1);
        EXPECT_NE(thread, NO_THREAD);
        EXPECT_NE(thread, nullptr);
        EXPECT_EQ(thread_wait(&thread), 1);
        EXPECT_TRUE(e.before_end.load());
        EXPECT_FALSE(e.after_destroy.load()) << "thread_destroy(nullptr) returned";
    }
}

TEST(Thread, ThreadWaitOnAThreadThatEndedLongAgoReturnsOneAtOnce)
{
    watchdog dog("waiting for a thread that ended long ago");
    ender e{ending::by_return};
    void* thread = NO_THREAD;
    ASSERT_EQ(thread_create(&thread, end_thread, &e), 1);
    spin_until([&] { return e.before_end.load(); });
    std::this_thread::sleep_for(quiet_time);
    EXPECT_EQ(thread_wait(&thread), 1);
}

namespace
{

struct runner {
    std::atomic<bool> started{false};
    std::atomic<long> rounds{0};
};

// Sleeps a millisecond in a system call that keeps no locals: on POSIX, poll
// is a point where a thread can be ended, and guard marks of the address
// checker on locals would stay behind on the stack of a thread ended there.
void pause_briefly()
{
#ifdef _WIN32
    Sleep(1);
#else
    poll(nullptr, 0, 1);
#endif
}

// Runs until it is ended from outside, pausing between its rounds.
unsigned long run_forever(void* raw)
{
    auto* r = static_cast<runner*>(raw);
    r->started = true;
    for (;;) {
        pause_briefly();
        ++r->rounds;
    }
    return 0;
}

} // namespace

TEST(Thread, DestroyingALiveThreadEndsItAndClearsTheHandle)
{
    watchdog dog("ending a live thread");
    runner r;
    void* thread = NO_THREAD;
    ASSERT_EQ(thread_create(&thread, run_forever, &r), 1);
    spin_until([&] { return r.started.load(); });
    EXPECT_EQ(thread_destroy(&thread), 1);
    EXPECT_EQ(thread, NO_THREAD);
    const long rounds = r.rounds.load();
    std::this_thread::sleep_for(quiet_time);
    EXPECT_EQ(r.rounds.load(), rounds) << "the thread still runs";
}
