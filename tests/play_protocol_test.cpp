// SPDX-License-Identifier: GPL-3.0-or-later
// The playing engine through a real process: moves in and out, result lines,
// thinking lines, hints, time controls and the search controls.
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "board.h"
#include "driver.h"
#include "judge.h"

namespace
{

bool is_move_line(const std::string& line)
{
    return line.rfind("move ", 0) == 0;
}

// Four integers (the first two may be negative), then moves in coordinate notation.
bool is_thinking_line(const std::string& line)
{
    std::istringstream words(line);
    std::string word;
    for (int i = 0; i < 4; ++i) {
        if (!(words >> word))
            return false;
        std::size_t digits = i < 2 && word[0] == '-' ? 1 : 0;
        if (digits == word.size() ||
            word.find_first_not_of("0123456789", digits) != std::string::npos)
            return false;
    }
    while (words >> word) {
        bool square_pair = word.size() >= 4 && word.size() <= 5 && word[0] >= 'a' &&
                           word[0] <= 'h' && word[1] >= '1' && word[1] <= '8' && word[2] >= 'a' &&
                           word[2] <= 'h' && word[3] >= '1' && word[3] <= '8';
        if (!square_pair ||
            (word.size() == 5 && std::string("nbrq").find(word[4]) == std::string::npos))
            return false;
    }
    return line.find("  ") == std::string::npos && line.back() != ' ';
}

// A game board kept beside the engine's, to judge its moves by our own rules.
struct game {
    board position;

    bool play(const std::string& text)
    {
        auto m = legal_move(position, text);
        if (m)
            position.make(*m);
        return m.has_value();
    }
};

// An engine set up as xboard does before a game.
template <int depth_cap> struct engine_at : ::testing::Test {
    engine_process engine{engine_path(depth_cap)};

    void SetUp() override
    {
        engine.send("xboard");
        engine.send("protover 2");
        ASSERT_TRUE(engine.read_until(is_features_done, 10000));
        book_off_xboard(engine);
        engine.send("new");
    }

    // Sends a ping and reads up to its pong; thinking lines of a ponder search
    // may come before it.
    void sync(int n = 1)
    {
        std::string pong = "pong " + std::to_string(n);
        engine.send("ping " + std::to_string(n));
        std::vector<std::string> skipped;
        ASSERT_TRUE(
            engine.read_until([&](const std::string& l) { return l == pong; }, 30000, &skipped));
        for (const auto& line : skipped)
            EXPECT_TRUE(is_thinking_line(line)) << line;
        ASSERT_EQ(engine.read_line(), "");
    }

    // Plays moves in force mode, as xboard sets up a game.
    void force_moves(std::initializer_list<const char*> moves)
    {
        engine.send("force");
        for (const char* m : moves)
            engine.send(std::string("usermove ") + m);
    }

    std::string next_move(int timeout_ms = 30000, std::vector<std::string>* skipped = nullptr)
    {
        auto line = engine.read_until(is_move_line, timeout_ms, skipped);
        EXPECT_TRUE(line.has_value()) << "no move came";
        return line ? line->substr(5) : "";
    }
};

using engine_fixture = engine_at<6>;
// The deepest engine, for tests that need a search to outlast its time share.
using deep_engine = engine_at<8>;
// A position rich enough that depth 8 takes seconds (the Evergreen game after
// 16...Qh5, the slowest of the bench): a search of it ends on its time share,
// where one of the initial position reaches the cap first.
const std::string busy_position =
    "setboard 1r2k2r/pbppnppp/1bn5/4P2q/Q3N3/B1PB1N2/P4PPP/R3R1K1 w k - 0 1";

} // namespace

TEST_F(engine_fixture, UserMoveIsPlayedSilentlyAndTheEngineReplies)
{
    engine.send("sd 2");
    engine.send("usermove e2e4");
    game g;
    ASSERT_TRUE(g.play("e2e4"));
    std::string reply = next_move();
    EXPECT_TRUE(g.play(reply)) << reply;
    sync();
}

