// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI front end through a real engine process: the handshake and the choice
// of protocol, isready during a search, positions with moves, every form of
// "go", stop, ponderhit, quit, and bad input. Every "info" line is read by its
// shape and its principal variation replayed, every best move judged legal.
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "board.h"
#include "driver.h"
#include "fen.h"
#include "judge.h"
#include "uci_strength.h"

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

// An info line of a depth, as read.
struct info_line {
    int depth = 0;
    int multipv = 0;   // 0 when the line has no number
    std::string score; // "cp S" or "mate M"
    int score_value = 0;
    std::vector<std::string> pv;
};

// What one search wrote: its info lines and its best move.
struct search_lines {
    std::vector<std::string> info; // the lines of each depth
    std::vector<info_line> read;   // the same, read
    std::vector<std::string> current_moves;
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

    // "info depth D seldepth D [multipv I] score cp S|mate M time T nodes N
    // nps P hashfull H pv MOVES", the moves a legal line from this position.
    void check_info(const std::string& line, info_line& read) const
    {
        auto w = split(line);
        const bool numbered = w.size() > 5 && w[5] == "multipv";
        if (numbered) {
            read.multipv = is_whole_number(w[6], false) ? std::stoi(w[6]) : -1;
            EXPECT_GE(read.multipv, 1) << line;
            w.erase(w.begin() + 5, w.begin() + 7);
        }
        ASSERT_GE(w.size(), 17u) << line;
        const char* names[] = {"info",  "depth", nullptr,    "seldepth", nullptr, "score",
                               nullptr, nullptr, "time",     nullptr,    "nodes", nullptr,
                               "nps",   nullptr, "hashfull", nullptr,    "pv"};
        for (std::size_t i = 0; i < 17; ++i) {
            if (names[i] != nullptr) {
                EXPECT_EQ(w[i], names[i]) << line;
            }
        }
        EXPECT_EQ(w[4], w[2]) << "seldepth is the depth: " << line;
        EXPECT_NE(w[9], "0") << "the time is rounded up: " << line;
        EXPECT_TRUE(w[6] == "cp" || w[6] == "mate") << line;
        ASSERT_TRUE(is_whole_number(w[7], true)) << line;
        for (std::size_t i : {2, 9, 11, 13, 15})
            ASSERT_TRUE(is_whole_number(w[i], false)) << line;
        EXPECT_LE(std::stoi(w[15]), 1000) << line;
        read.depth = std::stoi(w[2]);
        read.score = w[6] + " " + w[7];
        read.score_value = std::stoi(w[7]);
        board line_board = b;
        ASSERT_GT(w.size(), 17u) << "an empty variation: " << line;
        for (std::size_t i = 17; i < w.size(); ++i) {
            auto m = legal_move(line_board, w[i]);
            ASSERT_TRUE(m) << "move " << i - 16 << " is not legal: " << line;
            line_board.make(*m);
            read.pv.push_back(w[i]);
        }
    }

