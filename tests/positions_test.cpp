// SPDX-License-Identifier: GPL-3.0-or-later
// Games from a set position through a real engine process: "setboard", edit
// mode, "white" and "black", what the game then counts from the position, and
// the board the engine no longer knows after a position it cannot take.
#include <gtest/gtest.h>

#include "board.h"
#include "driver.h"
#include "fen.h"
#include "judge.h"

namespace
{

struct Positions : ::testing::Test {
    engine_process engine{engine_path(6)};

    void SetUp() override
    {
        engine.send("xboard");
        engine.send("protover 2");
        ASSERT_TRUE(engine.read_until(is_features_done, 10000));
        engine.send("new");
    }

    // Every line up to the pong of a ping, which promises that the commands
    // before it are done.
    std::vector<std::string> lines_until_pong()
    {
        static int n = 0;
        const std::string pong = "pong " + std::to_string(++n);
        engine.send("ping " + std::to_string(n));
        std::vector<std::string> lines;
        EXPECT_TRUE(
            engine.read_until([&](const std::string& l) { return l == pong; }, 30000, &lines));
        EXPECT_EQ(engine.read_line(), "");
        return lines;
    }

    void send_moves(std::initializer_list<const char*> moves)
    {
        for (const char* m : moves)
            engine.send(std::string("usermove ") + m);
    }
};

board position_of(const char* fen)
{
    board b;
    std::string error;
    EXPECT_TRUE(set_fen(b, fen, error)) << fen << ": " << error;
    return b;
}

using lines = std::vector<std::string>;

} // namespace

// Every legal move of a set position is taken and every other move of its
// pieces refused: castling by the rights given, en passant by the square.
TEST_F(Positions, SetPositionTakesItsLegalMovesOnly)
{
    const struct {
        const char* fen;
        std::vector<const char*> illegal;
    } rows[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {"e1e2", "a2a4q"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 5 40", {"e8g8", "h8h1q", "e1g1"}},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", {"e5d6", "e1g1"}},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", {"e5d6"}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1", {"h4h3", "c7c6q"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fen);
        board b = position_of(r.fen);
        engine.send("force");
        for (move m : legal_moves(b)) {
            engine.send(std::string("setboard ") + r.fen);
            engine.send("usermove " + text_of(m));
        }
        for (const char* text : r.illegal) {
            engine.send(std::string("setboard ") + r.fen);
            engine.send(std::string("usermove ") + text);
        }
        lines expected;
        for (const char* text : r.illegal)
            expected.push_back(std::string("Illegal move: ") + text);
        EXPECT_EQ(lines_until_pong(), expected);
    }
}

// The engine thinks for the side to move of the set position and plays a
// legal move there, the clocks and force mode as they were.
TEST_F(Positions, EngineMovesFromTheSetPosition)
{
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 2";
    engine.send("sd 3");
    engine.send("force");
    engine.send(std::string("setboard ") + fen);
    engine.send("go");
    auto line = engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; });
    ASSERT_TRUE(line);
    board b = position_of(fen);
    EXPECT_TRUE(legal_move(b, line->substr(5))) << *line;
}

// A set half-move clock counts toward the fifty-move rule: with 96 given,
// the fourth quiet ply draws.
TEST_F(Positions, FiftyMoveRuleCountsTheSetClock)
{
    engine.send("force");
    engine.send("setboard 8/8/3k4/8/8/3K4/8/R7 w - - 96 80");
    send_moves({"a1a2", "d6e6", "a2a3"});
    EXPECT_EQ(lines_until_pong(), lines{});
    send_moves({"e6d6"});
    EXPECT_EQ(lines_until_pong(), lines{"1/2-1/2 {Fifty move rule}"});

    // A capture or a pawn move in the set position's game starts the count again.
    engine.send("setboard 8/8/3k4/8/8/3K3p/8/R6R w - - 99 80");
    send_moves({"h1h3", "d6e6"});
    EXPECT_EQ(lines_until_pong(), lines{});
}

