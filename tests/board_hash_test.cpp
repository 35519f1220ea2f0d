// SPDX-License-Identifier: GPL-3.0-or-later
// The hash keys: 64-bit SplitMix64 draws in a fixed order, so one seed gives
// the same keys, the same searches and the same node counts on every platform.
#include <gtest/gtest.h>

#include "board.h"

// This process never seeds the keys, so they are the draws from state 0. The
// figures are SplitMix64's published outputs for that state.
TEST(Keys, AreTheGeneratorsDrawsInTheirFixedOrder)
{
    board b;
    struct row {
        const char* what;
        std::uint64_t key, expected;
    };
    const row rows[] = {
        {"first draw: white pawn a1", key_piece[WHITE][PAWN][0][0], 0xe220a8397b1dcdafull},
        {"second: white pawn b1", key_piece[WHITE][PAWN][1][0], 0x6e789e6aa1b965f4ull},
        {"ninth: white pawn a2", key_piece[WHITE][PAWN][0][1], 0x3ee5789041c98ac3ull},
        {"after White's castling keys: black pawn a1", key_piece[BLACK][PAWN][0][0],
         0xe10e043370f4ce5full},
        {"no en-passant file", key_no_en_passant, 0xcc5d77cdfdf2f139ull},
        {"last draw: side to move", key_whose, 0xf70f6fc08fbc6cd2ull},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.key, r.expected) << r.what;
}
