// SPDX-License-Identifier: GPL-3.0-or-later
// Move generation: the exact order of the lists, the captures-only mode, and
// the legal filter.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "board.h"
#include "fen.h"
#include "layout.h"
#include "perft_suite.h"
#include "reference_rules.h"

namespace
{

std::string listed(board& b, bool legal_only, bool captures_only)
{
    move_list list;
    b.generate(list, legal_only, captures_only);
    std::string text;
    for (move m : list)
        text += (text.empty() ? "" : " ") + move_to_text(m);
    return text;
}

} // namespace

TEST(Generate, InitialPositionInItsExactOrder)
{
    board b;
    EXPECT_EQ(listed(b, true, false), "b1a3 b1c3 g1f3 g1h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 "
                                      "h2h4 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3");
    EXPECT_EQ(listed(b, false, false), listed(b, true, false));
    EXPECT_EQ(listed(b, true, true), "");
}

TEST(Generate, OrderOfCapturesPromotionsEnPassantAndCastling)
{
    // Written out group by group as the generators give them: pawn moves put at
    // the front (captures towards h, towards a, promotions, en passant), then
    // captures of knights, bishops, rooks and queens, castling, king captures;
    // at the back king, queen, rook, bishop, knight and pawn quiet moves.
    struct row {
        const char* fen;
        const char* expected;
    };
    const row rows[] = {
        // The pawn takes f4 ahead of the queen.
        {"4k3/1P6/8/2pPp3/5p2/4P1Q1/8/4K3 w - c6 0 1",
         "e3f4 b7b8q b7b8r b7b8b b7b8n d5c6 g3f4 e1d1 e1f1 e1d2 e1e2 e1f2 g3f3 g3h3 g3g8 g3g7 "
         "g3g6 g3g5 g3g4 g3g2 g3g1 g3h2 g3f2 g3h4 e3e4 d5d6"},
        // En passant from file e + 1 first, then from e - 1.
        {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", "e5d6 c5d6 e1d1 e1f1 e1d2 e1e2 e1f2 c5c6 e5e6"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         "h1h8 a1a8 e1g1 e1c1 e1d1 e1f1 e1d2 e1e2 e1f2 a1b1 a1c1 a1d1 a1a7 a1a6 a1a5 a1a4 a1a3 "
         "a1a2 h1f1 h1g1 h1h7 h1h6 h1h5 h1h4 h1h3 h1h2"},
    };
    for (const row& r : rows) {
        board b = from_fen(r.fen);
        EXPECT_EQ(listed(b, false, false), r.expected) << r.fen;
        EXPECT_EQ(listed(b, true, false), r.expected) << r.fen;
    }
}

// Richer positions against the plain model, which builds each group by walking
// the board and sorts it as that group's order says.
TEST(Generate, OrderAgreesWithThePlainModel)
{
    for (const char* fen :
         {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
          "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
          "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
          "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
          "1Q2k3/8/8/8/3Pp3/8/2q5/R3K2R b KQ d3 0 1"}) {
        board b = from_fen(fen);
        const state& s = b.get_state();
        EXPECT_EQ(listed(b, false, false), reference::text(reference::pseudo_legal(s))) << fen;
        EXPECT_EQ(listed(b, true, false), reference::text(reference::legal(s))) << fen;
    }
}

TEST(Generate, CapturesOnlyKeepsPromotionsEnPassantAndCastling)
{
    board b = from_fen("4k3/1P6/8/2pP4/8/8/8/R3K3 w Q c6 0 1");
    EXPECT_EQ(listed(b, false, true), "b7b8q b7b8r b7b8b b7b8n d5c6 e1c1");
}

// The search generates the captures first and the quiet moves only when it
// reaches them: the two together must be the list of one go, move for move and
// with the same split, at every node two plies into the perft suite.
TEST(Generate, QuietMovesAfterTheCapturesMakeTheListOfOneGo)
{
    int nodes = 0, split = 0;
    auto compare = [&](board& b, auto& self, int depth) -> void {
        move_list whole, staged;
        b.generate(whole, false, false);
        b.generate(staged, false, true);
        const int front = staged.size();
        b.generate_quiet(staged);
        ASSERT_EQ(staged.front_size(), whole.front_size()) << write_fen(b);
        ASSERT_EQ(staged.size(), whole.size()) << write_fen(b);
        for (int i = 0; i < whole.size(); ++i)
            ASSERT_EQ(staged[i], whole[i]) << write_fen(b) << " at " << i;
        ++nodes;
        split += front > 0 && front < whole.size();
        if (depth == 0)
            return;
        for (move m : whole) {
            b.make(m);
            self(b, self, depth - 1);
            b.unmake();
        }
    };
    for (const std::string& fen : perft_suite_positions()) {
        board b = from_fen(fen);
        compare(b, compare, 2);
    }
    ASSERT_GT(nodes, 0);
    // The walk must have met lists with both halves, not only empty ones.
    EXPECT_GT(split, nodes / 2);
}

