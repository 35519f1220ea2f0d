// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI front end through a real engine process: the handshake and the choice
// of protocol, isready during a search, positions with moves, every form of
// "go", stop, ponderhit, quit, and bad input. Every "info" line is read by its
// shape and its principal variation replayed, every best move judged legal.
#include <gtest/gtest.h>
#include <sstream>

#include "board.h"
#include "driver.h"
#include "fen.h"
#include "judge.h"

namespace
{

bool is_best_move_line(const std::string& line)
{
    return line.rfind("bestmove ", 0) == 0;
}

std::vector<std::string> split(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool is_whole_number(const std::string& word, bool sign_allowed)
{
    std::size_t digits = sign_allowed && word.size() > 1 && word[0] == '-' ? 1 : 0;
    return word.size() > digits &&
           word.find_first_not_of("0123456789", digits) == std::string::npos;
}

// What one search wrote: its info lines and its best move.
struct search_lines {
    std::vector<std::string> info;
    std::string best;   // the move of "bestmove", 0000 included
    std::string ponder; // empty when none was named
};

// The game the interface has set, judged beside the engine.
struct position {
    board b;

    position() { b.set_board(); }
    // Sets the position as "position" does; false when the engine must refuse it.
    bool set(const std::string& fen, const std::vector<std::string>& moves)
    {
        b.set_board();
        std::string error;
        if (!fen.empty() && !set_fen(b, fen, error))
            return false;
        for (const auto& text : moves) {
            auto m = legal_move(b, text);
            if (!m)
                return false;
            b.make(*m);
        }
        return true;
    }

    // "info depth D score cp S|mate M time T nodes N nps P pv MOVES", the
    // moves a legal line from this position; the depth in words[2].
    void check_info(const std::string& line) const
    {
        const auto w = split(line);
        ASSERT_GE(w.size(), 13u) << line;
        const char* names[] = {"info",  "depth", nullptr, "score", nullptr, nullptr, "time",
                               nullptr, "nodes", nullptr, "nps",   nullptr, "pv"};
        for (std::size_t i = 0; i < 13; ++i) {
            if (names[i] != nullptr) {
                EXPECT_EQ(w[i], names[i]) << line;
            }
        }
        EXPECT_TRUE(w[4] == "cp" || w[4] == "mate") << line;
        EXPECT_TRUE(is_whole_number(w[5], true)) << line;
        for (std::size_t i : {2, 7, 9, 11})
            EXPECT_TRUE(is_whole_number(w[i], false)) << line;
        board line_board = b;
        ASSERT_GT(w.size(), 13u) << "an empty variation: " << line;
        for (std::size_t i = 13; i < w.size(); ++i) {
            auto m = legal_move(line_board, w[i]);
            ASSERT_TRUE(m) << "move " << i - 12 << " is not legal: " << line;
            line_board.make(*m);
        }
    }

    // The best move legal, and the ponder move legal after it.
    void check_best(const search_lines& s) const
    {
        board after = b;
        if (legal_moves(after).empty()) {
            EXPECT_EQ(s.best, "0000");
            return;
        }
        auto m = legal_move(after, s.best);
        ASSERT_TRUE(m) << "bestmove " << s.best;
        after.make(*m);
        if (!s.ponder.empty()) {
            EXPECT_TRUE(legal_move(after, s.ponder)) << "ponder " << s.ponder;
        }
    }
};

class Uci : public ::testing::Test
{
  protected:
    explicit Uci(int depth_cap = 6) : engine(engine_path(depth_cap)) {}

    void SetUp() override
    {
        engine.send("uci");
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(engine.read_line());
    }

    // Sends isready and reads up to readyok; info lines of a running search may
    // come before it, nothing else.
    void sync()
    {
        engine.send("isready");
        std::vector<std::string> skipped;
        ASSERT_TRUE(engine.read_until([](const std::string& l) { return l == "readyok"; }, 30000,
                                      &skipped));
        for (const auto& line : skipped)
            EXPECT_EQ(line.rfind("info ", 0), 0u) << line;
    }

    // Reads one search's lines up to its bestmove and judges them.
    search_lines finish(int timeout_ms = 30000)
    {
        std::vector<std::string> skipped;
        auto line = engine.read_until(is_best_move_line, timeout_ms, &skipped);
        search_lines s;
        EXPECT_TRUE(line.has_value()) << "no bestmove came";
        if (!line)
            return s;
        const auto w = split(*line);
        EXPECT_TRUE(w.size() == 2 || (w.size() == 4 && w[2] == "ponder")) << *line;
        s.best = w.size() > 1 ? w[1] : "";
        s.ponder = w.size() == 4 ? w[3] : "";
        for (const auto& l : skipped) {
            if (l.rfind("info string ", 0) == 0)
                continue;
            s.info.push_back(l);
            game.check_info(l);
        }
        game.check_best(s);
        return s;
    }

    // "position" as sent, and the same position kept here.
    void set_position(const std::string& fen, const std::vector<std::string>& moves)
    {
        std::string line = fen.empty() ? "position startpos" : "position fen " + fen;
        if (!moves.empty()) {
            line += " moves";
            for (const auto& m : moves)
                line += " " + m;
        }
        engine.send(line);
        ASSERT_TRUE(game.set(fen, moves)) << line;
    }

    static std::vector<int> depths(const search_lines& s)
    {
        std::vector<int> d;
        for (const auto& line : s.info)
            d.push_back(std::stoi(split(line)[2]));
        return d;
    }

    engine_process engine;
    position game;
};

class DeepUci : public Uci
{
  protected:
    DeepUci() : Uci(8) {}
};

std::vector<std::string> knight_shuffles(int rounds)
{
    std::vector<std::string> moves;
    for (int i = 0; i < rounds; ++i)
        moves.insert(moves.end(), {"g1f3", "g8f6", "f3g1", "f6g8"});
    return moves;
}

} // namespace

// The first line picks the protocol, and each build names its depth cap.
// Blank lines before the first command do not choose the protocol.
TEST(UciHandshake, UciFirstSpeaksUciWithTheBuildsDepthCap)
{
    const char* firsts[] = {"uci\n", "uci\r\n", "\n \t\r\n\ruci\n", "uci\r"};
    for (int depth : {5, 6, 7, 8}) {
        engine_process engine(engine_path(depth));
        engine.send_raw(firsts[depth - 5]);
        EXPECT_EQ(engine.read_line(), "id name Tarnwick 0.0 d" + std::to_string(depth));
        EXPECT_EQ(engine.read_line(), "id author the Tarnwick developers");
        EXPECT_EQ(engine.read_line(), "uciok");
        EXPECT_TRUE(engine.silent_for(200));
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
    }
}

// Anything else first is xboard, where a later "uci" stays unknown.
TEST(UciHandshake, AnotherFirstLineSpeaksXboard)
{
    for (const char* first : {"xboard", "uci2", "ucinewgame", "isready"}) {
        engine_process engine(engine_path());
        engine.send(first);
        engine.send("uci");
        engine.send("ping 1");
        std::vector<std::string> lines;
        ASSERT_TRUE(
            engine.read_until([](const std::string& l) { return l == "pong 1"; }, 10000, &lines))
            << first;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[lines.size() - 2], "Error (unknown command): uci") << first;
    }
}