    // "info currmove MOVE currmovenumber K", a legal move of this position.
    void check_current_move(const std::string& line) const
    {
        const auto w = split(line);
        ASSERT_EQ(w.size(), 5u) << line;
        EXPECT_EQ(w[3], "currmovenumber") << line;
        EXPECT_TRUE(is_whole_number(w[4], false) && w[4] != "0") << line;
        board copy = b;
        EXPECT_TRUE(legal_move(copy, w[2])) << line;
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
        ASSERT_TRUE(engine.read_until([](const std::string& l) { return l == "uciok"; }, 10000));
        book_off_uci(engine);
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
            if (l.rfind("info currmove ", 0) == 0) {
                s.current_moves.push_back(l);
                game.check_current_move(l);
                continue;
            }
            s.info.push_back(l);
            s.read.emplace_back();
            game.check_info(l, s.read.back());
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
        for (const auto& line : s.read)
            d.push_back(line.depth);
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

// The first line picks the protocol, and each build names its depth cap and
// declares its options. Blank lines before the first command do not choose
// the protocol.
TEST(UciHandshake, UciFirstSpeaksUciWithTheBuildsDepthCap)
{
    const std::string hash_most = sizeof(void*) < 8 ? "1024" : "32768";
    const char* firsts[] = {"uci\n", "uci\r\n", "\n \t\r\n\ruci\n", "uci\r"};
    for (int depth : {5, 6, 7, 8}) {
        engine_process engine(engine_path(depth));
        engine.send_raw(firsts[depth - 5]);
        for (const std::string& expected :
             {"id name Tarnwick 0.0 d" + std::to_string(depth),
              std::string("id author the Tarnwick developers"),
              "option name Hash type spin default 64 min 1 max " + hash_most,
              std::string("option name Clear Hash type button"),
              std::string("option name Ponder type check default false"),
              std::string("option name MultiPV type spin default 1 min 1 max 64"),
              std::string("option name UCI_AnalyseMode type check default false"),
              std::string("option name UCI_LimitStrength type check default false"),
              "option name UCI_Elo type spin default " + std::to_string(elo_of_depth(depth)) +
                  " min " + std::to_string(elo_of_depth(1)) + " max " +
                  std::to_string(elo_of_depth(depth)),
              std::string("option name OwnBook type check default true")})
            EXPECT_EQ(engine.read_line(), expected);
        // The book that comes with the engine, beside it in the build tree.
        const std::string book = engine.read_line().value_or("");
        EXPECT_EQ(book.rfind("option name BookFile type string default ", 0), 0u) << book;
        EXPECT_TRUE(book.ends_with("openings.bin")) << book;
        EXPECT_EQ(engine.read_line(), "option name Variety type check default true");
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
        {"go depth 2 nodes 100000 mate 3", {1, 2}},
        {"go searchmoves e7e5 d7d5 depth 1", {1}},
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
        // The position after e7e5 first: no pawn can take e5 en passant.
        {"",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f3g1", "c6b8", "g1f3", "b8c6", "f3g1", "c6b8"},
         true},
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
    // once on ponderhit, with its last line again (the time since the
    // ponderhit aside) so that the move has its score; "stop" adds no line.
    const auto but_time = [](const std::string& line) {
        std::string kept;
        const auto w = split(line);
        for (std::size_t i = 0; i < w.size(); ++i)
            if (w[i] == "time" || w[i] == "nps")
                ++i;
            else
                kept += w[i] + " ";
        return kept;
    };
    for (const char* go : {"go infinite", "go ponder wtime 100000 btime 100000"}) {
        set_position("", {"e2e4", "c7c5", "g1f3"});
        engine.send(go);
        const auto last = engine.read_until(
            [](const std::string& l) { return l.rfind("info depth 6 ", 0) == 0; }, 120000);
        ASSERT_TRUE(last);
        EXPECT_FALSE(engine.read_until(is_best_move_line, 500)) << go;
        const long long told = now_ms();
        const bool hit = std::string(go) != "go infinite";
        engine.send(hit ? "ponderhit" : "stop");
        const search_lines s = finish(5000);
        EXPECT_LT(now_ms() - told, 1000) << go;
        ASSERT_EQ(s.info.size(), hit ? 1u : 0u) << go;
        if (hit) {
            EXPECT_EQ(but_time(s.info[0]), but_time(*last));
            EXPECT_LT(std::stoi(split(s.info[0])[9]), 1000) << s.info[0];
        }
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

// Mates are written in moves, as the side to move sees them; a mate on the
// hundredth quiet ply is one.
TEST_F(Uci, MateScoresInMoves)
{
    const std::pair<const char*, const char*> rows[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "score mate 1 "},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "score mate 2 "},
        {"7k/8/6K1/8/8/8/8/R7 b - - 0 1", "score mate -1 "},
        {"7k/R7/6K1/8/8/8/8/8 w - - 99 80", "score mate 1 "},
        {"r3k3/8/8/8/8/8/2P1P3/2RKR3 b q - 99 80", "score mate 1 "},
    };
    for (auto [fen, score] : rows) {
        set_position(fen, {});
        engine.send("go depth 5");
        const search_lines s = finish();
        ASSERT_FALSE(s.info.empty()) << fen;
        EXPECT_NE(s.info.back().find(score), std::string::npos) << s.info.back();
    }
}

// A depth done in less than a millisecond still shows one: the time is
// rounded up, and interfaces pass over a line whose time is 0.
TEST_F(Uci, EveryLineOfAFastSearchShowsTimeSpent)
{
    set_position("7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", {});
    engine.send("go depth 3");
    const search_lines s = finish();
    ASSERT_EQ(s.info.size(), 3u);
    for (const std::string& line : s.info) {
        const std::size_t at = line.find(" time ");
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_GE(std::stoll(line.substr(at + 6)), 1) << line;
    }
}

namespace
{

const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The lines of a search, depth by depth: [depth - 1][multipv - 1].
std::vector<std::vector<info_line>> lines_by_depth(const search_lines& s)
{
    std::vector<std::vector<info_line>> by_depth;
    for (const info_line& l : s.read) {
        if (static_cast<int>(by_depth.size()) < l.depth)
            by_depth.resize(l.depth);
        by_depth[l.depth - 1].push_back(l);
    }
    return by_depth;
}

} // namespace

// Values out of range, not numbers or missing are refused with an info string
// and change nothing; names match without regard to case; every other
// setoption is taken without a word, unknown names too.
TEST_F(Uci, SetoptionTakesTheDeclaredOptionsAndRefusesBadValues)
{
    const std::string most = sizeof(void*) < 8 ? "1024" : "32768";
    const std::pair<const char*, std::string> rows[] = {
        {"setoption name Hash value 0", "info string Hash 0 refused: from 1 to " + most},
        {"setoption name hash value 99999999",
         "info string Hash 99999999 refused: from 1 to " + most},
        {"setoption name Hash value 2.5", "info string Hash 2.5 refused: from 1 to " + most},
        {"setoption name HASH", "info string Hash refused: from 1 to " + most},
        {"setoption name MultiPV value 65", "info string MultiPV 65 refused: from 1 to 64"},
        {"setoption name multipv value -1", "info string MultiPV -1 refused: from 1 to 64"},
        {"setoption name Hash value 2", ""},
        {"setoption name Clear Hash", ""},
        {"setoption name clear   hash value", ""},
        {"setoption name Ponder value true", ""},
        {"setoption name UCI_AnalyseMode value true", ""},
        // Every check option takes true or false alone, in either case.
        {"setoption name Ponder value maybe", "info string Ponder maybe refused: true or false"},
        {"setoption name ponder", "info string Ponder refused: true or false"},
        {"setoption name Ponder value FALSE", ""},
        {"setoption name UCI_AnalyseMode value yes",
         "info string UCI_AnalyseMode yes refused: true or false"},
        {"setoption name UCI_AnalyseMode value 1",
         "info string UCI_AnalyseMode 1 refused: true or false"},
        {"setoption name uci_analysemode value False", ""},
        {"setoption name UCI_LimitStrength value yes",
         "info string UCI_LimitStrength yes refused: true or false"},
        {"setoption name UCI_LimitStrength value TRUE", ""},
        {"setoption name UCI_LimitStrength value false", ""},
        {"setoption name MultiPV value 64", ""},
        {"setoption name MultiPV value 1", ""},
        {"setoption name Threads value 4", ""},
        {"setoption Hash value 0", ""}, // no name
    };
    for (const auto& [sent, reply] : rows) {
        engine.send(sent);
        if (reply.empty()) {
            EXPECT_TRUE(engine.silent_for(50)) << sent;
        } else {
            EXPECT_EQ(engine.read_line(), reply) << sent;
        }
    }
    sync();
}

// Each depth gives the best three lines, best first, with distinct first
// moves; the first line has the score MultiPV 1 finds at that depth, and its
// move is played. MultiPV 1 again, after Clear Hash and a new game, searches
// exactly as a fresh engine does, node for node. Both play without Variety,
// which would test other root moves after the last depth and pick one at random.
TEST_F(Uci, MultiPVGivesTheBestLinesFirstAndClearHashForgetsThem)
{
    engine.send("setoption name Variety value false");
    for (const char* fen : {"", kiwipete}) {
        SCOPED_TRACE(fen);
        engine_process fresh(engine_path());
        fresh.send("uci");
        fresh.send("setoption name Variety value false");
        fresh.send(std::string(fen).empty() ? "position startpos"
                                            : "position fen " + std::string(fen));
        fresh.send("go depth 4");
        std::vector<std::string> single;
        ASSERT_TRUE(fresh.read_until(is_best_move_line, 30000, &single));
        std::vector<std::string> single_depths;
        for (const auto& l : single)
            if (l.rfind("info depth ", 0) == 0)
                single_depths.push_back(
                    l.substr(0, l.find(" time ")) +
                    l.substr(l.find(" nodes "), l.find(" nps ") - l.find(" nodes ")) +
                    l.substr(l.find(" pv ")));
        ASSERT_EQ(single_depths.size(), 4u);

        set_position(fen, {});
        engine.send("setoption name MultiPV value 3");
        engine.send("go depth 4");
        const search_lines s = finish();
        const auto by_depth = lines_by_depth(s);
        ASSERT_EQ(by_depth.size(), 4u);
        for (std::size_t d = 0; d < by_depth.size(); ++d) {
            const auto& depth_lines = by_depth[d];
            ASSERT_EQ(depth_lines.size(), 3u) << "depth " << d + 1;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(depth_lines[i].multipv, i + 1);
                for (int j = 0; j < i; ++j)
                    EXPECT_NE(depth_lines[i].pv[0], depth_lines[j].pv[0]) << "depth " << d + 1;
                if (i > 0) {
                    EXPECT_LE(depth_lines[i].score_value, depth_lines[i - 1].score_value);
                }
            }
            EXPECT_NE(single_depths[d].find(" score " + depth_lines[0].score + " "),
                      std::string::npos)
                << single_depths[d];
        }
        EXPECT_EQ(s.best, by_depth.back()[0].pv[0]);

        engine.send("setoption name MultiPV value 1");
        engine.send("ucinewgame");
        engine.send("setoption name Clear Hash");
        set_position(fen, {});
        engine.send("go depth 4");
        const search_lines again = finish();
        ASSERT_EQ(again.info.size(), 4u);
        for (std::size_t d = 0; d < 4; ++d) {
            const std::string& l = again.info[d];
            EXPECT_EQ(l.substr(0, l.find(" time ")) +
                          l.substr(l.find(" nodes "), l.find(" nps ") - l.find(" nodes ")) +
                          l.substr(l.find(" pv ")),
                      single_depths[d]);
        }
    }
}

// Several first moves score alike at depth 1. A game's search plays one of
// them at random, and its last line shows that move; analysis ("go infinite",
// UCI_AnalyseMode), MultiPV above 1 and Variety false play the move the search
// found first, the same each time from the same tables (emptied before each).
TEST_F(Uci, VarietyPicksAmongEqualMovesButNotInAnalysis)
{
    std::set<std::string> played;
    for (int i = 0; i < 8; ++i) {
        set_position("", {});
        engine.send("go depth 1");
        const search_lines s = finish();
        ASSERT_FALSE(s.read.empty());
        EXPECT_EQ(s.read.back().pv[0], s.best);
        played.insert(s.best);
    }
    EXPECT_GE(played.size(), 2u);

    const struct {
        const char* before;
        const char* go;
        const char* after;
    } fixed[] = {
        {"setoption name Variety value false", "go depth 1", "setoption name Variety value true"},
        {"", "go infinite depth 1", ""},
        {"setoption name UCI_AnalyseMode value true", "go depth 1",
         "setoption name UCI_AnalyseMode value false"},
        {"setoption name MultiPV value 2", "go depth 1", "setoption name MultiPV value 1"},
    };
    std::set<std::string> found;
    for (int i = 0; i < 3; ++i)
        for (const auto& f : fixed) {
            SCOPED_TRACE(f.go);
            engine.send("ucinewgame");
            engine.send("setoption name Clear Hash");
            engine.send(f.before);
            set_position("", {});
            engine.send(f.go);
            if (std::string(f.go) == "go infinite depth 1") {
                EXPECT_FALSE(engine.read_until(is_best_move_line, 300));
                engine.send("stop");
            }
            found.insert(finish().best);
            engine.send(f.after);
        }
    EXPECT_EQ(found.size(), 1u);
    sync();
}

// Only the moves listed that are legal are searched; with none of them legal
// there is nothing to search. MultiPV gives no more lines than there are moves.
TEST_F(Uci, SearchmovesLimitsTheRoot)
{
    const struct {
        const char* go;
        std::vector<std::string> allowed; // empty: bestmove 0000 and no line
    } rows[] = {
        {"go searchmoves a7a6 depth 3", {"a7a6"}},
        {"go depth 3 searchmoves a7a6 e2e4", {"a7a6"}},
        {"go searchmoves g8f6 b8c6 depth 3", {"g8f6", "b8c6"}},
        {"go searchmoves e2e4 d2d4 depth 3", {}},
        {"go searchmoves e7e4 depth 3", {}},
    };
    engine.send("setoption name MultiPV value 3");
    for (const auto& r : rows) {
        set_position("", {"e2e4"});
        engine.send(r.go);
        if (r.allowed.empty()) {
            EXPECT_EQ(engine.read_line(1000), "bestmove 0000") << r.go;
            continue;
        }
        const search_lines s = finish();
        const auto by_depth = lines_by_depth(s);
        EXPECT_EQ(by_depth.size(), 3u) << r.go;
        for (const auto& depth_lines : by_depth) {
            EXPECT_EQ(depth_lines.size(), r.allowed.size()) << r.go;
            for (const info_line& l : depth_lines)
                EXPECT_NE(std::find(r.allowed.begin(), r.allowed.end(), l.pv[0]), r.allowed.end())
                    << r.go;
        }
        EXPECT_NE(std::find(r.allowed.begin(), r.allowed.end(), s.best), r.allowed.end()) << r.go;
    }
}

// A node limit ends the search as a stop does, once depth 2 is done: no line
// past it is written. A mate ends every search at the depth that finds it (a
// mate in 2 at depth 5, where the king is taken), so "mate" needs nothing more. The first limit
// reached ends the search; a search until told still waits for "stop".
TEST_F(Uci, NodeAndMateLimitsEndTheSearch)
{
    const struct {
        const char* fen;
        const char* go;
        std::uint64_t nodes; // the limit given, 0 for none
        int last_depth;      // 0: more than 2, less than the cap
    } rows[] = {
        {"", "go nodes 1", 1, 2},
        {"", "go nodes 0 movetime 100000", 1, 2},
        {"", "go nodes 20000", 20000, 0},
        {kiwipete, "go wtime 100000 btime 100000 nodes 20000", 20000, 0},
        {"", "go nodes 20000 depth 3", 20000, 3},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "go mate 2", 0, 5},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "go mate 1 nodes 100000000", 0, 5},
    };
    for (const auto& r : rows) {
        set_position(r.fen, {});
        engine.send(r.go);
        const search_lines s = finish();
        ASSERT_FALSE(s.read.empty()) << r.go;
        const int last = s.read.back().depth;
        if (r.last_depth != 0) {
            EXPECT_EQ(last, r.last_depth) << r.go;
        } else {
            EXPECT_GT(last, 2) << r.go;
            EXPECT_LT(last, 6) << r.go;
        }
        for (const std::string& l : s.info) {
            const auto w = split(l);
            if (r.nodes > 0 && std::stoi(w[2]) > 2) {
                EXPECT_LE(std::stoull(w[11]), r.nodes) << l;
            }
        }
    }
    set_position("", {});
    engine.send("go infinite nodes 1");
    // The two depths that every search completes come first, however long a
    // loaded machine takes to write them; then nothing until stop.
    std::vector<std::string> before;
    ASSERT_TRUE(engine.read_until(
        [](const std::string& l) { return l.rfind("info depth 2 ", 0) == 0; }, 10000, &before));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].rfind("info depth 1 ", 0), 0u) << before[0];
    EXPECT_TRUE(engine.silent_for(500)) << "it waits for stop";
    engine.send("stop");
    EXPECT_TRUE(finish().info.empty());
}

