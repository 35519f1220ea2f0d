// SPDX-License-Identifier: GPL-3.0-or-later
// The one-shot alarm: it calls its function once, on a thread of its own, not
// before its time; a second alarm is refused while one is pending; cancelling
// wakes the timer thread, and once it has returned the function does not run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "thread.h"
#include "watchdog.h"

namespace
{

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr auto quiet_time = 100ms;

// What the alarm's function saw, written by the timer thread.
struct alarm_record {
    std::atomic<int> calls{0};
    std::atomic<bool> running{false};
    std::atomic<long long> fired_at_ms{0};
    std::atomic<std::thread::id> thread{};
    // Set by the test once timer_cancel has returned; a call after it is late.
    std::atomic<bool> cancel_returned{false};
    std::atomic<bool> late{false};
    // How long each call takes.
    std::atomic<int> busy_ms{0};
};

alarm_record record;

long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady::now().time_since_epoch()).count();
}

void on_alarm()
{
    if (record.cancel_returned.load())
        record.late = true;
    record.running = true;
    record.thread = std::this_thread::get_id();
    record.fired_at_ms = now_ms();
    if (int ms = record.busy_ms.load(); ms > 0)
        std::this_thread::sleep_for(ms * 1ms);
    record.running = false;
    ++record.calls;
}

// Starts every test with the function registered, nothing pending and a clean record.
class Timer : public testing::Test
{
  protected:
    void SetUp() override
    {
        timer_cancel();
        reset();
        EXPECT_EQ(timer_function(on_alarm), 1);
    }
    void TearDown() override { timer_cancel(); }

    static void reset()
    {
        record.calls = 0;
        record.running = false;
        record.fired_at_ms = 0;
        record.thread = std::thread::id{};
        record.cancel_returned = false;
        record.late = false;
        record.busy_ms = 0;
    }

    static void wait_for_calls(int calls)
    {
        spin_until([&] { return record.calls.load() >= calls; });
    }

    watchdog dog{"an alarm that never fired or a cancel that never returned"};
};

} // namespace

TEST_F(Timer, FiresOnceOnItsOwnThreadNoSoonerThanItsTime)
{
    for (int csecs : {0, 1, 5, 12}) {
        SCOPED_TRACE(csecs);
        reset();
        const long long set_at = now_ms();
        ASSERT_EQ(timer_set(csecs), 1);
        wait_for_calls(1);
        EXPECT_GE(record.fired_at_ms.load() - set_at, csecs * 10LL);
        EXPECT_NE(record.thread.load(), std::this_thread::get_id());
        std::this_thread::sleep_for(quiet_time);
        EXPECT_EQ(record.calls.load(), 1);
    }
}

TEST_F(Timer, SettingWhilePendingIsRefusedAndLeavesThePendingAlarmAlone)
{
    const long long set_at = now_ms();
    ASSERT_EQ(timer_set(20), 1);
    EXPECT_EQ(timer_set(1), -1);
    EXPECT_EQ(timer_set(20), -1);
    wait_for_calls(1);
    // The refused ten-millisecond alarm did not replace the pending one.
    EXPECT_GE(record.fired_at_ms.load() - set_at, 200);
    std::this_thread::sleep_for(quiet_time);
    EXPECT_EQ(record.calls.load(), 1);
}

TEST_F(Timer, FiredAlarmGoesBackToIdleByItself)
{
    for (int round = 1; round <= 3; ++round) {
        // Right after the call the timer thread may still be finishing.
        spin_until([] { return timer_set(1) == 1; });
        wait_for_calls(round);
    }
    spin_until([] { return timer_cancel() == 0; });
    std::this_thread::sleep_for(quiet_time);
    EXPECT_EQ(record.calls.load(), 3);
}

TEST_F(Timer, CancelWithNothingPendingSaysZero)
{
    EXPECT_EQ(timer_cancel(), 0);
    ASSERT_EQ(timer_set(1000), 1);
    EXPECT_EQ(timer_cancel(), 1);
    EXPECT_EQ(timer_cancel(), 0);
    ASSERT_EQ(timer_set(1000), 1) << "a cancelled alarm left the timer pending";
    EXPECT_EQ(timer_cancel(), 1);
    EXPECT_EQ(record.calls.load(), 0);
}

// Cancelling at every moment around the due time of a ten-millisecond alarm
// whose function takes five: before it, while the function runs and after it.
TEST_F(Timer, NoCallAfterCancelHasReturned)
{
    record.busy_ms = 5;
    int cancelled = 0;
    int fired = 0;
    for (int round = 0; round < 60; ++round) {
        record.calls = 0;
        record.cancel_returned = false;
        ASSERT_EQ(timer_set(1), 1);
        std::this_thread::sleep_for((round % 20) * 1ms);
        const int result = timer_cancel();
        record.cancel_returned = true;
        const int calls = record.calls.load();
        EXPECT_FALSE(record.running.load()) << "cancel returned while the function ran";
        if (result == 0) {
            EXPECT_EQ(calls, 1) << "nothing pending, yet the alarm never fired";
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_LE(calls, 1);
        }
        (calls == 0 ? cancelled : fired) += 1;
        // A thread left running by the cancel would go on into the function.
        std::this_thread::sleep_for(1ms);
        EXPECT_EQ(record.calls.load(), calls);
    }
    std::this_thread::sleep_for(quiet_time);
    EXPECT_FALSE(record.late.load()) << "the function started after timer_cancel returned";
    // Both sides of the due time were met, or the test proved little.
    EXPECT_GT(cancelled, 0);
    EXPECT_GT(fired, 0);
}

// The centiseconds become milliseconds without overflow: the longest alarms
// stay pending, and cancelling wakes the timer thread instead of waiting.
TEST_F(Timer, LongestAlarmsStayPendingAndCancelWakesThem)
{
    for (int csecs : {INT_MAX, INT_MAX / 10 + 1, 100000}) {
        SCOPED_TRACE(csecs);
        ASSERT_EQ(timer_set(csecs), 1);
        std::this_thread::sleep_for(quiet_time);
        EXPECT_EQ(record.calls.load(), 0);
        EXPECT_EQ(timer_cancel(), 1);
    }
}

namespace
{

// The first call cancels its own alarm, which is still pending while it runs,
// and sets the next one; the second only counts.
std::atomic<int> own_cancel_result{-2};
std::atomic<int> own_set_result{-2};

void cancel_own_alarm_then_set_another()
{
    if (record.calls.load() == 0) {
        own_cancel_result = timer_cancel();
        own_set_result = timer_set(1);
    }
    ++record.calls;
}

} // namespace

// A function that cancels its own alarm does not wait for its own end: the
// cancel returns at once, and an alarm set from there fires as any other.
TEST_F(Timer, FunctionMayCancelItsOwnAlarmAndSetAnother)
{
    ASSERT_EQ(timer_function(cancel_own_alarm_then_set_another), 1);
    ASSERT_EQ(timer_set(1), 1);
    wait_for_calls(2);
    EXPECT_EQ(own_cancel_result.load(), 1);
    EXPECT_EQ(own_set_result.load(), 1);
    std::this_thread::sleep_for(quiet_time);
    EXPECT_EQ(record.calls.load(), 2);
    EXPECT_EQ(timer_cancel(), 0);
}