TEST_F(Uci, IsreadyIsAnsweredAtOnceAlsoWhileSearching)
{
    sync();
    engine.send("go infinite");
    for (int i = 0; i < 3; ++i)
        sync();
    engine.send("stop");
    finish();
    sync();
}

TEST_F(Uci, DepthLimitsOneSearchAndArgumentsWithoutUseAreIgnored)
{
    const std::pair<const char*, std::vector<int>> rows[] = {
        {"go depth 3", {1, 2, 3}},
        {"go", {1, 2, 3, 4, 5, 6}}, // the depth of the search before is gone
        {"go depth 2 nodes 100 mate 3", {1, 2}},
        {"go searchmoves e2e4 d2d4 depth 1", {1}},
        {"go depth 4 wtime 100000 btime 100000", {1, 2, 3, 4}},
        {"go depth x", {1, 2, 3, 4, 5, 6}}, // a number missing: the word is passed over
    };
    for (const auto& [go, expected] : rows) {
        set_position("", {"e2e4"});
        engine.send(go);
        EXPECT_EQ(depths(finish()), expected) << go;
    }
}

// The move list is the game: repetitions and the fifty-move count run through
// it into the search. A position drawn by those rules has no line to search,
// yet the interface, which judges the game, still gets a legal move.
TEST_F(Uci, TheMoveListIsTheGameTheRulesSee)
{
    const struct {
        const char* fen;
        std::vector<std::string> moves;
        bool drawn;
    } rows[] = {
        {"", knight_shuffles(1), false},
        {"", knight_shuffles(2), true}, // the initial position a third time
        {"4k3/8/8/8/8/8/R7/4K3 w - - 98 80", {"a2b2"}, false},
        {"4k3/8/8/8/8/8/R7/4K3 w - - 98 80", {"a2b2", "e8d8"}, true}, // a hundred plies
        {"4k3/8/8/8/8/8/p7/4K2R b K - 99 80", {"a2a1q"}, false},      // a pawn move starts again
    };
    for (const auto& r : rows) {
        set_position(r.fen, r.moves);
        engine.send("go depth 3");
        const search_lines s = finish();
        EXPECT_EQ(s.info.empty(), r.drawn) << r.fen << " after " << r.moves.size() << " moves";
    }
}

