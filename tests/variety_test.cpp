// SPDX-License-Identifier: GPL-3.0-or-later
// Variety: the search plays one of the root moves that score as well as the
// best at its last depth, each with the same chance, and leaves every depth's
// score and every later depth's search as they are without it.
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "judge.h"
#include "layout.h"
#include "random.h"
#include "search.h"
#include "table.h"

namespace
{

// Each depth's score and first move, as the search reports them.
class depth_recorder : public search_output
{
  public:
    struct depth_line {
        int score;
        move first;
    };
    std::vector<depth_line> lines;

    void print_output(const search_report& r) override
    {
        lines.push_back({r.score, r.variation.empty() ? move{} : r.variation[0]});
    }
    void print_result(move, move, std::uint64_t) override {}
};

// Whole searches of positions, as the moves of a game start them: from the
// tables the last one left, or from empty ones; each with its depth limit,
// node limit, root moves and Variety, the stop flags clear before and after.
class searcher
{
  public:
    struct searched {
        std::vector<depth_recorder::depth_line> lines;
        move best;
        std::uint64_t nodes;
    };

    searched run(const char* fen, int depth, bool variety, std::uint64_t node_limit = 0,
                 const std::vector<move>& root_moves = {})
    {
        recorder.lines.clear();
        s.get_board() = from_fen(fen);
        s.set_depth(depth);
        s.set_variety(variety);
        s.set_node_limit(node_limit);
        s.set_root_moves(root_moves);
        set_timeout_flag(false);
        set_depth_flag(false);
        s.iterate(STATUS_THINK);
        set_timeout_flag(false);
        set_depth_flag(false);
        return {recorder.lines, s.get_best(), s.get_nodes()};
    }
    searched run_fresh(const char* fen, int depth, bool variety, std::uint64_t node_limit = 0,
                       const std::vector<move>& root_moves = {})
    {
        t.clear();
        h.clear();
        pawn_table.clear();
        return run(fen, depth, variety, node_limit, root_moves);
    }

  private:
    table t{1};
    history h;
    depth_recorder recorder;
    search s{&t, &h, nullptr, &recorder};

  public:
    searcher() { s.set_output(true); }
};

constexpr const char* initial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The root moves of the position by their text, each with its score at the
// depth: a search of that move alone from empty tables.
std::map<std::string, int> scores_of_moves(searcher& searches, const char* fen, int depth)
{
    board b = from_fen(fen);
    std::map<std::string, int> scores;
    for (const move m : legal_moves(b))
        scores[text_of(m)] = searches.run_fresh(fen, depth, false, 0, {m}).best.value;
    return scores;
}

} // namespace

// Every depth has the score it has without Variety, and the move shown and
// played at each depth scores that much, in middlegames, an ending of many
// equal king moves and the initial position. A node limit far off makes the
// search choose after every depth, so that the tests of each depth run before
// the next depth is searched. They leave no trace: the next search of the
// game, from the tables this one left, visits the nodes it visits after the
// search without Variety.
TEST(Variety, EveryDepthKeepsItsScoreItsMoveScoresItAndTheTablesStayAsTheyWere)
{
    const struct {
        const char* fen;
        int depth;
        const char* next; // the position the game's next search starts from
    } rows[] = {
        {initial, 4, "rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/R1BQKBNR b KQkq - 1 1"},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4,
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 4,
         "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4"},
        {"8/5k2/8/3p4/3P4/8/5K2/8 w - - 0 1", 6, "8/5k2/8/3p4/3P4/8/6K1/8 b - - 1 1"},
    };
    searcher searches;
    int chosen_elsewhere = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fen);
        const auto plain = searches.run_fresh(r.fen, r.depth, false);
        const std::uint64_t plain_next = searches.run(r.next, r.depth, false).nodes;
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            seed_random(seed);
            const auto varied = searches.run_fresh(r.fen, r.depth, true, 1000000000);
            EXPECT_EQ(searches.run(r.next, r.depth, false).nodes, plain_next) << "seed " << seed;
            ASSERT_EQ(varied.lines.size(), plain.lines.size());
            for (std::size_t d = 0; d < plain.lines.size(); ++d) {
                EXPECT_EQ(varied.lines[d].score, plain.lines[d].score) << "depth " << d + 1;
                const move m = varied.lines[d].first;
                if (m == plain.lines[d].first)
                    continue;
                ++chosen_elsewhere;
                EXPECT_EQ(
                    searches.run_fresh(r.fen, static_cast<int>(d + 1), false, 0, {m}).best.value,
                    plain.lines[d].score)
                    << "depth " << d + 1 << " seed " << seed;
            }
            EXPECT_EQ(varied.best, varied.lines.back().first);
            EXPECT_EQ(varied.best.value, plain.best.value);
        }
    }
    // The positions have equal moves at some depths: choices were made.
    EXPECT_GT(chosen_elsewhere, 8);
}

// At depth 1 of the initial position several first moves score alike. Each of
// them, and only they, are played, about equally often; without Variety the
// search plays the same one every time.
TEST(Variety, EachEqualMoveIsPlayedAlikeAndNoOther)
{
    searcher searches;
    const std::map<std::string, int> scores = scores_of_moves(searches, initial, 1);
    int top = -SCORE_INFINITE;
    for (const auto& [m, score] : scores)
        top = std::max(top, score);
    std::map<std::string, int> played;
    for (const auto& [m, score] : scores)
        if (score == top)
            played[m] = 0;
    ASSERT_GE(played.size(), 3u);

    const int draws = 100 * static_cast<int>(played.size());
    for (int i = 0; i < draws; ++i) {
        seed_random(static_cast<std::uint64_t>(i));
        const move m = searches.run_fresh(initial, 1, true).best;
        ASSERT_TRUE(played.count(text_of(m))) << text_of(m);
        EXPECT_EQ(m.value, top);
        ++played[text_of(m)];
    }
    // Each expected 100 times: a chi-square far below what a choice that
    // favours one (the best move half the time, say) gives.
    double chi = 0;
    for (const auto& [m, count] : played)
        chi += (count - 100.0) * (count - 100.0) / 100.0;
    EXPECT_LT(chi, 3.0 * static_cast<double>(played.size()) + 20) << chi;

    const move fixed = searches.run_fresh(initial, 1, false).best;
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        seed_random(seed);
        EXPECT_EQ(searches.run_fresh(initial, 1, false).best, fixed);
    }
}

// Variety off is the search as it always was: the same nodes and moves,
// whatever the generator holds.
TEST(Variety, OffSearchesTheSameNodesWhateverTheSeed)
{
    searcher searches;
    const auto first = searches.run_fresh(initial, 5, false);
    for (std::uint64_t seed : {3u, 77u}) {
        seed_random(seed);
        const auto again = searches.run_fresh(initial, 5, false);
        EXPECT_EQ(again.nodes, first.nodes);
        EXPECT_EQ(again.best, first.best);
    }
}

// With "searchmoves" the choice keeps to the moves listed.
TEST(Variety, KeepsToTheRootMovesAllowed)
{
    searcher searches;
    board b = from_fen(initial);
    const std::vector<move> allowed = {*legal_move(b, "b1a3"), *legal_move(b, "g1h3"),
                                       *legal_move(b, "a2a3")};
    std::map<std::string, int> played;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        seed_random(seed);
        const move m = searches.run_fresh(initial, 1, true, 0, allowed).best;
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), m), allowed.end()) << text_of(m);
        ++played[text_of(m)];
    }
    EXPECT_GE(played.size(), 2u);
}
