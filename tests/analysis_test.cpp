// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis mode through a real engine process: "analyze" writes a thinking line
// for every depth of the position on the board and never a move, waits at the
// depth cap without using the processor, starts again on every change of the
// board, and leaves for force mode at "exit".
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "board.h"
#include "driver.h"
#include "judge.h"
#include "layout.h"

namespace
{

// A pawn ending that no build's depth cap sees to a mate, and that every build
// searches to its cap within a fraction of a second.
constexpr const char* pawn_ending = "8/5k2/3p4/3P4/2P5/5K2/8/8 w - - 0 1";

struct thinking {
    int depth = 0;
    std::uint64_t nodes = 0;
    std::vector<std::string> variation;
};

// Depth, score, centiseconds and nodes, then the variation; nothing for any
// other line.
std::optional<thinking> read_thinking(const std::string& line)
{
    std::istringstream words(line);
    thinking t;
    long long score, csecs;
    if (!(words >> t.depth >> score >> csecs >> t.nodes))
        return std::nullopt;
    for (std::string m; words >> m;)
        t.variation.push_back(m);
    return t;
}

// The position after the moves (algebraic notation) from the FEN, or from the
// initial position.
board after(const char* moves, const char* fen = nullptr)
{
    board b;
    if (fen != nullptr)
        b = from_fen(fen);
    else
        b.set_board();
    EXPECT_TRUE(play(b, moves)) << moves;
    return b;
}

// Every move of the variation is legal where it is played.
bool legal_variation(board b, const std::vector<std::string>& variation)
{
    for (const auto& text : variation) {
        auto m = legal_move(b, text);
        if (!m)
            return false;
        b.make(*m);
    }
    return !variation.empty();
}

using lines = std::vector<std::string>;

template <int depth_cap> struct analysing_engine : ::testing::Test {
    engine_process engine{engine_path(depth_cap)};

    void SetUp() override
    {
        engine.send("xboard");
        engine.send("protover 2");
        ASSERT_TRUE(engine.read_until(is_features_done, 10000));
        engine.send("new");
    }

    // The lines of one analysis from its start: depth 1, 2 and on up to the
    // depth given (the build's cap unless a depth limit is lower), each with a
    // variation of legal moves from the position. The last one is returned.
    thinking analysis_of(const board& position, int last = depth_cap)
    {
        thinking t;
        for (int depth = 1; depth <= last; ++depth) {
            auto line = engine.read_line(60000);
            if (!line) {
                ADD_FAILURE() << "no line for depth " << depth;
                return t;
            }
            auto read = read_thinking(*line);
            if (!read) {
                ADD_FAILURE() << "not a thinking line: " << *line;
                return t;
            }
            t = *read;
            EXPECT_EQ(t.depth, depth) << *line;
            EXPECT_TRUE(legal_variation(position, t.variation)) << *line;
        }
        return t;
    }

    // Every line up to the pong of a ping.
    lines lines_until_pong()
    {
        static int n = 0;
        const std::string pong = "pong " + std::to_string(++n);
        engine.send("ping " + std::to_string(n));
        lines read;
        EXPECT_TRUE(
            engine.read_until([&](const std::string& l) { return l == pong; }, 30000, &read));
        EXPECT_EQ(engine.read_line(), "");
        return read;
    }
};

using Analysis = analysing_engine<5>;
using DeepAnalysis = analysing_engine<8>;

} // namespace