// A promotion's letter may come in upper case, as some interfaces write it;
// any other letter is no promotion.
TEST_F(Uci, PromotionLettersInEitherCase)
{
    const std::string fen = "4k3/8/8/8/8/8/p7/4K2R b K - 0 80";
    engine.send("position fen " + fen + " moves a2a1Q");
    ASSERT_TRUE(game.set(fen, {"a2a1q"}));
    engine.send("go depth 2");
    EXPECT_EQ(depths(finish()).size(), 2u);
    engine.send("position fen " + fen + " moves a2a1K");
    EXPECT_EQ(engine.read_line(), "info string Illegal move: a2a1K");
}

// Black is to move: its time decides, never more than is left of it.
TEST_F(Uci, MovetimeAndClockTimesEndTheSearchWithinTheTimeLeft)
{
    const char* rows[] = {
        "go wtime 100000 btime 300",
        "go btime 300 wtime 100000 movestogo 1",
        "go wtime 100000 btime 30 winc 0 binc 1000", // an increment larger than the time left
        "go movetime 200",
        "go wtime 100 btime -50", // a clock already run out
    };
    set_position("", {"d2d4"});
    for (const char* go : rows) {
        const long long start = now_ms();
        engine.send(go);
        const search_lines s = finish();
        EXPECT_LE(now_ms() - start, 300) << go;
        EXPECT_GE(depths(s).size(), 2u) << go;
    }
}

TEST_F(Uci, InfiniteAndPonderWaitForStopOrPonderhit)
{
    for (const char* go : {"go infinite", "go ponder wtime 100000 btime 100000"}) {
        set_position("", {"e2e4", "c7c5"});
        engine.send(go);
        EXPECT_FALSE(engine.read_until(is_best_move_line, 1500)) << go;
        engine.send("stop");
        finish(5000);
        EXPECT_FALSE(engine.read_until(is_best_move_line, 300)) << "one bestmove only";
    }
    // At the cap of the build the search waits, and a ponder search plays at
    // once on ponderhit.
    for (const char* go : {"go infinite", "go ponder wtime 100000 btime 100000"}) {
        set_position("", {"e2e4", "c7c5", "g1f3"});
        engine.send(go);
        ASSERT_TRUE(engine.read_until(
            [](const std::string& l) { return l.rfind("info depth 6 ", 0) == 0; }, 120000));
        EXPECT_FALSE(engine.read_until(is_best_move_line, 500)) << go;
        const long long told = now_ms();
        engine.send(std::string(go) == "go infinite" ? "stop" : "ponderhit");
        finish(5000);
        EXPECT_LT(now_ms() - told, 1000) << go;
    }
    // Stop and ponderhit with no search to end write nothing.
    engine.send("stop");
    engine.send("ponderhit");
    sync();
    EXPECT_TRUE(engine.silent_for(300));
}

