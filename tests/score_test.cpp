// SPDX-License-Identifier: GPL-3.0-or-later
// The search's points as the interfaces show them: centipawns rounded half away
// from zero, and mates in moves, on xboard's scale as 100000 + N and -100000 - N.
#include <gtest/gtest.h>

#include "score.h"

namespace
{

struct shown {
    int points;
    bool mate;
    int value; // centipawns, or the mate in moves
    int xboard;
};

constexpr shown cases[] = {
    {0, false, 0, 0},
    {1, false, 1, 1}, // 1.25
    {-1, false, -1, -1},
    {2, false, 3, 3}, // 2.5: half away from zero
    {-2, false, -3, -3},
    {3, false, 4, 4}, // 3.75
    {6, false, 8, 8}, // 7.5
    {-6, false, -8, -8},
    {40, false, 50, 50}, // half a pawn
    {-40, false, -50, -50},
    {80, false, 100, 100}, // a pawn
    {-80, false, -100, -100},
    {SCORE_DRAW, false, 125, 125},
    {-3120, false, -3900, -3900},
    {SCORE_MATE_FOUND, false, 15154, 15154}, // the last score that is not a mate
    {-SCORE_MATE_FOUND, false, -15154, -15154},
    // A mate at distance p scores SCORE_MATE - p for the side that mates.
    {SCORE_MATE - 1, true, 1, 100001},
    {SCORE_MATE - 3, true, 2, 100002},
    {SCORE_MATE - 5, true, 3, 100003},
    {SCORE_MATE_FOUND + 1, true, 8, 100008}, // 16 plies
    {-(SCORE_MATE - 2), true, -1, -100001},
    {-(SCORE_MATE - 4), true, -2, -100002},
    {-(SCORE_MATE - 6), true, -3, -100003},
    {-(SCORE_MATE_FOUND + 1), true, -8, -100008},
    // A distance of the other parity, as a stored score may carry: p / 2 rounded up.
    {SCORE_MATE - 2, true, 1, 100001},
    {-(SCORE_MATE - 3), true, -2, -100002},
    // No distance of their own: the nearest mate.
    {-SCORE_MATE, true, 0, -100000}, // mated at the root
    {SCORE_MATE, true, 1, 100001},
    {SCORE_KING_CAPTURED, true, 1, 100001},
    {-SCORE_KING_CAPTURED, true, 0, -100000},
};

} // namespace

TEST(Score, CentipawnsAndMatesInMovesOnEachScale)
{
    for (const shown& c : cases) {
        SCOPED_TRACE(c.points);
        ASSERT_EQ(is_mate(c.points), c.mate);
        EXPECT_EQ(c.mate ? mate_in_moves(c.points) : centipawns(c.points), c.value);
        EXPECT_EQ(xboard_score(c.points), c.xboard);
    }
}
