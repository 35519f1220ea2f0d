// SPDX-License-Identifier: GPL-3.0-or-later
// Position text for tools and tests: reading and writing FEN, and moves in the
// engine's coordinate notation (e2e4, e7e8q).
#pragma once

#include <string>

#include "board.h"

// Reads FEN text (piece placement, side to move, castling rights, en-passant
// square, and optionally the two move counters) into a state. A castling right
// that the text does not grant gets status 1. On malformed or impossible text
// returns false, leaves out untouched and puts a one-line reason in error.
bool parse_fen(const std::string& text, state& out, std::string& error);

// Lays the position out on the board; on failure the board is left as it was.
bool set_fen(board& b, const std::string& text, std::string& error);

// The board's position as FEN; the move counters are written as 0 1. A side
// that has castled (status 2) is written, like status 1, without the right.
std::string write_fen(const board& b);

// The move in coordinate notation, four or five characters.
std::string move_to_text(move m);
