// SPDX-License-Identifier: GPL-3.0-or-later
// The chess clock: the time share of a move under each kind of control, the
// larger bound of a move on its way to the depth cap and the bank that feeds
// it, the plan after each depth, the move count through controls and
// take-backs, arithmetic that saturates instead of overflowing, elapsed time,
// and the alarm it raises through the timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "clock.h"
#include "thread.h"
#include "watchdog.h"

namespace
{

using namespace std::chrono_literals;

struct share_case {
    int moves;
    int csecs;
    int increment;
    int share;
};

// {moves per control, remaining centiseconds, increment, share}
constexpr share_case share_cases[] = {
    {40, 30000, 0, 749},    // 40 moves in 5 minutes
    {0, 12000, 1200, 1499}, // the whole game in 2 minutes, 12 seconds a move
    {0, 30000, 0, 749},     // no move count shares as if 40 moves were left
    {40, 30, 0, 0},         // 30 / 40 - 1 is below 1: nothing to share
    {1, 1000, 0, 950},      // one move in 10 seconds keeps 5% back
    {1, 300, 0, 285},       // the last move of a control: 3 seconds less 5%
    {1, 100, 0, 90},        // one second: 100 ms kept back, more than 5%
    {1, 29, 0, 19},         // 290 ms left: the share stops 100 ms short
    {1, 12, 0, 6},          // the reserve is at most half of what is left
    {0, 100, 1000, 90},     // an increment beyond the time left counts only up to the cap
    {0, 2000, 1000, 1049},  // an increment within the cap counts in full
    {1, 3, 0, 2},           // a share of 2 stays 2
    {1, 2, 0, 1},           // a share of 1 stays 1
    {1, 1, 0, 0},           // one centisecond left: a share of 0
    {38, 1, 0, 0},          // the same within a control of many moves
    {1, 0, 0, 0},           // no time left at all
    {0, 0, 1000, 0},        // nor does an increment on an empty clock count
    {1, INT_MAX, 0, INT_MAX - INT_MAX / 20},       // 5% of the largest reading kept back
    {1, INT_MAX, INT_MAX, INT_MAX - INT_MAX / 20}, // time and increment beyond the int range
    {0, INT_MAX, INT_MAX, INT_MAX - INT_MAX / 20}, // the same without a move count
    {1, INT_MIN, 0, 0},                            // a reading far below zero
    {1, 0, INT_MIN, 0},                            // an increment far below zero
    {INT_MAX, INT_MAX, 0, 0},                      // INT_MAX / INT_MAX - 1 is 0
    {-1, INT_MIN, 0, 0},                           // a quotient beyond the int range, no time
};

} // namespace

TEST(Clock, FreshClockGivesEveryMove749Centiseconds)
{
    chess_clock clock;
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(clock.get_share(side), 749);
        EXPECT_EQ(clock.get_moves_per_control(side), 40);
        EXPECT_EQ(clock.get_remaining_moves(side), 40);
        EXPECT_EQ(clock.get_remaining_csecs(side), 30000);
        EXPECT_EQ(clock.get_increment_csecs(side), 0);
    }
}

TEST(Clock, ShareIsTimeOverMovesLeftPlusIncrementLessOneWithinTheTimeLeft)
{
    for (const share_case& c : share_cases) {
        SCOPED_TRACE(testing::Message() << c.moves << " moves, " << c.csecs << " csecs, "
                                        << c.increment << " increment");
        chess_clock clock;
        clock.set_mode(1, c.moves, c.csecs, c.increment);
        EXPECT_EQ(clock.get_share(1), c.share);
        EXPECT_EQ(clock.get_share(0), 749) << "the other side's clock changed";
    }
}

TEST(Clock, ReportedTimeChangesTheShareButNotTheCount)
{
    chess_clock clock;
    clock.dec_remaining_moves(0);
    clock.update_remaining_csecs(0, 3900);
    EXPECT_EQ(clock.get_remaining_csecs(0), 3900);
    EXPECT_EQ(clock.get_remaining_moves(0), 39);
    EXPECT_EQ(clock.get_share(0), 99);
    EXPECT_EQ(clock.get_remaining_csecs(1), 30000);
    // A new control starts its count afresh.
    clock.set_mode(0, 20, 6000, 50);
    EXPECT_EQ(clock.get_remaining_moves(0), 20);
    EXPECT_EQ(clock.get_share(0), 6000 / 20 + 50 - 1);
}

