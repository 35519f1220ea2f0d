// SPDX-License-Identifier: GPL-3.0-or-later
// Making and unmaking moves: the position, the castling statuses, the
// en-passant file, both hashes and the histories.
#include <gtest/gtest.h>

#include "board.h"
#include "fen.h"

namespace
{

// Takes a name such as "d6": file 'd' - 'a' = 3, rank '6' - '1' = 5. The characters are not
// checked, so a name must be a lower-case file followed by a rank.
int sq(const char* name)
{
    return square(name[0] - 'a', name[1] - '1');
}

// Reads coordinate text such as "e2e4" or "a7b8n". The text must hold at least four characters,
// because the fifth is read without a length check.
move mv(const char* text)
{
    int promo = 0;
    // In a four-character move this is the terminating zero, so promo stays 0. Any fifth letter
    // other than q, r or b gives a knight.
    if (text[4])
        promo = text[4] == 'q' ? QUEEN : text[4] == 'r' ? ROOK : text[4] == 'b' ? BISHOP : KNIGHT;
    return make_move(text[0] - 'a', text[1] - '1', text[2] - 'a', text[3] - '1', promo);
}

// The key of one piece on one square, indexed file first and then rank. Tests XOR these to spell
// out the change in hash they expect from a move.
std::uint64_t pk(int colour, int shape, const char* name)
{
    return key_piece[colour][shape][name[0] - 'a'][name[1] - '1'];
}

board from_fen(const std::string& fen)
{
    board b;
    std::string error;
    // A failed expectation does not stop the test: the error is reported and the board is returned
    // as set_fen left it.
    EXPECT_TRUE(set_fen(b, fen, error)) << error;
    return b;
}

void expect_same(const board& a, const board& b)
{
    EXPECT_EQ(a.get_state(), b.get_state());
    for (int angle = 0; angle < 4; ++angle)
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(a.get_rotation(angle, slot), b.get_rotation(angle, slot));
    EXPECT_EQ(a.get_hash(), b.get_hash());
    EXPECT_EQ(a.get_pawn_hash(), b.get_pawn_hash());
    // Histories are compared by length only; what their entries hold shows when unmake uses them.
    EXPECT_EQ(a.history_length(), b.history_length());
}

} // namespace

// The hashes hold the en-passant file only where a pawn can take there.
TEST(Make, DoubleAdvanceChangesExactlyItsHashTerms)
{
    board b;
    const std::uint64_t hash = b.get_hash(), pawns = b.get_pawn_hash();
    b.make(mv("e2e4"));
    EXPECT_EQ(b.get_state().en_passant, 4);
    EXPECT_EQ(b.get_whose(), BLACK);
    // Both hashes drop the pawn from e2 and add it on e4. No black pawn stands on d4 or f4, so the
    // en-passant term stays at "no file" although the state records file 4.
    const std::uint64_t terms = pk(WHITE, PAWN, "e2") ^ pk(WHITE, PAWN, "e4");
    // The turn key belongs to the full hash alone; the pawn hash below changes without it.
    EXPECT_EQ(b.get_hash(), hash ^ terms ^ key_whose);
    EXPECT_EQ(b.get_pawn_hash(), pawns ^ terms);
    EXPECT_TRUE(b.is_consistent());

    // Here the black pawn on d4 can take on e3, so the same advance also swaps the "no file" key
    // for that of file 4, in both hashes.
    board beside = from_fen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    const std::uint64_t before = beside.get_hash(), before_pawns = beside.get_pawn_hash();
    beside.make(mv("e2e4"));
    const std::uint64_t passant_terms =
        pk(WHITE, PAWN, "e2") ^ pk(WHITE, PAWN, "e4") ^ key_no_en_passant ^ key_en_passant[4];
    EXPECT_EQ(beside.get_hash(), before ^ passant_terms ^ key_whose);
    EXPECT_EQ(beside.get_pawn_hash(), before_pawns ^ passant_terms);
    EXPECT_TRUE(beside.is_consistent());
}

TEST(Make, EnPassantFileOnlyAfterADoubleAdvance)
{
    board b;
    b.make(mv("a2a4")); // no black pawn beside a4: the file is set all the same
    EXPECT_EQ(b.get_state().en_passant, 0);
    b.make(mv("g8f6"));
    EXPECT_EQ(b.get_state().en_passant, -1);
    // A single step by the same pawn must not set the file again.
    b.make(mv("a4a5"));
    EXPECT_EQ(b.get_state().en_passant, -1);
}