// Moves of real squares are reported as decoded; text that names squares off
// the board is refused as it came and never read as some other square.
TEST_F(engine_fixture, IllegalMovesAreRefusedAndChangeNothing)
{
    engine.send("force");
    const std::pair<const char*, const char*> cases[] = {
        {"usermove e2e5", "Illegal move: e2e5"},
        {"usermove e7e5", "Illegal move: e7e5"}, // not the side to move
        {"usermove e1g1", "Illegal move: e1g1"},
        {"usermove i2i4", "Illegal move: i2i4"}, // once read as a2a4
        {"usermove E2E4", "Illegal move: E2E4"}, // once read as e2e4
        {"usermove e2e9", "Illegal move: e2e9"},
        {"usermove i9z0", "Illegal move: i9z0"},
        {"usermove e2", "Illegal move: e2"},
        {"usermove", "Illegal move: "},
        {"usermove \x01"
         "2e4",
         "Illegal move: \x01"
         "2e4"},
    };
    for (auto [sent, expected] : cases) {
        engine.send(sent);
        EXPECT_EQ(engine.read_line(), expected) << sent;
    }
    engine.send("usermove e2e4");
    sync();
}

// The letter may come in upper case; a move text that is refused is named whole.
// A line that starts with two squares is a move, as "usermove" would give it
// (interfaces of the protocol's first version send moves bare); any other line
// that names no command is still an unknown command.
TEST_F(engine_fixture, BareMovesAreTakenAsUsermove)
{
    engine.send("force");
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"e2e4", {}},
        {"e2e4", {"Illegal move: e2e4"}}, // Black is to move
        {"e7e5 ", {}},
        {"g1f3junk", {"Illegal move: g1f3junk"}},
        {"g1f3 junk", {"Illegal move: g1f3 junk"}},
        {"g1f4", {"Illegal move: g1f4"}},
        {"G1f3", {"Error (unknown command): G1f3", ""}},
        {"i2i4", {"Error (unknown command): i2i4", ""}},
        {"g1", {"Error (unknown command): g1", ""}},
        {" g1f3", {"Error (unknown command):  g1f3", ""}},
        {"Nf3", {"Error (unknown command): Nf3", ""}},
        {"g1f3", {}},
    };
    for (const auto& [sent, expected] : rows) {
        engine.send(sent);
        for (const auto& line : expected)
            EXPECT_EQ(engine.read_line(), line) << sent;
    }
    sync();
    // Out of force mode the engine answers a bare move with its own.
    engine.send("new");
    engine.send("sd 2");
    engine.send("d2d4");
    game g;
    ASSERT_TRUE(g.play("d2d4"));
    const std::string reply = next_move();
    EXPECT_TRUE(g.play(reply)) << reply;
    sync();
}

TEST_F(engine_fixture, PromotionNeedsItsLetter)
{
    force_moves({"a2a4", "b7b5", "a4b5", "a7a6", "b5a6", "c8b7", "a6b7", "b8c6"});
    engine.send("usermove b7a8");
    EXPECT_EQ(engine.read_line(), "Illegal move: b7a8");
    engine.send("usermove b7a8k"); // not a promotion letter
    EXPECT_EQ(engine.read_line(), "Illegal move: b7a8k");
    engine.send("usermove b7a8qq");
    EXPECT_EQ(engine.read_line(), "Illegal move: b7a8qq");
    engine.send("usermove b7a8Q");
    engine.send("usermove c6d4");
    engine.send("usermove a8b8"); // legal only if a queen (or rook) stands on a8
    EXPECT_TRUE(engine.silent_for(200));
    sync();
}

