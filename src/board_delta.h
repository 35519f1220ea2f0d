// SPDX-License-Identifier: GPL-3.0-or-later
// What a move does to a position, worked out once from the position before it:
// make applies it, and the status and hash of a child are foretold from it
// without making the move. Inside the board module only.
#pragma once

#include <cstring>

#include "board.h"
#include "board_lines.h"

namespace
{

// Moves one colour's occupancy bit in all four rotated layouts.
inline void lift(bitboard rotation[4][3], int colour, int sq)
{
    for (int angle = 0; angle < 4; ++angle)
        rotation[angle][colour] &= ~lines::geometry.rotated_bit[angle][sq];
}

inline void place(bitboard rotation[4][3], int colour, int sq)
{
    for (int angle = 0; angle < 4; ++angle)
        rotation[angle][colour] |= lines::geometry.rotated_bit[angle][sq];
}

inline std::uint64_t key(int colour, int shape, int sq)
{
    return key_square[colour][shape][sq];
}

inline std::uint64_t passant_key(int file)
{
    return file == -1 ? key_no_en_passant : key_en_passant[file];
}

// What a change of the hashed en-passant file changes in the hashes.
inline std::uint64_t passant_keys(int before, int after)
{
    return before == after ? 0 : passant_key(before) ^ passant_key(after);
}

} // namespace

[[gnu::always_inline]] inline move_delta board::work_out(move m) const
{
    const state& s = current;
    const int c = s.whose, o = c ^ 1;
    move_delta d;
    d.from = static_cast<int>(m.squares() & 63);
    d.to = static_cast<int>(m.squares() >> 6);
    d.moved = d.taken = -1;
    d.promo = 0;
    d.victim = d.rook_from = d.rook_to = -1;
    std::memcpy(d.castle, s.castle, sizeof d.castle);
    d.en_passant = -1;
    d.material[WHITE] = material[WHITE];
    d.material[BLACK] = material[BLACK];
    d.hash_keys = key_whose;
    d.pawn_keys = 0;
    d.hashed_passant = -1;
    d.irreversible = false;
    d.resets_clock = false;
    if (m.is_null()) {
        d.en_passant = s.en_passant;
        if (s.en_passant != -1)
            d.hashed_passant = hashed_passant_after(d);
        d.pawn_keys = passant_keys(hashed_passant, d.hashed_passant);
        d.hash_keys ^= d.pawn_keys;
        return d;
    }
    const int from = d.from, to = d.to;
    std::uint64_t keys = 0, pawn_keys = 0;
    d.moved = shape_at(c, from);
    d.taken = shape_at(o, to);
    if (d.moved >= 0) {
        const std::uint64_t both = key(c, d.moved, from) ^ key(c, d.moved, to);
        keys ^= both;
        if (d.moved == PAWN)
            pawn_keys ^= both;
    }
    if (d.taken >= 0) {
        keys ^= key(o, d.taken, to);
        if (d.taken == PAWN)
            pawn_keys ^= key(o, PAWN, to);
        d.material[o] -= weight_piece[d.taken];
        d.irreversible = true;
    }
    // Whatever leaves a rook corner of its own side, or lands on one of the
    // other side, ends that castling right; a king move ends both, and
    // castling moves the rook as well.
    bool rights_change = false;
    auto lose_right = [&d, &rights_change](int colour, int side) {
        if (d.castle[colour][side] == 0) {
            d.castle[colour][side] = 1;
            rights_change = true;
        }
    };
    if (int corner = lines::geometry.castle_right[c][from])
        lose_right(c, corner >> 1);
    if (int corner = lines::geometry.castle_right[o][to])
        lose_right(o, corner >> 1);
    if (d.moved == KING) {
        if ((from & 7) - (to & 7) == 2 || (to & 7) - (from & 7) == 2) {
            const int side = (to & 7) == 6 ? 1 : 0, rank = 7 * c;
            d.rook_from = square(side ? 7 : 0, rank);
            d.rook_to = square(side ? 5 : 3, rank);
            keys ^= key(c, ROOK, d.rook_from) ^ key(c, ROOK, d.rook_to);
            d.castle[c][side] = 2;
            rights_change = true;
        }
        lose_right(c, 0);
        lose_right(c, 1);
    }
    // Most moves touch no castling right: then there are no keys to change.
    for (int colour = 0; rights_change && colour < 2; ++colour)
        for (int side = 0; side < 2; ++side)
            if (d.castle[colour][side] != s.castle[colour][side]) {
                keys ^= key_castle[colour][side][s.castle[colour][side]] ^
                        key_castle[colour][side][d.castle[colour][side]];
                d.irreversible = true;
            }
    // A pawn move: promotion, the en-passant capture (by the file the last move
    // left) and the file this move leaves.
    if (d.moved == PAWN) {
        if (m.promo) {
            d.promo = m.promo;
            keys ^= key(c, PAWN, to) ^ key(c, d.promo, to);
            pawn_keys ^= key(c, PAWN, to);
            d.material[c] += weight_piece[d.promo] - weight_piece[PAWN];
        }
        if ((to & 7) == s.en_passant && (to >> 3) == relative_rank(c, EN_PASSANT_TO_RANK)) {
            d.victim = square(to & 7, from >> 3);
            keys ^= key(o, PAWN, d.victim);
            pawn_keys ^= key(o, PAWN, d.victim);
            d.material[o] -= weight_piece[PAWN];
        }
        const int ranks = (from >> 3) - (to >> 3);
        if (ranks == 2 || ranks == -2) {
            d.en_passant = from & 7;
            // Only a pawn of the other side beside the one that moved can
            // take it; whether one can legally is worked out only then.
            if (s.piece[o][PAWN] & lines::geometry.pawn_attackers[o][(from + to) / 2])
                d.hashed_passant = hashed_passant_after(d);
        }
    }
    const std::uint64_t passant = passant_keys(hashed_passant, d.hashed_passant);
    d.hash_keys ^= keys ^ passant;
    d.pawn_keys = pawn_keys ^ passant;
    // Pawns only advance, captures only remove, castling rights never come
    // back, and a position where en passant can be taken follows a pawn's
    // double step: past such a move no earlier position can occur again.
    d.irreversible = d.irreversible || d.pawn_keys != 0;
    d.resets_clock = d.moved == PAWN || d.taken >= 0;
    return d;
}

