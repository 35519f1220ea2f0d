// SPDX-License-Identifier: GPL-3.0-or-later
// Moves in algebraic notation: the short form (Nf3, exd5, e8=Q, Nbd2, R1a3), the
// long form (e2e4, Ng1f3) and the castling words. A missing or partial origin is
// found among the pseudo-legal moves of the named piece kind.
#include <cstring>

#include "board.h"

namespace
{

constexpr int unresolved = -1;

int file_of(char c)
{
    return c >= 'a' && c <= 'h' ? c - 'a' : unresolved;
}

int rank_of(char c)
{
    return c >= '1' && c <= '8' ? c - '1' : unresolved;
}

// The shape a capital piece letter names, or -1 for any other character.
int shape_of(char c)
{
    switch (c) {
    case 'K':
        return KING;
    case 'Q':
        return QUEEN;
    case 'R':
        return ROOK;
    case 'B':
        return BISHOP;
    case 'N':
        return KNIGHT;
    case 'P':
        return PAWN;
    default:
        return unresolved;
    }
}

} // namespace

bool board::make(const char* text)
{
    const int home = 7 * current.whose;
    if (std::strncmp(text, "O-O-O", 5) == 0) {
        make(make_move(4, home, 2, home));
        return true;
    }
    if (std::strncmp(text, "O-O", 3) == 0) {
        make(make_move(4, home, 6, home));
        return true;
    }

    const char* p = text;
    int shape = shape_of(*p);
    if (shape == unresolved)
        shape = PAWN;
    else
        ++p;

    int x1 = unresolved, y1 = unresolved, x2 = unresolved, y2 = unresolved, promo = 0;
    auto skip_capture = [&p] {
        if (*p == 'x')
            ++p;
    };
    skip_capture();
    if (file_of(*p) != unresolved)
        x2 = file_of(*p++);
    skip_capture();
    if (rank_of(*p) != unresolved)
        y2 = rank_of(*p++);
    skip_capture();
    if (file_of(*p) != unresolved) {
        // What was read so far was the origin.
        x1 = x2;
        y1 = y2;
        x2 = file_of(*p++);
        y2 = rank_of(*p);
        if (*p)
            ++p;
    }
    if (*p == '=') {
        constexpr const char* letters = "NBRQ";
        const char* found = p[1] ? std::strchr(letters, p[1]) : nullptr;
        promo = found ? static_cast<int>(found - letters) + KNIGHT : unresolved;
    }

    if ((x1 == unresolved || y1 == unresolved) && x2 != unresolved && y2 != unresolved) {
        move_list list;
        switch (shape) {
        case PAWN:
            generate_pawn(list, false);
            break;
        case KNIGHT:
            generate_knight(list, false);
            break;
        case BISHOP:
            generate_bishop(list, false);
            break;
        case ROOK:
            generate_rook(list, false);
            break;
        case QUEEN:
            generate_queen(list, false);
            break;
        default:
            generate_king(list, false);
            break;
        }
        for (move m : list) {
            if (static_cast<int>(m.x2) != x2 || static_cast<int>(m.y2) != y2)
                continue;
            if (x1 != unresolved && static_cast<int>(m.x1) != x1)
                continue;
            if (y1 != unresolved && static_cast<int>(m.y1) != y1)
                continue;
            x1 = m.x1;
            y1 = m.y1;
            break;
        }
    }

    if (x1 == unresolved || y1 == unresolved || x2 == unresolved || y2 == unresolved ||
        promo == unresolved)
        return false;
    make(make_move(x1, y1, x2, y2, promo));
    return true;
}