namespace
{

struct budget_case {
    int moves; // per control; the count is at its start unless counted below
    int counted;
    int csecs;
    int increment;
    int banked; // banked beforehand: a move of no time on a share of this much
    int share;
    int bound;
    bool fixed;
};

// The bound is six shares and what is banked, within a quarter of the time left
// less the reserve, and never below the share.
constexpr budget_case budget_cases[] = {
    {0, 0, 500, 5, 0, 16, 96, false},      // 5+0.05 at its start: six shares
    {0, 0, 500, 5, 15, 16, 111, false},    // and what is banked
    {0, 0, 500, 5, 30, 16, 118, false},    // but no more than a quarter of 475
    {0, 0, 100, 5, 0, 6, 22, false},       // the clock run down: a quarter of 90
    {0, 0, 26, 5, 0, 4, 4, false},         // a quarter of the room is the share
    {40, 0, 2000, 0, 0, 49, 294, false},   // 40 moves in 20 seconds
    {40, 37, 2000, 0, 0, 665, 665, false}, // three moves to go: the share is beyond a quarter
    {40, 39, 1000, 0, 0, 950, 950, true},  // the last move of a control: as its share
    {1, 0, 1000, 0, 0, 950, 950, true},    // "st 10": the share alone
    {1, 0, 1000, 0, 500, 950, 950, true},  // nor does a bank count
    {0, 0, 0, 5, 0, 0, 0, false},          // no time left at all
    // An increment beyond the time left makes the share all of it less the reserve.
    {0, 0, INT_MAX, INT_MAX, 0, INT_MAX - INT_MAX / 20, INT_MAX - INT_MAX / 20, false},
    {0, 0, INT_MAX, 0, INT_MAX, INT_MAX / 40 - 1, (INT_MAX - INT_MAX / 20) / 4, false},
};

} // namespace

TEST(Clock, BoundIsAFewSharesAndTheBankWithinAPartOfTheTimeLeft)
{
    for (const budget_case& c : budget_cases) {
        SCOPED_TRACE(testing::Message()
                     << c.moves << " moves, " << c.counted << " counted, " << c.csecs << " csecs, "
                     << c.increment << " increment, " << c.banked << " banked");
        chess_clock clock;
        clock.set_mode(0, c.moves, c.csecs, c.increment);
        clock.settle_move(0, {c.banked, c.banked, false}, 0);
        for (int i = 0; i < c.counted; ++i)
            clock.dec_remaining_moves(0);
        const move_budget budget = clock.get_budget(0);
        EXPECT_EQ(budget.share, c.share);
        EXPECT_EQ(budget.share, clock.get_share(0));
        EXPECT_EQ(budget.bound, c.bound);
        EXPECT_EQ(budget.fixed, c.fixed);
    }
}

// Whatever the control, the count, the time, the increment and the bank, the
// bound is at least the share and never past the time left less the reserve
// (5% or 100 ms, at most half), and a move of fixed time has its share alone.
TEST(Clock, BoundNeverReachesIntoTheReserve)
{
    for (int moves : {0, 1, 2, 5, 40})
        for (int counted : {0, 1, 3, 38})
            for (int csecs : {0, 1, 7, 25, 99, 100, 240, 500, 2000, 30000, INT_MAX})
                for (int increment : {0, 1, 5, 100, 1000, INT_MAX})
                    for (int banked : {0, 3, 50, 5000, INT_MAX}) {
                        chess_clock clock;
                        clock.set_mode(1, moves, csecs, increment);
                        clock.settle_move(1, {banked, banked, false}, 0);
                        for (int i = 0; i < counted; ++i)
                            clock.dec_remaining_moves(1);
                        const move_budget b = clock.get_budget(1);
                        const long long left = csecs;
                        const long long reserve = std::min(std::max(left / 20, 10LL), left / 2);
                        SCOPED_TRACE(testing::Message()
                                     << moves << " moves, " << counted << " counted, " << csecs
                                     << " csecs, " << increment << " increment, " << banked
                                     << " banked");
                        ASSERT_GE(b.bound, b.share);
                        ASSERT_LE(b.bound, std::max(left - reserve, 0LL));
                        ASSERT_EQ(b.fixed, clock.get_remaining_moves(1) == 1);
                        if (b.fixed) {
                            ASSERT_EQ(b.bound, b.share);
                        }
                    }
}

