// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's positions: each is a well-known game played from the initial
// position up to a given move, so every position is one that arose over the board.
#pragma once

#include <string>

#include "board.h"

struct bench_position {
    const char* name;
    // The game in algebraic notation with move numbers ("1. e4 e5 2. Nf3 ...").
    const char* game;
    // The position is the one after this move number ...
    int move_number;
    // ... and this side's move in it.
    int side;
};

extern const bench_position bench_positions[];
extern const int bench_position_count;

// Lays out the position on the board, from the initial position. Every move must
// be legal and the move numbers must run in order; otherwise returns false with
// the offending token in error.
bool set_bench_position(board& b, const bench_position& p, std::string& error);