// Every move word, the null move and words no generator makes included, is
// pseudo-legal exactly when the full list holds it, in the suite's positions
// and one ply into them (castling, en passant, promotions, pins and checks).
TEST(Generate, PseudoLegalExactlyWhenListed)
{
    int nodes = 0;
    auto compare = [&](board& b, auto& self, int depth) -> void {
        move_list list;
        b.generate(list, false, false);
        std::vector<bool> listed(1 << 15, false);
        for (move m : list)
            listed[m.bits()] = true;
        for (std::uint32_t word = 0; word < listed.size(); ++word) {
            const move m = std::bit_cast<move>(word);
            ASSERT_EQ(b.is_pseudo_legal(m), listed[word]) << write_fen(b) << " " << move_to_text(m);
        }
        ++nodes;
        if (depth == 0)
            return;
        for (move m : list) {
            b.make(m);
            self(b, self, depth - 1);
            b.unmake();
        }
    };
    for (const std::string& fen : perft_suite_positions()) {
        board b = from_fen(fen);
        compare(b, compare, 1);
    }
    // Castling rights kept or lost with king and rooks at home, and an
    // en-passant file with a pawn beside it and without.
    for (const char* fen :
         {"r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1",
          "4k3/8/8/2pP4/8/8/8/4K3 w - c6 0 1", "4k3/8/8/8/2pP4/8/8/4K3 b - d3 0 1",
          "4k3/8/8/3P4/8/8/8/4K3 w - c6 0 1"}) {
        board b = from_fen(fen);
        compare(b, compare, 0);
    }
    EXPECT_GT(nodes, 500);
}

TEST(Generate, CastlingRefusedThroughAttackOrObstruction)
{
    struct row {
        const char* fen;
        bool king_side, queen_side;
    };
    const row rows[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", false, true},  // f1 attacked
        {"r3k2r/8/8/8/8/8/6r1/R3K2R w KQ - 0 1", false, true},  // g1 attacked
        {"r3k2r/8/8/8/8/8/3r4/R3K2R w KQ - 0 1", true, false},  // d1 attacked
        {"r3k2r/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", true, true},   // only b1 attacked
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", false, false}, // in check
        {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false}, // b1 and g1 occupied
        {"r3k2r/8/8/8/8/8/8/R2QKB1R w KQ - 0 1", false, false}, // d1 and f1 occupied
    };
    for (const row& r : rows) {
        board b = from_fen(r.fen);
        move_list list;
        b.generate(list, false, false);
        bool king_side = false, queen_side = false;
        for (move m : list) {
            king_side |= m == make_move(4, 0, 6, 0);
            queen_side |= m == make_move(4, 0, 2, 0);
        }
        EXPECT_EQ(king_side, r.king_side) << r.fen;
        EXPECT_EQ(queen_side, r.queen_side) << r.fen;
    }
}

TEST(Generate, LegalModeLeavesOutWhatExposesTheKing)
{
    struct row {
        const char* fen;
        const char* move; // present in the pseudo-legal list only
    };
    const row rows[] = {
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3"}, // pinned knight
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2"},   // onto an attacked square
        {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", "e4d3"}, // en passant opens the rank
        {"4k3/8/8/8/1b6/8/3P4/4K3 w - - 0 1", "d2d4"}, // pinned pawn
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1"},    // along the checking line
    };
    for (const row& r : rows) {
        board b = from_fen(r.fen);
        std::string pseudo = listed(b, false, false), legal = listed(b, true, false);
        EXPECT_NE(pseudo.find(r.move), std::string::npos) << r.fen;
        EXPECT_EQ(legal.find(r.move), std::string::npos) << r.fen;
    }
    // In check with no way out the legal list is empty.
    board mated = from_fen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(listed(mated, true, false), "");
}

TEST(Generate, LegalModeAppendsAndLeavesTheBoardAsItWas)
{
    board b = from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    b.make(make_move(4, 4, 3, 6)); // e5d7
    board before = b;
    move_list list;
    list.push_back(make_move(0, 0, 0, 1));
    b.generate(list, true, false);
    EXPECT_EQ(list[0], make_move(0, 0, 0, 1));
    EXPECT_EQ(list.size(), 1 + static_cast<int>(reference::legal(b.get_state()).size()));
    EXPECT_EQ(b.get_state(), before.get_state());
    EXPECT_EQ(b.get_hash(), before.get_hash());
    EXPECT_EQ(b.history_length(), before.history_length());
    EXPECT_TRUE(b.is_consistent());

    // The pseudo-legal mode puts its front part (what the captures-only mode
    // gives) before records already in the list and the rest after them.
    move_list mixed, alone, fronts;
    mixed.push_back(make_move(0, 0, 0, 1));
    b.generate(mixed, false, false);
    b.generate(alone, false, false);
    b.generate(fronts, false, true);
    ASSERT_EQ(mixed.size(), alone.size() + 1);
    EXPECT_EQ(mixed[fronts.size()], make_move(0, 0, 0, 1));
    for (int i = 0; i < alone.size(); ++i)
        EXPECT_EQ(mixed[i < fronts.size() ? i : i + 1], alone[i]) << i;
}

TEST(Generate, WithoutAKingEveryMoveIsLegal)
{
    // Search lines of pseudo-legal moves can lose a king; nothing is then left
    // to expose, and the legal mode keeps every move.
    board b = from_fen("4k3/8/8/8/8/8/3r4/R3K3 w Q - 0 1");
    state s = b.get_state();
    s.piece[WHITE][KING] = 0;
    s.castle[WHITE][0] = 1;
    b.set_position(s);
    EXPECT_EQ(listed(b, true, false), listed(b, false, false));
    EXPECT_NE(listed(b, true, false), "");
}
