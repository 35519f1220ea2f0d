// SPDX-License-Identifier: GPL-3.0-or-later
// The pseudo-legal move generators, which hand their moves to any sink, and the
// test of which moves leave the mover's king unattacked, without making them.
// Shared by the move list (board_generate.cpp) and perft's count of legal moves
// (board_perft.cpp). Everything here has internal linkage, as if written in
// each of those files, so the compiler inlines it there as it would its own.
#pragma once

#include "board.h"
#include "board_lines.h"

namespace
{

constexpr bitboard rank_1 = rank_squares(0), rank_8 = rank_squares(7);
constexpr bitboard file_a = 0x0101010101010101ull, file_h = file_a << 7;

// [2 * colour + side]: the squares that must be empty, then the squares that
// must not be attacked, for castling on that side.
constexpr bitboard squares_castle[4][2] = {
    {0x000000000000000Eull, 0x000000000000001Cull},
    {0x0000000000000060ull, 0x0000000000000070ull},
    {0x0E00000000000000ull, 0x1C00000000000000ull},
    {0x6000000000000000ull, 0x7000000000000000ull},
};

// The move's word is the from-square, the to-square six bits up and the
// promotion above them (the fields of a move, read together).
inline move move_between(int from, int to, int promo = 0)
{
    return std::bit_cast<move>(static_cast<std::uint32_t>(from | to << 6 | promo << 12));
}

inline bitboard all_of(const state& s, int colour)
{
    const bitboard* p = s.piece[colour];
    return p[PAWN] | p[KNIGHT] | p[BISHOP] | p[ROOK] | p[QUEEN] | p[KING];
}

// Whether the move is the en-passant capture, by make's own test.
inline bool passant_capture(const state& s, move m)
{
    return s.en_passant == static_cast<int>(m.x2) &&
           static_cast<int>(m.y2) == relative_rank(s.whose, EN_PASSANT_TO_RANK) &&
           (s.piece[s.whose][PAWN] & bit(square(m.x1, m.y1)));
}

// Whether the mover's king would stand unattacked once the move is made: the
// occupancy and the opponent's pieces are changed as make would change them,
// and the king's square is tested against them.
bool safe_after(const state& s, const bitboard before[4], int king, move m)
{
    const int w = s.whose, o = w ^ 1;
    const int from = square(m.x1, m.y1), to = square(m.x2, m.y2);
    bitboard occupancy[4];
    for (int angle = 0; angle < 4; ++angle)
        occupancy[angle] = (before[angle] & ~lines::geometry.rotated_bit[angle][from]) |
                           lines::geometry.rotated_bit[angle][to];
    bitboard pieces[6];
    for (int shape = 0; shape < 6; ++shape)
        pieces[shape] = s.piece[o][shape] & ~bit(to);
    if (from == king) {
        king = to;
        if (m.x1 - m.x2 == 2 || m.x2 - m.x1 == 2) {
            const int rank = 7 * w, side = m.x2 == 6;
            const int rook_from = square(side ? 7 : 0, rank), rook_to = square(side ? 5 : 3, rank);
            for (int angle = 0; angle < 4; ++angle)
                occupancy[angle] =
                    (occupancy[angle] & ~lines::geometry.rotated_bit[angle][rook_from]) |
                    lines::geometry.rotated_bit[angle][rook_to];
        }
    } else if (passant_capture(s, m)) {
        const int victim = square(m.x2, m.y1);
        pieces[PAWN] &= ~bit(victim);
        for (int angle = 0; angle < 4; ++angle)
            occupancy[angle] &= ~lines::geometry.rotated_bit[angle][victim];
    }
    return !lines::attacked(king, occupancy, pieces, o);
}

// The own pieces standing alone between the king and an enemy slider, whose
// moves may open that line.
bitboard pinned(const state& s, const bitboard occupancy[4], int king, const bitboard sliders[4])
{
    bitboard found = 0;
    for (int angle = 0; angle < 4; ++angle) {
        // No enemy slider of this angle anywhere on the king's line pins nothing.
        if (!(lines::geometry.reach[angle][king][0] & sliders[angle]))
            continue;
        const bitboard& line = occupancy[angle];
        bitboard guards =
            lines::geometry.reach[angle][king][lines::inner_occupancy(line, angle, king)];
        for (guards &= all_of(s, s.whose); guards; guards &= guards - 1) {
            const int sq = std::countr_zero(guards);
            const bitboard without = line & ~lines::geometry.rotated_bit[angle][sq];
            if (lines::geometry.reach[angle][king][lines::inner_occupancy(without, angle, king)] &
                sliders[angle])
                found |= bit(sq);
        }
    }
    return found;
}

// Which moves leave the mover's king unattacked, found without making them: the
// result of making each move, testing the king and unmaking it. Needs exactly
// one king of the mover.
class legality
{
  public:
    legality(const state& s, const bitboard occupancy[4])
        : s(s), occupancy(occupancy), king(std::countr_zero(s.piece[s.whose][KING])),
          enemy(s.piece[s.whose ^ 1])
    {
        const int mover = s.whose;
        for (int angle = 0; angle < 4; ++angle)
            without_king[angle] = occupancy[angle] & ~lines::geometry.rotated_bit[angle][king];
        in_check = lines::attacked(king, occupancy, enemy, mover ^ 1);
        if (in_check) {
            tested_origins = ~bitboard{0};
            return;
        }
        sliders[ANGLE_A8H1] = sliders[ANGLE_A1H8] = enemy[BISHOP] | enemy[QUEEN];
        sliders[ANGLE_RANK] = sliders[ANGLE_FILE] = enemy[ROOK] | enemy[QUEEN];
        // Out of check only a move of the king, of a pinned piece or an
        // en-passant capture can leave the king attacked; the other moves need
        // no test.
        tested_origins = s.piece[mover][KING] | pinned(s, occupancy, king, sliders);
        if (const int e = s.en_passant; e != -1)
            tested_origins |= s.piece[mover][PAWN] &
                              rank_squares(relative_rank(mover, EN_PASSANT_FROM_RANK)) &
                              ((e > 0 ? bit(e - 1) : 0) | (e < 7 ? bit(e + 1) : 0)) * file_a;
    }

