// SPDX-License-Identifier: GPL-3.0-or-later
// The static evaluation and its three terms, with the pawn-structure rules and
// the pawn cache behind them.
#include <gtest/gtest.h>
#include <random>

#include "board.h"
#include "layout.h"
#include "table.h"

namespace
{

board laid_out(const state& s)
{
    board b;
    b.set_position(s);
    return b;
}

// The pawn term in White's view: with Black to move it is returned as it is.
int white_pawn_score(const char* pieces)
{
    return laid_out(layout(pieces, BLACK)).evaluate_pawn();
}

// The pawn-structure rules read file by file and pawn by pawn, in White's view.
int pawn_rules(bitboard white, bitboard black)
{
    constexpr bitboard file_a = 0x0101010101010101ull;
    auto rank = [](int y) { return y >= 0 && y < 8 ? bitboard{0xFF} << (8 * y) : 0; };
    const bitboard pawns[2] = {white, black};
    int score = 0;
    for (int colour = 0; colour < 2; ++colour) {
        const int d = colour == WHITE ? 1 : -1;
        for (int f = 0; f < 8; ++f) {
            const bitboard on_file = pawns[colour] & (file_a << f);
            if (!on_file)
                continue;
            const bitboard sides =
                (f > 0 ? file_a << (f - 1) : 0) | (f < 7 ? file_a << (f + 1) : 0);
            const bitboard beside = pawns[colour] & sides;
            const int n = board::count(on_file);
            if (!beside)
                score -= d * 10 * n;   // isolated
            score -= d * 10 * (n - 1); // doubled
            for (int y = 0; y < 8; ++y) {
                if (!(on_file & rank(y)))
                    continue;
                if (!(beside & (rank(y) | rank(y - d))))
                    score -= d * 10; // nothing beside it or one rank behind
                bitboard ahead = 0;
                for (int r = y + d; r >= 1 && r <= 6; r += d)
                    ahead |= rank(r);
                if (!(pawns[colour ^ 1] & sides & ahead))
                    score += d * 10; // no enemy pawn ahead on a file beside
            }
        }
    }
    return score;
}

} // namespace

// Random structures, pawns anywhere on the board, against the rules read one
// pawn at a time; with Black to move the term is White's view.
TEST(PawnStructure, EveryStructureScoresByTheRules)
{
    std::mt19937_64 random(11);
    for (int n = 0; n < 3000; ++n) {
        const bitboard occupied = random() & random() & (n % 2 ? 0x00FFFFFFFFFFFF00ull : ~0ull);
        const bitboard white = occupied & random(), black = occupied & ~white;
        state s{};
        s.en_passant = -1;
        s.whose = BLACK;
        s.piece[WHITE][PAWN] = white;
        s.piece[BLACK][PAWN] = black;
        ASSERT_EQ(laid_out(s).evaluate_pawn(), pawn_rules(white, black))
            << std::hex << white << " " << black;
    }
}

TEST(Evaluate, InitialPositionIsLevel)
{
    board b;
    EXPECT_EQ(b.evaluate(), 0);
    EXPECT_EQ(b.evaluate_material(), 0);
    EXPECT_EQ(b.evaluate_king(), 0);
    EXPECT_EQ(b.evaluate_pawn(), 0);
}

TEST(Evaluate, ScoresForTheSideThatJustMoved)
{
    board b;
    state s = b.get_state();
    s.piece[BLACK][KNIGHT] &= ~bit(square(1, 7));
    b.set_position(s);
    EXPECT_EQ(b.evaluate(), -300);
    EXPECT_EQ(b.evaluate_material(), -300);
    s.whose = BLACK;
    b.set_position(s);
    EXPECT_EQ(b.evaluate(), 300);
    EXPECT_EQ(b.evaluate_material(), 300);
}

TEST(Evaluate, EachPieceWeighsItsShape)
{
    const struct {
        const char* pieces;
        int material;
    } rows[] = {
        {"Ke1 ke8 Pa2", 80},  {"Ke1 ke8 Nb1", 300},  {"Ke1 ke8 Bc1", 320},
        {"Ke1 ke8 Rh1", 500}, {"Ke1 ke8 Qd1", 1100}, {"Ke1 ke8 Qd1 qd8 rh8", -500},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(laid_out(layout(r.pieces, BLACK)).evaluate_material(), r.material) << r.pieces;
        EXPECT_EQ(laid_out(layout(r.pieces, WHITE)).evaluate_material(), -r.material) << r.pieces;
    }
}

TEST(Evaluate, SideToMoveWithoutItsKingScoresKingCaptured)
{
    EXPECT_EQ(laid_out(layout("ke8 Qd1 Ra1", WHITE)).evaluate(), 12220);
    EXPECT_EQ(laid_out(layout("Qd1 qd8", BLACK)).evaluate(), 12220);
    // The other side's missing king is only material.
    EXPECT_EQ(laid_out(layout("ke8 Pa2 pa7", BLACK)).evaluate(), -12140);
}

