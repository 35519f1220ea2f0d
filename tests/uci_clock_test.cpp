// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI front end in-process: what "go" puts on the clock (milliseconds to
// the clock's centiseconds, the side to move's time, the moves to go), and
// each write as it goes out, whole lines.
#include <climits>
#include <gtest/gtest.h>
#include <mutex>

#include "clock.h"
#include "scripted_lines.h"
#include "search.h"
#include "table.h"
#include "uci.h"
#include "uci_strength.h"

namespace
{

// Runs the lines through a UCI front end with its own clock; the clock's
// control for the side is read once the loop has ended.
struct run {
    chess_clock clock;
    caught_writes output;

    explicit run(std::vector<std::string> lines)
    {
        table t(1);
        history h;
        uci front;
        search s(&t, &h, &clock, &front);
        scripted_lines input(std::move(lines));
        set_line_sink(&output);
        front.loop(&s, &clock, &input);
        set_line_sink(nullptr);
    }
};

} // namespace

TEST(UciClock, GoPutsTheSideToMovesTimeOnTheClockInCentiseconds)
{
    const struct {
        const char* position;
        const char* go;
        int side, moves, csecs, increment;
    } rows[] = {
        {"position startpos", "go wtime 12345 btime 999 winc 55 binc 7 movestogo 3", WHITE, 3, 1234,
         5},
        {"position startpos moves e2e4", "go wtime 5000 btime 2509 binc 1999", BLACK, 0, 250, 199},
        {"position startpos moves e2e4", "go binc 10 btime 9", BLACK, 0, 0, 1}, // below 1 cs
        {"position startpos", "go movetime 2509", WHITE, 1, 250, 0},
        {"position startpos", "go wtime 1000 btime 1000 movetime 330", WHITE, 1, 33, 0},
        {"position startpos", "go wtime -100 btime -5 winc -3", WHITE, 0, 0, 0},
        {"position startpos", "go wtime 99999999999 btime 1", WHITE, 0, INT_MAX / 10, 0},
        {"position startpos", "go wtime 1500.9 btime 1", WHITE, 0, 150, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.go);
        run session({"uci", r.position, std::string(r.go) + " depth 1", "isready"});
        EXPECT_EQ(session.clock.get_moves_per_control(r.side), r.moves);
        EXPECT_EQ(session.clock.get_remaining_csecs(r.side), r.csecs);
        EXPECT_EQ(session.clock.get_increment_csecs(r.side), r.increment);
    }
}

// The handshake is one write of three lines, and every other line is a write
// of its own.
TEST(UciClock, EveryWriteIsOneWholeLineButTheHandshake)
{
    // A "position" during a search ends it with its move first.
    run session({"uci", "isready", "position startpos moves e2e4 e2e4", "go depth 2",
                 "position startpos", "go depth 2", "position startpos", "isready"});
    const std::vector<std::string> writes = session.output.taken();
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[0].rfind("id name Tarnwick 0.0 d6\nid author the Tarnwick developers\noption "
                              "name Hash type spin ",
                              0),
              0u);
    const std::string elo = std::to_string(elo_of_depth(6));
    EXPECT_NE(writes[0].find("\noption name UCI_LimitStrength type check default false\n"
                             "option name UCI_Elo type spin default " +
                             elo + " min " + std::to_string(elo_of_depth(1)) + " max " + elo +
                             "\noption name OwnBook type check default true\n"
                             "option name BookFile type string default "),
              std::string::npos)
        << writes[0];
    EXPECT_TRUE(writes[0].ends_with("openings.bin\nuciok\n")) << writes[0];
    EXPECT_EQ(writes[1], "readyok\n");
    EXPECT_EQ(writes[2], "info string Illegal move: e2e4\n");
    EXPECT_EQ(writes[3], "bestmove 0000\n");
    for (int i : {4, 5}) {
        const std::string depth = std::to_string(i - 3);
        EXPECT_EQ(writes[i].rfind("info depth " + depth + " seldepth " + depth + " score cp ", 0),
                  0u)
            << writes[i];
    }
    EXPECT_EQ(writes[6].rfind("bestmove ", 0), 0u);
    EXPECT_EQ(writes[7], "readyok\n");
    for (const auto& w : writes)
        EXPECT_EQ(w.back(), '\n');
}
