// SPDX-License-Identifier: GPL-3.0-or-later
// Result lines through a real engine process, for games generated here with our
// own board: seeded random games that capture down to bare material, games of
// quiet piece moves that run into the fifty-move rule, and positions where every
// move of the engine ends the game. After every move the engine must have written
// exactly the line our own board's status gives, and nothing else.
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board.h"
#include "driver.h"
#include "judge.h"

namespace
{

bool is_pawn_move(const board& position, move m)
{
    const state& s = position.get_state();
    return (s.piece[s.whose][PAWN] & bit(square(m.x1, m.y1))) != 0;
}

// A piece of the other side on the destination, or a pawn changing file (en passant).
bool is_capture(const board& position, move m)
{
    const state& s = position.get_state();
    for (bitboard pieces : s.piece[s.whose ^ 1])
        if (pieces & bit(square(m.x2, m.y2)))
            return true;
    return is_pawn_move(position, m) && m.x1 != m.x2;
}

// The status that every legal move of the position leads to, or IN_PROGRESS when
// some move lets the game go on or two moves end it differently.
int forced_ending(board& position)
{
    int common = IN_PROGRESS;
    for (move m : legal_moves(position)) {
        position.make(m);
        const int status = position.get_status(true);
        position.unmake();
        if (status == IN_PROGRESS || (common != IN_PROGRESS && status != common))
            return IN_PROGRESS;
        common = status;
    }
    return common;
}

// A game as the interface sends it, with our board after its moves.
struct game_record {
    board position;
    std::vector<std::string> moves;

    void play(move m)
    {
        moves.push_back(text_of(m));
        position.make(m);
    }
    bool play(const std::string& text)
    {
        for (move m : legal_moves(position))
            if (text_of(m) == text) {
                play(m);
                return true;
            }
        return false;
    }
    int status() { return position.get_status(true); }
};

constexpr std::size_t ply_cap = 1000;

// A seeded random game that captures whenever it can. It is played until our
// board ends it or, with stop_at_forced, until every move of the side to move
// would end it.
game_record capture_down(unsigned seed, bool stop_at_forced)
{
    std::mt19937 random(seed);
    game_record g;
    while (g.status() == IN_PROGRESS && g.moves.size() < ply_cap) {
        if (stop_at_forced && forced_ending(g.position) != IN_PROGRESS)
            break;
        std::vector<move> legal = legal_moves(g.position), captures;
        for (move m : legal)
            if (is_capture(g.position, m))
                captures.push_back(m);
        const std::vector<move>& pool = captures.empty() ? legal : captures;
        g.play(pool[random() % pool.size()]);
    }
    return g;
}

// Adds seeded random moves of pieces, never a pawn move or a capture, that lead
// neither to mate, stalemate nor a repetition, until our board ends the game.
// False when no such move is left.
bool add_quiet_moves(game_record& g, unsigned seed)
{
    std::mt19937 random(seed);
    while (g.status() == IN_PROGRESS) {
        std::vector<move> quiet;
        for (move m : legal_moves(g.position)) {
            if (is_capture(g.position, m) || is_pawn_move(g.position, m))
                continue;
            g.position.make(m);
            const int status = g.position.get_status(true);
            g.position.unmake();
            if (status == IN_PROGRESS || status == FIFTY_MOVE)
                quiet.push_back(m);
        }
        if (quiet.empty())
            return false;
        g.play(quiet[random() % quiet.size()]);
    }
    return true;
}

// The game after the opening, then quiet piece moves up to the fifty-move rule.
std::optional<game_record> quiet_game(const std::vector<std::string>& opening)
{
    for (unsigned seed = 1; seed <= 50; ++seed) {
        game_record g;
        for (const std::string& text : opening)
            if (!g.play(text))
                return std::nullopt;
        if (add_quiet_moves(g, seed))
            return g;
    }
    return std::nullopt;
}

// The first capture-down game that reaches a position where every move ends the
// game in the given way, stopped right there.
std::optional<game_record> forced_game(int status)
{
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        game_record g = capture_down(seed, true);
        if (g.status() == IN_PROGRESS && forced_ending(g.position) == status)
            return g;
    }
    return std::nullopt;
}

std::vector<std::string> lines_of(const char* line)
{
    if (line == nullptr)
        return {};
    return {line};
}

class ResultLines : public ::testing::Test
{
  protected:
    engine_process engine{engine_path(6)};
    int pings = 0;

    void SetUp() override
    {
        engine.send("xboard");
        engine.send("protover 2");
        ASSERT_TRUE(engine.read_until(is_features_done, 10000));
        book_off_xboard(engine);
    }

    // Everything the engine writes before the pong of a new ping; nothing when
    // the pong does not come.
    std::optional<std::vector<std::string>> lines_before_pong()
    {
        const std::string pong = "pong " + std::to_string(++pings);
        engine.send("ping " + std::to_string(pings));
        std::vector<std::string> lines;
        if (!engine.read_until([&](const std::string& l) { return l == pong; }, 30000, &lines))
            return std::nullopt;
        if (engine.read_line() != "") // the echoed command line keeps its line end
            return std::nullopt;
        return lines;
    }

    // Sets up the moves in force mode; the game goes on after each, so nothing
    // may be written.
    void set_up(const std::vector<std::string>& moves)
    {
        engine.send("new");
        engine.send("force");
        for (const std::string& text : moves)
            engine.send("usermove " + text);
        auto lines = lines_before_pong();
        ASSERT_TRUE(lines.has_value()) << "no pong after setting up the game";
        EXPECT_EQ(*lines, std::vector<std::string>{});
    }

