// SPDX-License-Identifier: GPL-3.0-or-later
// Game status: mate and stalemate, insufficient material, threefold repetition
// and the fifty-move test as this engine counts it.
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "board.h"
#include "fen.h"
#include "layout.h"

namespace
{

move mv(const char* t)
{
    return make_move(t[0] - 'a', t[1] - '1', t[2] - 'a', t[3] - '1');
}

void play(board& b, std::initializer_list<const char*> moves)
{
    for (const char* m : moves)
        b.make(mv(m));
}

// The knights' shuffle b1c3 b8c6 c3b1 c6b8, cut after n plies.
void shuffle_knights(board& b, int plies)
{
    const char* cycle[] = {"b1c3", "b8c6", "c3b1", "c6b8", "g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < plies; ++i)
        b.make(mv(cycle[i % 8]));
}

} // namespace

TEST(Status, InsufficientMaterial)
{
    struct row {
        const char* fen;
        bool insufficient;
    };
    const row rows[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", true},
        {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", true},   // f8 and c1: both dark
        {"4k1b1/8/8/8/8/8/8/2B1K3 w - - 0 1", false}, // g8 light, c1 dark
        {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", false},
        {"4kn2/8/8/8/8/8/8/4KB2 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", false},
        // Bishops alone, all on squares of one colour, however many and
        // whoever has them: no mate can ever come about.
        {"4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", true},    // a1 and c1: both dark
        {"4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1", true},   // c1 and e3
        {"2b1k3/8/8/5b2/8/8/8/4K3 w - - 0 1", true},   // c8 and f5: both light
        {"4kb2/8/3b4/8/8/8/8/B1B1K3 b - - 0 1", true}, // four, two each
        {"4kb2/8/8/8/8/8/8/2BBK3 w - - 0 1", false},   // d1 light among dark
        {"4k3/8/8/8/8/4B3/8/2B1KN2 w - - 0 1", false}, // and a knight
        {"4k3/p7/8/8/8/4B3/8/2B1K3 w - - 0 1", false}, // and a pawn
        {"4k3/8/8/8/8/4B3/8/2B1K2R w - - 0 1", false}, // and a rook
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", false},
        {"3qk3/8/8/8/8/8/8/4K3 w - - 0 1", false},
    };
    for (const row& r : rows) {
        board b = from_fen(r.fen);
        EXPECT_EQ(b.insufficient(), r.insufficient) << r.fen;
        EXPECT_EQ(b.get_status(true), r.insufficient ? INSUFFICIENT : IN_PROGRESS) << r.fen;
    }
}

TEST(Status, MateAndStalemateOnlyWithTheMateTest)
{
    board mated = from_fen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(mated.mate(), CHECKMATE);
    EXPECT_EQ(mated.get_status(true), CHECKMATE);
    EXPECT_EQ(mated.get_status(false), IN_PROGRESS);

    // Stalemate with bare kings and a lone bishop: the mate test goes first.
    board stuck = from_fen("7k/5K2/6B1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(stuck.mate(), STALEMATE);
    EXPECT_EQ(stuck.get_status(true), STALEMATE);
    EXPECT_EQ(stuck.get_status(false), INSUFFICIENT);

    board open = from_fen("6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1");
    EXPECT_EQ(open.mate(), IN_PROGRESS);
    board before = open;
    open.get_status(true);
    EXPECT_EQ(open.get_state(), before.get_state());
    EXPECT_EQ(open.history_length(), 0);
}

TEST(Status, MissingKingGoesFirst)
{
    board b;
    state s = b.get_state();
    s.piece[BLACK][KING] = 0;
    b.set_position(s);
    EXPECT_EQ(b.get_status(true), KING_MISSING);
    EXPECT_EQ(b.get_status(false), KING_MISSING);
    state bare{};
    bare.en_passant = -1;
    bare.piece[BLACK][KING] = bit(square(4, 7));
    b.set_position(bare); // would be insufficient as well
    EXPECT_EQ(b.get_status(true), KING_MISSING);
}

TEST(Status, ThreefoldOnTheThirdOccurrence)
{
    board b;
    shuffle_knights(b, 4); // the start position for the second time
    EXPECT_FALSE(b.three());
    EXPECT_EQ(b.get_status(true), IN_PROGRESS);
    shuffle_knights(b, 4);
    EXPECT_TRUE(b.three());
    EXPECT_EQ(b.get_status(true), THREEFOLD);
    b.unmake();
    EXPECT_FALSE(b.three());
}

// Positions are the same when the same moves can be played in them: the
// en-passant file left by a double step tells one apart only while a pawn can
// legally take there. The first occurrence is the position right after the
// double step; each cycle of the knights brings it back once more.
TEST(Status, ThreefoldCountsPositionsByTheMovesTheyAllow)
{
    const char* cycle[] = {"g1f3", "b8c6", "f3g1", "c6b8"};
    const struct {
        const char* what;
        const char* fen;
        const char* double_step;
        int cycles;
        bool three;
    } rows[] = {
        {"no pawn beside the one that moved",
         "rnbqkbnr/pppp1ppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "e7e5", 2, true},
        {"a pawn beside can take", "1n2k3/3p4/8/4P3/8/8/8/4K1N1 b - - 0 1", "d7d5", 2, false},
        {"a pawn beside can take, and a cycle more", "1n2k3/3p4/8/4P3/8/8/8/4K1N1 b - - 0 1",
         "d7d5", 3, true},
        {"the pawn beside is pinned to its king", "1n1kr3/3p4/8/4P3/8/8/8/4K1N1 b - - 0 1", "d7d5",
         2, true},
        {"taking would open the rank to a rook", "1n2k3/3p4/8/K3P2r/8/8/8/6N1 b - - 0 1", "d7d5", 2,
         true},
        {"a pawn beside on the other side", "1n2k3/8/8/8/2p5/8/3P4/4K1N1 w - - 0 1", "d2d4", 2,
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        board b = from_fen(r.fen);
        b.make(mv(r.double_step));
        const int plies = 4 * r.cycles;
        // The other side's knight goes first where White made the double step.
        const int first = b.get_whose() == WHITE ? 0 : 1;
        for (int i = 0; i < plies - 1; ++i)
            b.make(mv(cycle[(first + i) % 4]));
        int evaluation = 0;
        const move last = mv(cycle[(first + plies - 1) % 4]);
        EXPECT_EQ(b.status_after(last, &evaluation), r.three ? THREEFOLD : IN_PROGRESS);
        b.make(last);
        EXPECT_EQ(b.three(), r.three);
        EXPECT_EQ(b.get_status(true), r.three ? THREEFOLD : IN_PROGRESS);
    }
}

// The walk back stops at the last capture, pawn move or change of castling
// rights; repetitions after it still count, and a copy of the board knows them.
TEST(Status, ThreefoldAfterAnIrreversibleMoveAndInACopy)
{
    board b;
    play(b, {"e2e4", "d7d5", "e4d5", "d8d5"}); // a pawn move and two captures
    play(b, {"b1c3", "d5d8", "c3b1", "d8d5"}); // the position after d8d5 again
    play(b, {"b1c3", "d5d8", "c3b1"});
    EXPECT_FALSE(b.three());
    board copy;
    copy = b;
    copy.make(mv("d8d5")); // the third time
    EXPECT_TRUE(copy.three());
    EXPECT_EQ(copy.get_status(true), THREEFOLD);

    // The king's step loses both castling rights: the positions before it,
    // with the rights, never come back even with the same pieces.
    board k;
    play(k, {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8"}); // twice with all rights
    play(k, {"e1e2", "e8e7", "e2e1", "e7e8"});                 // same pieces, rights lost
    play(k, {"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_FALSE(k.three());
    play(k, {"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_TRUE(k.three());
}

// Fifty moves each: a hundred plies, as every interface that judges a claim counts.
TEST(Status, FiftyCountsPliesOfTheSavedStates)
{
    board b;
    shuffle_knights(b, 99);
    EXPECT_FALSE(b.fifty());
    b.make(mv("c6b8"));
    ASSERT_EQ(b.history_length(), 100);
    EXPECT_TRUE(b.fifty());
    EXPECT_EQ(b.get_status(true), THREEFOLD); // the shuffle also repeats
}

// The draw needs a hundred plies with no capture and no pawn move: after a
// capture of any piece, or a pawn move, 99 quiet plies are one too few.
TEST(Status, FiftyNeedsAHundredQuietPliesAfterTheLastCaptureOrPawnMove)
{
    const char* cycle[] = {"a8b8", "b2c2", "b8a8", "c2b2"};
    auto after = [&](const char* fen, const char* first, int quiet) {
        board b = from_fen(fen);
        b.make(mv(first));
        for (int i = 0; i < quiet; ++i)
            b.make(mv(cycle[i % 4]));
        return b;
    };
    const struct {
        const char* what;
        const char* fen;
        const char* first;
    } rows[] = {
        {"the rook takes a knight", "k7/8/8/8/8/8/1K6/3R3n w - - 0 1", "d1h1"},
        {"the rook takes a pawn", "k7/8/8/8/8/7p/1K6/3R3R w - - 0 1", "h1h3"},
        {"a pawn moves", "k7/8/8/8/8/8/1K4P1/3R4 w - - 0 1", "g2g3"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(after(r.fen, r.first, 99).fifty());
        EXPECT_TRUE(after(r.fen, r.first, 100).fifty());
    }

    // A pawn move within the last hundred plies spoils it; once it is a hundred
    // and one plies back it no longer counts.
    board late = from_fen("k7/8/8/8/8/8/1K4P1/3R3n b - - 0 1");
    const char* kings[] = {"a8b8", "b2c2", "b8a8", "c2b2"};
    for (int i = 0; i < 102; ++i)
        late.make(mv(kings[i % 4]));
    EXPECT_TRUE(late.fifty());
    late.make(mv("b8a8"));
    late.make(mv("g2g3"));
    const char* after_pawn[] = {"a8b8", "c2b2", "b8a8", "b2c2"};
    for (int i = 0; i < 99; ++i) {
        late.make(mv(after_pawn[i % 4]));
        EXPECT_FALSE(late.fifty()) << i;
    }
    late.make(mv(after_pawn[99 % 4]));
    EXPECT_TRUE(late.fifty());
    EXPECT_EQ(late.get_state().piece[BLACK][KING], bit(square(0, 7))); // the moves were real
    EXPECT_EQ(late.get_state().piece[WHITE][PAWN], bit(square(6, 2)));
}

// The status and evaluation foretold for a move, against making it, for every
// pseudo-legal move along a walk of quiet moves that never repeats a position:
// the fifty-move test comes true a hundred plies in, with no repetition first.
TEST(Status, ForetoldForAMoveAsIfMade)
{
    board b = from_fen("r3k2r/1n6/8/8/8/8/6N1/R3K2R w KQkq - 0 1");
    std::set<std::uint64_t> seen{b.get_hash()};
    int foretold[STATUS_CODES] = {};
    for (int ply = 0; ply < 110; ++ply) {
        move_list pseudo;
        b.generate(pseudo, false, false);
        for (move m : pseudo) {
            int evaluation = 0;
            const int status = b.status_after(m, &evaluation);
            ++foretold[status];
            b.make(m);
            ASSERT_EQ(b.get_status(false), status) << "ply " << ply;
            if (status == IN_PROGRESS) {
                ASSERT_EQ(b.evaluate(), evaluation) << "ply " << ply;
            }
            b.unmake();
        }
        move_list legal;
        b.generate(legal, true, false);
        const int pieces = board::count(b.get_rotation(1, 2));
        const move* next = std::find_if(legal.begin(), legal.end(), [&](move m) {
            b.make(m);
            const bool fresh =
                board::count(b.get_rotation(1, 2)) == pieces && !seen.count(b.get_hash());
            b.unmake();
            return fresh;
        });
        ASSERT_NE(next, legal.end()) << "ply " << ply;
        b.make(*next);
        seen.insert(b.get_hash());
        ASSERT_EQ(b.get_status(false), ply + 1 < 100 ? IN_PROGRESS : FIFTY_MOVE) << ply;
    }
    EXPECT_GT(foretold[FIFTY_MOVE], 0);

    // Taking a king, as a reply to a move that left it attacked.
    board open;
    open.set_position(layout("Ke1 Rh5 ke8 qe5 pa7", WHITE));
    int evaluation = 0;
    EXPECT_EQ(open.status_after(mv("h5e5"), &evaluation), IN_PROGRESS);
    open.make(mv("h5e5"));
    EXPECT_EQ(open.status_after(mv("a7a6"), &evaluation), IN_PROGRESS);
    open.make(mv("a7a6"));
    EXPECT_EQ(open.status_after(mv("e5e8"), &evaluation), KING_MISSING);
    open.make(mv("e5e8"));
    EXPECT_EQ(open.get_status(false), KING_MISSING);
}

// A draw rule that fires after a move that leaves the mover's own king
// attacked gives way: the position is lost for the mover, the same made and
// foretold. Where the king is safe, or no rule fires, nothing changes.
TEST(Status, DrawAfterAMoveThatLeavesTheKingAttackedIsTheKingsLoss)
{
    const struct {
        const char* fen;
        const char* moves; // played first, legal
        const char* last;  // the pseudo-legal move judged
        int status;
    } rows[] = {
        // The king takes the queen that its rival guards: bare kings.
        {"7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", "g1g7", "h8g7", KING_EXPOSED},
        {"k7/8/2K5/8/8/8/8/1Q6 w - - 0 1", "b1b7", "a8b7", KING_EXPOSED},
        // The same capture with the queen unguarded is a plain draw.
        {"7k/8/8/5K2/8/8/8/6Q1 w - - 0 1", "g1g7", "h8g7", INSUFFICIENT},
        // The fifty-move rule on a king move into a rook's file, and beside it.
        {"7k/8/8/8/8/8/8/K5R1 b - - 99 80", "", "h8g8", KING_EXPOSED},
        {"7k/8/8/8/8/8/8/K5R1 b - - 99 80", "", "h8h7", FIFTY_MOVE},
        // A repetition is of positions that were legal when they occurred, so
        // the king is safe in it and the draw stands.
        {"6k1/8/8/8/8/8/r7/4K3 w - - 0 1", "e1d1 g8h8 d1e1 h8g8 e1d1 g8h8 d1e1 h8g8", "e1d1",
         THREEFOLD},
    };
    for (const auto& r : rows) {
        board b = from_fen(r.fen);
        std::istringstream moves(r.moves);
        for (std::string m; moves >> m;)
            b.make(mv(m.c_str()));
        int evaluation = 0;
        const move last = mv(r.last);
        EXPECT_EQ(b.status_after(last, &evaluation), r.status) << r.fen << " " << r.last;
        b.make(last);
        EXPECT_EQ(b.get_status(false), r.status) << r.fen << " " << r.last;
    }
}

// A position set with a half-move clock counts those plies: with 90 given, the
// tenth quiet ply draws, a capture or a pawn move starts the count again, and
// unmake gives the count back. The status foretold for the move agrees.
TEST(Status, FiftyCountsTheHalfMoveClockOfASetPosition)
{
    // Ten quiet plies that repeat no position.
    const char* walk[] = {"a8b8", "d1e1", "b8c8", "e1f1", "c8d8",
                          "f1g1", "d8e8", "b2c2", "e8f8", "c2d2"};
    board b = from_fen("k7/8/8/8/8/7p/1K4P1/3R4 b - - 90 70");
    for (int i = 0; i < 9; ++i) {
        b.make(mv(walk[i]));
        EXPECT_FALSE(b.fifty()) << i;
    }
    int evaluation = 0;
    EXPECT_EQ(b.status_after(mv(walk[9]), &evaluation), FIFTY_MOVE);
    b.make(mv(walk[9]));
    EXPECT_TRUE(b.fifty());
    EXPECT_EQ(b.get_status(true), FIFTY_MOVE);
    b.unmake();
    EXPECT_FALSE(b.fifty());
    EXPECT_EQ(b.get_halfmove_clock(), 99);

    board pawn = from_fen("k7/8/8/8/8/7p/1K4P1/3R4 w - - 99 70");
    EXPECT_NE(pawn.status_after(mv("g2g3"), &evaluation), FIFTY_MOVE);
    pawn.make(mv("g2g3"));
    EXPECT_EQ(pawn.get_halfmove_clock(), 0);
    board capture = from_fen("k7/8/8/8/8/7p/1K4P1/7R w - - 99 70");
    capture.make(mv("h1h3"));
    EXPECT_FALSE(capture.fifty());
    EXPECT_TRUE(from_fen("k7/8/8/8/8/7p/1K4P1/3R4 w - - 100 70").fifty());
}

// A move that mates ends the game even when it also completes the hundredth
// quiet ply: the mate goes before the fifty-move rule, with or without the
// mate test, made and foretold. A check that is no mate, or a stalemate, on
// that ply draws. A promotion is a pawn move: the count starts again, and its
// mate is found by the mate test alone, as every other mate is.
TEST(Status, MateOnTheHundredthPlyGoesBeforeTheFiftyMoveRule)
{
    const struct {
        const char* what;
        const char* fen;
        const char* last;
        int status;      // without the mate test
        int mate_tested; // with it
    } rows[] = {
        {"White's rook", "7k/R7/6K1/8/8/8/8/8 w - - 99 80", "a7a8", CHECKMATE, CHECKMATE},
        {"Black's rook", "8/8/8/8/8/6k1/r7/7K b - - 99 80", "a2a1", CHECKMATE, CHECKMATE},
        {"White castles", "2rkr3/2p1p3/8/8/8/8/8/R3K3 w Q - 99 80", "e1c1", CHECKMATE, CHECKMATE},
        {"Black castles", "r3k3/8/8/8/8/8/2P1P3/2RKR3 b q - 99 80", "e8c8", CHECKMATE, CHECKMATE},
        {"a promotion", "7k/P7/6K1/8/8/8/8/8 w - - 99 80", "a7a8q", IN_PROGRESS, CHECKMATE},
        {"a check with a way out", "7k/8/5K2/8/8/8/8/R7 w - - 99 80", "a1a8", FIFTY_MOVE,
         FIFTY_MOVE},
        {"a stalemate", "7k/8/6K1/8/8/8/8/5Q2 w - - 99 80", "f1f7", FIFTY_MOVE, STALEMATE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        board b = from_fen(r.fen);
        move last = mv(r.last);
        if (r.last[4] == 'q')
            last.promo = QUEEN;
        int evaluation = 0;
        EXPECT_EQ(b.status_after(last, &evaluation), r.status);
        b.make(last);
        EXPECT_EQ(b.get_status(false), r.status);
        EXPECT_EQ(b.get_status(true), r.mate_tested);
        EXPECT_EQ(b.get_halfmove_clock(), r.last[4] == 'q' ? 0 : 100);
    }
}
