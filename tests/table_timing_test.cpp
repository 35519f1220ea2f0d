// SPDX-License-Identifier: GPL-3.0-or-later
// Table sizes of gigabytes, which take the engine seconds to make, sent at
// every stage of a search through a real engine process: a size is made only
// while no search runs, so no move waits for it beyond its own share (plus a
// second, for a loaded machine), and no command but isready and ping waits for
// it. The cases run one after another: each engine holds its table alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "board.h"
#include "driver.h"
#include "judge.h"
#include "sanitizer.h"

namespace
{

constexpr long long slack_ms = 1000;
// Under ThreadSanitizer a smaller table takes as long to make (its shadow is
// several times its size); a 32-bit build takes no more than a gigabyte, and
// half of one is what its address space surely has room for.
constexpr int big_megabytes = under_thread_sanitizer || sizeof(void*) < 8 ? 512 : 4096;
const std::string big_hash = "setoption name Hash value " + std::to_string(big_megabytes);
const std::string big_memory = "memory " + std::to_string(big_megabytes + 1);
// Long enough to make a table even under a sanitizer.
constexpr int making_ms = 120000;

bool is_best_move(const std::string& line)
{
    return line.rfind("bestmove ", 0) == 0;
}

bool starts_with(const std::string& line, const std::string& start)
{
    return line.rfind(start, 0) == 0;
}

// The first move of an xboard thinking line's variation.
std::string first_move(const std::string& line)
{
    std::istringstream words(line);
    std::string word;
    for (int i = 0; i < 5; ++i)
        words >> word;
    return word;
}

// The milliseconds from now until a line that passes the test, or the
// deadline's worth when none comes.
template <class Test>
long long ms_until(engine_process& engine, Test test, int timeout_ms = making_ms)
{
    const long long from = now_ms();
    const bool came = engine.read_until(test, timeout_ms).has_value();
    EXPECT_TRUE(came) << "no line came";
    return came ? now_ms() - from : timeout_ms;
}

struct uci_engine {
    engine_process engine;

    explicit uci_engine(int depth) : engine(engine_path(depth))
    {
        engine.send("uci");
        EXPECT_TRUE(engine.read_until([](const std::string& l) { return l == "uciok"; }));
        engine.send("setoption name OwnBook value false"); // every move searched
    }
    void ready()
    {
        engine.send("isready");
        EXPECT_TRUE(
            engine.read_until([](const std::string& l) { return l == "readyok"; }, making_ms));
    }
    // The milliseconds a "go" takes to its best move.
    long long go(const std::string& line)
    {
        engine.send(line);
        return ms_until(engine, is_best_move);
    }
};

} // namespace

