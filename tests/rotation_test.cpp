// SPDX-License-Identifier: GPL-3.0-or-later
// The shared lookup tables, the rotated layouts and the life of a board.
#include <gtest/gtest.h>
#include <random>
#include <set>

#include "board.h"

namespace
{

// Rank 8 first, files a to h: the rotated positions of the two diagonal angles.
constexpr int angle0[8][8] = {
    {28, 36, 43, 49, 54, 58, 61, 63}, {21, 29, 37, 44, 50, 55, 59, 62},
    {15, 22, 30, 38, 45, 51, 56, 60}, {10, 16, 23, 31, 39, 46, 52, 57},
    {6, 11, 17, 24, 32, 40, 47, 53},  {3, 7, 12, 18, 25, 33, 41, 48},
    {1, 4, 8, 13, 19, 26, 34, 42},    {0, 2, 5, 9, 14, 20, 27, 35},
};
// The same numbering after a quarter turn: the square (x, y) here has the number angle0 gives (y,
// 7 - x). Numbers run along the diagonals parallel to a1-h8, so that one fills 28 to 35, while h1
// is 0 and a8 is 63.
constexpr int angle2[8][8] = {
    {63, 62, 60, 57, 53, 48, 42, 35}, {61, 59, 56, 52, 47, 41, 34, 27},
    {58, 55, 51, 46, 40, 33, 26, 20}, {54, 50, 45, 39, 32, 25, 19, 14},
    {49, 44, 38, 31, 24, 18, 13, 9},  {43, 37, 30, 23, 17, 12, 8, 5},
    {36, 29, 22, 16, 11, 7, 4, 2},    {28, 21, 15, 10, 6, 3, 1, 0},
};

int rotated(int angle, int x, int y)
{
    // The pair in coord is a column and a row of the rotated board. For a5 at angle 0 it is {2,
    // 1}, which gives 2 + 8 * 1 = 10.
    return coord[angle][x][y][0] + 8 * coord[angle][x][y][1];
}

bitboard squares_of(std::initializer_list<const char*> names)
{
    bitboard b = 0;
    // Each name needs a file letter and a rank digit, so "e1" becomes square(4, 0). A square named
    // twice counts once.
    for (const char* n : names)
        b |= bit(square(n[0] - 'a', n[1] - '1'));
    return b;
}

} // namespace

TEST(Rotation, DiagonalLayoutsMatchTheirTables)
{
    board b;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The tables list rank 8 first, so rank y is found in row 7 - y: a1 reads
            // angle0[7][0], which is 0.
            EXPECT_EQ(rotated(0, x, y), angle0[7 - y][x]) << x << "," << y;
            EXPECT_EQ(rotated(2, x, y), angle2[7 - y][x]) << x << "," << y;
            EXPECT_EQ(rotated(1, x, y), x + 8 * y);
            // Angle 3 puts each file in one byte with rank 8 lowest: a8 is 0, a1 is 7 and h1 is
            // 63.
            EXPECT_EQ(rotated(3, x, y), 8 * x + 7 - y);
        }
}

TEST(Rotation, InverseHalfMapsBack)
{
    board b;
    for (int angle = 0; angle < 4; ++angle)
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y) {
                const int* r = coord[angle][x][y];
                // Entries 4 to 7 of coord undo entries 0 to 3, angle by angle.
                const int* back = coord[4 + angle][r[0]][r[1]];
                EXPECT_EQ(back[0], x);
                EXPECT_EQ(back[1], y);
            }
    // The first entries of the angle-0 map and of its inverse.
    const int forward[8][2] = {{0, 0}, {1, 0}, {3, 0}, {6, 0}, {2, 1}, {7, 1}, {5, 2}, {4, 3}};
    // Entry i is the square whose rotated number is 8 * i. For i = 1 that is {2, 1}, or c2, which
    // angle0 numbers 8.
    const int inverse[8][2] = {{0, 0}, {2, 1}, {1, 4}, {3, 3}, {4, 3}, {5, 3}, {7, 2}, {6, 5}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(coord[0][0][i][0], forward[i][0]);
        EXPECT_EQ(coord[0][0][i][1], forward[i][1]);
        EXPECT_EQ(coord[4][0][i][0], inverse[i][0]);
        EXPECT_EQ(coord[4][0][i][1], inverse[i][1]);
    }
}

TEST(Rotation, RoundTripOnRandomBitboards)
{
    board b;
    std::mt19937_64 random(12345);
    for (int i = 0; i < 2000; ++i) {
        // Each bit survives the AND with a chance of one in four, so about 16 are set; odd rounds
        // use a plain draw with about 32.
        bitboard word = random() & random(); // sparse and dense words alike
        if (i % 2)
            word = random();
        for (int angle = 0; angle < 4; ++angle)
            ASSERT_EQ(b.rotate(b.rotate(word, 0, angle), 1, angle), word) << angle;
        // Angle 1 is the ordinary layout, so rotating to it must leave the word as it is.
        ASSERT_EQ(b.rotate(word, 0, 1), word);
    }
}

