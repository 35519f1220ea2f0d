// SPDX-License-Identifier: GPL-3.0-or-later
// The FEN reader and writer of the tools.
#include <gtest/gtest.h>

#include "board.h"
#include "fen.h"

TEST(Fen, InitialPositionMatchesANewBoard)
{
    board fresh, read;
    std::string error;
    ASSERT_TRUE(set_fen(read, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", error))
        << error;
    EXPECT_EQ(read.get_state(), fresh.get_state());
    EXPECT_EQ(read.get_hash(), fresh.get_hash());
    EXPECT_EQ(read.get_pawn_hash(), fresh.get_pawn_hash());
    EXPECT_EQ(write_fen(read), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(Fen, FieldsBecomeTheState)
{
    board b;
    std::string error;
    ASSERT_TRUE(set_fen(b, "r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6", error)) << error;
    const state& s = b.get_state();
    EXPECT_EQ(s.castle[WHITE][1], 0);
    EXPECT_EQ(s.castle[WHITE][0], 1);
    EXPECT_EQ(s.castle[BLACK][1], 1);
    EXPECT_EQ(s.castle[BLACK][0], 0);
    EXPECT_EQ(s.en_passant, 3);
    EXPECT_EQ(s.whose, WHITE);
    EXPECT_EQ(b.history_length(), 0);
    EXPECT_TRUE(b.is_consistent());
    EXPECT_EQ(write_fen(b), "r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 0 1");
}

TEST(Fen, MalformedTextIsRefusedAndTheBoardKept)
{
    const char* bad[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq -",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkz -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6", // no pawn on e5
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra",
        "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ -",   // no black king
        "rnbqkknr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ -",   // two black kings
        "Pnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQk -",  // pawn on the last rank
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq -", // right without its rook
        "4k3/8/8/8/8/8/8/4K2r b - -",                           // the mover left in check
    };
    for (const char* text : bad) {
        board b;
        b.make(make_move(4, 1, 4, 3));
        board before = b;
        std::string error;
        EXPECT_FALSE(set_fen(b, text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(error.find('\n'), std::string::npos) << text;
        EXPECT_EQ(b.get_state(), before.get_state()) << text;
        EXPECT_EQ(b.history_length(), 1) << text;
    }
}

TEST(Fen, WriterAndReaderAgreeOverAGame)
{
    board b;
    // e4 d5 e5 f5 exf6 (en passant) Kd7 Nf3
    const int game[][4] = {{4, 1, 4, 3}, {3, 6, 3, 4}, {4, 3, 4, 4}, {5, 6, 5, 4},
                           {4, 4, 5, 5}, {4, 7, 3, 6}, {6, 0, 5, 2}};
    for (auto& m : game) {
        b.make(make_move(m[0], m[1], m[2], m[3]));
        board copy;
        std::string error;
        ASSERT_TRUE(set_fen(copy, write_fen(b), error)) << write_fen(b) << ": " << error;
        EXPECT_EQ(copy.get_state(), b.get_state()) << write_fen(b);
        EXPECT_EQ(copy.get_hash(), b.get_hash()) << write_fen(b);
    }
}

TEST(Fen, MoveTextInCoordinateNotation)
{
    EXPECT_EQ(move_to_text(make_move(4, 1, 4, 3)), "e2e4");
    EXPECT_EQ(move_to_text(make_move(4, 6, 4, 7, QUEEN)), "e7e8q");
    EXPECT_EQ(move_to_text(make_move(0, 1, 1, 0, KNIGHT)), "a2b1n");
}