// A move banks what it left of its share and draws what it took beyond it,
// down to nothing; the bank holds no more than the time left less the reserve,
// moves of fixed time leave it alone, each side has its own, and a new game
// starts without one.
TEST(Clock, BankTakesWhatAMoveLeftAndGivesWhatAMoveTookBeyondItsShare)
{
    chess_clock clock;
    clock.set_mode(0, 0, 500, 5);
    move_budget budget = clock.get_budget(0);
    clock.settle_move(0, budget, 6);
    EXPECT_EQ(clock.get_bank_csecs(0), 10);
    EXPECT_EQ(clock.get_budget(0).bound, 6 * 16 + 10);
    clock.settle_move(0, budget, 20);
    EXPECT_EQ(clock.get_bank_csecs(0), 6);
    clock.settle_move(0, budget, 40);
    EXPECT_EQ(clock.get_bank_csecs(0), 0) << "a bank drawn beyond what it holds";
    clock.settle_move(0, {1000, 1000, false}, 0);
    EXPECT_EQ(clock.get_bank_csecs(0), 475) << "more banked than the clock has";
    clock.settle_move(0, {16, 16, true}, 0);
    clock.settle_move(0, {16, 16, true}, 100);
    EXPECT_EQ(clock.get_bank_csecs(0), 475) << "a move of fixed time changed the bank";
    EXPECT_EQ(clock.get_bank_csecs(1), 0);
    clock.swap_clocks();
    EXPECT_EQ(clock.get_bank_csecs(1), 475);
    EXPECT_EQ(clock.get_bank_csecs(0), 0);
    clock.set_mode(1, 40, 2000, 0);
    EXPECT_EQ(clock.get_bank_csecs(1), 475) << "a new control in the game keeps the bank";
    clock.clear_bank();
    EXPECT_EQ(clock.get_bank_csecs(1), 0);
}

namespace
{

struct plan_case {
    move_budget budget;
    long long elapsed_ms;
    long long before_ms;
    int depths_left;
    depth_plan plan;
};

// Share 160 ms and bound 480 ms unless written otherwise. The growth is the
// mean (geometric) of the last two depths' growth, held between 2 and 10, and
// 4.5; 4.5 alone when the depth before took less than 5 ms.
constexpr move_budget blitz{16, 48, false};
constexpr plan_case plan_cases[] = {
    // 61 ms x 4.39 = 268 ms: the cap within the bound.
    {blitz, 60, 14, 1, depth_plan::to_the_cap},
    // 151 ms x 4.74 = 716 ms, past the bound and past the share: no use going on.
    {blitz, 150, 30, 1, depth_plan::stop},
    // 21 ms x 4.24^2 = 378 ms: two depths to the cap within the bound.
    {blitz, 20, 5, 2, depth_plan::to_the_cap},
    // three are not, but the next depth is within the share.
    {blitz, 20, 5, 3, depth_plan::within_share},
    // 4 ms x 4.5^2 = 81 ms, the depth before too short to read.
    {blitz, 3, 1, 2, depth_plan::to_the_cap},
    // The growth of 10 / 9 counts as 2: 11 ms x 3^2 = 99 ms, past a bound of 80 ms,
    // and 33 ms past a share of 30 ms.
    {{3, 8, false}, 10, 9, 2, depth_plan::stop},
    // At the cap, or with the move's time fixed, the share alone decides.
    {blitz, 60, 14, 0, depth_plan::within_share},
    {{16, 16, true}, 1, 0, 1, depth_plan::within_share},
    {{16, 16, true}, 150, 30, 1, depth_plan::within_share},
    // An empty share: the next depth is never within it.
    {{0, 0, false}, 0, 0, 1, depth_plan::stop},
};

} // namespace

TEST(Clock, PlanAfterADepthForetellsTheCapFromTheTimeAndTheGrowth)
{
    for (const plan_case& c : plan_cases) {
        SCOPED_TRACE(testing::Message() << "share " << c.budget.share << ", bound "
                                        << c.budget.bound << ", at " << c.elapsed_ms << " ms after "
                                        << c.before_ms << " ms, " << c.depths_left << " to go");
        EXPECT_EQ(plan_depth(c.budget, c.elapsed_ms, c.before_ms, c.depths_left), c.plan);
    }
}

TEST(Clock, CentisecondsAfterMillisecondsRoundUp)
{
    EXPECT_EQ(csecs_after(0), 0);
    EXPECT_EQ(csecs_after(1), 1);
    EXPECT_EQ(csecs_after(10), 1);
    EXPECT_EQ(csecs_after(11), 2);
    EXPECT_EQ(csecs_after(1LL << 40), INT_MAX);
}

