// SPDX-License-Identifier: GPL-3.0-or-later
// Perft to the full depths of the reference suite, and past 32 bits.
#include <gtest/gtest.h>

#include "board.h"
#include "fen.h"
#include "perft_suite.h"

TEST(PerftSlow, ReferenceSuiteToFullDepth)
{
    std::vector<perft_case> cases = perft_suite(~0ull);
    ASSERT_FALSE(cases.empty());
    for (const perft_case& c : cases) {
        board b;
        std::string error;
        ASSERT_TRUE(set_fen(b, c.fen, error)) << error;
        EXPECT_EQ(b.perft(c.depth), c.count) << c.fen << " depth " << c.depth;
    }
}

TEST(PerftSlow, InitialPositionDepthSevenNeedsSixtyFourBits)
{
    board b;
    EXPECT_EQ(b.perft(7), 3195901860ull);
}
