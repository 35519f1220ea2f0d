// SPDX-License-Identifier: GPL-3.0-or-later
// The search's scores as the interfaces show them. The search counts in points,
// a pawn 80, and a mate at distance p plies as SCORE_MATE - p; the interfaces
// count in centipawns and give a mate as its distance in moves. Only the shown
// number changes: the search, its table and its node counts keep the points.
#pragma once

#include "search.h"

// A score beyond SCORE_MATE_FOUND is a mate, as the search itself counts it
// when it stops deepening.
constexpr bool is_mate(int score)
{
    return score > SCORE_MATE_FOUND || score < -SCORE_MATE_FOUND;
}

// The distance of a mate score in moves: positive when the side to move mates,
// negative when it is mated. A distance of p plies is p / 2 moves rounded up:
// mate in 1 is p = 1, mated in 1 is p = 2. A score with no distance of its own,
// at or beyond SCORE_MATE (a captured king, SCORE_KING_CAPTURED), shows as the
// nearest mate: mate in 1 for the side ahead, mated now (0) for the side behind.
constexpr int mate_in_moves(int score)
{
    const long long points = score;
    const long long plies = SCORE_MATE - (points < 0 ? -points : points);
    if (score > 0)
        return plies < 1 ? 1 : static_cast<int>((plies + 1) / 2);
    return plies < 0 ? 0 : static_cast<int>(-((plies + 1) / 2));
}

// The score in centipawns: points x 100 / 80, rounded half away from zero.
constexpr int centipawns(int score)
{
    const long long points = score;
    const long long magnitude = ((points < 0 ? -points : points) * 100 + 40) / 80;
    return static_cast<int>(points < 0 ? -magnitude : magnitude);
}

// The score of an xboard thinking line: centipawns, and a mate in N moves as
// 100000 + N, mated in N as -100000 - N.
constexpr int xboard_score(int score)
{
    if (!is_mate(score))
        return centipawns(score);
    const int moves = mate_in_moves(score);
    return score > 0 ? 100000 + moves : -100000 + moves;
}
