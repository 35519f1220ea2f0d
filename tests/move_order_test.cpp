// SPDX-License-Identifier: GPL-3.0-or-later
// The search's move order is std::stable_sort's by descending value: highest
// value first, equal values in generation order, whatever the values and
// whichever place of the order is asked for first. The picker hands out the
// hash move, then captures and promotions, killers and history counts, in
// stages that make the order of one full generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fen.h"
#include "layout.h"
#include "move_order.h"
#include "perft_suite.h"
#include "reference_rules.h"

namespace
{

// A distinct move for each generation index below 512, never the null move.
move nth_move(int i)
{
    return make_move(i & 7, (i >> 3) & 7, (i >> 6) & 7, 1, 0);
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

// The moves in move_order's order: the values of the moves from index `staged`
// on are set only once every move picked above the floor is out, as the search
// sets its quiet moves' values (the floor must lie above all of those).
std::vector<move> picked_order(const std::vector<int>& values, int staged = -1, int floor = 0)
{
    move_list list;
    // Half the moves at each end, as the generators put them.
    const int count = static_cast<int>(values.size());
    for (int i = count / 2 - 1; i >= 0; --i)
        list.push_front(nth_move(i));
    for (int i = count / 2; i < count; ++i)
        list.push_back(nth_move(i));
    move_order order(list);
    const int first = staged < 0 ? count : staged;
    for (int i = 0; i < first; ++i)
        order.set_value(i, values[i]);
    std::vector<move> moves;
    for (move m; !(m = order.next(first < count ? floor : 0)).is_null();)
        moves.push_back(m);
    for (int i = first; i < count; ++i)
        order.set_value(i, values[i]);
    for (move m; !(m = order.next()).is_null();)
        moves.push_back(m);
    return moves;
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
        {"the ends of the range", {0, ORDER_HASH_MOVE, 0, 1, ORDER_HASH_MOVE, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(picked_order(c.values), stable_order(c.values));
    }
}

// Random lists, with the values of the moves from some index on set in a
// second stage, every one of them below the first stage's floor.
TEST(MoveOrder, RandomListsPickedInOneOrTwoStages)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        const int count = static_cast<int>(random() % 2 == 0 ? random() % 8 : random() % 300);
        // Few distinct values give many ties; the bands reach far.
        const int spread = round % 3 == 0 ? 3 : ORDER_HASH_MOVE + 1;
        std::vector<int> values(count);
        for (int& v : values)
            v = static_cast<int>(random() % spread);
        ASSERT_EQ(picked_order(values), stable_order(values))
            << "round " << round << ", " << count << " moves";
        // Two stages: the later moves' values lie below the floor.
        const int staged = count > 0 ? static_cast<int>(random() % (count + 1)) : 0;
        const int floor = spread / 2 + 1;
        for (int i = staged; i < count; ++i)
            values[i] %= floor;
        ASSERT_EQ(picked_order(values, staged, floor), stable_order(values))
            << "round " << round << ", " << count << " moves, staged from " << staged;
    }
}

namespace
{

// What a move does, read from the position by the test's own rules.
struct kind {
    bool capture_or_promotion;
    int gain;  // the piece taken plus the piece made, in points
    int mover; // its shape
};

kind kind_of(const state& s, move m)
{
    const reference::piece_at mover = reference::at(s, m.x1, m.y1);
    const reference::piece_at victim = reference::at(s, m.x2, m.y2);
    int taken = victim.colour == -1 ? -1 : victim.shape;
    if (taken == -1 && mover.shape == PAWN && m.x1 != m.x2)
        taken = PAWN; // en passant
    const int gain = (taken >= 0 ? board::weight_piece[taken] : 0) +
                     (m.promo ? board::weight_piece[m.promo] : 0);
    return {taken >= 0 || m.promo != 0, gain, mover.shape};
}

// The search's order written as a comparison: the hash move; then captures and
// promotions, the larger gain first and the cheaper mover among equals; then
// the first killer, the second; then the larger history count. Ties in
// generation order, by the stable sort.
std::vector<move> reference_order(const board& b, const std::vector<move>& generated,
                                  move hash_move, const history& h, int distance)
{
    const state& s = b.get_state();
    auto band = [&](move m) {
        if (m == hash_move)
            return 3;
        if (kind_of(s, m).capture_or_promotion)
            return 2;
        return m == h.killers(distance)[0] || m == h.killers(distance)[1] ? 1 : 0;
    };
    std::vector<move> sorted = generated;
    std::stable_sort(sorted.begin(), sorted.end(), [&](move x, move y) {
        if (band(x) != band(y))
            return band(x) > band(y);
        if (band(x) == 2) {
            const kind kx = kind_of(s, x), ky = kind_of(s, y);
            if (kx.gain != ky.gain)
                return kx.gain > ky.gain;
            return kx.mover < ky.mover;
        }
        if (band(x) == 1)
            return x == h.killers(distance)[0] && y != x;
        return band(x) == 0 && h.probe(s.whose, x) > h.probe(s.whose, y);
    });
    return sorted;
}

} // namespace

namespace
{

// Every move the picker hands out, in order. Where it holds the quiet leaves
// back, held_at is the number handed out before, and the rest are then
// picked one by one; -1 when it does not.
std::vector<move> picked_moves(move_picker& picker, board& b, bool children_made, int* held_at)
{
    std::vector<move> moves;
    *held_at = -1;
    for (;;) {
        const move m = picker.next();
        if (m.is_null()) {
            if (!picker.leaves_due())
                return moves;
            EXPECT_EQ(*held_at, -1) << "the leaves held back twice";
            *held_at = static_cast<int>(moves.size());
            picker.pick_leaves_one_by_one();
            continue;
        }
        if (children_made) {
            EXPECT_EQ(picker.delta().hash_keys, b.delta(m).hash_keys) << reference::text(m);
        }
        moves.push_back(m);
    }
}

} // namespace

// The picker hands out the moves of one full generation (the legal ones at the
// root) in the order of the rule written out above, the hash move first where
// the position has it: at the root and two plies into the perft suite's
// positions, with killers and counts of the node's own moves and a hash move
// that is one of them, a move of another position or none. Where the children
// are leaves and the node limit is far, it holds back exactly the moves after
// the hash move and the captures; with the limit near it picks them one by one.
TEST(MoveOrder, PickerHandsOutOneGenerationInTheOrderOfTheRule)
{
    std::mt19937 random(30);
    table t(1);
    int nodes = 0, hash_moves_played = 0, held = 0;
    auto compare = [&](board& b, int distance) {
        move_list full;
        b.generate(full, distance == 0, false);
        if (full.empty())
            return;
        std::vector<move> generated(full.begin(), full.end());
        history h;
        for (int k = 0; k < 3; ++k)
            h.store_killer(distance, full[static_cast<int>(random() % full.size())]);
        for (move m : full)
            if (random() % 3 == 0)
                h.store(b.get_whose(), m, static_cast<int>(random() % 6));
        const int pick = static_cast<int>(random() % 4);
        // One of the node's moves; another position's (a2a4 where it is no
        // move here, a bishop's step or a castling); none.
        const move hash_move = pick == 0   ? move{}
                               : pick == 1 ? make_move(0, 1, 0, 3)
                               : pick == 2 ? make_move(4, 0, 6, 0)
                                           : full[static_cast<int>(random() % full.size())];
        const std::vector<move> expected = reference_order(b, generated, hash_move, h, distance);
        const bool hash_first =
            std::find(generated.begin(), generated.end(), hash_move) != generated.end();
        const int leading =
            static_cast<int>(std::count_if(expected.begin(), expected.end(), [&](move m) {
                return (m == hash_move && distance != 0) ||
                       kind_of(b.get_state(), m).capture_or_promotion;
            }));
        for (const bool children_made : {true, false})
            for (const std::uint64_t room : {std::uint64_t{0}, UINT64_MAX}) {
                SCOPED_TRACE(write_fen(b) + " hash move " + reference::text(hash_move) +
                             (children_made ? ", children made" : ", leaf children") +
                             (room ? "" : ", no room"));
                move_picker picker(b, h, t, hash_move, distance, children_made, room);
                int held_at;
                const std::vector<move> picked = picked_moves(picker, b, children_made, &held_at);
                ASSERT_EQ(reference::text(picked), reference::text(expected));
                const bool holds = distance != 0 && !children_made && room != 0;
                EXPECT_EQ(held_at, holds ? leading : -1);
                held += held_at >= 0;
            }
        ++nodes;
        hash_moves_played += hash_first && distance != 0;
    };
    for (const std::string& fen : perft_suite_positions()) {
        board b = from_fen(fen);
        compare(b, 0);
        move_list first;
        b.generate(first, false, false);
        for (move m : first) {
            b.make(m);
            move_list second;
            b.generate(second, false, false);
            for (move r : second) {
                b.make(r);
                compare(b, 2);
                b.unmake();
            }
            b.unmake();
        }
    }
    EXPECT_GT(nodes, 1000);
    EXPECT_GT(hash_moves_played, nodes / 8);
    EXPECT_GT(held, nodes / 8);
}