TEST(TableChanges, NeverOnAMovesTimeNorHoldingUpACommand)
{
    // A search until told waiting at its cap: "stop" is answered at once while
    // the size is made; once made (isready), a move takes its share alone.
    {
        SCOPED_TRACE("at the cap, then stop");
        uci_engine e(5);
        e.engine.send("position startpos");
        e.engine.send("go infinite");
        ASSERT_TRUE(e.engine.read_until([](auto& l) { return starts_with(l, "info depth 5 "); }));
        e.engine.send(big_hash);
        e.engine.send("stop");
        EXPECT_LT(ms_until(e.engine, is_best_move), slack_ms);
        e.ready();
        EXPECT_LT(e.go("go wtime 1000 btime 1000"), 25 + slack_ms);
    }
    // The same search starts again once the size is made, and reaches its
    // cap again.
    {
        SCOPED_TRACE("at the cap, starting again");
        uci_engine e(5);
        e.engine.send("position startpos moves e2e4");
        e.engine.send("go ponder wtime 1000 btime 1000");
        ASSERT_TRUE(e.engine.read_until([](auto& l) { return starts_with(l, "info depth 5 "); }));
        e.engine.send(big_hash);
        ASSERT_TRUE(e.engine.read_until([](auto& l) { return starts_with(l, "info depth 1 "); },
                                        making_ms));
        ASSERT_TRUE(e.engine.read_until([](auto& l) { return starts_with(l, "info depth 5 "); }));
        e.engine.send("ponderhit");
        EXPECT_LT(ms_until(e.engine, is_best_move), slack_ms);
    }
    // While it searches: the same, and the next move's time is its own.
    {
        SCOPED_TRACE("searching, then stop");
        uci_engine e(8);
        e.engine.send("position fen 1r2k2r/pbppnppp/1bn5/4P2q/Q3N3/B1PB1N2/P4PPP/R3R1K1 w k - 0 1");
        e.engine.send("go infinite");
        ASSERT_TRUE(e.engine.read_until([](auto& l) { return starts_with(l, "info depth 3 "); }));
        e.engine.send(big_hash);
        e.engine.send("stop");
        EXPECT_LT(ms_until(e.engine, is_best_move), slack_ms);
        e.ready();
        EXPECT_LT(e.go("go wtime 1000 btime 1000"), 25 + slack_ms);
    }
    // A think on its clock plays first, then the size is made (isready waits
    // for it), and the next move's time is its own.
    {
        SCOPED_TRACE("thinking on the clock");
        uci_engine e(8);
        e.engine.send("position fen 1r2k2r/pbppnppp/1bn5/4P2q/Q3N3/B1PB1N2/P4PPP/R3R1K1 w k - 0 1");
        const long long sent = now_ms();
        e.engine.send("go wtime 2000 btime 2000");
        e.engine.send(big_hash);
        ASSERT_TRUE(e.engine.read_until(is_best_move));
        EXPECT_LT(now_ms() - sent, 50 + slack_ms);
        e.ready();
        EXPECT_LT(e.go("go movetime 100"), 100 + slack_ms);
    }
    // Sent while idle, the size is being made when "go" comes: that search
    // counts its time from its own arrival, so it ends as soon as the size is
    // made (isready answers then), not a share later.
    {
        SCOPED_TRACE("idle, then go at once");
        uci_engine e(8);
        e.engine.send("position startpos");
        e.engine.send(big_hash);
        e.engine.send("go movetime 300");
        e.engine.send("isready");
        long long ready = 0, best = 0;
        while (ready == 0 || best == 0) {
            const auto line = e.engine.read_line(making_ms);
            ASSERT_TRUE(line);
            if (*line == "readyok")
                ready = now_ms();
            if (is_best_move(*line))
                best = now_ms();
        }
        EXPECT_LT(best - ready, slack_ms);
    }
    // xboard: "memory" while pondering restarts the ponder search once the
    // size is made, "ping" waits for it, and the interface's move then takes
    // its share alone.
    {
        SCOPED_TRACE("xboard, pondering");
        engine_process engine(engine_path(6));
        for (const char* line :
             {"xboard", "protover 2", "option OwnBook=0", "hard", "post", "usermove e2e4"})
            engine.send(line);
        const auto reply = engine.read_until([](auto& l) { return starts_with(l, "move "); });
        ASSERT_TRUE(reply);
        board pondered;
        pondered.set_board();
        for (const std::string& m : {std::string("e2e4"), reply->substr(5)})
            pondered.make(*legal_move(pondered, m));
        // The ponder search at its cap, so that a line of depth 1 after this is
        // of the search started again.
        ASSERT_TRUE(engine.read_until([](auto& l) { return starts_with(l, "6 "); }));
        engine.send(big_memory);
        engine.send("ping 1");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.read_until([](auto& l) { return l == "pong 1"; }, making_ms, &lines));
        const auto pondering_again = [&](const std::string& l) {
            return starts_with(l, "1 ") && legal_move(pondered, first_move(l)).has_value();
        };
        if (std::none_of(lines.begin(), lines.end(), pondering_again)) {
            EXPECT_TRUE(engine.read_until(pondering_again, 10000)) << "the ponder starts again";
        }
        for (const char* line : {"time 100", "otim 100", "usermove g1f3"})
            engine.send(line);
        EXPECT_LT(ms_until(engine, [](auto& l) { return starts_with(l, "move "); }), slack_ms);
    }
}