    // Sends the moves one at a time in force mode. After each, the engine must
    // have written the result line our own board gives, or nothing at all.
    void replay(const std::vector<std::string>& moves)
    {
        engine.send("new");
        engine.send("force");
        game_record ours;
        for (std::size_t ply = 0; ply < moves.size(); ++ply) {
            ASSERT_TRUE(ours.play(moves[ply])) << moves[ply];
            engine.send("usermove " + moves[ply]);
            auto lines = lines_before_pong();
            ASSERT_TRUE(lines.has_value()) << "no pong after ply " << ply + 1;
            ASSERT_EQ(*lines, lines_of(expected_result(ours.position)))
                << "after ply " << ply + 1 << ", " << moves[ply];
        }
    }
};

} // namespace

TEST_F(ResultLines, CaptureDownGamesEndWithOurResultLine)
{
    // One game for each way the material runs out, and one whose ending of
    // pieces without pawns runs into the fifty-move rule.
    enum { bare_kings, lone_knight, lone_bishop, fifty_in_ending, kinds };
    bool replayed[kinds] = {};
    int left = kinds;
    for (unsigned seed = 1; seed <= 200 && left > 0; ++seed) {
        game_record g = capture_down(seed, false);
        const state& s = g.position.get_state();
        const int knights = board::count(s.piece[WHITE][KNIGHT] | s.piece[BLACK][KNIGHT]);
        const int bishops = board::count(s.piece[WHITE][BISHOP] | s.piece[BLACK][BISHOP]);
        int kind = kinds;
        if (g.status() == INSUFFICIENT)
            kind = knights + bishops == 0 ? bare_kings
                   : knights == 1         ? lone_knight
                   : bishops == 1         ? lone_bishop
                                          : kinds;
        else if (g.status() == FIFTY_MOVE)
            kind = fifty_in_ending;
        if (kind == kinds || replayed[kind])
            continue;
        SCOPED_TRACE("capture-down game of seed " + std::to_string(seed));
        replay(g.moves);
        if (HasFatalFailure())
            return;
        replayed[kind] = true;
        --left;
    }
    EXPECT_EQ(left, 0) << "the random games did not end in every way wanted";
}

TEST_F(ResultLines, FiftyMoveRuleAfterQuietPieceMoves)
{
    struct fifty_case {
        std::vector<std::string> opening;
        std::size_t ends_at; // the ply whose move draws
    };
    const fifty_case cases[] = {
        {{}, 100},                               // counted from the start of the game
        {{"e2e4", "e7e5"}, 102},                 // 100 quiet plies after a pawn move
        {{"e2e4", "d7d5", "e4d5"}, 103},         // 100 quiet plies after a pawn captured
        {{"b1c3", "d7d5", "c3d5", "d8d5"}, 104}, // 100 quiet plies after a piece captured
    };
    for (const fifty_case& c : cases) {
        SCOPED_TRACE("opening of " + std::to_string(c.opening.size()) + " plies");
        std::optional<game_record> g = quiet_game(c.opening);
        ASSERT_TRUE(g.has_value()) << "no quiet game found";
        ASSERT_EQ(g->status(), FIFTY_MOVE);
        ASSERT_EQ(g->moves.size(), c.ends_at);
        replay(g->moves);
        if (HasFatalFailure())
            return;
    }
}

// "playother" leaves force mode: the interface's move that ends the game then
// gets its result line and no reply.
TEST_F(ResultLines, EndingMoveOutsideForceModeGetsNoReply)
{
    unsigned seed = 1;
    game_record g = capture_down(seed, false);
    while (g.status() != INSUFFICIENT && seed < 200)
        g = capture_down(++seed, false);
    ASSERT_EQ(g.status(), INSUFFICIENT);
    std::vector<std::string> before(g.moves.begin(), g.moves.end() - 1);
    set_up(before);
    engine.send("playother");
    engine.send("usermove " + g.moves.back());
    auto lines = lines_before_pong();
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, lines_of("1/2-1/2 {Insufficient material}"));
    EXPECT_TRUE(engine.silent_for(500));
}

TEST_F(ResultLines, EnginesOwnMoveThatEndsTheGame)
{
    struct ending_case {
        const char* what;
        std::optional<game_record> game;
        const char* line;
    };
    game_record scholar;
    for (const char* text : {"e2e4", "e7e5", "d1h5", "b8c6", "f1c4", "g8f6"})
        ASSERT_TRUE(scholar.play(text));
    ending_case cases[] = {
        {"mate in one for White", scholar, "1-0 {White mates}"},
        {"every move leaves bare material", forced_game(INSUFFICIENT),
         "1/2-1/2 {Insufficient material}"},
        {"every move is the fiftieth quiet one", forced_game(FIFTY_MOVE),
         "1/2-1/2 {Fifty move rule}"},
    };
    for (ending_case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.game.has_value()) << "no such position found";
        set_up(c.game->moves);
        engine.send("go");
        auto line = engine.read_line(30000);
        ASSERT_TRUE(line.has_value()) << "no move came";
        ASSERT_EQ(line->rfind("move ", 0), 0u) << *line;
        ASSERT_TRUE(c.game->play(line->substr(5))) << *line;
        ASSERT_STREQ(expected_result(c.game->position), c.line);
        EXPECT_EQ(engine.read_line(), c.line);
        // The game is over: nothing more comes.
        auto lines = lines_before_pong();
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(*lines, std::vector<std::string>{});
        EXPECT_TRUE(engine.silent_for(500));
    }
}
