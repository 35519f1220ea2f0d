// SPDX-License-Identifier: GPL-3.0-or-later
// What desktop GUIs sent to an engine, line for line (tests/gui_transcripts),
// replayed against a real engine process: the engine never exits before it is
// told, never takes a move for an unknown command, names the FEN of every
// position it refuses, and plays a legal move wherever the GUI waits for one.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "board.h"
#include "driver.h"
#include "fen.h"
#include "judge.h"

namespace
{

struct transcript {
    const char* file;
    // Where the GUI waits for the engine's move: the position it is to be
    // legal in; empty when the GUI waits for none (an analysis), or in UCI.
    const char* move_in;
    // A UCI game: the GUI waits for the best move of each "go", which is
    // legal in the last "position" given.
    bool uci = false;
};

constexpr const char* after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// clang-format off
const transcript transcripts[] = {
    {"gnome-chess-43.1-xboard.in", after_e4},
    {"gnome-chess-43.1-xboard-hard.in", after_e4},
    {"gnome-chess-43.1-xboard-easy.in", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"knights-22.12-xboard.in", after_e4},
    {"chessx-1.4.6-winboard.in", "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3"},
    {"pychess-1.0.3-xboard.in", ""},
    {"scid-4.7.4-xboard-analysis.in", ""},
    {"eboard-1.1.3-xboard.in", after_e4},
    {"knights-22.12-uci-timed.in", "", true},
};
// clang-format on

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The board of a "position startpos [moves ...]" line.
board position_of(const std::string& line)
{
    board b;
    b.set_board();
    std::istringstream words(line);
    std::string word;
    while (words >> word && word != "moves") {
    }
    while (words >> word) {
        auto m = legal_move(b, word);
        EXPECT_TRUE(m) << word;
        if (m)
            b.make(*m);
    }
    return b;
}

// Waits for the best move of a UCI "go" and judges it: legal in the position,
// found by a search to the cap of tarnwick-d6 (or to a mate), whatever the
// clocks said (Knights' timed games send both as 0), unless the opening book
// gave it. A GUI may send "go" in
// a mate, too (Knights does at the end of a game): no move then.
void judge_uci_move(engine_process& engine, board position)
{
    std::vector<std::string> lines;
    const auto best = engine.read_until(
        [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }, 60000, &lines);
    ASSERT_TRUE(best);
    if (legal_moves(position).empty()) {
        EXPECT_EQ(*best, "bestmove 0000");
        return;
    }
    std::string last_depth;
    bool book = false;
    for (const auto& l : lines) {
        if (l.rfind("info depth ", 0) == 0)
            last_depth = l;
        book = book || l.rfind("info string book ", 0) == 0;
    }
    EXPECT_TRUE(book || last_depth.rfind("info depth 6 ", 0) == 0 ||
                last_depth.find(" score mate ") != std::string::npos)
        << last_depth;
    EXPECT_TRUE(legal_move(position, best->substr(9, best->find(' ', 9) - 9))) << *best;
}

} // namespace

TEST(GuiTranscripts, EachReplaysWithALegalMoveWhereTheGuiWaitsForOne)
{
    for (const transcript& t : transcripts) {
        SCOPED_TRACE(t.file);
        std::vector<std::string> sent =
            lines_of(std::string(TARNWICK_SOURCE_DIR) + "/tests/gui_transcripts/" + t.file);
        ASSERT_FALSE(sent.empty());
        // A GUI's own "quit" comes after the replies are judged.
        const bool quits = sent.back() == "quit";
        if (quits)
            sent.pop_back();
        engine_process engine(engine_path(6));
        board position;
        for (const auto& line : sent) {
            engine.send(line);
            if (t.uci && line.rfind("position ", 0) == 0)
                position = position_of(line);
            if (t.uci && line.rfind("go", 0) == 0)
                judge_uci_move(engine, position);
        }
        // The pong waits for a thinking search's move.
        const std::string sync = t.uci ? "isready" : "ping 99";
        const std::string synced = t.uci ? "readyok" : "pong 99";
        engine.send(sync);
        std::vector<std::string> replies;
        ASSERT_TRUE(
            engine.read_until([&](const std::string& l) { return l == synced; }, 60000, &replies));
        std::vector<std::string> moves;
        for (const auto& line : replies) {
            if (line.rfind("move ", 0) == 0)
                moves.push_back(line.substr(5));
            const std::string unknown = "Error (unknown command): ";
            if (line.rfind(unknown, 0) == 0) {
                move m;
                EXPECT_FALSE(read_move_text(line.substr(unknown.size()), m)) << line;
            }
            // The placeholder position a GUI sends is told by its FEN.
            if (line.rfind("tellusererror", 0) == 0) {
                EXPECT_EQ(line, "tellusererror Illegal position: 8/8/8/8/8/8/8/8 w - - 0 1");
            }
            EXPECT_NE(line.rfind("Illegal move", 0), 0u) << line;
        }
        if (*t.move_in) {
            ASSERT_EQ(moves.size(), 1u);
            board b;
            std::string error;
            ASSERT_TRUE(set_fen(b, t.move_in, error)) << error;
            EXPECT_TRUE(legal_move(b, moves[0])) << moves[0];
        } else {
            EXPECT_TRUE(moves.empty()) << moves[0];
        }
        EXPECT_TRUE(engine.running());
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
    }
}

// Protocol 1, as gnome-chess and Knights speak it: "xboard", then bare moves,
// the engine playing Black from the start, to the end of the game (White here
// plays its first legal move, and is soon mated).
TEST(GuiTranscripts, AProtocolOneGamePlaysToItsEnd)
{
    engine_process engine(engine_path(5));
    for (const char* line : {"xboard", "level 40 0 0", "e2e4"})
        engine.send(line);
    board b;
    b.set_board();
    b.make(*legal_move(b, "e2e4"));
    for (int ply = 0;; ++ply) {
        ASSERT_LT(ply, 200);
        std::vector<std::string> skipped;
        auto reply = engine.read_until(
            [](const std::string& l) { return l.rfind("move ", 0) == 0; }, 60000, &skipped);
        ASSERT_TRUE(reply) << ply;
        EXPECT_EQ(skipped, std::vector<std::string>{});
        auto m = legal_move(b, reply->substr(5));
        ASSERT_TRUE(m) << *reply;
        b.make(*m);
        const std::vector<move> legal = legal_moves(b);
        if (legal.empty() || b.get_status(true) != IN_PROGRESS) {
            EXPECT_EQ(engine.read_line(), expected_result(b));
            break;
        }
        b.make(legal[0]);
        engine.send(text_of(legal[0]));
        if (b.get_status(true) != IN_PROGRESS) {
            EXPECT_EQ(engine.read_line(), expected_result(b));
            break;
        }
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}
