// SPDX-License-Identifier: GPL-3.0-or-later
// The search's move order is std::stable_sort's by descending value: highest
// value first, equal values in generation order, whatever the values and
// whichever place of the order is asked for first.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "move_order.h"

namespace
{

// A distinct move for each generation index below 512.
move nth_move(int i)
{
    return make_move(i & 7, (i >> 3) & 7, (i >> 6) & 7, 0, 0);
}

// The moves of a list of that many values, in std::stable_sort's order.
std::vector<move> stable_order(const std::vector<int>& values)
{
    std::vector<int> index(values.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = static_cast<int>(i);
    std::stable_sort(index.begin(), index.end(),
                     [&](int a, int b) { return values[a] > values[b]; });
    std::vector<move> moves;
    for (int i : index)
        moves.push_back(nth_move(i));
    return moves;
}

// The moves in move_order's order, asked for in the order of `asked`.
std::vector<move> picked_order(const std::vector<int>& values, const std::vector<int>& asked)
{
    move_list list;
    // Half the moves at each end, as the generators put them.
    const int count = static_cast<int>(values.size());
    for (int i = count / 2 - 1; i >= 0; --i)
        list.push_front(nth_move(i));
    for (int i = count / 2; i < count; ++i)
        list.push_back(nth_move(i));
    move_order order(list);
    for (int i = 0; i < count; ++i)
        order.set_value(i, values[i]);
    std::vector<move> moves(values.size());
    for (int n : asked)
        moves[n] = order.get(n);
    return moves;
}

std::vector<int> in_turn(std::size_t count)
{
    std::vector<int> asked(count);
    for (std::size_t n = 0; n < count; ++n)
        asked[n] = static_cast<int>(n);
    return asked;
}

} // namespace

TEST(MoveOrder, IsTheStableSortByDescendingValue)
{
    const struct {
        const char* what;
        std::vector<int> values;
    } cases[] = {
        {"no move", {}},
        {"one move", {5}},
        {"all equal", std::vector<int>(37, 7)},
        {"rising", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"falling", {9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"ties apart", {3, 1, 3, 2, 1, 3, 2}},
        {"the hash move among counts", {0, 4, 0, ORDER_HASH_MOVE, 4, 0}},
        {"the ends of 16 bits", {-32768, 32767, 0, -1, 32767, -32768, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(picked_order(c.values, in_turn(c.values.size())), stable_order(c.values));
    }
}

TEST(MoveOrder, RandomListsInAnyOrderOfAsking)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        const int count = static_cast<int>(random() % 2 == 0 ? random() % 8 : random() % 300);
        // Few distinct values give many ties; history counts reach far.
        const int spread = round % 3 == 0 ? 3 : 65536;
        std::vector<int> values(count);
        for (int& v : values)
            v = static_cast<int>(random() % spread) - (spread > 3 ? 32768 : 0);
        std::vector<int> asked = in_turn(values.size());
        if (round % 2)
            std::shuffle(asked.begin(), asked.end(), random);
        ASSERT_EQ(picked_order(values, asked), stable_order(values))
            << "round " << round << ", " << count << " moves";
    }
}
