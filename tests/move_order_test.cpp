// SPDX-License-Identifier: GPL-3.0-or-later
// The search's move order is std::stable_sort's by descending value: highest
// value first, equal values in generation order, whatever the values and
// whichever place of the order is asked for first. The values rank the hash
// move, then captures and promotions, killers and history counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fen.h"
#include "move_order.h"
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

// A move in coordinate text, "e7e8q" with its promotion.
move text_move(const std::string& t)
{
    const int promo = t.size() > 4 ? static_cast<int>(std::string("pnbrqk").find(t[4])) : 0;
    return make_move(t[0] - 'a', t[1] - '1', t[2] - 'a', t[3] - '1', promo);
}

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

// The values that order_value gives, picked by move_order, put the moves of
// real positions in the order of the rule written out above.
TEST(MoveOrder, ValuesOrderHashMoveCapturesKillersThenHistory)
{
    const struct {
        const char* fen;
        const char* hash_move; // or "" for none
        const char* killers;   // stored in this order, the last is the first killer
        const char* counts;    // moves given history counts, the first the highest
    } rows[] = {
        // Captures of every victim, by pawn, knight, bishop, rook, queen and king,
        // with equal victims taken by different movers.
        {"4k3/8/2q1r3/1P1B1n2/2N1Q3/3R1p2/5K2/8 w - - 0 1", "", "", ""},
        // En passant, promotions with and without a capture, and castling.
        {"r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1", "", "a1b1 h1g1", "e1d1 a1a2"},
        // The hash move is a quiet move; killers and counts among the rest.
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "f1b5", "d2d4 f1c4",
         "b1c3 d2d3 h2h3"},
        // The hash move is a capture; a killer that is not a move here.
        {"rnbqkbnr/ppp2ppp/8/3pp3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3", "e4d5", "a7a6 g1f3",
         "f3e5 b1c3"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fen);
        board b;
        std::string error;
        ASSERT_TRUE(set_fen(b, r.fen, error)) << error;
        history h;
        const int distance = 2;
        std::istringstream killers(r.killers), counts(r.counts);
        for (std::string t; killers >> t;)
            h.store_killer(distance, text_move(t));
        int weight = 10;
        for (std::string t; counts >> t; --weight)
            h.store(b.get_whose(), text_move(t), weight);
        const move hash_move = *r.hash_move ? text_move(r.hash_move) : move{};

        move_list list;
        b.generate(list, false, false);
        std::vector<move> generated(list.begin(), list.end());
        // As the search does below the root: the hash move before the
        // others, then the front of the list down to the captures' band, then
        // the quiet moves at its back.
        std::vector<move> picked;
        if (!hash_move.is_null())
            picked.push_back(hash_move);
        move_order order(list);
        const int front = list.front_size();
        for (int i = 0; i < front; ++i)
            order.set_value(i, order_value(b, list[i], hash_move, h, distance));
        for (move m; !(m = order.next(ORDER_CAPTURE)).is_null();)
            if (m != hash_move)
                picked.push_back(m);
        for (int i = front; i < order.size(); ++i) {
            const int value = order_value(b, list[i], hash_move, h, distance);
            EXPECT_TRUE(value < ORDER_CAPTURE || list[i] == hash_move)
                << "a capture at the back: " << reference::text(list[i]);
            order.set_value(i, value);
        }
        for (move m; !(m = order.next()).is_null();)
            if (m != hash_move)
                picked.push_back(m);
        EXPECT_EQ(reference::text(picked),
                  reference::text(reference_order(b, generated, hash_move, h, distance)));
    }
}