    // The origins whose moves need a test; every square while in check.
    bitboard tested_origins;

    bool allows(move m) const
    {
        const int from = square(m.x1, m.y1);
        if (!(tested_origins & bit(from)))
            return true;
        // A king's step is safe when its destination is unattacked with the
        // king gone from its square: what stands on the destination itself,
        // a piece to take or none, plays no part in attacks on that square.
        if (from == king && m.x1 - m.x2 != 2 && m.x2 - m.x1 != 2)
            return king_step_safe(square(m.x2, m.y2));
        if (in_check || from == king || passant_capture(s, m))
            return safe_after(s, occupancy, king, m);
        const int angle = lines::geometry.line_between[king][from];
        if (angle < 0)
            return true; // a pawn beside the en-passant file, making another move
        // Only the line from the king through the origin can open.
        const int to = square(m.x2, m.y2);
        const bitboard opened = (occupancy[angle] & ~lines::geometry.rotated_bit[angle][from]) |
                                lines::geometry.rotated_bit[angle][to];
        return !(lines::geometry.reach[angle][king][lines::inner_occupancy(opened, angle, king)] &
                 sliders[angle] & ~bit(to));
    }

  private:
    [[gnu::noinline]] bool king_step_safe(int to) const
    {
        return !lines::attacked(to, without_king, enemy, s.whose ^ 1);
    }

