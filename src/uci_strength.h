// SPDX-License-Identifier: GPL-3.0-or-later
// The strength the engine plays at when an interface limits it (the options
// UCI_LimitStrength and UCI_Elo, in both protocols): the Elo of a search capped
// at each fixed depth, and, for every Elo asked for, the two depths that each
// search's cap is drawn from and the chance of the deeper one.
#pragma once

#include <algorithm>
#include <iterator>

#include "uci_strength_mix.h"

// The Elo of searches capped at each depth, [depth - 1], from depth 1 up, as the rating run of
// 2027-01-04 measured them with the engine's book and Variety on, as players have them
// (tools/ladder.sh --pools depth,elo, then --fit, engines of commit ce81120): 2,760 games at
// st=30, the fixed depths each against the next two and, from depth 4, stockfish 15.1 with
// UCI_LimitStrength at UCI_Elo 1350 (and 1500 from depth 6), whose ratings fix the scale, and
// the strength limit at UCI_Elo 500, 800, 1100 and 1400 against the depths around it and the
// anchors. The 95% intervals widen down the chain, from 52 to 84 Elo at depths 5 to 8 to 120 at
// depth 1. Depth 1 rated -86; it is held at 0, inside its interval, so that the range of
// UCI_Elo starts at 0. The mix of uci_strength_mix.h is written from this table by
// tarnwick-strength-mix.
constexpr int depth_elo[] = {0, 379, 785, 1021, 1280, 1404, 1581, 1705};

// The deepest depth the table rates.
constexpr int rated_depths = static_cast<int>(std::size(depth_elo));

constexpr bool is_increasing(const int (&elo)[rated_depths])
{
    for (int d = 1; d < rated_depths; ++d)
        if (elo[d] <= elo[d - 1])
            return false;
    return true;
}
// A deeper search is stronger: each Elo asked for then has one deepest depth.
static_assert(is_increasing(depth_elo), "each depth must rate above the one before");

// The Elo of a search capped at this depth (brought into 1 to rated_depths).
constexpr int elo_of_depth(int depth)
{
    return depth_elo[std::clamp(depth, 1, rated_depths) - 1];
}

// The share of a mix is counted in these parts.
constexpr int share_parts = 10000;

// Searches capped at depth with the chance 1 - deeper / share_parts, and at
// depth + 1 with the chance deeper / share_parts.
struct depth_mix {
    int depth;
    int deeper;
};

// The mix that plays at this Elo in a build capped at cap: the deepest depth,
// at most cap, whose Elo does not exceed elo, mixed with the next depth by the
// share that puts it at elo. An Elo out of the range of the depths up to cap
// is brought into it, so below depth 1's Elo it is depth 1, at or above the
// cap's Elo the cap alone.
constexpr depth_mix mix_for_elo(int elo, int cap)
{
    const int deepest = std::clamp(cap, 1, rated_depths);
    elo = std::clamp(elo, elo_of_depth(1), elo_of_depth(deepest));
    int depth = 1;
    while (depth < deepest && elo_of_depth(depth + 1) <= elo)
        ++depth;
    return {depth, depth < deepest ? deeper_share[elo - mix_first_elo] : 0};
}

// The table of mixes spans the depths' Elos, starts each depth's stretch with
// that depth alone, and rises within it: a higher Elo asked for never plays
// weaker (the share of the deeper depth grows, and at the next depth's Elo the
// mix moves on to the deeper pair).
constexpr bool mixes_rise()
{
    if (mix_first_elo != depth_elo[0] ||
        std::size(deeper_share) !=
            static_cast<std::size_t>(depth_elo[rated_depths - 1] - depth_elo[0] + 1))
        return false;
    for (int elo = depth_elo[0]; elo <= depth_elo[rated_depths - 1]; ++elo) {
        const int share = deeper_share[elo - mix_first_elo];
        const bool starts =
            std::find(std::begin(depth_elo), std::end(depth_elo), elo) != std::end(depth_elo);
        if (starts ? share != 0
                   : share <= deeper_share[elo - 1 - mix_first_elo] || share >= share_parts)
            return false;
    }
    return true;
}
static_assert(mixes_rise(), "write uci_strength_mix.h again with tarnwick-strength-mix");

// The depth cap of one search limited to this Elo in a build capped at cap,
// drawn from the mix for it with the engine's generator.
int draw_strength_depth(int elo, int cap);
