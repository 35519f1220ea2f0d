// SPDX-License-Identifier: GPL-3.0-or-later
// The FEN reader and writer.
#include <gtest/gtest.h>

#include "board.h"
#include "fen.h"

// Each test puts FEN text through the reader and compares the board with one obtained another way:
// a new board, moves played, or the text the writer gives back. Equality is checked on the state
// and, where two boards should be the same position, on their hashes too, since a wrong hash would
// not show in the placement. Refused text must leave the board as it was, while text with
// impossible rights is read without them.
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
    // The second index is 1 for the king side and 0 for the queen side, and a status of 0 means
    // the right still stands. "Kq" therefore leaves White's king side and Black's queen side at 0
    // and the other two at 1.
    EXPECT_EQ(s.castle[WHITE][1], 0);
    EXPECT_EQ(s.castle[WHITE][0], 1);
    EXPECT_EQ(s.castle[BLACK][1], 1);
    EXPECT_EQ(s.castle[BLACK][0], 0);
    // The file alone is kept, counted from 0 for a, so d6 becomes 3; the rank follows from the
    // side to move.
    EXPECT_EQ(s.en_passant, 3);
    EXPECT_EQ(s.whose, WHITE);
    EXPECT_EQ(b.history_length(), 0);
    EXPECT_TRUE(b.is_consistent());
    // The text read had four fields; the writer always gives six here, filling in the counters'
    // defaults.
    EXPECT_EQ(write_fen(b), "r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 0 1");
}