TEST(Evaluate, CastlingStatusesWeighEachSide)
{
    const struct {
        int queen_side, king_side, white_share;
    } rows[] = {{0, 0, 0}, {2, 1, 20}, {1, 2, 20}, {1, 1, -40}, {0, 1, -20}};
    for (const auto& r : rows) {
        state s = layout("Ke1 ke8", BLACK);
        s.castle[WHITE][0] = r.queen_side;
        s.castle[WHITE][1] = r.king_side;
        board b = laid_out(s);
        EXPECT_EQ(b.evaluate_king(), r.white_share) << r.queen_side << r.king_side;
        EXPECT_EQ(b.evaluate(), r.white_share);
        s.whose = WHITE;
        EXPECT_EQ(laid_out(s).evaluate_king(), -r.white_share);
    }
}

TEST(Evaluate, IsTheSumOfItsThreeTerms)
{
    state s = layout("Kg1 Rf1 Pa2 Pb2 Pc4 Pc5 Ph4 kb8 qd8 pa7 pd6 pe5", WHITE);
    s.castle[WHITE][0] = 1;
    s.castle[WHITE][1] = 2;
    s.castle[BLACK][1] = 1;
    for (int whose : {WHITE, BLACK}) {
        s.whose = static_cast<unsigned char>(whose);
        board b = laid_out(s);
        EXPECT_EQ(b.evaluate(), b.evaluate_material() + b.evaluate_pawn() + b.evaluate_king());
        EXPECT_NE(b.evaluate_pawn(), 0);
    }
}

TEST(PawnStructure, StepsOfTenForEachRule)
{
    const struct {
        const char* pieces;
        int white_view;
    } rows[] = {
        {"Ke1 ke8", 0},
        {"Ke1 ke8 Pe4", -10},         // isolated, unsupported, free
        {"Ke1 ke8 Pa2 Pb2", 20},      // side by side, both free
        {"Ke1 ke8 Pe2 Pe3", -30},     // isolated and doubled
        {"Ke1 ke8 Pe2 Pe3 Pe4", -50}, // tripled: 20 off for the file
        {"Ke1 ke8 Pd3 Pe4", 10},      // d3 backs e4 from one step behind
        {"Ke1 ke8 Ph2 Pg3", 10},      // a step ahead is no support
        {"Ke1 ke8 Pe4 Pf4 pd6", 30},  // d6 and e4 stop each other running
        {"Ke1 ke8 Pd4 Pe4 pe5", 30},  // blocked head-on, e4 still runs free
        {"Ke1 ke8 Pe7 pd8", 10},      // past the sixth rank nothing stops a pawn
        {"Ke1 ke8 pe5", 10},          // Black mirrors White
        {"Ke1 ke8 pa7 pb7", -20},
        {"Ke1 ke8 pe7 pe6", 30},
    };
    for (const auto& r : rows)
        EXPECT_EQ(white_pawn_score(r.pieces), r.white_view) << r.pieces;
}

TEST(PawnStructure, InitialStructureIsLevel)
{
    board b;
    state s = b.get_state();
    for (int colour : {WHITE, BLACK})
        for (int shape = KNIGHT; shape <= QUEEN; ++shape)
            s.piece[colour][shape] = 0;
    s.whose = BLACK;
    EXPECT_EQ(laid_out(s).evaluate_pawn(), 0);
}

TEST(PawnStructure, CachedInWhitesViewAndSignedForTheMover)
{
    state s = layout("Ke1 ke8 Pc2 Pc3 Pf4 pa6", BLACK);
    board black_to_move = laid_out(s);
    const int white_view = black_to_move.evaluate_pawn();
    int cached = 0;
    ASSERT_TRUE(pawn_table.probe(black_to_move.get_pawn_hash(), &cached));
    EXPECT_EQ(cached, white_view);

    s.whose = WHITE;
    board white_to_move = laid_out(s);
    EXPECT_EQ(white_to_move.get_pawn_hash(), black_to_move.get_pawn_hash());
    EXPECT_EQ(white_to_move.evaluate_pawn(), -white_view);

    // A hit is taken as it stands: the structure is not scored again.
    pawn_table.store(black_to_move.get_pawn_hash(), 555);
    EXPECT_EQ(black_to_move.evaluate_pawn(), 555);
    EXPECT_EQ(white_to_move.evaluate_pawn(), -555);
    pawn_table.store(black_to_move.get_pawn_hash(), white_view);
}

