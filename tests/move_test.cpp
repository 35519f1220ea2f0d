// SPDX-License-Identifier: GPL-3.0-or-later
// The move word's layout and identity, and the bit utilities of the board.
#include <bit>
#include <gtest/gtest.h>

#include "board.h"

TEST(Move, CoordinatesPackIntoTheLowFifteenBits)
{
    move e2e4 = make_move(4, 1, 4, 3);
    // From file 4, rank 1 to file 4, rank 3 packs as 4 + (1 << 3) + (4 << 6) + (3 << 9) = 1804,
    // which is 0x70C. The mask keeps bit 15 too, so that bit must be zero.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(e2e4) & 0xFFFF, 0x70Cu);
    move promotion = make_move(0, 6, 1, 7, QUEEN);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(promotion) & 0x7FFF,
              0u | 6 << 3 | 1 << 6 | 7 << 9 | 4 << 12);
}

TEST(Move, ValueIsSignedSixteenBitsInTheHighHalf)
{
    move m = make_move(4, 1, 4, 3);
    m.value = -12140;
    EXPECT_EQ(m.value, -12140);
    // In sixteen bits -12140 is 65536 - 12140 = 53396, or 0xD094. The next check shows that the
    // sign does not spill into the coordinates.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(m) >> 16, static_cast<std::uint16_t>(-12140));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(m) & 0xFFFF, 0x70Cu);
}

TEST(Move, EqualityIgnoresTheValue)
{
    move a = make_move(6, 0, 5, 2);
    move b = a;
    b.value = 300;
    EXPECT_EQ(a, b);
    // The promotion piece is part of a move's identity, unlike its value.
    EXPECT_FALSE(a == make_move(6, 0, 5, 2, KNIGHT));
}

TEST(Move, NullMoveIsAllZeroSquaresAndNoPromotion)
{
    // A value does not stop a move from being null, but a promotion piece does, even with all
    // squares zero.
    move with_value{};
    with_value.value = 77;
    EXPECT_TRUE(with_value.is_null());
    EXPECT_FALSE(make_move(0, 0, 0, 0, QUEEN).is_null());
}

TEST(BitUtilities, CountAndLowestBit)
{
    // find64 is the place of the lowest set bit counted from one, leaving 0 free to mean an empty
    // word: bits 5 and 40 give 6.
    struct row {
        std::uint64_t word;
        int count, find64;
    };
    const row rows[] = {
        {0, 0, 0},
        {1, 1, 1},
        {~0ull, 64, 1},
        {1ull << 63, 1, 64},
        {(1ull << 5) | (1ull << 40), 2, 6},
    };
    for (const row& r : rows) {
        EXPECT_EQ(board::count(r.word), r.count) << r.word;
        EXPECT_EQ(board::find_64(static_cast<long long>(r.word)), r.find64) << r.word;
    }
    EXPECT_EQ(board::find_32(0x80000000u), 32);
    EXPECT_EQ(board::find_32(0x10000u), 17);
    EXPECT_EQ(board::find_32(6u), 2);
    EXPECT_EQ(board::find_32(0u), 0);
}

TEST(MoveList, FrontAndBackKeepTheirOrder)
{
    move_list list;
    list.push_back(make_move(0, 1, 0, 2));
    list.push_front(make_move(1, 1, 1, 2));
    // Each push_front goes before the earlier ones, so the second one ends up at index 0.
    list.push_front(make_move(2, 1, 2, 2));
    list.push_back(make_move(3, 1, 3, 2));
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0], make_move(2, 1, 2, 2));
    EXPECT_EQ(list[1], make_move(1, 1, 1, 2));
    EXPECT_EQ(list[2], make_move(0, 1, 0, 2));
    EXPECT_EQ(list[3], make_move(3, 1, 3, 2));
    list.clear();
    EXPECT_TRUE(list.empty());
}