// Options set during a search change nothing of it: the next search has them.
// (A table change starts a search until told again: TableChanges.*.)
TEST_F(Uci, SetoptionDuringASearchTakesEffectAtTheNext)
{
    set_position("", {"e2e4"});
    engine.send("go infinite");
    std::vector<std::string> first;
    ASSERT_TRUE(engine.read_until(
        [](const std::string& l) { return l.rfind("info depth 1 ", 0) == 0; }, 10000, &first));
    engine.send("setoption name MultiPV value 2");
    sync();
    engine.send("stop");
    for (const info_line& l : finish().read)
        EXPECT_EQ(l.multipv, 0);
    engine.send("go depth 2");
    const auto by_depth = lines_by_depth(finish());
    ASSERT_EQ(by_depth.size(), 2u);
    for (const auto& depth_lines : by_depth)
        EXPECT_EQ(depth_lines.size(), 2u);
}

namespace
{

std::string elo_option(int elo)
{
    return "setoption name UCI_Elo value " + std::to_string(elo);
}

// The depths 1 to last, as a search that reaches last writes them.
std::vector<int> depths_to(int last)
{
    std::vector<int> d;
    for (int i = 1; i <= last; ++i)
        d.push_back(i);
    return d;
}

} // namespace

// With UCI_LimitStrength on, UCI_Elo at a depth's own Elo in the table searches
// to that depth: the build's cap at the top of the range, depth 1 at its
// bottom (the Elos between mix two depths, drawn per search: UciStrength);
// "go depth" still limits, the smaller cap counts. Off, the build's cap. An Elo
// out of range or not a number, and a check neither true nor false, are
// refused and change nothing. The Elo figures come from the table, so the
// steps hold whatever it rates.
TEST_F(Uci, LimitedStrengthSearchesToTheDepthOfTheElo)
{
    constexpr int cap = 6;
    const std::string elo_refused = " refused: from " + std::to_string(elo_of_depth(1)) + " to " +
                                    std::to_string(elo_of_depth(cap));
    struct step {
        std::string option; // empty: none
        std::string reply;  // what the option gets; empty: nothing
        const char* go;
        int depth; // the last depth searched
    };
    std::vector<step> steps = {
        {"", "", "go", cap}, // off at first
        {elo_option(elo_of_depth(1)), "", "go", cap},
        {"setoption name UCI_LimitStrength value true", "", "go", 1},
    };
    for (int d = 1; d <= cap; ++d)
        steps.push_back({elo_option(elo_of_depth(d)), "", "go", d});
    const int low = elo_of_depth(1) - 1, high = elo_of_depth(cap) + 1;
    steps.insert(
        steps.end(),
        {
            {elo_option(elo_of_depth(2)), "", "go", 2},
            {elo_option(low), "info string UCI_Elo " + std::to_string(low) + elo_refused, "go", 2},
            {elo_option(high), "info string UCI_Elo " + std::to_string(high) + elo_refused, "go",
             2},
            {"setoption name UCI_Elo value strong", "info string UCI_Elo strong" + elo_refused,
             "go", 2},
            {"setoption name UCI_Elo value", "info string UCI_Elo" + elo_refused, "go", 2},
            {"setoption name UCI_LimitStrength value maybe",
             "info string UCI_LimitStrength maybe refused: true or false", "go", 2},
            {"", "", "go depth 1", 1},
            {"", "", "go depth 4", 2},
            {elo_option(elo_of_depth(4)), "", "go depth 3", 3},
            {"", "", "go depth 5", 4},
            {"setoption name uci_limitstrength value False", "", "go", cap},
            {"", "", "go depth 3", 3},
        });
    for (const step& s : steps) {
        SCOPED_TRACE(s.option + " / " + s.go);
        set_position("", {"e2e4"});
        if (!s.option.empty()) {
            engine.send(s.option);
            engine.send("isready");
            if (!s.reply.empty()) {
                EXPECT_EQ(engine.read_line(), s.reply);
            }
            EXPECT_EQ(engine.read_line(), "readyok");
        }
        engine.send(s.go);
        EXPECT_EQ(depths(finish()), depths_to(s.depth));
    }
}