TEST(Clock, CountGoesDownThroughAControlAndStartsTheNextAfresh)
{
    chess_clock clock;
    for (int expected = 39; expected >= 1; --expected) {
        clock.dec_remaining_moves(1);
        ASSERT_EQ(clock.get_remaining_moves(1), expected);
    }
    clock.dec_remaining_moves(1);
    EXPECT_EQ(clock.get_remaining_moves(1), 40) << "the forty-first move opens a new control";
    // Taking that move back returns to the last move of the control before.
    clock.inc_remaining_moves(1);
    EXPECT_EQ(clock.get_remaining_moves(1), 1);
    for (int expected = 2; expected <= 40; ++expected) {
        clock.inc_remaining_moves(1);
        ASSERT_EQ(clock.get_remaining_moves(1), expected);
    }
    EXPECT_EQ(clock.get_remaining_moves(0), 40) << "the other side's count changed";
}

TEST(Clock, SingleMoveAndOpenControlsKeepTheirCount)
{
    struct {
        int moves;
        int count;
        int share;
    } const cases[] = {{1, 1, 950}, {0, 0, 1000 / 40 + 100 - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moves);
        chess_clock clock;
        clock.set_mode(0, c.moves, 1000, c.moves == 0 ? 100 : 0);
        for (int step = 0; step < 5; ++step) {
            step % 3 == 2 ? clock.inc_remaining_moves(0) : clock.dec_remaining_moves(0);
            EXPECT_EQ(clock.get_remaining_moves(0), c.count);
            EXPECT_EQ(clock.get_share(0), c.share);
        }
    }
}

TEST(Clock, CountAtTheEdgeOfTheIntRangeDoesNotOverflow)
{
    chess_clock clock;
    clock.set_mode(0, INT_MAX, 100, 0);
    clock.inc_remaining_moves(0);
    EXPECT_EQ(clock.get_remaining_moves(0), 1);
    clock.dec_remaining_moves(0);
    EXPECT_EQ(clock.get_remaining_moves(0), INT_MAX);
    clock.dec_remaining_moves(0);
    EXPECT_EQ(clock.get_remaining_moves(0), INT_MAX - 1);
}

TEST(Clock, SwapExchangesEveryFieldOfTheTwoSides)
{
    chess_clock clock;
    clock.set_mode(0, 0, 12000, 300);
    clock.set_mode(1, 1, 500, 0);
    clock.dec_remaining_moves(1);
    clock.swap_clocks();
    EXPECT_EQ(clock.get_moves_per_control(0), 1);
    EXPECT_EQ(clock.get_remaining_moves(0), 1);
    EXPECT_EQ(clock.get_remaining_csecs(0), 500);
    EXPECT_EQ(clock.get_increment_csecs(0), 0);
    EXPECT_EQ(clock.get_moves_per_control(1), 0);
    EXPECT_EQ(clock.get_remaining_moves(1), 0);
    EXPECT_EQ(clock.get_remaining_csecs(1), 12000);
    EXPECT_EQ(clock.get_increment_csecs(1), 300);
}

TEST(Clock, ElapsedCountsCentisecondsSinceTheTimeWasNoted)
{
    chess_clock clock;
    clock.note_time();
    EXPECT_EQ(clock.get_elapsed(), 0);
    const long long noted = clock_ms();
    std::this_thread::sleep_for(35ms);
    const int elapsed = clock.get_elapsed();
    EXPECT_GE(elapsed, 3);
    EXPECT_LE(elapsed, (clock_ms() - noted) / 10 + 1);
    clock.note_time();
    EXPECT_EQ(clock.get_elapsed(), 0);
}

// The time a thinking line shows is rounded up: never 0, and never less than
// the time rounded down read before it.
TEST(Clock, SpentTimeIsRoundedUpToTheMillisecond)
{
    chess_clock clock;
    clock.note_time();
    EXPECT_GE(clock.get_spent_ms(), 1);
    std::this_thread::sleep_for(35ms);
    const long long down = clock.get_elapsed_ms();
    const long long up = clock.get_spent_ms();
    EXPECT_GE(down, 35);
    EXPECT_GE(up, down);
    EXPECT_EQ(rounded_up(0, 10), 0);
    EXPECT_EQ(rounded_up(1, 10), 1);
    EXPECT_EQ(rounded_up(10, 10), 1);
    EXPECT_EQ(rounded_up(11, 10), 2);
}