// The ponder search becomes a think on the engine's clock at ponderhit: with
// 300 ms left it moves within them, however deep it could go.
TEST_F(DeepUci, PonderhitPutsTheSearchOnTheClock)
{
    set_position("", {"e2e4", "e7e5", "g1f3", "b8c6"});
    engine.send("go ponder wtime 300 btime 300");
    ASSERT_TRUE(engine.read_until(
        [](const std::string& l) { return l.rfind("info depth 2 ", 0) == 0; }, 10000));
    const long long hit = now_ms();
    engine.send("ponderhit");
    finish(5000);
    EXPECT_LE(now_ms() - hit, 300);
    // "go infinite" knows no ponderhit.
    engine.send("go infinite");
    engine.send("ponderhit");
    EXPECT_FALSE(engine.read_until(is_best_move_line, 1000));
    engine.send("stop");
    finish();
}

TEST_F(DeepUci, StopEndsAThinkOnceDepthTwoIsDone)
{
    set_position("", {"e2e4", "e7e5", "g1f3"});
    engine.send("go wtime 600000 btime 600000");
    engine.send("stop");
    const search_lines s = finish(5000);
    EXPECT_GE(depths(s).size(), 2u);
    EXPECT_LT(depths(s).size(), 8u);
}

// Every "go" gets one bestmove: a command that changes the game, or another
// "go", ends the search before and writes its move first.
TEST_F(Uci, CommandsDuringASearchEndItWithItsMove)
{
    for (const char* during : {"position startpos moves d2d4", "ucinewgame", "go depth 1"}) {
        set_position("", {"e2e4"});
        engine.send("go infinite");
        engine.send(during);
        finish(5000);
        if (std::string(during) == "go depth 1") {
            EXPECT_EQ(depths(finish()), std::vector<int>{1});
        }
        EXPECT_FALSE(engine.read_until(is_best_move_line, 300)) << during;
    }
}

TEST_F(Uci, QuitEndsTheEngineAlsoMidSearch)
{
    engine.send("go infinite");
    ASSERT_TRUE(engine.read_line());
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(5000), 0);
}

TEST_F(Uci, EndOfInputWithoutALineEndEndsTheEngine)
{
    game.set("", {"e2e4"});
    engine.send_raw("position startpos moves e2e4\ngo depth 2\nisready");
    finish();
    engine.close_input(); // the last line is whole only now
    EXPECT_EQ(engine.read_line(), "readyok");
    EXPECT_EQ(engine.wait_exit(5000), 0);
}

// A position the interface set wrongly voids the game: an info string names
// the fault, and every "go" answers that there is no move, until a good
// position or a new game: at once, or for "go infinite" and "go ponder" when
// told to stop.
TEST_F(Uci, BadPositionsVoidTheGameUntilTheNextGoodOne)
{
    const std::pair<const char*, const char*> rows[] = {
        {"position startpos moves e2e4 e2e4", "info string Illegal move: e2e4"},
        {"position startpos moves e2e4 e7e5 e1g1", "info string Illegal move: e1g1"},
        {"position startpos moves e7e5", "info string Illegal move: e7e5"},
        {"position startpos moves e2e4 e7e5x", "info string Illegal move: e7e5x"},
        {"position startpos moves a2a1", "info string Illegal move: a2a1"},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "info string Illegal position: "},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
         "info string Illegal position: "},
        {"position fen", "info string Illegal position: "},
        {"position", "info string Illegal position: neither startpos nor fen"},
        {"position somewhere", "info string Illegal position: neither startpos nor fen"},
        {"position startpos e2e4", "info string Illegal position: e2e4 where moves should be"},
    };
    for (auto [sent, reason] : rows) {
        set_position("", {"e2e4"}); // a good position first: the bad one replaces it
        engine.send(sent);
        auto line = engine.read_line();
        ASSERT_TRUE(line) << sent;
        EXPECT_EQ(line->substr(0, std::string(reason).size()), reason) << sent;
        engine.send("go depth 3");
        EXPECT_EQ(engine.read_line(1000), "bestmove 0000") << sent;
        // A search until told waits to be told, as any does, with no move to give.
        for (const auto& [go, told] : {std::pair{"go infinite", "stop"},
                                       {"go ponder", "stop"},
                                       {"go ponder", "ponderhit"}}) {
            engine.send(go);
            engine.send("isready");
            EXPECT_EQ(engine.read_line(), "readyok") << sent << " then " << go;
            EXPECT_TRUE(engine.silent_for(100)) << sent << " then " << go;
            engine.send(told);
            EXPECT_EQ(engine.read_line(1000), "bestmove 0000") << sent << " then " << told;
        }
    }
    // A command that changes the game ends the wait with its move first, once.
    engine.send("go infinite");
    engine.send("ponderhit");
    engine.send("ucinewgame");
    engine.send("stop");
    EXPECT_EQ(engine.read_line(1000), "bestmove 0000");
    EXPECT_TRUE(engine.silent_for(300));
    engine.send("ucinewgame");
    game.set("", {});
    engine.send("go depth 2");
    EXPECT_EQ(depths(finish()).size(), 2u);
}

