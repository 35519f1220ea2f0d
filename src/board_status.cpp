// SPDX-License-Identifier: GPL-3.0-or-later
// Game status: mate and stalemate, the engine's draw rules, and perft.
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

// Bare kings, a single minor piece, or one bishop each on squares of one colour.
bool board::insufficient() const
{
    constexpr bitboard light = 0x55AA55AA55AA55AAull, dark = 0xAA55AA55AA55AA55ull;
    for (int c = 0; c < 2; ++c)
        if (current.piece[c][PAWN] | current.piece[c][ROOK] | current.piece[c][QUEEN])
            return false;
    const bitboard* white = current.piece[WHITE];
    const bitboard* black = current.piece[BLACK];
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
    if (repeatable.empty())
        return false;
    int seen = 1;
    const auto stop = hashes.rbegin() + repeatable.back();
    for (auto h = hashes.rbegin(); h != stop; ++h)
        if (*h == hash && ++seen == 3)
            return true;
    return false;
}

// A hundred plies (fifty moves each) back through the saved states with no
// pawn of the other side changed and no piece of the mover lost since each of
// them. Each state's test covers the ply made after it by the other side; the
// oldest ply, made from the hundredth state back, is tested on its own: its
// mover's pawns and the other side's pieces are as they are now.
bool board::fifty() const
{
    constexpr int plies = 100;
    if (states.size() < plies)
        return false;
    const int now[2] = {count(rotation[1][WHITE]), count(rotation[1][BLACK])};
    int passed = 0;
    for (auto s = states.rbegin(); s != states.rend(); ++s) {
        const int a = s->whose;
        if (s->piece[a ^ 1][PAWN] != current.piece[a ^ 1][PAWN])
            return false;
        bitboard pieces = 0;
        for (int shape = PAWN; shape <= KING; ++shape)
            pieces |= s->piece[a][shape];
        if (count(pieces) != now[a])
            return false;
        if (++passed == plies) {
            bitboard others = 0;
            for (int shape = PAWN; shape <= KING; ++shape)
                others |= s->piece[a ^ 1][shape];
            return s->piece[a][PAWN] == current.piece[a][PAWN] && count(others) == now[a ^ 1];
        }
    }
    return false;
}

// The last ply is counted by the length of the legal list.
std::uint64_t board::perft(int depth)
{
    if (depth <= 0)
        return 1;
    move_list list;
    generate(list, true, false);
    if (depth == 1)
        return static_cast<std::uint64_t>(list.size());
    std::uint64_t total = 0;
    for (move m : list) {
        make(m);
        total += perft(depth - 1);
        unmake();
    }
    return total;
}