namespace
{

std::atomic<int> handler_calls{0};
std::atomic<std::thread::id> handler_thread{};

void handler()
{
    handler_thread = std::this_thread::get_id();
    ++handler_calls;
}

// Leaves the timer idle and the counters clear around a test of the alarm.
class ClockAlarm : public testing::Test
{
  protected:
    void SetUp() override
    {
        timer_cancel();
        handler_calls = 0;
        handler_thread = std::thread::id{};
    }
    void TearDown() override { timer_cancel(); }

    watchdog dog{"an alarm of the clock that never came"};
};

void never_called()
{
    ADD_FAILURE() << "the timer called what it had before the clock";
}

} // namespace

TEST_F(ClockAlarm, AlarmCallsTheStoredFunctionOnTheTimerThread)
{
    timer_function(never_called);
    chess_clock clock; // registers its own alarm with the timer
    clock.set_callback(handler);
    clock.set_mode(0, 1, 2, 0);
    EXPECT_EQ(clock.set_alarm(0), 1);
    spin_until([] { return handler_calls.load() == 1; });
    EXPECT_NE(handler_thread.load(), std::this_thread::get_id());
    chess_clock::sound_alarm();
    EXPECT_EQ(handler_calls.load(), 2);
    EXPECT_EQ(handler_thread.load(), std::this_thread::get_id());
}

// With less than a centisecond to share there is nothing to wait for: the
// stored function is called before set_alarm returns, on the calling thread,
// and no alarm is left pending to fire later.
TEST_F(ClockAlarm, EmptyShareSoundsAtOnceWithoutATimer)
{
    chess_clock clock;
    clock.set_callback(handler);
    for (int csecs : {0, 1}) {
        SCOPED_TRACE(csecs);
        handler_calls = 0;
        clock.set_mode(1, 40, csecs, 0);
        ASSERT_EQ(clock.get_share(1), 0);
        EXPECT_EQ(clock.set_alarm(1), 1);
        EXPECT_EQ(handler_calls.load(), 1);
        EXPECT_EQ(handler_thread.load(), std::this_thread::get_id());
        EXPECT_EQ(clock.cancel_alarm(), 0) << "a timer was started";
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(handler_calls.load(), 1);
}

TEST_F(ClockAlarm, OnlyOneAlarmAtATimeAndCancelStopsIt)
{
    chess_clock clock;
    clock.set_callback(handler);
    EXPECT_EQ(clock.cancel_alarm(), 0);
    EXPECT_EQ(clock.set_alarm(0), 1);
    EXPECT_EQ(clock.set_alarm(1), -1);
    EXPECT_EQ(clock.cancel_alarm(), 1);
    EXPECT_EQ(clock.cancel_alarm(), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(handler_calls.load(), 0);
}

// A pending alarm moved sounds at its new time; one that has sounded stays
// sounded and none is set in its place.
TEST_F(ClockAlarm, MovedAlarmSoundsAtItsNewTimeAndASoundedOneIsNotSetAgain)
{
    chess_clock clock;
    clock.set_callback(handler);
    EXPECT_EQ(clock.set_alarm_csecs(100000), 1);
    EXPECT_TRUE(clock.move_alarm(1));
    spin_until([] { return handler_calls.load() == 1; });
    EXPECT_FALSE(clock.move_alarm(100000));
    EXPECT_EQ(clock.cancel_alarm(), 0) << "an alarm was set after the first had sounded";
    EXPECT_EQ(clock.set_alarm_csecs(100000), 1);
    EXPECT_TRUE(clock.move_alarm(0));
    EXPECT_EQ(handler_calls.load(), 2) << "a time below a centisecond sounds at once";
    EXPECT_EQ(clock.cancel_alarm(), 0);
}

// The main thread sets controls and counts the interface's moves while the
// search thread counts its own and asks for shares; under the thread checker
// this shows that every field is guarded.
TEST(Clock, TwoThreadsUseOneClock)
{
    watchdog dog("two threads on one clock");
    chess_clock clock;
    std::atomic<bool> stop{false};
    std::thread search_side([&] {
        while (!stop.load()) {
            clock.note_time();
            EXPECT_GE(clock.get_share(1), 0);
            clock.dec_remaining_moves(1);
            EXPECT_GE(clock.get_elapsed(), 0);
        }
    });
    for (int round = 0; round < 2000; ++round) {
        clock.set_mode(round % 2, round % 41, 30000 - round, round % 7);
        clock.update_remaining_csecs(1, round);
        clock.inc_remaining_moves(1);
        clock.dec_remaining_moves(0);
        EXPECT_GE(clock.get_remaining_moves(1), 0);
    }
    stop = true;
    search_side.join();
}