// Against a lone king the side that can mate it is steered toward the mate;
// with more than a king on both sides, or with knights alone or bishops of
// one colour, the score is the three terms and nothing else.
TEST(LoneKing, OnlyWhereOneSideHasNothingButItsKing)
{
    const struct {
        const char* pieces;
        bool steered;
    } rows[] = {
        {"Ke1 Pe2 ke8 pe7", false},    // two kings and a pawn each
        {"Ke1 Qd1 ke8 pa7", false},    // one pawn is more than a lone king
        {"Kc3 Nb1 Ng1 ke4", false},    // knights cannot force the mate
        {"Kc3 Bc1 Be3 ke4", false},    // nor bishops all on dark squares
        {"Kc3 Qd1 ke4", true},         // queen
        {"Kc3 Pa2 ke4", true},         // a pawn queens
        {"Kc3 Bc1 Bf1 ke4", true},     // bishops on both colours
        {"Kc3 Bc1 Nb1 ke4", true},     // bishop and knight
        {"Kc3 kf5 ra8 pb7 pc6", true}, // Black against White's lone king
    };
    for (const auto& r : rows)
        for (int whose : {WHITE, BLACK}) {
            const board b = laid_out(layout(r.pieces, whose));
            const int terms = b.evaluate_material() + b.evaluate_pawn() + b.evaluate_king();
            EXPECT_EQ(b.evaluate() != terms, r.steered) << r.pieces << " " << whose;
        }
}

// Pairs of positions of one ending, White to move after Black's move (so each
// score is Black's view turned round): the first is nearer the mate.
TEST(LoneKing, EdgeCornerAndKingsTogetherScoreHigher)
{
    const struct {
        const char* nearer;
        const char* farther;
    } rows[] = {
        {"Kf3 Qb2 kh4", "Kf3 Qb2 kd4"},         // lone king on the edge, not in the centre
        {"Kf3 Qb2 kh1", "Kf3 Qb2 kh4"},         // in the corner, not in the edge's middle
        {"Kf4 Rb2 kh4", "Kc4 Rb2 kh4"},         // the kings together
        {"Kc3 Ra7 Pa2 kh8", "Kc3 Ra7 Pa2 kd4"}, // pawns do not change where the king goes
        {"Kc3 Ra7 Pa4 kh8", "Kc3 Ra7 Pa2 kh8"}, // a pawn further up
        {"Kf3 Bd3 Ne4 kh1", "Kf3 Bd3 Ne4 ka1"}, // light bishop: h1, not a1
        {"Kc3 Bc1 Nd4 ka1", "Kc3 Bc1 Nd4 ka8"}, // dark bishop: a1, not a8
        {"Kf3 Bd3 Ne4 kh4", "Kf3 Bd3 Ne4 ka1"}, // even an edge beats the wrong corner
    };
    for (const auto& r : rows) {
        const int nearer = -laid_out(layout(r.nearer, WHITE)).evaluate();
        const int farther = -laid_out(layout(r.farther, WHITE)).evaluate();
        EXPECT_GT(nearer, farther) << r.nearer << " against " << r.farther;
    }
    // The lone king's side sees the same numbers turned round.
    EXPECT_EQ(laid_out(layout("Kf3 Qb2 kh1", BLACK)).evaluate(),
              -laid_out(layout("Kf3 Qb2 kh1", WHITE)).evaluate());
}

// The best placement without a pawn stays below the worst with it: the
// steering never buys a position with material.
TEST(LoneKing, MaterialComesFirst)
{
    const int best_without = laid_out(layout("Kg3 Ra7 kh1", BLACK)).evaluate();
    const int worst_with = laid_out(layout("Ka1 Ra7 Pb2 ke5", BLACK)).evaluate();
    EXPECT_GT(worst_with, best_without);
    const int bishop_best = laid_out(layout("Kg3 Bd3 Nf2 kh1", BLACK)).evaluate();
    const int bishop_worst = laid_out(layout("Ka8 Bd3 Ne2 Pb2 kd4", BLACK)).evaluate();
    EXPECT_GT(bishop_worst, bishop_best);
}

// The score foretold for a move equals the score once it is made, where the
// move takes the last piece beside a king, moves the lone king or the pieces
// that decide the corner, or promotes.
TEST(LoneKing, ForetoldForEveryMoveAsMade)
{
    for (const char* pieces : {"Kc3 Bc1 Nd4 ke4 nb2", "Kc3 Bd3 Nd4 ke5", "Kc3 Pb7 Pg2 ke5",
                               "Kd4 kf5 bc8 nb2 pg7 Ph5", "Kc3 Rb7 ke5 pa6"})
        for (int whose : {WHITE, BLACK}) {
            state s = layout(pieces, whose);
            for (auto& sides : s.castle)
                sides[0] = sides[1] = 1;
            board b = laid_out(s);
            move_list list;
            b.generate(list, true, false);
            for (move m : list) {
                int foretold = 0;
                const int status = b.status_after(m, &foretold);
                b.make(m);
                if (status == IN_PROGRESS) {
                    EXPECT_EQ(foretold, b.evaluate()) << pieces << " " << whose;
                }
                b.unmake();
            }
        }
}