namespace
{

// What a move does to the pawns of the side that moves (own) and of the other:
// the one step for them, whether the whole position is laid out after the move
// or only its pawns are foretold.
template <class delta>
[[gnu::always_inline]] inline void move_pawns(bitboard& own, bitboard& other, const delta& d)
{
    if (d.moved == PAWN)
        own = (own & ~bit(d.from)) | (d.promo ? 0 : bit(d.to));
    if (d.taken == PAWN)
        other &= ~bit(d.to);
    if (d.victim >= 0)
        other &= ~bit(d.victim);
}

// The position after a move, from the position before it and the move's delta.
template <class delta>
[[gnu::always_inline]] inline void apply(state& s, bitboard (*rotation)[3], const delta& d)
{
    const int c = s.whose, o = c ^ 1;
    if (d.moved >= 0) {
        if (d.moved != PAWN)
            s.piece[c][d.moved] = (s.piece[c][d.moved] & ~bit(d.from)) | bit(d.to);
        if (rotation) {
            lift(rotation, c, d.from);
            place(rotation, c, d.to);
        }
    }
    if (d.taken >= 0) {
        if (d.taken != PAWN)
            s.piece[o][d.taken] &= ~bit(d.to);
        if (rotation)
            lift(rotation, o, d.to);
    }
    move_pawns(s.piece[c][PAWN], s.piece[o][PAWN], d);
    if (d.rook_from >= 0) {
        s.piece[c][ROOK] = (s.piece[c][ROOK] & ~bit(d.rook_from)) | bit(d.rook_to);
        if (rotation) {
            lift(rotation, c, d.rook_from);
            place(rotation, c, d.rook_to);
        }
    }
    if (d.promo)
        s.piece[c][d.promo] |= bit(d.to);
    if (d.victim >= 0 && rotation)
        lift(rotation, o, d.victim);
    std::memcpy(s.castle, d.castle, sizeof s.castle);
    s.en_passant = d.en_passant;
    s.whose = static_cast<unsigned char>(o);
}

} // namespace