// The limit holds for every kind of search "go" starts, timed, by nodes, until
// told and pondering, and is taken as each starts: a new Elo during a search
// changes the next one. A ponder search waiting at its cap plays at
// "ponderhit" with its last depth's line again, a search until told at "stop"
// with no line.
TEST_F(Uci, LimitedStrengthCapsEveryKindOfSearch)
{
    constexpr int limited = 2;
    engine.send("setoption name UCI_LimitStrength value true");
    engine.send(elo_option(elo_of_depth(limited)));
    for (const char* go :
         {"go movetime 100000", "go wtime 100000 btime 100000 movestogo 1", "go nodes 100000000"}) {
        set_position("", {"e2e4"});
        engine.send(go);
        EXPECT_EQ(depths(finish()), depths_to(limited)) << go;
    }
    for (const char* go : {"go infinite", "go ponder wtime 100000 btime 100000"}) {
        set_position("", {"e2e4"});
        engine.send(go);
        std::vector<std::string> waiting;
        EXPECT_FALSE(engine.read_until(is_best_move_line, 500, &waiting)) << go;
        ASSERT_EQ(waiting.size(), static_cast<std::size_t>(limited)) << go;
        for (int d = 1; d <= limited; ++d)
            EXPECT_EQ(waiting[d - 1].rfind("info depth " + std::to_string(d) + " ", 0), 0u)
                << waiting[d - 1];
        engine.send(elo_option(elo_of_depth(limited + 1)));
        sync();
        const bool hit = std::string(go) != "go infinite";
        engine.send(hit ? "ponderhit" : "stop");
        const std::vector<std::string> again = finish(5000).info;
        ASSERT_EQ(again.size(), hit ? 1u : 0u) << go;
        if (hit) {
            EXPECT_EQ(again[0].rfind("info depth " + std::to_string(limited) + " ", 0), 0u)
                << again[0];
        }
        engine.send("go");
        EXPECT_EQ(depths(finish()), depths_to(limited + 1)) << go;
        engine.send(elo_option(elo_of_depth(limited)));
    }
}