// Repetition counts only the positions from the set one on, and "undo" and
// "remove" never go back past it.
TEST_F(Positions, HistoryStartsAtTheSetPosition)
{
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    engine.send("force");
    send_moves({"g1f3", "g8f6", "f3g1", "f6g8"}); // the initial position twice now
    engine.send(std::string("setboard ") + fen);
    send_moves({"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(lines_until_pong(), lines{});
    send_moves({"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(lines_until_pong(), lines{"1/2-1/2 {Threefold repetition}"});

    engine.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    engine.send("undo");
    engine.send("remove");
    engine.send("usermove e2e3"); // still the set position: the pawn is on e2
    engine.send("usermove e8d8");
    engine.send("remove");
    engine.send("remove");
    engine.send("usermove e3e4"); // back at the set position: refused
    engine.send("usermove e2e4");
    EXPECT_EQ(lines_until_pong(), lines{"Illegal move: e3e4"});
}

// A position set already finished is announced at the first "go", with no
// move; after that, "go" writes nothing, as in a game played into that end.
TEST_F(Positions, FinishedPositionGetsItsResultAtTheFirstGo)
{
    const struct {
        const char* fen;
        const char* result;
    } rows[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "1-0 {White mates}"},
        {"8/8/8/8/8/1k6/1q6/K7 w - - 0 1", "0-1 {Black mates}"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}"},
        {"8/8/4k3/8/8/3NK3/8/8 w - - 0 1", "1/2-1/2 {Insufficient material}"},
        {"8/8/3k4/8/8/3K4/8/R7 w - - 100 90", "1/2-1/2 {Fifty move rule}"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fen);
        engine.send("force");
        engine.send(std::string("setboard ") + r.fen);
        EXPECT_EQ(lines_until_pong(), lines{});
        engine.send("go");
        EXPECT_EQ(lines_until_pong(), lines{r.result});
        engine.send("go");
        EXPECT_EQ(lines_until_pong(), lines{});
    }
}

// A FEN that cannot be read or cannot arise leaves the engine without the
// interface's position: every move is refused and "go" resigns, until "new"
// or a valid "setboard".
TEST_F(Positions, BadFenRefusesMovesAndResigns)
{
    const char* bad[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQQBNR w - - 0 1",
        "4k3/8/8/8/8/8/8/4K2r b - - 0 1",
        "4k2P/8/8/8/8/8/8/4K3 w - - 0 1",
    };
    for (const char* fen : bad) {
        SCOPED_TRACE(fen);
        engine.send("new");
        engine.send("force");
        engine.send("usermove e2e4");
        engine.send(std::string("setboard ") + fen);
        engine.send("usermove e7e5");
        engine.send("usermove e2e4");
        engine.send("undo");
        engine.send("hint");
        engine.send("go");
        EXPECT_EQ(lines_until_pong(),
                  (lines{std::string("tellusererror Illegal position: ") + fen,
                         "Illegal move: e7e5", "Illegal move: e2e4", "resign"}));
    }
    engine.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    engine.send("usermove e2e4");
    EXPECT_EQ(lines_until_pong(), lines{});
    engine.send("setboard nonsense");
    engine.send("new");
    engine.send("sd 2");
    engine.send("usermove e2e4");
    auto reply = engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; });
    EXPECT_TRUE(reply) << "no move after new";
}

// Edit mode sets up the position piece by piece; the side to move stays as it
// was (interfaces play a move first to give Black the move), castling rights
// go where king and rook stand at home, and a position that cannot arise is
// refused as a bad FEN is. Each set-up is judged by the moves the engine
// takes in it: exactly the legal ones of the FEN it stands for.
TEST_F(Positions, EditSetsUpThePosition)
{
    const struct {
        std::vector<std::string> lines; // after "new" and "force"
        const char* fen;                // what they set up
    } rows[] = {
        {{"edit", "#", "Ke1", "Ra1", "Rh1", "Pe2", "c", "Ke8", "Ra8", "Pe7", "."},
         "r3k3/4p3/8/8/8/8/4P3/R3K2R w KQq - 0 1"},
        // A dummy move gives Black the move; the king off its square has no rights.
        {{"a2a3", "edit", "#", "Kf1", "Rh1", "c", "Ke8", "Ra8", "Rh8", "Pb4", "."},
         "r3k2r/8/8/8/1p6/8/8/5K1R b kq - 0 1"},
        // A set-up edits the board it starts from: here the initial position
        // without its e-pawns, knights placed in either case.
        {{"edit", "xe2", "c", "xe7", "nb5", "c", "Nc4", "."},
         "rnbqkbnr/pppp1ppp/8/1n6/2N5/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"},
        // Not a line of edit mode: answered as unknown, and the mode goes on.
        {{"edit", "#", "Ke1", "Qe9", "Pa2", "c", "Kh8", "."}, "7k/8/8/8/8/8/P7/4K3 w - - 0 1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fen);
        engine.send("new");
        engine.send("force");
        for (const auto& line : r.lines)
            engine.send(line);
        const lines answers = lines_until_pong();
        const bool unknown_line = r.lines[3] == "Qe9";
        EXPECT_EQ(answers, (unknown_line ? lines{"Error (unknown command): Qe9", ""} : lines{}));
        board expected = position_of(r.fen);
        move_list legal;
        expected.generate(legal, true, false);
        // Every legal move is taken (and taken back); a few that are not are refused.
        for (move m : legal) {
            engine.send("usermove " + move_to_text(m));
            engine.send("undo");
        }
        for (const char* wrong : {"e1g1", "e1c1", "e8g8", "e8c8", "e2e4", "e7e5", "a3a4"}) {
            bool is_legal = false;
            for (move m : legal)
                is_legal = is_legal || move_to_text(m) == wrong;
            if (!is_legal)
                engine.send(std::string("usermove ") + wrong);
        }
        for (const auto& line : lines_until_pong())
            EXPECT_EQ(line.rfind("Illegal move: ", 0), 0u) << line;
        engine.send("sd 2");
        engine.send("go");
        auto reply =
            engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; });
        ASSERT_TRUE(reply);
        EXPECT_TRUE(legal_move(expected, reply->substr(5))) << *reply;
    }
    // A position that cannot arise: refused, by its FEN, as a bad FEN is.
    engine.send("new");
    engine.send("force");
    for (const char* line : {"edit", "#", "Ke1", "Ke2", "c", "Ke8", "."})
        engine.send(line);
    engine.send("usermove e1d1");
    engine.send("go");
    EXPECT_EQ(lines_until_pong(),
              (lines{"tellusererror Illegal position: 4k3/8/8/8/8/8/4K3/4K3 w KQkq - 0 1",
                     "Illegal move: e1d1", "resign"}));
    for (const char* line : {"edit", "#", "Ke1", "Pe2", "c", "Ke8", "."})
        engine.send(line);
    engine.send("usermove e1d1");
    EXPECT_EQ(lines_until_pong(), lines{});
}