TEST(Make, EnPassantCaptureRemovesThePassedPawn)
{
    board b = from_fen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    b.make(mv("d7d5"));
    // Taken after d7d5, so it already holds the key of file 3, as the pawn on e5 can take. The
    // capture must therefore XOR that key out and the "no file" key back in.
    const std::uint64_t pawns = b.get_pawn_hash();
    b.make(mv("e5d6"));
    // The captured pawn stood on d5, not on the target square d6, so clearing only the target
    // would leave it on the board.
    EXPECT_EQ(b.get_state().piece[BLACK][PAWN], 0u);
    EXPECT_EQ(b.get_state().piece[WHITE][PAWN], bit(sq("d6")));
    EXPECT_EQ(b.get_state().en_passant, -1);
    EXPECT_EQ(b.get_pawn_hash(), pawns ^ pk(WHITE, PAWN, "e5") ^ pk(WHITE, PAWN, "d6") ^
                                     pk(BLACK, PAWN, "d5") ^ key_en_passant[3] ^ key_no_en_passant);
    EXPECT_TRUE(b.is_consistent());
}

TEST(Make, CastlingMovesTheRookAndSettlesBothStatuses)
{
    board king_side = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    king_side.make(mv("e1g1"));
    const state& k = king_side.get_state();
    EXPECT_EQ(k.piece[WHITE][ROOK], bit(sq("a1")) | bit(sq("f1")));
    EXPECT_EQ(k.piece[WHITE][KING], bit(sq("g1")));
    // The second index is the side, 0 for the queen's and 1 for the king's. Status 2 means castled
    // there, 1 that the right is gone and 0 that it still stands. Castling settles both sides at
    // once: 2 for the one used, 1 for the other.
    EXPECT_EQ(k.castle[WHITE][1], 2);
    EXPECT_EQ(k.castle[WHITE][0], 1);
    EXPECT_TRUE(king_side.is_consistent());

    board queen_side = from_fen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    queen_side.make(mv("e8c8"));
    const state& q = queen_side.get_state();
    EXPECT_EQ(q.piece[BLACK][ROOK], bit(sq("d8")) | bit(sq("h8")));
    EXPECT_EQ(q.castle[BLACK][0], 2);
    EXPECT_EQ(q.castle[BLACK][1], 1);
    // The opponent's statuses are untouched by the move.
    EXPECT_EQ(q.castle[WHITE][0], 0);
    EXPECT_TRUE(queen_side.is_consistent());
}

TEST(Make, CastlingStatusesFollowCornersAndKingMoves)
{
    struct row {
        const char* fen;
        const char* move;
        // Colour 0 is White. In the a1a8 row one move ends two rights: White's rook leaves a1 and
        // Black's is taken on a8, so side 0 becomes 1 for both colours.
        int after[2][2]; // [colour][side]
    };
    const row rows[] = {
        // A rook leaving its corner, a capture on the other side's corner.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h5", {{0, 1}, {0, 0}}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", {{1, 0}, {1, 0}}},
        // A king move that is not castling ends both rights; a 1 stays a 1.
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1e2", {{1, 1}, {0, 0}}},
        // A knight leaving b1 changes nothing.
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "b1c3", {{0, 0}, {0, 0}}},
    };
    for (const row& r : rows) {
        board b = from_fen(r.fen);
        b.make(mv(r.move));
        for (int c = 0; c < 2; ++c)
            for (int side = 0; side < 2; ++side)
                EXPECT_EQ(b.get_state().castle[c][side], r.after[c][side])
                    << r.fen << " " << r.move << " colour " << c << " side " << side;
        EXPECT_TRUE(b.is_consistent()) << r.fen << " " << r.move;
    }
}

