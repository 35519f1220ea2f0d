// Attack detection: whether any square of a set is attacked by a colour.
#include "board.h"
#include "board_lines.h"

// Each square is tested on its own, lowest first, and the first attacker found
// ends the test. Sliders are blocked by pieces of either colour; the square's own
// occupant plays no part.
bool board::check(unsigned long long squares, bool attacker) const
{
    const int c = attacker;
    const bitboard* own = current.piece[c];
    const bitboard straight = own[ROOK] | own[QUEEN];
    const bitboard diagonal = own[BISHOP] | own[QUEEN];
    for (; squares; squares &= squares - 1) {
        int sq = std::countr_zero(squares);
        if (squares_king[sq & 7][sq >> 3] & own[KING])
            return true;
        if (straight &&
            ((lines::table.reach[1][sq][lines::inner_occupancy(rotation[1][2], 1, sq)] |
              lines::table.reach[3][sq][lines::inner_occupancy(rotation[3][2], 3, sq)]) &
             straight))
            return true;
        if (diagonal &&
            ((lines::table.reach[0][sq][lines::inner_occupancy(rotation[0][2], 0, sq)] |
              lines::table.reach[2][sq][lines::inner_occupancy(rotation[2][2], 2, sq)]) &
             diagonal))
            return true;
        if (squares_knight[sq & 7][sq >> 3] & own[KNIGHT])
            return true;
        if (lines::table.pawn_attackers[c][sq] & own[PAWN])
            return true;
    }
    return false;
}

bool board::check() const
{
    int w = current.whose;
    return check(current.piece[w][KING], w ^ 1);
}
