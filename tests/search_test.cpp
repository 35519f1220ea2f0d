// SPDX-License-Identifier: GPL-3.0-or-later
// The search run on the test thread: scores at the root of ended games, mates,
// the king-capture rule, the stop flags, the depth limit and cap, and the
// principal variation and hint read back from the transposition table.
#include <algorithm>
#include <gtest/gtest.h>

#include "layout.h"
#include "search.h"
#include "table.h"

namespace
{

class Search : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        set_timeout_flag(false);
        set_depth_flag(false);
    }
    void TearDown() override
    {
        set_timeout_flag(false);
        set_depth_flag(false);
    }

    void lay(const char* pieces, int whose) { b.set_position(layout(pieces, whose)); }
    move root(int depth) { return s.minimax(depth, 0, -SCORE_INFINITE, SCORE_INFINITE); }
    move below_root(int depth) { return s.minimax(depth, 1, -SCORE_INFINITE, SCORE_INFINITE); }

    bool is_legal(move m)
    {
        move_list list;
        b.generate(list, true, false);
        return std::find(list.begin(), list.end(), m) != list.end();
    }

    table t{1};
    history h;
    search s{&t, &h, nullptr, nullptr};
    board& b = s.get_board();
};

constexpr const char* scholars_mate_in_one = "e4 e5 Bc4 Nc6 Qh5 Nf6";
constexpr const char* fools_mate_in_one = "f3 e5 g4";

} // namespace

TEST_F(Search, EndedGameAtTheRootScoresWithoutAMove)
{
    const struct {
        const char* moves;  // played from the initial position, or
        const char* pieces; // laid out with the side to move
        int whose, value;
    } rows[] = {
        {"f3 e5 g4 Qh4", nullptr, 0, -SCORE_MATE},
        {nullptr, "Kf7 Qg6 kh8", BLACK, SCORE_DRAW},                 // stalemate
        {nullptr, "Ke1 Nb1 ke8", WHITE, SCORE_DRAW},                 // insufficient material
        {"Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8", nullptr, 0, SCORE_DRAW}, // threefold
    };
    for (const auto& r : rows) {
        for (int depth : {1, 2, 4}) {
            b.set_board();
            if (r.moves)
                ASSERT_TRUE(play(b, r.moves));
            else
                lay(r.pieces, r.whose);
            const move m = root(depth);
            EXPECT_TRUE(m.is_null()) << (r.moves ? r.moves : r.pieces);
            EXPECT_EQ(m.value, r.value) << (r.moves ? r.moves : r.pieces) << " depth " << depth;
        }
        // A whole search finds no move to play and completes no depth.
        s.set_depth(5);
        s.iterate(STATUS_THINK);
        EXPECT_TRUE(s.get_best().is_null());
        EXPECT_EQ(s.get_completed_depth(), 0);
    }
}

TEST_F(Search, DepthZeroIsTheStaticScoreForTheSideToMove)
{
    ASSERT_TRUE(play(b, "e4 d5 exd5"));
    const std::uint64_t before = s.get_nodes();
    const move m = root(0);
    EXPECT_TRUE(m.is_null());
    EXPECT_EQ(m.value, -b.evaluate());
    EXPECT_EQ(m.value, -80 + 20); // Black is a pawn down; White's d-pawns are doubled
    EXPECT_EQ(s.get_nodes(), before + 1);
}

