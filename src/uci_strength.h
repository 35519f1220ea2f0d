// SPDX-License-Identifier: GPL-3.0-or-later
// The strength the engine plays at when an interface limits it (UCI's
// UCI_LimitStrength and UCI_Elo): the Elo of a search capped at each fixed
// depth, and the depth cap that plays at most at an Elo asked for.
#pragma once

#include <algorithm>
#include <iterator>

// The Elo of searches capped at each depth, [depth - 1], from depth 1 up, as the rating run of
// 2027-01-01 measured them (tools/ladder.sh --pools depth, engines of commit c12c56b): 1,540
// games at st=30 with the depth fixed, each depth against the next two, depths 4 to 8 against
// stockfish 15.1 with UCI_LimitStrength at UCI_Elo 1350 and depths 6 to 8 at 1500 as well (at
// tc=0/5+0.05), whose ratings fix the scale. The 95% intervals widen down the chain, from about
// 65 Elo at depths 5 to 8 to 118 at depth 1.
constexpr int depth_elo[] = {275, 504, 838, 1067, 1287, 1403, 1508, 1631};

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

// The depth cap of a search limited to this Elo in a build capped at cap: the
// deepest depth, at most cap, whose Elo does not exceed elo; 1 when even
// depth 1's does.
constexpr int depth_for_elo(int elo, int cap)
{
    int depth = 1;
    for (int d = 2; d <= std::min(cap, rated_depths); ++d)
        if (elo_of_depth(d) <= elo)
            depth = d;
    return depth;
}
