// SPDX-License-Identifier: GPL-3.0-or-later
// Per-square tables derived from the rotated layouts, for the rules code: where a
// square sits in each rotated bitboard, which line of that layout holds it, and
// the board squares a slider on it reaches for every occupancy of that line.
// Built at compile time from the same layout rules as the board's own tables.
#pragma once

#include <algorithm>

#include "board.h"

namespace lines
{

// Rotated position of square (x, y) at an angle: each layout lays out its lines
// one after another, the diagonals from their shortest, ranks and files whole.
constexpr int rotated_position(int angle, int x, int y)
{
    constexpr int first[15] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63};
    switch (angle) {
    case ANGLE_A8H1:
        return first[x + y] + std::min(x, 7 - y);
    case ANGLE_RANK:
        return x + 8 * y;
    case ANGLE_A1H8:
        return first[7 + y - x] + std::min(x, y);
    default:
        return 8 * x + 7 - y;
    }
}

struct line_geometry {
    bitboard rotated_bit[4][64];       // [angle][square]: the square's bit in that layout
    unsigned char square_at[4][64];    // [angle][rotated position]: the board square there
    unsigned char first[4][64];        // [angle][square]: first position of its line
    unsigned char position[4][64];     // [angle][square]: its position along that line
    unsigned char mask[4][64];         // [angle][square]: mask of that line's length
    bitboard reach[4][64][64];         // [angle][square][inner occupancy]: board squares reached
    bitboard pawn_attackers[2][64];    // [colour][square]: where that colour's pawns attack it
    unsigned char castle_right[2][64]; // [colour][square]: 1 << side for that colour's rook corners
    signed char line_between[64][64]; // [square][square]: the angle of the line holding both, or -1
};

constexpr line_geometry build()
{
    line_geometry g{};
    for (int angle = 0; angle < 4; ++angle)
        for (int sq = 0; sq < 64; ++sq) {
            int x = sq & 7, y = sq >> 3;
            int r = rotated_position(angle, x, y);
            g.rotated_bit[angle][sq] = bit(r);
            g.square_at[angle][r] = static_cast<unsigned char>(sq);
            int first = 0, length = 8, pos = 0;
            if (angle == ANGLE_RANK || angle == ANGLE_FILE) {
                first = r & ~7;
                pos = r & 7;
            } else {
                int d = angle == ANGLE_A8H1 ? x + y : 7 + y - x;
                first = rotated_position(angle, x, y) -
                        (angle == ANGLE_A8H1 ? std::min(x, 7 - y) : std::min(x, y));
                length = std::min(d, 14 - d) + 1;
                pos = r - first;
            }
            g.first[angle][sq] = static_cast<unsigned char>(first);
            g.position[angle][sq] = static_cast<unsigned char>(pos);
            g.mask[angle][sq] = static_cast<unsigned char>((1 << length) - 1);
        }
    // Reach along a line: each direction up to and including the first occupied
    // position; the end positions and the slider's own never block anything.
    for (int angle = 0; angle < 4; ++angle)
        for (int sq = 0; sq < 64; ++sq) {
            int p = g.position[angle][sq], length = std::countr_one(unsigned{g.mask[angle][sq]});
            for (int inner = 0; inner < 64; ++inner) {
                int occ = inner << 1;
                bitboard reach = 0;
                for (int q = p - 1; q >= 0; --q) {
                    reach |= bit(g.square_at[angle][g.first[angle][sq] + q]);
                    if (occ & (1 << q))
                        break;
                }
                for (int q = p + 1; q < length; ++q) {
                    reach |= bit(g.square_at[angle][g.first[angle][sq] + q]);
                    if (occ & (1 << q))
                        break;
                }
                g.reach[angle][sq][inner] = reach;
            }
        }
    // A White pawn attacks from the rank below (rank 2 and up), a Black pawn from
    // the rank above (rank 7 and down).
    for (int sq = 0; sq < 64; ++sq) {
        int x = sq & 7, y = sq >> 3;
        for (int dx = -1; dx <= 1; dx += 2) {
            if (x + dx < 0 || x + dx > 7)
                continue;
            if (y > 1)
                g.pawn_attackers[WHITE][sq] |= bit(square(x + dx, y - 1));
            if (y <= 5)
                g.pawn_attackers[BLACK][sq] |= bit(square(x + dx, y + 1));
        }
    }
    for (int sq = 0; sq < 64; ++sq) {
        for (int other = 0; other < 64; ++other)
            g.line_between[sq][other] = -1;
        for (int angle = 0; angle < 4; ++angle)
            for (bitboard b = g.reach[angle][sq][0]; b; b &= b - 1)
                g.line_between[sq][std::countr_zero(b)] = static_cast<signed char>(angle);
    }
    for (int colour = 0; colour < 2; ++colour) {
        g.castle_right[colour][square(0, 7 * colour)] = 1;
        g.castle_right[colour][square(7, 7 * colour)] = 2;
    }
    return g;
}

inline constexpr line_geometry geometry = build();

// The inner six bits of the occupancy of the line through sq at an angle.
inline int inner_occupancy(bitboard rotated_all, int angle, int sq)
{
    return static_cast<int>(
               ((rotated_all >> geometry.first[angle][sq]) & geometry.mask[angle][sq]) >> 1) &
           63;
}

// The board squares a slider on sq reaches along its line at an angle, given
// the occupancy of all pieces in each rotated layout.
template <int angle> inline bitboard reach_along(const bitboard occupancy[4], int sq)
{
    return geometry.reach[angle][sq][inner_occupancy(occupancy[angle], angle, sq)];
}

// Whether sq is attacked by colour `by`, given the occupancy of all pieces in
// each rotated layout and the attacking colour's piece bitboards.
inline bool attacked(int sq, const bitboard occupancy[4], const bitboard pieces[6], int by)
{
    if (squares_king[sq & 7][sq >> 3] & pieces[KING])
        return true;
    if (squares_knight[sq & 7][sq >> 3] & pieces[KNIGHT])
        return true;
    if (geometry.pawn_attackers[by][sq] & pieces[PAWN])
        return true;
    const bitboard straight = pieces[ROOK] | pieces[QUEEN];
    if (straight &&
        ((reach_along<ANGLE_RANK>(occupancy, sq) | reach_along<ANGLE_FILE>(occupancy, sq)) &
         straight))
        return true;
    const bitboard diagonal = pieces[BISHOP] | pieces[QUEEN];
    return diagonal &&
           ((reach_along<ANGLE_A8H1>(occupancy, sq) | reach_along<ANGLE_A1H8>(occupancy, sq)) &
            diagonal);
}

} // namespace lines