TEST_F(Search, MateInOneIsFoundAtDepthThreeAndEndsTheSearch)
{
    const struct {
        const char* moves;
        move mate;
    } rows[] = {
        {scholars_mate_in_one, make_move(7, 4, 5, 6)}, // Qxf7#
        {fools_mate_in_one, make_move(3, 7, 7, 3)},    // Qh4#
    };
    for (const auto& r : rows) {
        b.set_board();
        ASSERT_TRUE(play(b, r.moves));
        t.clear();
        const move found = s.mtdf(3, 0);
        EXPECT_EQ(found, r.mate) << r.moves;
        EXPECT_EQ(found.value, SCORE_MATE - 1);

        t.clear();
        s.set_depth(16);
        s.iterate(STATUS_THINK);
        EXPECT_EQ(s.get_completed_depth(), 3) << r.moves;
        EXPECT_EQ(s.get_best(), r.mate);
        EXPECT_EQ(s.get_best().value, 12139);
        // The line ends where the game does, so there is no reply to offer.
        ASSERT_EQ(s.get_variation().size(), 1u);
        EXPECT_EQ(s.get_variation()[0], r.mate);
        EXPECT_TRUE(s.get_hint().is_null());
        EXPECT_FALSE(timeout_flag.load());
    }
}

TEST_F(Search, MoveThatLetsTheKingBeTakenIsNeverBest)
{
    // The knight on d2 is pinned; taking the queen would let Bxe1 follow.
    lay("Ke1 Nd2 kh8 bb4 qb3", WHITE);
    const move takes_queen = make_move(3, 1, 1, 2);
    // With no depth left below it the capture looks like a queen won ...
    EXPECT_EQ(below_root(1), takes_queen);
    // ... and it is searched first from here on, as the stored move, yet never chosen.
    for (int depth : {2, 3, 4}) {
        const move m = below_root(depth);
        EXPECT_NE(m, takes_queen) << depth;
        EXPECT_NE(m.value, -SCORE_KING_CAPTURED);
        EXPECT_EQ(m.x1, 4u) << "only the king may move";
    }
    s.set_depth(4);
    s.iterate(STATUS_THINK);
    EXPECT_NE(s.get_best(), takes_queen);
    EXPECT_TRUE(is_legal(s.get_best()));
}

TEST_F(Search, NodeWhoseEveryMoveLetsTheKingBeTakenIsMateOrStalemate)
{
    // Below the root the moves are pseudo-legal, so the king's moves into
    // attack are searched first and must all be passed over.
    const struct {
        const char* pieces;
        int value;
    } rows[] = {
        {"Kf7 Qg6 kh8", SCORE_DRAW},             // stalemate
        {"Kf7 Qg7 Ra1 kh8", 1 - SCORE_MATE},     // mate, one ply from the root
        {"Kf1 Ra8 kh8 pg7 ph7", 1 - SCORE_MATE}, // back rank
    };
    for (const auto& r : rows) {
        lay(r.pieces, BLACK);
        t.clear();
        const move m = below_root(2);
        EXPECT_TRUE(m.is_null()) << r.pieces;
        EXPECT_EQ(m.value, r.value) << r.pieces;
    }
}

TEST_F(Search, RootIsAlwaysSearchedNotAnsweredFromTheTable)
{
    ASSERT_TRUE(play(b, "e4 e5 Nf3 Nc6"));
    const move first = root(3);
    const std::uint64_t before = s.get_nodes();
    const move again = root(3);
    EXPECT_GT(s.get_nodes(), before + 1);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(is_legal(again));
}

TEST_F(Search, NothingIsStoredOnceBothStopFlagsAreSet)
{
    set_timeout_flag(true);
    set_depth_flag(true);
    const std::uint64_t nodes = s.get_nodes();
    const move unmoved = s.mtdf(3, 57);
    EXPECT_TRUE(unmoved.is_null());
    EXPECT_EQ(unmoved.value, 57);
    EXPECT_EQ(s.get_nodes(), nodes);

    below_root(3);
    EXPECT_GT(s.get_nodes(), nodes);
    move_list list;
    b.generate(list, true, false);
    auto stored_anything = [&] {
        move m;
        bool found = t.probe(b.get_hash(), 0, BOUND_EXACT, &m) || !m.is_null();
        for (move r : list) {
            found = found || h.probe(false, r) != 0 || h.probe(true, r) != 0;
            b.make(r);
            found = found || t.probe(b.get_hash(), 0, BOUND_EXACT, &m) || !m.is_null();
            b.unmake();
        }
        return found;
    };
    EXPECT_FALSE(stored_anything());

    // One flag alone stops nothing.
    set_timeout_flag(false);
    below_root(3);
    EXPECT_TRUE(stored_anything());
}

