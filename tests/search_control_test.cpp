// SPDX-License-Identifier: GPL-3.0-or-later
// The search worker driven as a front end drives it, with what the search
// writes caught: the search until told (thinking lines whatever the output
// setting, a wait at the depth limit, its result kept, stopped or turned into a
// think), and a think without the alarm.
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "clock.h"
#include "driver.h"
#include "judge.h"
#include "layout.h"
#include "search.h"
#include "table.h"

namespace
{

using namespace std::chrono_literals;

class recorder : public search_output
{
  public:
    void print_output(const search_report& r) override
    {
        std::lock_guard<std::mutex> hold(lock);
        depths.push_back(r.depth);
        variations.push_back(r.variation);
        changed.notify_all();
    }
    void print_result(move best, move reply, std::uint64_t version) override
    {
        std::lock_guard<std::mutex> hold(lock);
        results.push_back({best, reply, version});
        changed.notify_all();
    }

    // Waits until the test holds or the time has passed; the test's last value.
    template <class Test> bool wait_for(Test test, std::chrono::milliseconds within = 20s)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, within, [&] { return test(*this); });
    }

    struct result {
        move best, reply;
        std::uint64_t version;
    };
    // Read under lock, or once the worker is done.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> depths;
    std::vector<std::vector<move>> variations;
    std::vector<result> results;
};

// Processor time of the whole process.
class SearchControl : public ::testing::Test
{
  protected:
    SearchControl() { game.set_board(); }

    std::size_t lines()
    {
        std::lock_guard<std::mutex> hold(out.lock);
        return out.depths.size();
    }
    std::size_t results()
    {
        std::lock_guard<std::mutex> hold(out.lock);
        return out.results.size();
    }

    table t{1};
    history h;
    chess_clock clock;
    recorder out;
    search s{&t, &h, &clock, &out};
    board game;
};

} // namespace

// Output is off, as after "nopost", yet every depth is written; at the limit
// the search waits without using the processor and plays nothing, and once
// stopped its result is the last line's move and the reply expected to it.
TEST_F(SearchControl, AnalysisWritesEveryDepthWaitsAtTheLimitAndKeepsItsResult)
{
    ASSERT_TRUE(play(game, "e4 e5 Nf3"));
    s.set_output(false);
    s.set_depth(4);
    s.change(STATUS_ANALYZE, game, 7);
    ASSERT_TRUE(out.wait_for([](recorder& r) { return r.depths.size() == 4; }));

    const double before = cpu_seconds();
    EXPECT_FALSE(out.wait_for([](recorder& r) { return r.depths.size() > 4; }, 600ms));
    EXPECT_LT(cpu_seconds() - before, 0.2) << "the search waits without working";
    EXPECT_EQ(results(), 0u);

    s.stop_analysis();
    EXPECT_EQ(out.depths, (std::vector<int>{1, 2, 3, 4}));
    const std::vector<move> last = out.variations.back();
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(s.get_best(), last[0]);
    EXPECT_EQ(s.get_hint(), last[1]);
    EXPECT_TRUE(legal_move(game, text_of(s.get_best())));
    EXPECT_EQ(s.get_completed_depth(), 4);
    EXPECT_EQ(results(), 0u);
}

// Told to stop at once, the search still completes depth 2 and no more.
TEST_F(SearchControl, AnalysisStoppedAtOnceEndsAfterDepthTwo)
{
    for (int round = 0; round < 5; ++round) {
        const std::size_t before = lines();
        s.change(STATUS_ANALYZE, game, round);
        s.stop_analysis();
        EXPECT_GE(s.get_completed_depth(), 2);
        EXPECT_EQ(lines() - before, static_cast<std::size_t>(s.get_completed_depth()));
        EXPECT_TRUE(legal_move(game, text_of(s.get_best())));
    }
    EXPECT_EQ(results(), 0u);
}

// At the depth cap of the build (6 for the tests) the search waits too, and a
// mate found ends the deepening but not the wait.
TEST_F(SearchControl, AnalysisWaitsAtTheCapAndAfterAMate)
{
    const struct {
        const char* moves;
        std::size_t depths; // written before the wait
    } rows[] = {
        {"e4", static_cast<std::size_t>(max_iteration_depth)},
        {"f3 e5 g4", 3}, // Qh4# is found at depth 3
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.moves);
        game.set_board();
        ASSERT_TRUE(play(game, r.moves));
        s.set_depth(16);
        const std::size_t before = lines();
        s.change(STATUS_ANALYZE, game, 1);
        ASSERT_TRUE(out.wait_for(
            [&](recorder& rec) { return rec.depths.size() - before == r.depths; }, 120s));
        EXPECT_FALSE(out.wait_for(
            [&](recorder& rec) { return rec.depths.size() - before > r.depths; }, 500ms));
        s.stop_analysis();
        EXPECT_EQ(lines() - before, r.depths);
        EXPECT_EQ(s.get_completed_depth(), static_cast<int>(r.depths));
    }
    EXPECT_EQ(s.get_best(), make_move(3, 7, 7, 3));
    EXPECT_EQ(results(), 0u);
}

