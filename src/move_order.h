// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which the search tries the moves of a node: the hash move,
// then captures and promotions by what they take, then the killer moves, then
// the quiet moves by their history counts. Each move gets an ordering value,
// and the moves go highest value first, ties in generation order, which is
// the order that std::stable_sort gives by descending value. The picker hands
// a node's moves out in that order, generating them in stages.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>

#include "board.h"
#include "table.h"

// The bands of ordering values, each above every value of the band below.
// History counts stay below HISTORY_LIMIT, so they fit under the killers.
constexpr int ORDER_KILLER = history::HISTORY_LIMIT;
constexpr int ORDER_CAPTURE = 2 * history::HISTORY_LIMIT;
constexpr int ORDER_HASH_MOVE = 3 * history::HISTORY_LIMIT;

// A capture or a promotion ranks by the piece it takes plus the piece it
// makes, the most valuable first (a pawn taken en passant is a pawn, a queen
// made ranks as a queen taken), and among equal ranks the least valuable
// mover first. A quiet move ranks 0.
inline int capture_rank(const board& b, move m)
{
    const int side = b.get_whose();
    const int from = static_cast<int>(m.squares() & 63), to = static_cast<int>(m.squares() >> 6);
    const int mover = b.shape_at(side, from);
    int taken = b.shape_at(side ^ 1, to);
    if (taken < 0 && mover == PAWN && (from & 7) != (to & 7))
        taken = PAWN;
    if (taken < 0 && m.promo == 0)
        return 0;
    const int gain = (taken >= 0 ? board::weight_piece[taken] : 0) +
                     (m.promo ? board::weight_piece[m.promo] : 0);
    return gain * 8 + (KING - mover) + 1;
}
static_assert((board::weight_piece[KING] + board::weight_piece[QUEEN]) * 8 + KING + 1 <
              ORDER_HASH_MOVE - ORDER_CAPTURE);

// The ordering value of a move of the side to move on b, at its distance from
// the root, given the node's hash move (null for none).
inline int order_value(const board& b, move m, move hash_move, const history& counters,
                       int distance)
{
    if (m == hash_move)
        return ORDER_HASH_MOVE;
    if (const int rank = capture_rank(b, m))
        return ORDER_CAPTURE + rank;
    const move* killers = counters.killers(distance);
    if (m == killers[0])
        return ORDER_KILLER + 1;
    if (m == killers[1])
        return ORDER_KILLER;
    return counters.probe(b.get_whose(), m);
}

// The largest of the first n keys: the scan for the processor, chosen at start-up.
using largest_key_scan = int (*)(const int* keys, int n);
extern const largest_key_scan largest_key;

// The moves of a node in the order of a stable sort by value, highest first,
// handed out one at a time. Each key is the value with the generation index
// below it, so no two keys are equal and the largest key left is always the
// stable sort's next move. Most nodes cut off within the first moves, so each
// move is picked when it is needed, by the largest key (a search for a maximum
// that the compiler turns into vector code); a key picked is replaced by one
// below every other, and its move is found by its index. The values may be set
// in stages: a move whose value is not set yet is not picked, so the caller
// picks down to a floor that every move left unset lies below, then sets the
// rest.
class move_order
{
  public:
    explicit move_order(const move_list& list) : list(list), count(list.size())
    {
        for (int i = 0; i < padded(count); ++i)
            keys[i] = picked_key;
    }

    // Sets the value of the move at generation index i, once, before it can
    // be picked; the moves set are those below index `scanned` at least.
    void set_value(int i, int value)
    {
        keys[i] = key(i, value);
        scanned = std::max(scanned, i + 1);
    }
    int size() const { return count; }
    // Takes in the moves added at the back of the list since: their values
    // are set after.
    void extend()
    {
        const int before = count;
        count = list.size();
        for (int i = before; i < padded(count); ++i)
            keys[i] = picked_key;
    }

    // The next move of the order among those whose values are set, or the
    // null move when none is left whose value reaches the floor.
    move next(int floor = 0)
    {
        const int top = largest_key(keys, padded(scanned));
        if (top < key(capacity - 1, floor))
            return move{};
        const int index = capacity - 1 - (top & (capacity - 1));
        keys[index] = picked_key;
        return list[index];
    }

  private:
    static constexpr int capacity = 2 * move_list::half;
    static_assert((capacity & (capacity - 1)) == 0);
    static constexpr int picked_key = std::numeric_limits<int>::min();
    // Values lie in [0, ORDER_HASH_MOVE]: every key is above picked_key.
    static constexpr int key(int i, int value)
    {
        assert(value >= 0 && value <= ORDER_HASH_MOVE);
        return value * capacity + (capacity - 1 - i);
    }
    static_assert(ORDER_HASH_MOVE < std::numeric_limits<int>::max() / capacity);
    // The scan runs over whole groups of four keys.
    static constexpr int padded(int n) { return (n + 3) & ~3; }

    const move_list& list;
    int count;
    int scanned = 0;    // every key set lies below this index
    int keys[capacity]; // [generation index]
};

// The moves of one node in the search's order, handed out one at a time until
// none is left. Below the root the hash move comes first, when this position
// has it among its pseudo-legal moves (the table's move may be another
// position's that shares the key), before any move is generated; then the
// captures and promotions, generated alone; then, once those are used up,
// the quiet moves and castling, which most nodes never reach. At the root the
// moves are the legal ones, generated at once, and the hash move only leads
// them.
//
// Where the node's children are made, each move comes with its delta and its
// child's bucket of the table already fetching; below the root the next move of
// the same stage is picked before the present one is searched, and its bucket
// fetched meanwhile. Where the children are leaves, the quiet moves are
// instead held back whole for the search to score at once (leaves_due), unless
// the node limit could fall among them: every move handed out there is one
// node, so the count is known.
class move_picker
{
  public:
    // node_room: the nodes the search may still count before its limit.
    move_picker(board& b, const history& counters, const table& t, move hash_move, int distance,
                bool children_made, std::uint64_t node_room);
    move_picker(const move_picker&) = delete;
    move_picker& operator=(const move_picker&) = delete;

    // The next move, or the null move when none is left or the quiet leaves
    // are due.
    move next();
    // What the move last handed out does, where the children are made.
    const move_delta& delta() const { return deltas[slot]; }

    // The quiet leaves held back: the moves of the list not handed out are
    // those from quiet_front() on and the castling moves before it, less the
    // hash move played first (null for none).
    bool leaves_due() const { return stage == LEAVES; }
    const move_list& moves() const { return list; }
    int quiet_front() const { return front; }
    move played_first() const { return first; }
    // Hands the quiet leaves held back out one at a time after all.
    void pick_leaves_one_by_one();

  private:
    enum stage_of { HASH_MOVE, GENERATE, CAPTURES, GENERATE_QUIET, QUIET, LEAVES, DONE };

    // The next move of the stage under way, the one picked ahead if any.
    move take();
    // The next move by the order down to the floor, the hash move played first left out.
    move pick();
    void work_out(int i, move m);
    void set_values(int from);

    board& b;
    const history& counters;
    const table& t;
    const std::uint64_t hash;
    const move hash_move;
    const int distance;
    const bool children_made;
    const bool pick_ahead;
    const std::uint64_t room;
    move first;
    stage_of stage;
    int floor = ORDER_CAPTURE;
    int front = 0;
    std::uint64_t handed = 0;
    move_list list;
    move_order order{list};
    // The deltas of the move handed out (deltas[slot]) and of the one picked ahead.
    move_delta deltas[2];
    int slot = 0;
    bool ahead_waiting = false;
    move ahead{};
};