TEST(Fen, MalformedOrImpossibleTextIsRefusedAndTheBoardKept)
{
    // The rows up to the move number break the notation, and those after it are well formed but
    // describe positions that cannot be played. In the check row, for example, Black is to move
    // while the rook on h1 already attacks the king on e1. The last two rows go just one past a
    // limit: 1 + 8 = 9 pawns and 8 + 8 + 1 = 17 pieces.
    const struct {
        const char* why;
        const char* text;
    } bad[] = {
        {"empty", ""},
        {"one field", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"},
        {"three fields", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"},
        {"seven fields", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra"},
        {"seven ranks", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -"},
        {"nine ranks", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq -"},
        {"nine files by a digit", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
        {"nine files by a piece", "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
        {"seven files", "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
        {"unknown piece", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -"},
        {"bad side", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -"},
        {"side in capitals", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq -"},
        {"bad castling letter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkz -"},
        {"en passant off the board", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9"},
        {"en passant not a square", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq x"},
        {"clock not a number", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1"},
        {"negative clock", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1"},
        {"move number not a number", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 z"},
        {"no black king", "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ -"},
        {"two black kings", "rnbqkknr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ -"},
        {"no kings", "8/8/8/8/8/8/8/8 w - -"},
        {"pawn on the last rank", "Pnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQk -"},
        {"pawn on the first rank", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNp w KQkq -"},
        {"the side not to move in check", "4k3/8/8/8/8/8/8/4K2r b - -"},
        {"nine white pawns", "4k3/8/8/8/P7/8/PPPPPPPP/4K3 w - -"},
        {"seventeen black pieces", "qqqqkqqq/qqqqqqqq/q7/8/8/8/8/4K3 w - -"},
    };
    for (const auto& r : bad) {
        SCOPED_TRACE(r.why);
        board b;
        // One move is made first, so the board differs from a new one and has a history. A reader
        // that reset or half filled the board before refusing the text would change the state or
        // the length of 1 checked below.
        b.make(make_move(4, 1, 4, 3));
        board before = b;
        std::string error;
        EXPECT_FALSE(set_fen(b, r.text, error)) << r.text;
        EXPECT_FALSE(error.empty()) << r.text;
        // The message has to fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << r.text;
        EXPECT_EQ(b.get_state(), before.get_state()) << r.text;
        EXPECT_EQ(b.history_length(), 1) << r.text;
    }
}

// Rights and en-passant squares the placement cannot have are dropped, as are
// en-passant squares on the wrong rank; the rest of the position is read.
TEST(Fen, RightsAndEnPassantSquaresThePlacementCannotHaveAreDropped)
{
    // Two kinds of row matter here: those where something is dropped, and those whose text must
    // come back unchanged, which catch a reader that drops too much. With White's king on f1 both
    // of White's rights go but Black's stay. The square e6 is kept when a black pawn stands on e5
    // with e6 and e7 empty, and e3 is kept with Black to move even though no black pawn can
    // capture there.
    const struct {
        const char* why;
        const char* text;
        const char* read; // what the writer gives back
    } rows[] = {
        {"a right without its rook", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Qkq - 0 1"},
        {"rights of a king off its square", "r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1",
         "r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1"},
        {"a right given twice", "r3k2r/8/8/8/8/8/8/R3K2R w KKq - 0 1",
         "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1"},
        {"en passant with no pawn that passed",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"en passant on the mover's side",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"},
        {"en passant with the start square taken",
         "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1",
         "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1"},
        {"en passant after a real double step, no capture possible",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        board b;
        std::string error;
        ASSERT_TRUE(set_fen(b, r.text, error)) << error;
        EXPECT_TRUE(b.is_consistent());
        EXPECT_EQ(write_fen(b), r.read);
    }
}

TEST(Fen, CountersAreReadAndDefaultToZeroAndOne)
{
    // Four, five and six fields are all accepted, each missing counter taking its own default. The
    // clock of 120 shows that values beyond the hundred half-moves of the fifty-move rule are read
    // as given, not cut down or refused.
    const struct {
        const char* text;
        int halfmove_clock, move_number;
    } rows[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K -", 0, 1},
        {"4k3/8/8/8/8/8/8/4K2R w K - 37", 37, 1},
        {"4k3/8/8/8/8/8/8/4K2R w K - 99 80", 99, 80},
        {"4k3/8/8/8/8/8/8/4K2R b K - 120 200", 120, 200},
    };
    for (const auto& r : rows) {
        fen_position read;
        std::string error;
        ASSERT_TRUE(parse_fen(r.text, read, error)) << r.text << ": " << error;
        EXPECT_EQ(read.halfmove_clock, r.halfmove_clock) << r.text;
        EXPECT_EQ(read.move_number, r.move_number) << r.text;
        board b;
        // The move number is checked on the parsed position alone; the clock must also reach the
        // board, where the rule for draws counts from it.
        ASSERT_TRUE(set_fen(b, r.text, error));
        EXPECT_EQ(b.get_halfmove_clock(), r.halfmove_clock) << r.text;
    }
}

// A set position hashes as the same position reached by moves, and its
// history starts there.
TEST(Fen, ASetPositionHashesAsTheSamePositionReachedByMoves)
{
    // The two pawn double steps by Black leave different traces: c5 has lost its en-passant square
    // by the end, and d5 has just set one. The hashes agree only if the moves clear the old square
    // and the reader sets the new one in the same way.
    board played;
    // e4 c5 e5 d5: White may take en passant on d6.
    for (const char* m : {"e2e4", "c7c5", "e4e5", "d7d5"})
        ASSERT_TRUE(played.make(m)) << m;
    board set;
    std::string error;
    ASSERT_TRUE(set_fen(set, "rnbqkbnr/pp2pppp/8/2ppP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", error))
        << error;
    EXPECT_EQ(set.get_state(), played.get_state());
    EXPECT_EQ(set.get_hash(), played.get_hash());
    EXPECT_EQ(set.get_pawn_hash(), played.get_pawn_hash());
    EXPECT_EQ(set.history_length(), 0);
    // The history is empty, so this must leave the position alone.
    set.unmake(); // nothing to take back
    EXPECT_EQ(set.get_state(), played.get_state());
}

TEST(Fen, WriterAndReaderAgreeOverAGame)
{
    // Every position of the game is written and read into a new board, so one ply's error cannot
    // hide or cause another's. The moves are chosen to change each kind of state: double steps set
    // an en-passant square, exf6 removes a pawn from a square other than its target, and Kd7 gives
    // up both of Black's castling rights.
    board b;
    // e4 d5 e5 f5 exf6 (en passant) Kd7 Nf3
    const int game[][4] = {{4, 1, 4, 3}, {3, 6, 3, 4}, {4, 3, 4, 4}, {5, 6, 5, 4},
                           {4, 4, 5, 5}, {4, 7, 3, 6}, {6, 0, 5, 2}};
    for (auto& m : game) {
        // The numbers are from-file, from-rank, to-file and to-rank, all from 0: {4, 4, 5, 5} is
        // e5 to f6.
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
    // Files and ranks count from 0, so (4, 1) is e2. Without a promotion shape no letter follows;
    // with one it is in lower case for either side, as the black pawn's a2b1n shows.
    EXPECT_EQ(move_to_text(make_move(4, 1, 4, 3)), "e2e4");
    EXPECT_EQ(move_to_text(make_move(4, 6, 4, 7, QUEEN)), "e7e8q");
    EXPECT_EQ(move_to_text(make_move(0, 1, 1, 0, KNIGHT)), "a2b1n");
}