// Turned into a think while it waits at its limit, the search plays its move
// at once; turned as soon as it is asked for (still pending, or searching), it
// plays once the clock's share is used.
TEST_F(SearchControl, AnalysisTurnedIntoAThinkPlaysItsMove)
{
    EXPECT_FALSE(s.turn_to_think()) << "nothing to turn";
    s.set_depth(3);
    s.change(STATUS_ANALYZE, game, 11);
    ASSERT_TRUE(out.wait_for([](recorder& r) { return r.depths.size() == 3; }));
    EXPECT_TRUE(s.turn_to_think());
    ASSERT_TRUE(out.wait_for([](recorder& r) { return r.results.size() == 1; }, 2s));
    EXPECT_EQ(out.results[0].best, out.variations.back()[0]);
    EXPECT_EQ(out.results[0].reply, out.variations.back()[1]);
    EXPECT_EQ(out.results[0].version, 11u);
    s.wait_until_settled();
    EXPECT_FALSE(s.turn_to_think()) << "the think is over";

    // Half a second on the clock: the share is a few tenths of a second.
    clock.set_mode(WHITE, 1, 50, 0);
    s.set_depth(16);
    s.change(STATUS_ANALYZE, game, 12);
    const auto turned = std::chrono::steady_clock::now();
    EXPECT_TRUE(s.turn_to_think());
    ASSERT_TRUE(out.wait_for([](recorder& r) { return r.results.size() == 2; }, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - turned, 10s);
    EXPECT_EQ(out.results[1].version, 12u);
    s.wait_until_settled();
    EXPECT_GE(s.get_completed_depth(), 2);
    EXPECT_TRUE(legal_move(game, text_of(out.results[1].best)));
}

// A new request ends a waiting search without a move, and so does the end of
// the search object (as when the engine quits).
TEST_F(SearchControl, NewRequestOrQuitEndsTheWaitWithoutAMove)
{
    s.set_depth(2);
    s.change(STATUS_ANALYZE, game, 1);
    ASSERT_TRUE(out.wait_for([](recorder& r) { return r.depths.size() == 2; }));
    s.change(STATUS_IDLE, game);
    s.stop_analysis(); // returns at once: nothing is outstanding
    s.change(STATUS_ANALYZE, game, 2);
    ASSERT_TRUE(out.wait_for([](recorder& r) { return r.depths.size() == 4; }));
    EXPECT_EQ(results(), 0u);
}

// Without the alarm a think ends at its depth limit however little time the
// clock has left, and plays its move.
TEST_F(SearchControl, UntimedThinkIgnoresTheClock)
{
    clock.set_mode(WHITE, 1, 0, 0);
    s.set_timed(false);
    s.set_depth(4);
    s.change(STATUS_THINK, game, 5);
    ASSERT_TRUE(out.wait_for([](recorder& r) { return r.results.size() == 1; }));
    s.wait_until_settled();
    EXPECT_EQ(s.get_completed_depth(), 4);
    EXPECT_EQ(out.results[0].version, 5u);
    EXPECT_TRUE(lines() == 0u) << "output is off for a think";
}

// A timed think that reaches its depth limit long before its share is used
// banks what it left, within the share; a think of fixed time ("st") leaves the
// bank as it was; a new game starts with nothing banked.
TEST_F(SearchControl, ThinkDoneEarlyBanksWhatItLeftOfItsShare)
{
    auto think = [&](std::uint64_t version) {
        s.change(STATUS_THINK, game, version);
        ASSERT_TRUE(out.wait_for([&](recorder& r) { return r.results.size() == version; }));
        s.wait_until_settled();
    };
    s.set_timed(true);
    s.set_depth(3);
    clock.set_mode(WHITE, 0, 30000, 0); // five minutes: a share of 7.49 s
    think(1);
    EXPECT_EQ(s.get_completed_depth(), 3);
    const int banked = clock.get_bank_csecs(WHITE);
    EXPECT_GT(banked, 0);
    EXPECT_LE(banked, 749);
    clock.set_mode(WHITE, 1, 30000, 0);
    think(2);
    EXPECT_EQ(clock.get_bank_csecs(WHITE), banked) << "a move of fixed time changed the bank";
    s.forget_game();
    think(3);
    EXPECT_EQ(clock.get_bank_csecs(WHITE), 0) << "a new game kept the bank";
}