TEST(Tables, KingAndKnightTargets)
{
    board b;
    // From a1 the king reaches b1, a2 and b2, which are bits 1, 8 and 9: 0x2 + 0x100 + 0x200.
    EXPECT_EQ(squares_king[0][0], 0x302u);
    EXPECT_EQ(squares_king[4][0], 0x3828u);
    EXPECT_EQ(squares_knight[0][0], squares_of({"b3", "c2"}));
    EXPECT_EQ(squares_knight[3][3], squares_of({"b3", "b5", "c2", "c6", "e2", "e6", "f3", "f5"}));
    EXPECT_EQ(board::count(squares_knight[7][7]), 2);
    EXPECT_EQ(board::count(squares_king[3][3]), 8);
}

TEST(Board, NewBoardHoldsTheInitialPosition)
{
    board b;
    const state& s = b.get_state();
    EXPECT_EQ(s.whose, WHITE);
    EXPECT_EQ(s.en_passant, -1);
    // Zero means the right to castle is still there; a 1 takes it away.
    for (int c = 0; c < 2; ++c)
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(s.castle[c][side], 0);
    EXPECT_EQ(b.history_length(), 0);
    EXPECT_EQ(s.piece[WHITE][KING], squares_of({"e1"}));
    EXPECT_EQ(s.piece[BLACK][QUEEN], squares_of({"d8"}));
    EXPECT_EQ(s.piece[BLACK][KNIGHT], squares_of({"b8", "g8"}));
    EXPECT_EQ(s.piece[WHITE][PAWN], 0xFF00u);

    // The second argument picks the pieces: 0 for White's, 2 for both sides together. Ranks 1, 2,
    // 7 and 8 fill bytes 0, 1, 6 and 7.
    EXPECT_EQ(b.get_rotation(1, 2), 0xFFFF00000000FFFFull);
    // With a file in each byte, ranks 8, 7, 2 and 1 land on bits 0, 1, 6 and 7, so every byte is
    // 0xC3.
    EXPECT_EQ(b.get_rotation(3, 2), 0xC3C3C3C3C3C3C3C3ull);
    std::set<int> white_diagonal;
    bitboard all0 = 0, all2 = 0;
    for (int x = 0; x < 8; ++x)
        for (int y : {0, 1, 6, 7}) {
            all0 |= bit(rotated(0, x, y));
            all2 |= bit(rotated(2, x, y));
        }
    EXPECT_EQ(b.get_rotation(0, 2), all0);
    EXPECT_EQ(b.get_rotation(2, 2), all2);
    bitboard white0 = 0;
    // These are the last two rows of angle0, ranks 2 and 1, written out so that this check does
    // not depend on coord.
    for (int p : {0, 1, 2, 4, 5, 8, 9, 13, 14, 19, 20, 26, 27, 34, 35, 42})
        white0 |= bit(p);
    EXPECT_EQ(b.get_rotation(0, 0), white0);
    EXPECT_TRUE(b.is_consistent());
}

TEST(Board, SecondBoardSharesTablesAndKeys)
{
    board first;
    // Taken before the second board exists: had its construction drawn new keys, the hash already
    // held by the first board would no longer fit them.
    std::uint64_t key = key_piece[WHITE][PAWN][4][1];
    board second;
    EXPECT_EQ(key_piece[WHITE][PAWN][4][1], key);
    EXPECT_EQ(first.get_hash(), second.get_hash());
    EXPECT_EQ(first.get_pawn_hash(), second.get_pawn_hash());
}

TEST(Board, SelfAssignmentChangesNothing)
{
    board b;
    board& alias = b;
    b = alias;
    EXPECT_EQ(b.get_hash(), board().get_hash());
    EXPECT_TRUE(b.is_consistent());
}

TEST(Board, SetPositionRecomputesEverything)
{
    board b;
    state s{};
    s.piece[WHITE][KING] = squares_of({"g1"});
    s.piece[BLACK][KING] = squares_of({"g8"});
    s.piece[WHITE][ROOK] = squares_of({"a1"});
    // The zeros from s{} would grant every castling right, although White's king stands on g1, so
    // all four are taken away here.
    s.castle[WHITE][0] = s.castle[WHITE][1] = s.castle[BLACK][0] = s.castle[BLACK][1] = 1;
    // Zero would not mean "none" here; a board without an en passant chance holds -1.
    s.en_passant = -1;
    s.whose = BLACK;
    b.set_position(s);
    EXPECT_TRUE(b.is_consistent());
    // Only White's two men may appear; the king on g8 belongs to the other side's set.
    EXPECT_EQ(b.get_rotation(1, 0), squares_of({"g1", "a1"}));
    EXPECT_EQ(b.get_whose(), BLACK);
    b.set_board();
    // Equal hash and state with a fresh board show that nothing of the laid-out position, Black's
    // turn included, outlives set_board.
    EXPECT_EQ(b.get_hash(), board().get_hash());
    EXPECT_EQ(b.get_state(), board().get_state());
}
