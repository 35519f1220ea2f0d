// SPDX-License-Identifier: GPL-3.0-or-later
// What a depth means: the search, with its table, its move order and its
// zero-width passes, gives each depth the value that a plain minimax over the
// same node rules gives, written here without a table, an order or a window.
#include <gtest/gtest.h>

#include "layout.h"
#include "search.h"
#include "table.h"

namespace
{

// The node rules: the leaves score as the search's do (the evaluation turned
// to the side to move, a draw, a king lost or about to be taken, a mate that
// the fifty-move rule gives way to); below the root the moves are
// pseudo-legal and a move whose reply takes the king is passed over; no move
// left is mate, scored by its distance, or stalemate.
int plain_minimax(board& b, int depth, int distance)
{
    switch (b.get_status(false)) {
    case KING_MISSING:
        return -SCORE_KING_CAPTURED;
    case KING_EXPOSED:
        return SCORE_KING_CAPTURED;
    case CHECKMATE:
        return distance - SCORE_MATE;
    case IN_PROGRESS:
        if (depth <= 0)
            return -b.evaluate();
        break;
    default:
        return SCORE_DRAW;
    }
    move_list list;
    b.generate(list, distance == 0, false);
    int best = -SCORE_INFINITE;
    for (move m : list) {
        b.make(m);
        const int s = -plain_minimax(b, depth - 1, distance + 1);
        b.unmake();
        if (s != -SCORE_KING_CAPTURED)
            best = std::max(best, s);
    }
    if (best == -SCORE_INFINITE)
        return b.check() ? distance - SCORE_MATE : SCORE_DRAW;
    return best;
}

} // namespace

TEST(SearchValue, EveryDepthHasThePlainMinimaxValue)
{
    const struct {
        const char* what;
        const char* fen;
        const char* moves; // played first, so that the game has a history
    } rows[] = {
        {"mate in one, the queen guarded by the king", "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", ""},
        {"mate in one for Black", "1q6/8/8/8/8/2k5/8/K7 b - - 0 1", ""},
        {"mate in two, rook and king", "7k/8/6K1/8/8/8/8/R7 w - - 0 1", ""},
        {"mate in three, two rooks", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", ""},
        {"back-rank mate against a defender", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", ""},
        {"stalemate trap: the queen must not take", "7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", ""},
        {"a rook to give away for stalemate", "k7/2Q5/1K6/8/8/8/8/7r b - - 0 1", ""},
        {"promotions, with and without a capture", "1n4k1/P7/8/8/8/8/6p1/4K2R w K - 0 1", ""},
        {"en passant", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", ""},
        {"a pinned piece and a king that must step", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", ""},
        {"a repetition within reach", "6k1/8/8/8/8/8/r7/4K2R w - - 0 1",
         "e1d1 g8h8 d1e1 h8g8 e1d1 g8h8 d1e1"},
        {"fifty moves about to run out", "7k/8/8/8/8/8/6q1/K7 b - - 97 80", ""},
        {"a mate on the hundredth ply", "7k/R7/6K1/8/8/8/8/8 w - - 99 80", ""},
        {"a mate on the hundredth ply two moves ahead", "7k/R7/6K1/8/8/8/8/8 w - - 97 80", ""},
        {"a mate by castling on the hundredth ply", "r3k3/8/8/8/8/8/2P1P3/2RKR3 b q - 99 80", ""},
        {"the initial position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
        {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        table t(1);
        history h;
        search s(&t, &h, nullptr, nullptr);
        set_timeout_flag(false);
        set_depth_flag(false);
        s.get_board() = from_fen(r.fen);
        ASSERT_TRUE(play(s.get_board(), r.moves));
        board plain = s.get_board();
        const int deepest = r.fen[0] == 'r' ? 3 : 4;
        // One table through the depths, as a whole search keeps it.
        for (int depth = 1; depth <= deepest; ++depth) {
            const move found = s.mtdf(depth, 0);
            EXPECT_EQ(found.value, plain_minimax(plain, depth, 0)) << "depth " << depth;
        }
    }
}