// "white" and "black" put that side on move, the engine playing the other: it
// answers the next move. A side put on move while it gives check is refused.
TEST_F(Positions, WhiteAndBlackPutASideOnMove)
{
    engine.send("force");
    engine.send("black");
    engine.send("sd 2");
    engine.send("usermove e7e5");
    board b = position_of("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    auto reply = engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; });
    ASSERT_TRUE(reply);
    EXPECT_TRUE(legal_move(b, reply->substr(5))) << *reply;
    engine.send("force");
    engine.send("setboard 4k3/8/8/8/8/8/8/3KR3 b - - 0 1");
    engine.send("white");
    engine.send("usermove e1e2");
    EXPECT_EQ(lines_until_pong(),
              (lines{"tellusererror Illegal position: 4k3/8/8/8/8/8/8/3KR3 w - - 0 1",
                     "Illegal move: e1e2"}));
    // The side already on move: nothing changes but who plays it.
    engine.send("setboard 4k3/8/8/8/8/8/8/3KR3 b - - 0 1");
    engine.send("black");
    engine.send("usermove e8d7");
    b = position_of("8/3k4/8/8/8/8/8/3KR3 w - - 1 2");
    reply = engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; });
    ASSERT_TRUE(reply);
    EXPECT_TRUE(legal_move(b, reply->substr(5))) << *reply;
}

// A search under way when the position is set stops and its move is not
// played there: the game goes on from the set position. The hint of the game
// before is forgotten by "setboard" and "new".
TEST_F(Positions, SetboardDropsTheSearchAndTheHint)
{
    engine.send("sd 64");
    engine.send("usermove e2e4");
    engine.send("setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
    engine.send("hint");
    engine.send("force");
    send_moves({"e8d8", "e2e3"});
    board after_e4;
    after_e4.make(make_move(4, 1, 4, 3));
    int moves = 0;
    for (const std::string& l : lines_until_pong()) {
        // A move may come before the set-up, if the search was done by then.
        if (l.rfind("move ", 0) == 0 && ++moves == 1)
            EXPECT_TRUE(legal_move(after_e4, l.substr(5))) << l;
        else
            ADD_FAILURE() << l;
    }

    engine.send("new");
    engine.send("sd 3");
    engine.send("usermove e2e4");
    ASSERT_TRUE(engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; }));
    engine.send("hint");
    lines before_new = lines_until_pong();
    ASSERT_EQ(before_new.size(), 1u);
    EXPECT_EQ(before_new[0].rfind("Hint: ", 0), 0u);
    engine.send("new");
    engine.send("hint");
    EXPECT_EQ(lines_until_pong(), lines{});
    engine.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    engine.send("hint");
    EXPECT_EQ(lines_until_pong(), lines{});
}
