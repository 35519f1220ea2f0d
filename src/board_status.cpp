// SPDX-License-Identifier: GPL-3.0-or-later
// Game status: mate and stalemate and the engine's draw rules.
#include "board.h"

int board::get_status(bool mate_test)
{
    if (!current.piece[WHITE][KING] || !current.piece[BLACK][KING])
        return KING_MISSING;
    if (mate_test)
        if (int r = mate())
            return r;
    if (insufficient())
        return INSUFFICIENT;
    if (three())
        return THREEFOLD;
    if (fifty())
        return FIFTY_MOVE;
    return IN_PROGRESS;
}

// Stops at the first pseudo-legal move that leaves the mover's king safe.
int board::mate()
{
    move_list list;
    generate(list, false, false);
    const int mover = current.whose;
    for (move m : list) {
        make(m);
        bool legal = !check(current.piece[mover][KING], mover ^ 1);
        unmake();
        if (legal)
            return IN_PROGRESS;
    }
    return check() ? CHECKMATE : STALEMATE;
}

bool board::insufficient() const
{
    return insufficient_material(current);
}

// Bare kings, a single minor piece, or one bishop each on squares of one colour.
bool board::insufficient_material(const state& s)
{
    constexpr bitboard light = 0x55AA55AA55AA55AAull, dark = 0xAA55AA55AA55AA55ull;
    for (int c = 0; c < 2; ++c)
        if (s.piece[c][PAWN] | s.piece[c][ROOK] | s.piece[c][QUEEN])
            return false;
    const bitboard* white = s.piece[WHITE];
    const bitboard* black = s.piece[BLACK];
    int knights = count(white[KNIGHT]) + count(black[KNIGHT]);
    int bishops = count(white[BISHOP]) + count(black[BISHOP]);
    if (knights + bishops <= 1)
        return true;
    return knights == 0 && bishops == 2 &&
           count(white[BISHOP] & light) == count(black[BISHOP] & light) &&
           count(white[BISHOP] & dark) == count(black[BISHOP] & dark);
}

// The current position and two earlier ones with the same hash. Only the
// positions since the last capture, pawn move or change of castling rights can
// be equal to it, so the walk back stops there.
bool board::three() const
{
    return occurs(hash, reversible, 2);
}

// A hundred plies (fifty moves each) with no capture and no pawn move.
bool board::fifty() const
{
    return fifty_reached(halfmove_clock);
}