TEST_F(engine_fixture, ResultLinesForTheInterfacesMoves)
{
    force_moves({"f2f3", "e7e5", "g2g4"});
    engine.send("go");
    // Black to move with a mate in one: the engine finds it and announces it.
    EXPECT_EQ(next_move(), "d8h4");
    EXPECT_EQ(engine.read_line(), "0-1 {Black mates}");
    sync();

    engine.send("new");
    force_moves({"e2e4", "e7e5", "d1h5", "b8c6", "f1c4", "g8f6", "h5f7"});
    EXPECT_EQ(engine.read_line(), "1-0 {White mates}");
    sync();

    engine.send("new");
    force_moves({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(engine.read_line(), "1/2-1/2 {Threefold repetition}");
    sync();

    // The shortest known stalemate.
    engine.send("new");
    force_moves({"e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4", "a6h6", "a5c7", "f7f6",
                 "c7d7", "e8f7", "d7b7", "d8d3", "b7b8", "d3h7", "b8c8", "f7g6", "c8e6"});
    EXPECT_EQ(engine.read_line(), "1/2-1/2 {Stalemate}");
    sync();
}

// A mate on the hundredth quiet ply is played and mates, for either side.
// Black has two (Variety off: the castling is played every time).
TEST_F(engine_fixture, AMateOnTheHundredthQuietPlyIsPlayed)
{
    engine.send("option Variety=0");
    const struct {
        const char* fen;
        const char* move;
        const char* result;
    } rows[] = {
        {"7k/R7/6K1/8/8/8/8/8 w - - 99 80", "a7a8", "1-0 {White mates}"},
        {"r3k3/8/8/8/8/8/2P1P3/2RKR3 b q - 99 80", "e8c8", "0-1 {Black mates}"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fen);
        engine.send("new");
        engine.send(std::string("setboard ") + r.fen);
        engine.send("go");
        EXPECT_EQ(next_move(), r.move);
        EXPECT_EQ(engine.read_line(), r.result);
        sync();
    }
}

TEST_F(engine_fixture, AMoveThatEndsTheGameLeavesTheEngineIdle)
{
    force_moves({"f2f3", "e7e5", "g2g4"});
    engine.send("go");
    EXPECT_EQ(next_move(), "d8h4");
    EXPECT_EQ(engine.read_line(), "0-1 {Black mates}");
    engine.send("hint"); // the line ends in mate: no reply to expect
    sync();
    EXPECT_TRUE(engine.silent_for(500));
}

TEST_F(engine_fixture, GoInAFinishedGameWritesNoMove)
{
    force_moves({"f2f3", "e7e5", "g2g4", "d8h4"});
    EXPECT_EQ(engine.read_line(), "0-1 {Black mates}");
    engine.send("go");
    sync();
    EXPECT_TRUE(engine.silent_for(500));
}

// After mate or stalemate no move is legal, so every move is refused. A draw by
// rule is announced, but the position still has legal moves, and a move the
// interface sends then is played.
TEST_F(engine_fixture, MovesInAFinishedGame)
{
    const struct {
        std::vector<const char*> game;
        const char* result;
        const char* next;
        std::vector<std::string> reply;
    } rows[] = {
        {{"f2f3", "e7e5", "g2g4", "d8h4"}, "0-1 {Black mates}", "e2e4", {"Illegal move: e2e4"}},
        {{"e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4", "a6h6", "a5c7", "f7f6", "c7d7",
          "e8f7", "d7b7", "d8d3", "b7b8", "d3h7", "b8c8", "f7g6", "c8e6"},
         "1/2-1/2 {Stalemate}",
         "g6g5",
         {"Illegal move: g6g5"}},
        {{"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
         "1/2-1/2 {Threefold repetition}",
         "e2e4",
         {}},
        // The position after e7e5 is the first time: no pawn can take e5 en passant.
        {{"e2e4", "e7e5", "g1f3", "b8c6", "f3g1", "c6b8", "g1f3", "b8c6", "f3g1", "c6b8"},
         "1/2-1/2 {Threefold repetition}",
         "d2d4",
         {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result);
        engine.send("new");
        engine.send("force");
        for (const char* m : r.game)
            engine.send(std::string("usermove ") + m);
        EXPECT_EQ(engine.read_line(), r.result);
        engine.send(std::string("usermove ") + r.next);
        for (const auto& line : r.reply)
            EXPECT_EQ(engine.read_line(), line);
        sync();
    }
}

// Each line's time is rounded up to the centisecond: these depths take far
// less, and still show 1.
TEST_F(engine_fixture, ThinkingLinesOneADepthThenTheMove)
{
    engine.send("post");
    engine.send("sd 3");
    engine.send("go");
    std::vector<std::string> lines;
    next_move(30000, &lines);
    ASSERT_EQ(lines.size(), 3u);
    for (int d = 0; d < 3; ++d) {
        EXPECT_TRUE(is_thinking_line(lines[d])) << lines[d];
        EXPECT_EQ(lines[d].substr(0, 2), std::to_string(d + 1) + " ");
        std::istringstream words(lines[d]);
        long long depth, score, csecs;
        ASSERT_TRUE(words >> depth >> score >> csecs) << lines[d];
        EXPECT_GE(csecs, 1) << lines[d];
    }
    // The principal variation is a legal line from the initial position.
    game g;
    std::istringstream words(lines[2]);
    std::string word;
    for (int i = 0; i < 4; ++i)
        words >> word;
    while (words >> word)
        EXPECT_TRUE(g.play(word)) << word;
    sync();
}

// The score of a thinking line is in centipawns, a mate in N moves 100000 + N:
// the search's points (a pawn 80, a mate at 1 ply 12139) are not shown.
TEST_F(engine_fixture, ThinkingScoresAreCentipawnsAndMatesInMoves)
{
    force_moves({"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6"});
    engine.send("post");
    engine.send("sd 6");
    engine.send("go");
    std::vector<std::string> lines;
    EXPECT_EQ(next_move(30000, &lines), "h5f7");
    ASSERT_EQ(lines.size(), 3u); // the mate ends the search after depth 3
    EXPECT_EQ(lines[2].substr(0, 9), "3 100001 ") << lines[2];
    // Depth 1 takes the pawn on f7: 80 points show as 100.
    EXPECT_EQ(lines[0].substr(0, 6), "1 100 ") << lines[0];
    EXPECT_EQ(engine.read_line(), "1-0 {White mates}");
    sync();
}

// Every thinking line scores for the engine, also while it ponders with the
// opponent to move: the same position, Black a queen up and White to move,
// scores well above 0 when the engine, playing Black, ponders there, and well
// below 0 when it thinks there for White.
TEST_F(engine_fixture, PonderLinesScoreForTheEngineAsThinkingLinesDo)
{
    engine.send("setboard 4k3/8/3q4/8/8/8/8/4K3 w - - 0 1");
    engine.send("post");
    engine.send("hard");
    engine.send("sd 4");
    const auto scores_to_depth_4 = [&] {
        std::vector<int> scores;
        std::vector<std::string> lines;
        const auto last = engine.read_until(
            [](const std::string& l) { return l.rfind("4 ", 0) == 0; }, 30000, &lines);
        EXPECT_TRUE(last);
        if (last)
            lines.push_back(*last);
        for (const auto& l : lines)
            if (is_thinking_line(l))
                scores.push_back(std::stoi(l.substr(l.find(' ') + 1)));
        return scores;
    };
    engine.send("playother"); // the engine plays Black and ponders for White
    const std::vector<int> pondered = scores_to_depth_4();
    engine.send("force");
    sync();
    engine.send("go"); // now it thinks for White in the same position
    const std::vector<int> thought = scores_to_depth_4();
    next_move();
    ASSERT_FALSE(pondered.empty());
    ASSERT_FALSE(thought.empty());
    for (int score : pondered)
        EXPECT_GT(score, 500);
    for (int score : thought)
        EXPECT_LT(score, -500);
    sync();
}

TEST_F(engine_fixture, NopostWritesNoThinkingLines)
{
    engine.send("post");
    engine.send("nopost");
    engine.send("sd 2");
    engine.send("go");
    std::vector<std::string> lines;
    next_move(30000, &lines);
    EXPECT_TRUE(lines.empty());
}

TEST_F(engine_fixture, HintNamesTheExpectedReply)
{
    engine.send("hint");
    EXPECT_TRUE(engine.silent_for(200)); // no search yet, no hint
    engine.send("easy");
    engine.send("sd 4");
    engine.send("go");
    std::string reply = next_move();
    game g;
    ASSERT_TRUE(g.play(reply));
    sync();
    engine.send("hint");
    auto hint = engine.read_line();
    ASSERT_TRUE(hint.has_value());
    ASSERT_EQ(hint->rfind("Hint: ", 0), 0u) << *hint;
    EXPECT_TRUE(g.play(hint->substr(6))) << *hint;
    // In a new game the old reply is no move of the position: no hint.
    engine.send("new");
    engine.send("hint");
    sync();
}

TEST_F(engine_fixture, DepthLimitBelowOneStillMoves)
{
    engine.send("sd 0");
    engine.send("go");
    game g;
    EXPECT_TRUE(g.play(next_move()));
}

TEST_F(engine_fixture, QuestionMarkMovesAtOnceAndPingWaitsForTheMove)
{
    engine.send("st 60");
    engine.send("go");
    engine.send("?");
    engine.send("ping 4");
    std::string reply = next_move(10000);
    game g;
    EXPECT_TRUE(g.play(reply));
    EXPECT_EQ(engine.read_line(), "pong 4");
}

TEST_F(engine_fixture, QuestionMarkWhileIdleChangesNothing)
{
    engine.send("?");
    sync();
    EXPECT_TRUE(engine.silent_for(300));
}

TEST_F(engine_fixture, ForceWhileThinkingStillPlaysTheMove)
{
    engine.send("st 60");
    engine.send("post");
    engine.send("go");
    ASSERT_TRUE(engine.read_until(is_thinking_line)); // the search is under way
    engine.send("force");
    game g;
    EXPECT_TRUE(g.play(next_move(10000)));
    sync();
}

TEST_F(engine_fixture, ForceRightAfterGoStillPlaysTheMove)
{
    engine.send("st 60");
    engine.send_raw("go\nforce\n"); // one write: the worker may not have begun the search
    game g;
    EXPECT_TRUE(g.play(next_move(10000)));
    sync();
}

// Commands that change nothing leave a thinking search and its move alone.
TEST_F(engine_fixture, RefusedCommandsWhileThinkingKeepTheMove)
{
    engine.send("st 1");
    engine.send("go");
    engine.send("usermove e2e5");
    EXPECT_EQ(engine.read_line(), "Illegal move: e2e5");
    engine.send("undo"); // nothing to take back
    engine.send("remove");
    game g;
    EXPECT_TRUE(g.play(next_move(10000)));
    sync();
}

TEST_F(engine_fixture, NewThenGoWhileThinkingThinksAgainForTheNewGame)
{
    engine.send("st 60");
    engine.send("usermove e2e4");
    engine.send("new");
    engine.send("st 1");
    engine.send("go");
    // The move found for the old game is dropped; the one that comes is White's.
    game g;
    EXPECT_TRUE(g.play(next_move(10000)));
    sync();
    EXPECT_TRUE(engine.silent_for(300));
}

TEST_F(engine_fixture, ForceThenGoWhileThinkingStillLeadsToAThink)
{
    engine.send("st 60");
    engine.send("post");
    engine.send("go");
    ASSERT_TRUE(engine.read_until(is_thinking_line)); // the search is under way
    engine.send("force");
    engine.send("nopost");
    engine.send("st 1");
    engine.send("go");
    game g;
    EXPECT_TRUE(g.play(next_move(10000)));
    EXPECT_TRUE(g.play(next_move(10000)));
    sync();
}

TEST_F(engine_fixture, UndoAndRemoveTakeMovesBack)
{
    engine.send("undo"); // nothing to take back: ignored
    engine.send("remove");
    force_moves({"e2e4", "e7e5"});
    engine.send("undo");
    engine.send("usermove e7e5"); // Black to move again
    engine.send("remove");        // back to the initial position
    engine.send("usermove e7e5"); // White to move: illegal
    EXPECT_EQ(engine.read_line(), "Illegal move: e7e5");
    engine.send("usermove d2d4");
    sync();
}

TEST_F(engine_fixture, EasyPlayotherStaysIdle)
{
    engine.send("easy");
    engine.send("playother");
    sync();
    EXPECT_TRUE(engine.silent_for(300));
    engine.send("hard");
    engine.send("playother");
    sync();
    EXPECT_TRUE(engine.silent_for(300)); // pondering writes nothing without "post"
}

TEST_F(deep_engine, FixedTimePerMoveIgnoresClockReports)
{
    engine.send("st 1");
    engine.send("time 1");
    engine.send("otim 1");
    engine.send("sd 64");
    engine.send(busy_position);
    long long start = now_ms();
    engine.send("go");
    std::string reply = next_move(10000);
    long long took = now_ms() - start;
    // A share of 90 centiseconds (100 ms kept back); reports of 1 centisecond
    // would give 1.
    EXPECT_GE(took, 800);
    EXPECT_LT(took, 5000);
}

// "time" is always the engine's clock and "otim" the opponent's, whichever
// colour is to move when they come.
TEST_F(deep_engine, ClockReadingsGoToTheEnginesColourAndTheOpponents)
{
    const struct {
        const char* what;
        std::vector<const char*> commands; // the last one starts the think
        long long at_least_ms, below_ms;
    } rows[] = {
        // 1 centisecond left: the move comes once depth 2 is done.
        {"go for White with little time", {"time 100", "otim 30000", "go"}, 0, 2500},
        {"reply as Black with little time", {"time 100", "otim 30000", "usermove e2e4"}, 0, 2500},
        {"go for Black with little time",
         {"force", "usermove e2e4", "time 100", "otim 30000", "go"},
         0,
         2500},
        // 4000 centiseconds over 40 moves: a share of 99. A search that
        // expects not even its next depth within the share ends sooner, but
        // not before a seventh of it: the growth per depth it foretells is
        // below 6.7.
        {"go for White with time",
         {busy_position.c_str(), "time 4000", "otim 100", "go"},
         140,
         7000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        engine.send("new");
        engine.send("level 40 0:40 0");
        engine.send("sd 64");
        engine.send("easy");
        long long start = 0;
        for (const char* c : r.commands) {
            start = now_ms();
            engine.send(c);
        }
        next_move(15000);
        long long took = now_ms() - start;
        EXPECT_GE(took, r.at_least_ms);
        EXPECT_LT(took, r.below_ms);
    }
}

// With one second left and ten seconds of increment, the share is what is left
// less the reserve, not the increment.
TEST_F(deep_engine, TimeShareStaysWithinTheTimeLeft)
{
    engine.send("level 0 0:01 10");
    engine.send("sd 64");
    engine.send("time 100");
    engine.send("otim 100");
    long long start = now_ms();
    engine.send("usermove e2e4");
    next_move(15000);
    EXPECT_LT(now_ms() - start, 2000);
}

// A "go" that comes the moment the engine's move is out starts a think for the
// other side: the think that played that move is over, even while the worker
// is still on its way back from it. That moment is short, so this catches a
// wrong test of "thinking" only some of the time.
// Without Variety the game is the same every time: one of random choices may
// end before its 30th move.
TEST_F(engine_fixture, GoRightAfterTheEnginesMoveThinksForTheOtherSide)
{
    engine.send("option Variety=0");
    engine.send("easy");
    engine.send("sd 2");
    game g;
    for (int ply = 0; ply < 30; ++ply) {
        engine.send("go");
        const std::string reply = next_move(10000);
        ASSERT_TRUE(g.play(reply)) << "ply " << ply << ": " << reply;
    }
    sync();
}

// Several first moves score alike at depth 1. With Variety (the default) the
// engine plays one of them at random; with "option Variety=0", and in analysis
// whatever the option, the move the search found first, the same each time
// from emptied tables ("memory" of the same size empties them).
TEST_F(engine_fixture, VarietyPicksAmongEqualMovesButNotInAnalysisOrWhenOff)
{
    const auto start = [&] {
        engine.send("new");
        engine.send("easy");
        engine.send("sd 1");
        engine.send("memory 65");
    };
    std::set<std::string> played;
    for (int i = 0; i < 8; ++i) {
        start();
        engine.send("go");
        played.insert(next_move());
    }
    EXPECT_GE(played.size(), 2u);

    std::set<std::string> found;
    engine.send("option Variety=0");
    for (int i = 0; i < 3; ++i) {
        start();
        engine.send("go");
        found.insert(next_move());
    }
    engine.send("option Variety=1");
    for (int i = 0; i < 3; ++i) {
        start();
        engine.send("analyze");
        const auto line = engine.read_until(is_thinking_line);
        ASSERT_TRUE(line.has_value());
        std::istringstream words(*line);
        std::string word;
        for (int w = 0; w < 5; ++w)
            words >> word;
        found.insert(word);
        engine.send("exit");
    }
    EXPECT_EQ(found.size(), 1u) << *found.begin();
    sync();
}

// Black is already the engine's side while it thinks after the opponent's move:
// "go" then changes nothing, and exactly one move comes.
TEST_F(deep_engine, GoWhileThinkingForTheSideToMovePlaysOneMove)
{
    engine.send("st 2");
    engine.send("easy");
    engine.send("usermove e2e4");
    engine.send("go");
    engine.send("ping 4");
    std::vector<std::string> before_pong;
    ASSERT_TRUE(
        engine.read_until([](const std::string& l) { return l == "pong 4"; }, 20000, &before_pong));
    int moves = 0;
    for (const std::string& line : before_pong)
        moves += is_move_line(line);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(engine.read_line(), "");
    EXPECT_TRUE(engine.silent_for(500));
}

// With less than a centisecond to share, the search stops as soon as depth 2 is
// done, with no alarm to wait for: exactly two thinking lines, then the move.
// The stop does not outlast the move: with time on the clock again the next
// search goes as deep as it is let.
TEST_F(deep_engine, ClockNearZeroMovesOnceDepthTwoIsDone)
{
    engine.send("post");
    engine.send("easy");
    engine.send("level 40 0:30 0");
    const struct {
        std::vector<const char*> commands; // the last one starts the think
        std::size_t depths;
    } rows[] = {
        {{"sd 64", "time 0", "go"}, 2},
        {{"sd 3", "time 30000", "usermove e7e5"}, 3},
        {{"sd 64", "time 1", "usermove b8c6"}, 2},
    };
    game g;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.commands.back());
        for (const char* c : r.commands)
            engine.send(c);
        if (std::string(r.commands.back()).rfind("usermove ", 0) == 0) {
            ASSERT_TRUE(g.play(r.commands.back() + 9));
        }
        const long long start = now_ms();
        std::vector<std::string> lines;
        const std::string reply = next_move(30000, &lines);
        if (r.depths == 2) {
            EXPECT_LT(now_ms() - start, 2500);
        }
        ASSERT_TRUE(g.play(reply)) << reply;
        ASSERT_EQ(lines.size(), r.depths);
        for (std::size_t d = 0; d < r.depths; ++d)
            EXPECT_EQ(lines[d].substr(0, 2), std::to_string(d + 1) + " ") << lines[d];
    }
    sync();
}

// A level with no time and no increment (Knights' untimed game) has no clock:
// the engine searches to its cap, whatever clock readings say. Any time or
// increment makes the game timed again, where a clock at zero ends at depth 2.
TEST_F(engine_fixture, LevelWithNoTimeIsUntimed)
{
    engine.send("post");
    engine.send("easy");
    const struct {
        std::vector<const char*> commands; // the last one starts the think
        std::size_t depths;
    } rows[] = {
        {{"level 40 0 0", "usermove e2e4"}, 6},
        {{"level 0 0 0", "time 0", "otim 0", "usermove e2e4"}, 6},
        {{"level 40 0 0.5", "time 0", "usermove e2e4"}, 2},
        {{"level 40 0 0", "usermove e2e4"}, 6},
        {{"level 40 0:30 0", "time 0", "usermove e2e4"}, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.commands.front());
        engine.send("new");
        engine.send("easy");
        for (const char* c : r.commands)
            engine.send(c);
        game g;
        ASSERT_TRUE(g.play("e2e4"));
        std::vector<std::string> lines;
        const std::string reply = next_move(60000, &lines);
        ASSERT_TRUE(g.play(reply)) << reply;
        ASSERT_EQ(lines.size(), r.depths);
        EXPECT_EQ(lines.back().substr(0, 2), std::to_string(r.depths) + " ") << lines.back();
    }
    sync();
}

TEST_F(deep_engine, LevelSharesTheClock)
{
    // 3000 centiseconds for 40 moves: 74 each. The search ends no sooner than
    // a seventh of the share (when it expects not even its next depth within
    // it) and no later than its bound, six shares, on its way to the cap.
    engine.send("level 40 0:30 0");
    engine.send("sd 64");
    engine.send(busy_position);
    long long start = now_ms();
    engine.send("go");
    next_move(10000);
    long long took = now_ms() - start;
    EXPECT_GE(took, 100);
    EXPECT_LT(took, 5500);
}

TEST_F(engine_fixture, UnknownCommandsDoNotDisturbASearch)
{
    engine.send("sd 3");
    engine.send("go");
    for (const char* c : {"random", "computer", "result 1-0 {x}", "name Someone", "nps 100"})
        engine.send(c);
    std::vector<std::string> skipped;
    game g;
    EXPECT_TRUE(g.play(next_move(30000, &skipped)));
    for (const auto& line : skipped)
        EXPECT_TRUE(line.empty() || line.rfind("Error (unknown command): ", 0) == 0) << line;
}

TEST(PlayProtocol, QuitWhileSearchingEndsCleanly)
{
    for (const char* ending : {"quit", ""}) {
        engine_process engine(engine_path(8));
        book_off_xboard(engine);
        engine.send("st 60");
        engine.send("go");
        if (*ending)
            engine.send(ending);
        else
            engine.close_input();
        auto status = engine.wait_exit(10000);
        ASSERT_TRUE(status.has_value()) << ending;
        EXPECT_EQ(*status, 0) << ending;
        EXPECT_EQ(engine.read_to_end().find("move "), std::string::npos) << ending;
    }
}

// After its move the engine ponders; "quit", or the end of input, stops that
// search after its depth 2 and ends the engine without a move.
TEST(PlayProtocol, QuitWhilePonderingEndsCleanly)
{
    for (bool close_input : {false, true}) {
        engine_process engine(engine_path(8));
        book_off_xboard(engine);
        engine.send("hard");
        engine.send("post");
        engine.send("st 1");
        engine.send("usermove e2e4");
        ASSERT_TRUE(engine.read_until(is_move_line, 20000));
        ASSERT_TRUE(engine.read_until(is_thinking_line)); // the ponder search is under way
        if (close_input)
            engine.close_input();
        else
            engine.send("quit");
        EXPECT_EQ(engine.wait_exit(10000), 0) << close_input;
        EXPECT_EQ(engine.read_to_end().find("move "), std::string::npos) << close_input;
    }
}