// Unknown words are passed over up to the first command, which runs; lines
// that hold none are ignored, and nothing is written for them.
TEST_F(Uci, UnknownCommandsAreIgnored)
{
    for (const char* line : {"xboard", "protover 2", "usermove e2e4", "", "   ", "\t", "new",
                             "setoption name Hash value 32", "setoption name Nothing", "debug on",
                             "register later", "UCI", "\x01\xff"}) {
        engine.send(line);
        EXPECT_TRUE(engine.silent_for(50)) << line;
    }
    engine.send("joho  isready");
    EXPECT_EQ(engine.read_line(), "readyok");
    engine.send_raw("isready\r\n");
    EXPECT_EQ(engine.read_line(), "readyok");
    using namespace std::string_literals;
    engine.send("isready\0go"s);
    EXPECT_EQ(engine.read_line(), "readyok");
    EXPECT_TRUE(engine.silent_for(300)) << "no search after the nul";
    engine.send(std::string(100000, 'x') + " isready");
    EXPECT_EQ(engine.read_line(), "readyok");
}

// A whole long game fits on one line; a line too long to be a game is refused.
TEST_F(Uci, LongPositionLines)
{
    set_position("", knight_shuffles(400)); // 1,600 plies, 8,000 characters
    engine.send("go depth 2");
    finish();
    std::string huge = "position startpos moves";
    while (huge.size() < (std::size_t{1} << 20))
        huge += " g1f3 g8f6 f3g1 f6g8";
    engine.send(huge);
    EXPECT_EQ(engine.read_line(), "info string Illegal position: the line is too long");
    engine.send("go");
    EXPECT_EQ(engine.read_line(), "bestmove 0000");
}

TEST_F(Uci, CheckmateAndStalemateHaveNoMove)
{
    const char* rows[] = {
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", // mated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                // stalemate
    };
    for (const char* fen : rows) {
        set_position(fen, {});
        engine.send("go depth 3");
        EXPECT_EQ(finish().best, "0000") << fen;
        engine.send("go infinite");
        EXPECT_FALSE(engine.read_until(is_best_move_line, 300)) << "it waits for stop";
        engine.send("stop");
        EXPECT_EQ(finish().best, "0000") << fen;
    }
}

// Mates are written in moves, as the side to move sees them.
TEST_F(Uci, MateScoresInMoves)
{
    const std::pair<const char*, const char*> rows[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "score mate 1 "},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "score mate 2 "},
        {"7k/8/6K1/8/8/8/8/R7 b - - 0 1", "score mate -1 "},
    };
    for (auto [fen, score] : rows) {
        set_position(fen, {});
        engine.send("go depth 5");
        const search_lines s = finish();
        ASSERT_FALSE(s.info.empty()) << fen;
        EXPECT_NE(s.info.back().find(score), std::string::npos) << s.info.back();
    }
}
