// SPDX-License-Identifier: GPL-3.0-or-later
// Attack detection: whether any square of a set is attacked by a colour.
#include "board.h"
#include "board_lines.h"

// Each square is tested on its own, lowest first, and the first attacker found
// ends the test. Sliders are blocked by pieces of either colour; the square's own
// occupant plays no part.
bool board::check(unsigned long long squares, bool attacker) const
{
    const bitboard occupancy[4] = {rotation[0][BOTH_COLOURS], rotation[1][BOTH_COLOURS],
                                   rotation[2][BOTH_COLOURS], rotation[3][BOTH_COLOURS]};
    for (; squares; squares &= squares - 1)
        if (lines::attacked(std::countr_zero(squares), occupancy, current.piece[attacker],
                            attacker))
            return true;
    return false;
}

bool board::check() const
{
    int w = current.whose;
    return check(current.piece[w][KING], w ^ 1);
}