TEST(Make, PromotionWithAndWithoutCapture)
{
    board b = from_fen("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    // Copied before the first promotion, so that both moves start with the pawn on a7.
    board copy = b;
    b.make(mv("a7a8q"));
    EXPECT_EQ(b.get_state().piece[WHITE][QUEEN], bit(sq("a8")));
    EXPECT_EQ(b.get_state().piece[WHITE][PAWN], 0u);
    EXPECT_TRUE(b.is_consistent());

    copy.make(mv("a7b8n"));
    EXPECT_EQ(copy.get_state().piece[WHITE][KNIGHT], bit(sq("b8")));
    EXPECT_EQ(copy.get_state().piece[BLACK][ROOK], 0u);
    EXPECT_TRUE(copy.is_consistent());
}

// The state keeps its en-passant file, but the capture it allowed was the
// other side's: the hashes no longer hold it.
TEST(Make, NullMoveOnlyPassesTheTurn)
{
    board b = from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    board before = b;
    b.make(move{});
    EXPECT_EQ(b.get_whose(), BLACK);
    EXPECT_EQ(b.get_state().en_passant, 3);
    // White could take on d6, so the hashes start with the key of file 3. Passing the turn swaps
    // it for the "no file" key while the state's field stays 3.
    const std::uint64_t passant_terms = key_en_passant[3] ^ key_no_en_passant;
    EXPECT_EQ(b.get_hash(), before.get_hash() ^ key_whose ^ passant_terms);
    EXPECT_EQ(b.get_pawn_hash(), before.get_pawn_hash() ^ passant_terms);
    EXPECT_TRUE(b.is_consistent());
    for (int angle = 0; angle < 4; ++angle)
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(b.get_rotation(angle, slot), before.get_rotation(angle, slot));
    // A null move is recorded in the history like any other and needs its own unmake.
    EXPECT_EQ(b.history_length(), 1);
    b.unmake();
    expect_same(b, before);
}

TEST(Unmake, RestoresEverythingAndIgnoresAnEmptyHistory)
{
    board b;
    board fresh;
    // With nothing to take back, unmake must leave the starting position as it is.
    b.unmake();
    expect_same(b, fresh);

    // The line mixes double steps, captures by pawns and pieces, checks and, at the end, castling,
    // so that unmake has different kinds of change to reverse.
    const char* game[] = {"e2e4", "d7d5", "e4d5", "g8f6", "f1b5", "c7c6", "d5c6",
                          "d8d2", "b1d2", "b7c6", "g1f3", "c6b5", "e1g1"};
    std::vector<board> seen(1);
    // The 14 boards fit in this room, so the vector does not reallocate while its own last element
    // is being copied.
    seen.reserve(32);
    for (const char* m : game) {
        seen.emplace_back(seen.back());
        seen.back().make(mv(m));
        ASSERT_TRUE(seen.back().is_consistent()) << m;
    }
    board walk = seen.back();
    // seen[i] is the position after i moves. The walk starts at seen[13], so the first unmake is
    // compared with seen[12] and the last with seen[0]. The index is signed so that the loop can
    // end below zero.
    for (int i = static_cast<int>(seen.size()) - 2; i >= 0; --i) {
        walk.unmake();
        expect_same(walk, seen[i]);
    }
}

TEST(Make, HashReturnsWithThePositionAndDependsOnTheEnPassantFile)
{
    board b;
    const std::uint64_t start = b.get_hash();
    // The knights go out and back in four half-moves, so each piece key and the turn key cancel
    // out.
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"})
        b.make(mv(m));
    EXPECT_EQ(b.get_hash(), start);

    // The same pieces reached by one double step or by two single steps: no
    // pawn can take e5 en passant, so the two are one position.
    board direct, slow;
    for (const char* m : {"e2e4", "e7e5"})
        direct.make(mv(m));
    // Four half-moves against two: White is to move after both, so the turn key cannot make the
    // hashes differ.
    for (const char* m : {"e2e3", "e7e6", "e3e4", "e6e5"})
        slow.make(mv(m));
    // Shows that the equal hashes below are no accident of equal states: the double step did leave
    // its file in the state.
    EXPECT_EQ(direct.get_state().en_passant, 4);
    EXPECT_EQ(direct.get_hash(), slow.get_hash());
    EXPECT_EQ(direct.get_pawn_hash(), slow.get_pawn_hash());

    // Each position with its en-passant square and without: the hashes differ
    // exactly when a pawn of the side to move can take there legally.
    const struct {
        const char* what;
        const char* fen; // the en-passant square follows
        const char* square;
        bool differs;
    } rows[] = {
        {"a pawn beside", "4k3/8/8/3pP3/8/8/8/4K3 w - ", "d6", true},
        {"one pawn pinned, the other free", "4r1k1/8/8/2PpP3/8/8/8/4K3 w - ", "d6", true},
        {"Black takes", "4k3/8/8/8/2pP4/8/8/4K3 b - ", "d3", true},
        {"pinned on the file", "4r1k1/8/8/3pP3/8/8/8/4K3 w - ", "d6", false},
        {"pinned on a diagonal", "6kb/8/8/3pP3/8/2K5/8/8 w - ", "d6", false},
        {"along the pin's diagonal", "1b4k1/8/8/3pP3/8/8/7K/8 w - ", "d6", true},
        {"both pawns gone from the rank of the king", "6k1/8/8/K2pP2r/8/8/8/8 w - ", "d6", false},
        {"the capture answers the pawn's check", "6k1/8/8/3pP3/4K3/8/8/8 w - ", "d6", true},
        {"in check along the rank", "6k1/8/8/3pP3/8/8/8/r3K3 w - ", "d6", false},
        {"in check from a knight", "6k1/8/8/3pP3/8/5n2/8/4K3 w - ", "d6", false},
    };
    // The false rows need the whole capture played out, not just a pawn beside. With the king on
    // a5, pawns on d5 and e5 and a rook on h5, e5d6 takes both pawns off the rank and opens it to
    // the king, though neither pawn is pinned alone. With the king on h2 and a bishop on b8, the
    // pawn moves from e5 to d6 along the same diagonal, so the capture stays legal.
    for (const auto& r : rows) {
        // Names the row in any failure, including one raised inside from_fen, which does not print
        // the position.
        SCOPED_TRACE(r.what);
        const board with = from_fen(std::string(r.fen) + r.square + " 0 1");
        const board without = from_fen(std::string(r.fen) + "- 0 1");
        // The square must survive in the state even where the hashes leave it out; otherwise the
        // rows expecting no difference would pass without testing anything.
        EXPECT_NE(with.get_state().en_passant, -1);
        EXPECT_EQ(with.get_hash() != without.get_hash(), r.differs);
        EXPECT_EQ(with.get_pawn_hash() != without.get_pawn_hash(), r.differs);
    }
}