TEST_F(Search, DepthLimitAndBuildCapEndTheSearch)
{
    state s0 = layout("Ke1 Ra1 ke8", WHITE);
    s0.castle[WHITE][0] = s0.castle[WHITE][1] = s0.castle[BLACK][0] = s0.castle[BLACK][1] = 1;
    b.set_position(s0);

    s.set_depth(3);
    s.iterate(STATUS_THINK);
    EXPECT_EQ(s.get_completed_depth(), 3);
    EXPECT_TRUE(depth_flag.load());
    EXPECT_FALSE(timeout_flag.load());

    SetUp();
    s.set_depth(16);
    s.iterate(STATUS_THINK);
    EXPECT_EQ(s.get_completed_depth(), max_iteration_depth);
    EXPECT_TRUE(timeout_flag.load());

    SetUp();
    s.set_depth(0);
    s.iterate(STATUS_THINK);
    EXPECT_EQ(s.get_completed_depth(), 1);
    EXPECT_TRUE(is_legal(s.get_best()));
}

TEST_F(Search, StopRequestWaitsForDepthTwo)
{
    // A stop requested before the search starts still lets depths 1 and 2 finish.
    ASSERT_TRUE(play(b, "e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6"));
    set_timeout_flag(true);
    s.set_depth(16);
    s.iterate(STATUS_THINK);
    EXPECT_EQ(s.get_completed_depth(), 2);
    EXPECT_TRUE(is_legal(s.get_best()));
}

TEST_F(Search, VariationIsALegalLineAndGivesTheHint)
{
    ASSERT_TRUE(play(b, "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7"));
    const std::uint64_t root_hash = b.get_hash();
    // Deeper searches first: their entries would carry the line past a lower limit.
    for (int limit : {4, 2, 1}) {
        for (int status : {STATUS_THINK, STATUS_PONDER}) {
            SetUp();
            s.set_depth(limit);
            s.iterate(status);
            const std::vector<move> line = s.get_variation();
            ASSERT_FALSE(line.empty());
            EXPECT_LE(line.size(), static_cast<std::size_t>(limit));
            EXPECT_EQ(line[0], s.get_best());
            EXPECT_EQ(b.get_hash(), root_hash) << "the walk returns to the root";

            const move expected_hint = status == STATUS_PONDER ? line[0]
                                       : line.size() >= 2      ? line[1]
                                                               : move{};
            EXPECT_EQ(s.get_hint(), expected_hint) << limit << " " << status;
            EXPECT_EQ(s.get_hint().is_null(), expected_hint.is_null());

            int made = 0;
            for (move m : line) {
                EXPECT_TRUE(is_legal(m)) << limit << " ply " << made;
                b.make(m);
                ++made;
            }
            for (; made > 0; --made)
                b.unmake();
        }
    }
}

TEST_F(Search, SameSearchFromFreshTablesVisitsTheSameNodes)
{
    ASSERT_TRUE(play(b, "d4 Nf6 c4 e6 Nc3 Bb4 e3 O-O Bd3 d5 Nf3 c5"));
    s.set_depth(4);
    s.iterate(STATUS_THINK);
    const std::uint64_t nodes = s.get_nodes();
    const move best = s.get_best();
    EXPECT_GT(nodes, 100u);

    t.clear();
    h.clear();
    SetUp();
    s.iterate(STATUS_THINK);
    EXPECT_EQ(s.get_nodes(), nodes);
    EXPECT_EQ(s.get_best(), best);
    EXPECT_EQ(s.get_best().value, best.value);
}
