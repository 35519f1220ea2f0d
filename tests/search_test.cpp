// SPDX-License-Identifier: GPL-3.0-or-later
// The search run on the test thread: scores at the root of ended games, mates,
// the king-capture rule, the stop flags, the depth limit and cap, and the
// principal variation and hint read back from the transposition table.
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "layout.h"
#include "perft_suite.h"
#include "search.h"
#include "stop_flags.h"
#include "table.h"

namespace
{

class Search : public stop_flags_cleared
{
  protected:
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

// The mating queen stands beside the king, guarded only by the other king:
// the only reply, taking her, leaves bare kings, and must count as illegal
// rather than as a draw by insufficient material.
TEST_F(Search, MateByAPieceOnlyTheKingGuardsIsFound)
{
    const struct {
        const char* fen;
        move mate;
    } rows[] = {
        {"7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", make_move(6, 0, 6, 6)}, // Qg7#
        {"k7/8/2K5/8/8/8/8/1Q6 w - - 0 1", make_move(1, 0, 1, 6)}, // Qb7#
        {"7K/8/5k2/8/8/8/8/6q1 b - - 0 1", make_move(6, 0, 6, 6)}, // ...Qg7#
        {"1q6/8/8/8/8/2k5/8/K7 b - - 0 1", make_move(1, 7, 1, 1)}, // ...Qb2#
    };
    for (const auto& r : rows) {
        b = from_fen(r.fen);
        t.clear();
        const move found = s.mtdf(3, 0);
        EXPECT_EQ(found, r.mate) << r.fen;
        EXPECT_EQ(found.value, SCORE_MATE - 1) << r.fen;
    }
}

TEST_F(Search, MoveThatLetsTheKingBeTakenIsNeverBest)
{
    // The knight on d2 is pinned; taking the queen would let Bxe1 follow. No
    // rook stands at home, so neither side may castle.
    state s0 = layout("Ke1 Nd2 kh8 bb4 qb3", WHITE);
    s0.castle[WHITE][0] = s0.castle[WHITE][1] = s0.castle[BLACK][0] = s0.castle[BLACK][1] = 1;
    b.set_position(s0);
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

// A search of a new game starts from nothing: after forget_game the history
// and killers of the game before are gone, so the search visits the nodes of
// a search from fresh tables. Without it they still order, at half weight.
TEST_F(Search, NewGameForgetsTheHistoryOfTheOldOne)
{
    auto search_of = [this](const char* moves) {
        b.set_board();
        EXPECT_TRUE(play(b, moves));
        t.clear();
        SetUp();
        s.set_depth(5);
        s.iterate(STATUS_THINK);
        return s.get_nodes();
    };
    const char* old_game = "e4 e5 Nf3 Nc6 Bb5 a6";
    const char* new_game = "d4 Nf6 c4 e6 Nc3 Bb4";
    h.clear();
    const std::uint64_t fresh = search_of(new_game);
    search_of(old_game);
    s.forget_game();
    EXPECT_EQ(search_of(new_game), fresh);
    search_of(old_game);
    EXPECT_NE(search_of(new_game), fresh) << "the old game's history orders this search";
}

// The sequence returns the move of its last pass that failed high, with the
// converged score. A pass that fails low proves only upper bounds, and the move
// it names is merely the first whose bound reached the score: in these
// positions, as the passes made by hand show, the last pass fails low and
// names another move than the one proven.
TEST_F(Search, SequenceReturnsTheMoveOfItsLastPassThatFailedHigh)
{
    const struct {
        const char* fen;
        int depth;
        const char* proven;
        const char* last; // named by the last pass, which fails low
    } rows[] = {
        {"8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 6, "c4b6", "f1e1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fen);
        move proven{}, last{};
        int converged = 0;
        {
            table fresh_table(1);
            history fresh_history;
            search by_hand(&fresh_table, &fresh_history, nullptr, nullptr);
            std::string error;
            ASSERT_TRUE(set_fen(by_hand.get_board(), r.fen, error)) << error;
            int upper = SCORE_INFINITE, lower = -SCORE_INFINITE, g = 0;
            bool failed_high = false;
            while (lower < upper) {
                const int beta = g == lower ? g + 1 : g;
                last = by_hand.minimax(r.depth, 0, beta - 1, beta);
                g = last.value;
                failed_high = g >= beta;
                (failed_high ? lower : upper) = g;
                if (failed_high)
                    proven = last;
            }
            converged = g;
            ASSERT_FALSE(failed_high);
            ASSERT_EQ(move_to_text(proven), r.proven);
            ASSERT_EQ(move_to_text(last), r.last);
        }
        SetUp();

        table fresh_table(1);
        history fresh_history;
        search sequence(&fresh_table, &fresh_history, nullptr, nullptr);
        std::string error;
        ASSERT_TRUE(set_fen(sequence.get_board(), r.fen, error)) << error;
        const move result = sequence.mtdf(r.depth, 0);
        EXPECT_EQ(move_to_text(result), r.proven);
        EXPECT_EQ(result.value, converged);
    }
}

namespace
{

// The lines of the last depth a search wrote, best first.
class line_recorder : public search_output
{
  public:
    void print_output(const search_report& r) override
    {
        if (r.line == 1)
            lines.clear();
        lines.push_back({r.score, r.variation});
    }
    void print_result(move, move, std::uint64_t) override {}

    struct line {
        int score;
        std::vector<move> variation;
    };
    std::vector<line> lines;
};

} // namespace

// Each line written starts from the move its own search found, not from the
// root's entry in the table: with two lines that entry is the first line's
// move when the second is read, and a line read from it would repeat the
// first. The hint is the first line's reply.
TEST_F(Search, VariationStartsWithTheMovePlayed)
{
    const struct {
        const char* fen;
        int depth;
    } rows[] = {
        {"1nb2b1r/rppqkppp/7n/p3P2P/3pP3/P5P1/1PPP2K1/RNBQ1BNR b - - 0 1", 4},
        {"1nbqkb1r/2p1p1pp/1n6/P1Np1p2/p1P5/1P1BPP1P/2QP4/RNB1K1R1 w Q - 0 1", 3},
        {"r2qk1nr/1b1pn1pp/1p1b1p2/2p1p3/p1PP1P2/NP1Q2PP/P3PB2/2KR1BNR b kq - 0 1", 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fen);
        table fresh_table(1);
        history fresh_history;
        line_recorder written;
        search thinking(&fresh_table, &fresh_history, nullptr, &written);
        std::string error;
        ASSERT_TRUE(set_fen(thinking.get_board(), r.fen, error)) << error;
        SetUp();
        thinking.set_depth(r.depth);
        thinking.set_lines(2);
        thinking.set_output(true);
        thinking.iterate(STATUS_THINK);
        ASSERT_EQ(written.lines.size(), 2u);
        const std::vector<move>& first = written.lines[0].variation;
        const std::vector<move>& second = written.lines[1].variation;
        ASSERT_GE(first.size(), 2u);
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(first[0], thinking.get_best());
        EXPECT_EQ(thinking.get_hint(), first[1]);
        EXPECT_NE(second[0], first[0]);
        move stored{};
        fresh_table.probe(thinking.get_board().get_hash(), 0, BOUND_EXACT, &stored);
        EXPECT_NE(stored, second[0]) << "the root's entry holds the second line's move: the "
                                        "test shows nothing";
    }
}

// The second line scores as the best move does in a search of the other root
// moves alone, at the same depth from fresh tables.
TEST_F(Search, SecondLineScoresAsTheSearchWithoutTheFirstMove)
{
    const struct {
        const char* fen;
        int depth;
    } rows[] = {
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 4},
        {"1nbqkb1r/2p1p1pp/1n6/P1Np1p2/p1P5/1P1BPP1P/2QP4/RNB1K1R1 w Q - 0 1", 4},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fen);
        std::vector<line_recorder::line> lines;
        {
            table fresh_table(1);
            history fresh_history;
            line_recorder written;
            search two_lines(&fresh_table, &fresh_history, nullptr, &written);
            std::string error;
            ASSERT_TRUE(set_fen(two_lines.get_board(), r.fen, error)) << error;
            SetUp();
            two_lines.set_depth(r.depth);
            two_lines.set_lines(2);
            two_lines.set_output(true);
            two_lines.iterate(STATUS_ANALYZE);
            lines = written.lines;
        }
        ASSERT_EQ(lines.size(), 2u);
        ASSERT_FALSE(lines[0].variation.empty());

        table fresh_table(1);
        history fresh_history;
        search others(&fresh_table, &fresh_history, nullptr, nullptr);
        std::string error;
        ASSERT_TRUE(set_fen(others.get_board(), r.fen, error)) << error;
        move_list legal;
        others.get_board().generate(legal, true, false);
        std::vector<move> allowed;
        for (move m : legal)
            if (m != lines[0].variation[0])
                allowed.push_back(m);
        SetUp();
        others.set_root_moves(allowed);
        others.set_depth(r.depth);
        others.iterate(STATUS_ANALYZE);
        EXPECT_EQ(others.get_best().value, lines[1].score);
    }
}

// A move stored below the root may leave its own king in check: at the last ply
// the reply that takes the king is never searched. The line read back stops
// before such a move. The first two positions end in a pinned piece's move at
// depth 2 (d6a6 e7d6, d3a3 e2d3); the suite's positions add the other ways into
// check, at every depth up to 4, for the engine's move and for a ponder search.
TEST_F(Search, VariationStopsBeforeTheFirstMoveThatIsNotLegal)
{
    std::vector<std::pair<std::string, int>> rows = {
        {"4k3/4b3/3Q4/8/8/8/8/4R2K w - - 0 1", 2},
        {"4r2k/8/8/8/8/3q4/4B3/4K3 b - - 0 1", 2},
    };
    for (const perft_case& c : perft_suite(~0ULL))
        if (c.depth == 1)
            for (int depth = 1; depth <= 4; ++depth)
                rows.emplace_back(c.fen, depth);
    int cut_lines = 0;
    for (const auto& [fen, depth] : rows) {
        for (int status : {STATUS_THINK, STATUS_PONDER}) {
            SCOPED_TRACE(fen + " depth " + std::to_string(depth) + " status " +
                         std::to_string(status));
            table fresh_table(1);
            history fresh_history;
            search thinking(&fresh_table, &fresh_history, nullptr, nullptr);
            board& position = thinking.get_board();
            std::string error;
            ASSERT_TRUE(set_fen(position, fen, error)) << error;
            SetUp();
            thinking.set_depth(depth);
            thinking.iterate(status);
            const std::vector<move>& line = thinking.get_variation();
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line[0], thinking.get_best());
            const std::size_t index = status == STATUS_PONDER ? 0 : 1;
            EXPECT_EQ(thinking.get_hint(), index < line.size() ? line[index] : move{});

            int made = 0;
            for (move m : line) {
                move_list legal;
                position.generate(legal, true, false);
                if (std::find(legal.begin(), legal.end(), m) == legal.end()) {
                    ADD_FAILURE() << "ply " << made << " of " << line.size() << " is not legal";
                    break;
                }
                position.make(m);
                ++made;
            }
            // A line cut short of the depth in a game that goes on ends where the
            // stored move is missing or not legal.
            move next{};
            fresh_table.probe(position.get_hash(), 0, BOUND_EXACT, &next);
            if (static_cast<int>(line.size()) < depth && !next.is_null() &&
                position.get_status(true) == IN_PROGRESS) {
                move_list legal;
                position.generate(legal, true, false);
                EXPECT_EQ(std::find(legal.begin(), legal.end(), next), legal.end())
                    << "the line stops before a legal stored move";
                ++cut_lines;
            }
            for (; made > 0; --made)
                position.unmake();
        }
    }
    EXPECT_GT(cut_lines, 0) << "no line was cut short: the test shows nothing";
}