    const state& s;
    const bitboard* occupancy;
    int king;
    const bitboard* enemy; // [shape]: the opponent's pieces
    bitboard without_king[4];
    bool in_check;
    bitboard sliders[4]; // [angle]: the enemy sliders that move along lines of that angle
};

// Knights and the king: one reach set per piece, read from the board-square
// tables, in the rank layout (the board's own order).
template <class sink> void knight_moves(const board& b, sink& out, bool captures_only)
{
    const int w = b.get_whose();
    const bitboard enemy = b.get_rotation(ANGLE_RANK, w ^ 1);
    const bitboard empty = ~b.get_rotation(ANGLE_RANK, BOTH_COLOURS);
    for (bitboard pieces = b.get_state().piece[w][KNIGHT]; pieces; pieces &= pieces - 1) {
        const int sq = std::countr_zero(pieces);
        const bitboard reach = squares_knight[sq & 7][sq >> 3];
        out.template moves<false>(sq, reach & enemy, reach & empty, captures_only);
    }
}

// Bishops, rooks and queens: for each piece, lowest square first, one reach set
// per angle in the order given. The occupancy of the piece's line is read in
// the rotated layout of that angle; the reach comes out as board squares.
template <int angle, class sink>
inline void slider_line(const board& b, sink& out, bool captures_only, int sq, bitboard enemy,
                        bitboard empty)
{
    const bitboard reach = lines::geometry.reach[angle][sq][lines::inner_occupancy(
        b.get_rotation(angle, BOTH_COLOURS), angle, sq)];
    out.template moves<angle == ANGLE_A8H1 || angle == ANGLE_FILE>(sq, reach & enemy, reach & empty,
                                                                   captures_only);
}

template <class sink, int... angles>
void slider_moves(const board& b, sink& out, bool captures_only, int shape)
{
    const int w = b.get_whose();
    const bitboard enemy = b.get_rotation(ANGLE_RANK, w ^ 1);
    const bitboard empty = ~b.get_rotation(ANGLE_RANK, BOTH_COLOURS);
    for (bitboard pieces = b.get_state().piece[w][shape]; pieces; pieces &= pieces - 1) {
        const int sq = std::countr_zero(pieces);
        (slider_line<angles>(b, out, captures_only, sq, enemy, empty), ...);
    }
}

// Whether the side to move castles on that side (0 the queen's, 1 the king's):
// the castling status stands for the king and the rook being at home, the
// squares between them must be empty and those the king stands on and crosses
// unattacked.
inline bool may_castle(const board& b, int side)
{
    const int w = b.get_whose();
    const bitboard* row = squares_castle[2 * w + side];
    return b.get_state().castle[w][side] == 0 &&
           !(row[0] & b.get_rotation(ANGLE_RANK, BOTH_COLOURS)) && !b.check(row[1], w ^ 1);
}

template <class sink> void king_moves(const board& b, sink& out, bool captures_only)
{
    const int w = b.get_whose();
    const state& s = b.get_state();
    const bitboard enemy = b.get_rotation(ANGLE_RANK, w ^ 1);
    const bitboard occupied = b.get_rotation(ANGLE_RANK, BOTH_COLOURS);
    for (bitboard pieces = s.piece[w][KING]; pieces; pieces &= pieces - 1) {
        const int at = std::countr_zero(pieces);
        const bitboard reach = squares_king[at & 7][at >> 3];
        out.template moves<false>(at, reach & enemy, reach & ~occupied, captures_only);
    }
    for (int side = 0; side < 2; ++side)
        if (may_castle(b, side))
            out.one(square(4, 7 * w), square(side ? 6 : 2, 7 * w), false);
}

// Pawn moves are built directly. Forward is up the board for White, down for
// Black; each step takes its targets from the lowest square up.
template <class sink> void pawn_moves(const board& b, sink& out, bool captures_only)
{
    const int w = b.get_whose();
    const state& s = b.get_state();
    const bitboard pawns = s.piece[w][PAWN];
    const bitboard empty = ~b.get_rotation(ANGLE_RANK, BOTH_COLOURS);
    const bitboard enemy = b.get_rotation(ANGLE_RANK, w ^ 1);
    const bitboard last_rank = w ? rank_1 : rank_8;
    const int ahead = w ? -8 : 8;
    auto forward = [w](bitboard b, int shift) { return w ? b >> shift : b << shift; };

    if (!captures_only) {
        const bitboard start = rank_squares(relative_rank(w, PAWN_START_RANK));
        out.pawn_doubles(forward(forward(pawns & start, 8) & empty, 8) & empty, 2 * ahead);
    }

    if (const int e = s.en_passant; e != -1) {
        const int rank = relative_rank(w, EN_PASSANT_FROM_RANK);
        const int target = square(e, relative_rank(w, EN_PASSANT_TO_RANK));
        if (e > 0 && (pawns & bit(square(e - 1, rank))))
            out.one(square(e - 1, rank), target, false);
        if (e < 7 && (pawns & bit(square(e + 1, rank))))
            out.one(square(e + 1, rank), target, false);
    }

    out.pawn_pushes(forward(pawns, 8) & empty, ahead, last_rank, captures_only);

    // Towards the a-file, then towards the h-file.
    const int towards_a = w ? 9 : 7, towards_h = w ? 7 : 9;
    out.pawn_captures(forward(pawns & ~file_a, towards_a) & enemy, ahead - 1, last_rank);
    out.pawn_captures(forward(pawns & ~file_h, towards_h) & enemy, ahead + 1, last_rank);
}

template <class sink> void all_moves(const board& b, sink& out, bool captures_only)
{
    king_moves(b, out, captures_only);
    slider_moves<sink, ANGLE_RANK, ANGLE_FILE, ANGLE_A8H1, ANGLE_A1H8>(b, out, captures_only,
                                                                       QUEEN);
    slider_moves<sink, ANGLE_RANK, ANGLE_FILE>(b, out, captures_only, ROOK);
    slider_moves<sink, ANGLE_A8H1, ANGLE_A1H8>(b, out, captures_only, BISHOP);
    knight_moves(b, out, captures_only);
    pawn_moves(b, out, captures_only);
}

} // namespace
