// SPDX-License-Identifier: GPL-3.0-or-later
// The depth cap of a limited strength for every build's cap, the caps the
// engines are built with and one beyond the table, with the Elo asked for
// taken from the table itself: at each depth's Elo, one below it, between two
// depths, below the first and above the last.
#include <gtest/gtest.h>

#include "uci_strength.h"

TEST(UciStrength, TheDepthIsTheDeepestWithinTheEloAndTheBuildsCap)
{
    for (int cap = 1; cap <= rated_depths + 2; ++cap) {
        SCOPED_TRACE("cap " + std::to_string(cap));
        const int deepest = std::min(cap, rated_depths);
        EXPECT_EQ(depth_for_elo(elo_of_depth(1) - 1, cap), 1);
        EXPECT_EQ(depth_for_elo(0, cap), 1);
        EXPECT_EQ(depth_for_elo(elo_of_depth(rated_depths) + 1, cap), deepest);
        EXPECT_EQ(depth_for_elo(elo_of_depth(cap), cap), deepest);
        for (int d = 1; d <= rated_depths; ++d) {
            SCOPED_TRACE("depth " + std::to_string(d));
            EXPECT_EQ(depth_for_elo(elo_of_depth(d), cap), std::min(d, cap));
            EXPECT_EQ(depth_for_elo(elo_of_depth(d) - 1, cap), std::clamp(d - 1, 1, cap));
            if (d < rated_depths) {
                const int between = (elo_of_depth(d) + elo_of_depth(d + 1)) / 2;
                EXPECT_EQ(depth_for_elo(between, cap), std::min(d, cap));
            }
        }
    }
}
