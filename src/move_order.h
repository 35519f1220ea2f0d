// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which the search tries the moves of a node: by an ordering
// value, highest first, ties in generation order, which is the order that
// std::stable_sort gives by descending value. Values count in 16 bits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "board.h"

// The hash move's ordering value, among the history counts of the other moves
// (taken to 16 bits, as every value is): a mate's score.
constexpr int ORDER_HASH_MOVE = SCORE_MATE;

// The moves of a node in the order of a stable sort by value, highest first,
// handed out one at a time. Each key is the value with the generation index
// below it, so no two keys are equal and the largest key left is always the
// stable sort's next move. Most nodes cut off within the first moves, so each
// move is picked when it is needed, by the largest key of the whole list (a
// search for a maximum that the compiler turns into vector code); a key picked
// is replaced by one below every other, and its move is found by its index.
class move_order
{
  public:
    explicit move_order(const move_list& list) : list(list), count(list.size())
    {
        for (int i = count; i < padded(count); ++i)
            keys[i] = picked_key;
    }

    // Sets the value of the move at generation index i, each once, before the
    // first get. The largest key is kept as the values are set: it is the
    // first move.
    void set_value(int i, int value)
    {
        keys[i] = key(i, value);
        first = std::max(first, keys[i]);
    }
    int size() const { return count; }

    // The n-th move of the order, n below size(); the values are all set.
    move get(int n)
    {
        for (; picked <= n; ++picked) {
            int top = picked == 0 ? first : picked_key;
            if (picked > 0)
                for (int i = 0; i < padded(count); ++i)
                    top = std::max(top, keys[i]);
            const int index = capacity - 1 - (top & (capacity - 1));
            keys[index] = picked_key;
            order[picked] = static_cast<std::int16_t>(index);
        }
        return list[order[n]];
    }

  private:
    static constexpr int capacity = 2 * move_list::half;
    static_assert((capacity & (capacity - 1)) == 0);
    static constexpr int picked_key = std::numeric_limits<int>::min();
    static constexpr int key(int i, int value)
    {
        return static_cast<std::int16_t>(value) * capacity + (capacity - 1 - i);
    }
    // The scan runs over whole groups of four keys.
    static constexpr int padded(int n) { return (n + 3) & ~3; }

    const move_list& list;
    int count;
    int picked = 0;               // order[0 .. picked - 1] are known
    int first = picked_key;       // the largest key set
    int keys[capacity];           // [generation index]
    std::int16_t order[capacity]; // [place in the order]: generation index
};
