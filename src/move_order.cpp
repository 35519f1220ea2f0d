// SPDX-License-Identifier: GPL-3.0-or-later
// The move picker's stages, and its search for the largest key, chosen once for
// the processor: its signed maximum of four keys at once came with SSE4.1,
// which the portable build cannot assume, and without which the compiler
// compares and blends.
#include "move_order.h"

#include <algorithm>
#include <limits>

namespace
{

// The one body of both scans, compiled into each with its own instructions.
[[gnu::always_inline]] inline int largest_of(const int* keys, int n)
{
    int top = std::numeric_limits<int>::min();
    for (int i = 0; i < n; ++i)
        top = std::max(top, keys[i]);
    return top;
}

int largest_plain(const int* keys, int n)
{
    return largest_of(keys, n);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
[[gnu::target("sse4.1")]] int largest_sse41(const int* keys, int n)
{
    return largest_of(keys, n);
}

largest_key_scan choose_scan()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") ? largest_sse41 : largest_plain;
}
#else
largest_key_scan choose_scan()
{
    return largest_plain;
}
#endif

} // namespace

const largest_key_scan largest_key = choose_scan();

move_picker::move_picker(board& b, const history& counters, const table& t, move hash_move,
                         int distance, bool children_made, std::uint64_t node_room)
    : b(b), counters(counters), t(t), hash(b.get_hash()), hash_move(hash_move), distance(distance),
      children_made(children_made), pick_ahead(children_made && distance != 0), room(node_room),
      first(distance != 0 && !hash_move.is_null() && b.is_pseudo_legal(hash_move) ? hash_move
                                                                                  : move{}),
      stage(first.is_null() ? GENERATE : HASH_MOVE)
{
}

void move_picker::pick_leaves_one_by_one()
{
    order.extend();
    set_values(front);
    floor = 0;
    stage = QUIET;
}

[[gnu::always_inline]] inline move move_picker::take()
{
    move m;
    if (ahead_waiting) {
        ahead_waiting = false;
        m = ahead;
        slot ^= 1;
    } else {
        m = pick();
        if (children_made && !m.is_null())
            work_out(slot, m);
    }
    if (m.is_null())
        return m;
    if (pick_ahead) {
        ahead = pick();
        ahead_waiting = true;
        if (!ahead.is_null())
            work_out(slot ^ 1, ahead);
    }
    ++handed;
    return m;
}

[[gnu::always_inline]] inline move move_picker::pick()
{
    move m;
    do
        m = order.next(floor);
    while (!m.is_null() && m == first);
    return m;
}

[[gnu::always_inline]] inline void move_picker::work_out(int i, move m)
{
    deltas[i] = b.delta(m);
    t.prefetch(hash ^ deltas[i].hash_keys);
}

[[gnu::always_inline]] inline void move_picker::set_values(int from)
{
    for (int i = from; i < order.size(); ++i)
        order.set_value(i, order_value(b, list[i], hash_move, counters, distance));
}

move move_picker::next()
{
    for (;;) {
        switch (stage) {
        case HASH_MOVE:
            stage = GENERATE;
            if (children_made)
                work_out(slot, first);
            ++handed;
            return first;
        case GENERATE:
            // At the root the legal moves, all at once; below it the captures
            // and promotions (and castling, which ranks below them) first.
            b.generate(list, distance == 0, distance != 0);
            order.extend();
            set_values(0);
            stage = distance == 0 ? QUIET : CAPTURES;
            floor = distance == 0 ? 0 : ORDER_CAPTURE;
            continue;
        case CAPTURES:
        case QUIET:
            if (const move m = take(); !m.is_null())
                return m;
            stage = stage == QUIET ? DONE : GENERATE_QUIET;
            continue;
        case GENERATE_QUIET:
            front = list.size();
            b.generate_quiet(list);
            if (!children_made && handed + static_cast<std::uint64_t>(list.size()) < room) {
                stage = LEAVES;
                return move{};
            }
            pick_leaves_one_by_one();
            continue;
        case LEAVES:
        case DONE:
            break;
        }
        return move{};
    }
}