// With output off, as after "nopost", each build writes every depth up to its
// cap and then waits: no line, no move and next to no processor time. The
// status line gives the last depth's nodes and depth and the legal moves.
TEST(AnalysisCap, EveryBuildWritesEachDepthToItsCapThenWaitsWithoutWorking)
{
    for (int cap = 5; cap <= 8; ++cap) {
        SCOPED_TRACE("tarnwick-d" + std::to_string(cap));
        engine_process engine(engine_path(cap));
        engine.send("protover 2");
        ASSERT_TRUE(engine.read_until(is_features_done, 10000));
        engine.send("nopost");
        engine.send(std::string("setboard ") + pawn_ending);
        engine.send("analyze");
        const board position = after("", pawn_ending);
        thinking last;
        for (int depth = 1; depth <= cap; ++depth) {
            auto line = engine.read_line(60000);
            ASSERT_TRUE(line) << "no line for depth " << depth;
            auto t = read_thinking(*line);
            ASSERT_TRUE(t) << *line;
            EXPECT_EQ(t->depth, depth);
            EXPECT_TRUE(legal_variation(position, t->variation)) << *line;
            last = *t;
        }

        auto before = engine.cpu_seconds();
        ASSERT_TRUE(before);
        EXPECT_TRUE(engine.silent_for(1000)) << "a line after the cap";
        EXPECT_LT(*engine.cpu_seconds() - *before, 0.25) << "the wait at the cap works";

        engine.send(".");
        auto status = engine.read_line();
        ASSERT_TRUE(status);
        std::istringstream words(*status);
        std::string tag;
        long long csecs, nodes, depth, left, total;
        ASSERT_TRUE(words >> tag >> csecs >> nodes >> depth >> left >> total) << *status;
        EXPECT_EQ(tag, "stat01:");
        EXPECT_EQ(nodes, static_cast<long long>(last.nodes));
        EXPECT_EQ(depth, cap);
        EXPECT_EQ(left, 0);
        board copy = position;
        EXPECT_EQ(total, static_cast<long long>(legal_moves(copy).size()));

        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
        EXPECT_EQ(engine.read_to_end(), "");
    }
}

// Moves, "undo", "remove", "setboard" and "new" each start the analysis again,
// from depth 1, on the position they leave; nothing of the position before
// comes after the command, and no move and no reply.
TEST_F(Analysis, EveryChangeOfTheBoardStartsTheAnalysisAgain)
{
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    const struct {
        std::string command;
        board position;
    } rows[] = {
        {"analyze", after("")},
        {"usermove e2e4", after("e4")},
        {"usermove e7e5", after("e4 e5")},
        {"usermove g1f3", after("e4 e5 Nf3")},
        {"undo", after("e4 e5")},
        {"remove", after("")},
        {"usermove d2d4", after("d4")},
        {std::string("setboard ") + fen, after("", fen)},
        {"usermove f3e5", after("Nxe5", fen)},
        {"new", after("")},
        {"analyze", after("")},
    };
    engine.send("post");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        engine.send(r.command);
        analysis_of(r.position);
        EXPECT_TRUE(engine.silent_for(200));
    }
}

// Refused or idle commands leave the analysis alone: moves that are not legal
// are refused as always, "hint" and "?" write nothing, "force" keeps the
// analysis (a kind of force mode already), nothing is taken back past the
// start, and no depth is searched again.
TEST_F(Analysis, RefusedAndIdleCommandsLeaveItAlone)
{
    engine.send("analyze");
    analysis_of(after(""));
    for (const char* command : {"usermove e7e5", "usermove i2i4", "usermove e2", "usermove e7e8q",
                                "undo", "remove", "hint", "?", "force", "draw", "bk", "foo"})
        engine.send(command);
    EXPECT_EQ(lines_until_pong(),
              (lines{"Illegal move: e7e5", "Illegal move: i2i4", "Illegal move: e2",
                     "Illegal move: e7e8q", "Error (unknown command): bk", "",
                     "Error (unknown command): foo", ""}));
    engine.send("usermove e2e4");
    analysis_of(after("e4"));
}

// The settings of a game are taken during an analysis without stopping it or
// starting it again: it goes on to the cap. A depth limit bounds the next start.
TEST_F(DeepAnalysis, SettingsTakenDuringItDoNotStopIt)
{
    engine.send(std::string("setboard ") + pawn_ending);
    engine.send("analyze");
    for (const char* command :
         {"sd 2", "level 40 5 0", "st 1", "time 100", "otim 100", "hard", "easy", "post", "nopost"})
        engine.send(command);
    analysis_of(after("", pawn_ending));
    EXPECT_TRUE(engine.silent_for(300));
    engine.send("usermove f3e4");
    analysis_of(after("Ke4", pawn_ending), 2);
    EXPECT_TRUE(engine.silent_for(500)) << "the depth limit bounds the analysis started again";
}

