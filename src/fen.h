// SPDX-License-Identifier: GPL-3.0-or-later
// Position text: reading and writing FEN, for the engine's "setboard", the tools
// and the tests, and moves in the engine's coordinate notation (e2e4, e7e8q).
#pragma once

#include <string>

#include "board.h"

// A position read from FEN, with its half-move clock (plies since the last
// capture or pawn move) and its move number.
struct fen_position {
    state position;
    int halfmove_clock;
    int move_number;
};

// Reads FEN text (piece placement, side to move, castling rights, en-passant
// square, and optionally the two move counters, 0 and 1 when missing). A
// castling right the text grants gets status 0, one it does not grant status 1.
// A right whose king or rook is not on its home square is dropped, and so is
// an en-passant square that no pawn can just have passed over. On text that
// cannot be read, or a position that cannot arise in a game, returns false,
// leaves out untouched and puts a one-line reason in error.
bool parse_fen(const std::string& text, fen_position& out, std::string& error);

// Lays the position out on the board, its history starting there; on failure
// the board is left as it was.
bool set_fen(board& b, const std::string& text, std::string& error);

// The board's position as FEN; the move counters are written as 0 1. A side
// that has castled (status 2) is written, like status 1, without the right.
std::string write_fen(const board& b);

// The move in coordinate notation, four or five characters.
std::string move_to_text(move m);
