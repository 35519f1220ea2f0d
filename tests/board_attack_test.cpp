// SPDX-License-Identifier: GPL-3.0-or-later
// Attack detection, against a square-by-square walk of the board.
#include <gtest/gtest.h>
#include <random>

#include "board.h"
#include "fen.h"
#include "reference_rules.h"

namespace
{

bitboard squares(std::initializer_list<const char*> names)
{
    bitboard b = 0;
    for (const char* n : names)
        b |= bit(square(n[0] - 'a', n[1] - '1'));
    return b;
}

board from_fen(const std::string& fen)
{
    board b;
    std::string error;
    EXPECT_TRUE(set_fen(b, fen, error)) << error;
    return b;
}

} // namespace

TEST(Check, CasesByPieceKind)
{
    struct row {
        const char* fen;
        std::initializer_list<const char*> targets;
        int by;
        bool attacked;
    };
    const row rows[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {}, BLACK, false},
        // Pawns attack forward only; an a-file square is reached from the b-file only.
        {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", {"a3"}, WHITE, true},
        {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", {"a1"}, WHITE, false},
        {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", {"b3"}, WHITE, false},
        {"4k3/1p6/8/8/8/8/8/4K3 w - - 0 1", {"a6"}, BLACK, true},
        {"4k3/1p6/8/8/8/8/8/4K3 w - - 0 1", {"a8"}, BLACK, false},
        // A rook is blocked by a piece of either colour.
        {"4k3/8/8/8/R7/8/8/4K3 w - - 0 1", {"h4"}, WHITE, true},
        {"4k3/8/8/8/R2p4/8/8/4K3 w - - 0 1", {"h4"}, WHITE, false},
        {"4k3/8/8/8/R2P4/8/8/4K3 w - - 0 1", {"h4"}, WHITE, false},
        {"4k3/8/8/8/R2P4/8/8/4K3 w - - 0 1", {"d4"}, WHITE, true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a8"}, WHITE, true},
        // Bishops along both diagonals, and nothing on the neighbouring lines.
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", {"h8"}, WHITE, true},
        {"4k3/8/8/8/8/8/B7/4K3 w - - 0 1", {"b1"}, WHITE, true},
        {"4k3/8/8/8/8/8/B7/4K3 w - - 0 1", {"g8"}, WHITE, true},
        {"4k3/8/8/8/8/8/B7/4K3 w - - 0 1", {"c1", "a1", "h8", "b2", "h7"}, WHITE, false},
        {"4k3/8/8/8/8/8/8/4K2B w - - 0 1", {"a8"}, WHITE, true},
        {"7k/8/8/8/8/8/8/B3K3 b - - 0 1", {"h8"}, WHITE, true},
        {"7k/8/8/8/8/8/1p6/B3K3 b - - 0 1", {"h8"}, WHITE, false},
        // Queens and knights; the king next to a square, even a defended one.
        {"4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", {"a7", "h8", "d1", "a4"}, WHITE, true},
        {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", {"c6"}, WHITE, true},
        {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", {"d6"}, WHITE, false},
        {"4kr2/8/8/8/8/8/8/4K3 w - - 0 1", {"f2"}, WHITE, true},
        // The occupant of the square does not count, only what bears on it.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"e1"}, WHITE, true},
        // Several squares: any one attacked is enough.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"h8", "a5", "c3"}, WHITE, true},
    };
    for (const row& r : rows) {
        board b = from_fen(r.fen);
        EXPECT_EQ(b.check(squares(r.targets), r.by), r.attacked) << r.fen << " by " << r.by;
    }
}

TEST(Check, WithoutArgumentsTestsTheSideToMove)
{
    EXPECT_TRUE(from_fen("4k3/8/8/8/8/8/8/4R1K1 b - - 0 1").check());
    EXPECT_TRUE(from_fen("4k3/8/8/8/8/8/8/4r1K1 w - - 0 1").check());
    EXPECT_FALSE(from_fen("4k3/4p3/8/8/8/8/8/4R1K1 b - - 0 1").check());
}

// Every square of random placements, against the square-by-square walk.
TEST(Check, AgreesWithAWalkOfTheBoardOnRandomPlacements)
{
    std::mt19937_64 random(20240611);
    board b;
    for (int trial = 0; trial < 300; ++trial) {
        state s{};
        s.en_passant = -1;
        s.castle[0][0] = s.castle[0][1] = s.castle[1][0] = s.castle[1][1] = 1;
        bitboard used = 0;
        int pieces = 2 + static_cast<int>(random() % 20);
        for (int i = 0; i < pieces; ++i) {
            int at = static_cast<int>(random() % 64);
            if (used & bit(at))
                continue;
            int shape = i < 2 ? KING : static_cast<int>(random() % 5);
            if (shape == PAWN && ((at >> 3) == 0 || (at >> 3) == 7))
                continue;
            used |= bit(at);
            s.piece[i < 2 ? i : static_cast<int>(random() % 2)][shape] |= bit(at);
        }
        b.set_position(s);
        for (int sq = 0; sq < 64; ++sq)
            for (int by = 0; by < 2; ++by)
                ASSERT_EQ(b.check(bit(sq), by), reference::attacked(s, sq & 7, sq >> 3, by))
                    << "trial " << trial << " square " << sq << " by " << by;
    }
}