// A move that comes while a depth is being searched ends that search at once
// and starts the analysis of the new position; a line of the old one may be
// on its way, but none after the new one's first.
TEST_F(DeepAnalysis, AMoveDuringASearchStartsAgainAtOnce)
{
    engine.send("analyze");
    ASSERT_TRUE(engine.read_until([](const std::string& l) { return l.rfind("5 ", 0) == 0; }));
    engine.send("usermove e2e4");
    lines old;
    auto first =
        engine.read_until([](const std::string& l) { return l.rfind("1 ", 0) == 0; }, 10000, &old);
    ASSERT_TRUE(first);
    for (const auto& line : old) {
        auto t = read_thinking(line);
        EXPECT_TRUE(t && t->depth > 5 && legal_variation(after(""), t->variation)) << line;
    }
    auto t = read_thinking(*first);
    ASSERT_TRUE(t);
    EXPECT_TRUE(legal_variation(after("e4"), t->variation)) << *first;
    for (int depth = 2; depth <= 5; ++depth) {
        auto line = engine.read_line();
        ASSERT_TRUE(line);
        t = read_thinking(*line);
        ASSERT_TRUE(t) << *line;
        EXPECT_EQ(t->depth, depth);
        EXPECT_TRUE(legal_variation(after("e4"), t->variation)) << *line;
    }
}

// "exit" ends the analysis and leaves the engine in force mode: the
// interface's moves are taken without a reply until "go". Outside analysis
// "exit" and "." are unknown commands, as they always were.
TEST_F(Analysis, ExitLeavesItForForceMode)
{
    engine.send("analyze");
    analysis_of(after(""));
    engine.send("exit");
    EXPECT_EQ(lines_until_pong(), lines{});
    engine.send("usermove e2e4");
    engine.send("exit");
    engine.send(".");
    EXPECT_EQ(lines_until_pong(),
              (lines{"Error (unknown command): exit", "", "Error (unknown command): .", ""}));
    engine.send("sd 3");
    engine.send("go");
    auto move = engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; });
    ASSERT_TRUE(move);
    board position = after("e4");
    EXPECT_TRUE(legal_move(position, move->substr(5))) << *move;
}

// "go" during an analysis leaves it, as "exit" does, and plays a move for the
// side to move, to the depth limit given during the analysis.
TEST_F(Analysis, GoLeavesItAndPlays)
{
    engine.send("force");
    engine.send("usermove e2e4");
    engine.send("analyze");
    ASSERT_TRUE(
        engine.read_until([](const std::string& l) { return read_thinking(l).has_value(); }));
    engine.send("sd 3");
    engine.send("go");
    auto move = engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; });
    ASSERT_TRUE(move);
    board position = after("e4");
    EXPECT_TRUE(legal_move(position, move->substr(5))) << *move;
}

// A finished game is not analysed and gets no result line: nothing at all,
// not even a status line. A move that finishes the game writes no result
// either, though the same move outside analysis does. After a draw by rule a
// legal move is still taken, and the analysis goes on from it.
TEST_F(Analysis, FinishedGamesWriteNothing)
{
    engine.send("analyze");
    analysis_of(after(""));
    const char* fifty_moves = "8/8/3k4/8/8/3K3p/8/7R w - - 100 80";
    for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
                            "8/8/3k4/8/8/3K4/8/N7 w - - 0 1", fifty_moves}) {
        SCOPED_TRACE(fen);
        engine.send(std::string("setboard ") + fen);
        engine.send(".");
        EXPECT_EQ(lines_until_pong(), lines{});
        EXPECT_TRUE(engine.silent_for(300));
    }
    engine.send("usermove h1h3"); // a capture: the count starts again
    analysis_of(after("Rxh3", fifty_moves));

    // The deepening ends at the depth that finds the mate; the wait goes on.
    const char* mate_in_one = "7k/8/6K1/8/8/8/8/1Q6 w - - 0 1";
    engine.send(std::string("setboard ") + mate_in_one);
    ASSERT_TRUE(engine.read_until([](const std::string& l) {
        auto t = read_thinking(l);
        return t && t->variation == std::vector<std::string>{"b1b8"};
    }));
    EXPECT_TRUE(engine.silent_for(300));
    engine.send("usermove b1b8");
    EXPECT_EQ(lines_until_pong(), lines{});
    engine.send("exit");
    engine.send(std::string("setboard ") + mate_in_one);
    engine.send("usermove b1b8");
    EXPECT_EQ(lines_until_pong(), lines{"1-0 {White mates}"});
}

// A threefold repetition reached before the analysis (in force mode, with its
// result line), and one reached in it, without.
TEST_F(Analysis, RepetitionIsFinishedToo)
{
    const char* fen = "8/8/3k4/8/8/3K4/8/R7 w - - 0 1";
    engine.send("force");
    engine.send(std::string("setboard ") + fen);
    for (const char* m : {"a1a2", "d6e6", "a2a1", "e6d6", "a1a2", "d6e6", "a2a1", "e6d6"})
        engine.send(std::string("usermove ") + m);
    EXPECT_EQ(lines_until_pong(), lines{"1/2-1/2 {Threefold repetition}"});
    engine.send("analyze");
    EXPECT_EQ(lines_until_pong(), lines{});
    EXPECT_TRUE(engine.silent_for(300));
    engine.send("undo");
    analysis_of(after("Ra2 Ke6 Ra1 Kd6 Ra2 Ke6 Ra1", fen));
    engine.send("usermove e6d6");
    EXPECT_EQ(lines_until_pong(), lines{});
}

// After a FEN that cannot be read, or a set-up that cannot arise, nothing is
// analysed until "new" or a valid "setboard"; moves are refused as always.
// The end of edit mode starts the analysis again on the position set up.
TEST_F(Analysis, UnknownPositionIsNotAnalysedAndEditStartsItAgain)
{
    engine.send("setboard 8/8/8/8/8/8/8/8 w - - 0 1");
    engine.send("analyze");
    engine.send(".");
    engine.send("usermove e2e4");
    EXPECT_EQ(
        lines_until_pong(),
        (lines{"tellusererror Illegal position: 8/8/8/8/8/8/8/8 w - - 0 1", "Illegal move: e2e4"}));
    EXPECT_TRUE(engine.silent_for(300));
    engine.send("new");
    analysis_of(after(""));

    // The pawn ending, set up piece by piece; "." inside edit mode only ends it.
    for (const char* line : {"edit", "#", "Kf3", "Pd5", "Pc4", "c", "Kf7", "Pd6", "."})
        engine.send(line);
    analysis_of(after("", pawn_ending));

    for (const char* line : {"edit", "#", "Ke1", "."})
        engine.send(line);
    EXPECT_EQ(lines_until_pong(),
              (lines{"tellusererror Illegal position: 8/8/8/8/8/8/8/4K3 w KQkq - 0 1"}));
    EXPECT_TRUE(engine.silent_for(300));
    engine.send(std::string("setboard ") + pawn_ending);
    analysis_of(after("", pawn_ending));
}

// "quit" and the end of input end the engine with status 0 during an analysis,
// while it searches and while it waits at the cap, and no move comes.
TEST(AnalysisEnd, QuitAndEndOfInputEndItCleanly)
{
    for (const bool at_cap : {false, true}) {
        for (const bool by_quit : {true, false}) {
            SCOPED_TRACE(std::string(by_quit ? "quit" : "end of input") +
                         (at_cap ? " at the cap" : " while searching"));
            engine_process engine(engine_path(8));
            // The pawn ending reaches the cap at once, even in a build with
            // self-checks; the initial position is still being searched at 5.
            if (at_cap)
                engine.send(std::string("setboard ") + pawn_ending);
            engine.send("analyze");
            const std::string wait_for = at_cap ? "8 " : "5 ";
            ASSERT_TRUE(engine.read_until(
                [&](const std::string& l) { return l.rfind(wait_for, 0) == 0; }, 60000));
            if (by_quit)
                engine.send("quit");
            else
                engine.close_input();
            EXPECT_EQ(engine.wait_exit(10000), 0);
            const std::string rest = engine.read_to_end();
            EXPECT_EQ(rest.find("move"), std::string::npos) << rest;
        }
    }
}
