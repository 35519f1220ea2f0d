// SPDX-License-Identifier: GPL-3.0-or-later
// Making and unmaking moves. make saves the whole position, its rotated
// bitboards, both hashes and the material sums, then updates them by the
// move's delta; unmake restores the saved copies and so needs to know nothing
// about the move.
#include <cassert>
#include <cstring>

#include "board.h"
#include "board_delta.h"

void board::make(move m)
{
    make(work_out(m));
}

move_delta board::delta(move m) const
{
    return work_out(m);
}

void board::make(const move_delta& d)
{
    saved_position& before = saved.emplace_back();
    before.position = current;
    std::memcpy(before.rotation, rotation, sizeof rotation);
    std::memcpy(before.on_square, on_square, sizeof on_square);
    before.pawn_hash = pawn_hash;
    before.material[WHITE] = material[WHITE];
    before.material[BLACK] = material[BLACK];
    before.reversible = reversible;
    before.halfmove_clock = halfmove_clock;
    before.hashed_passant = hashed_passant;
    hashes.push_back(hash);

    const int mover = current.whose;
    apply(current, rotation, d);
    place_pieces(mover, d);
    hash ^= d.hash_keys;
    pawn_hash ^= d.pawn_keys;
    material[WHITE] = d.material[WHITE];
    material[BLACK] = d.material[BLACK];
    reversible = d.irreversible ? 0 : reversible + 1;
    halfmove_clock = d.resets_clock ? 0 : halfmove_clock + 1;
    hashed_passant = d.hashed_passant;
    for (int angle = 0; angle < 4; ++angle)
        rotation[angle][2] = rotation[angle][0] | rotation[angle][1];
    // The debug build's self-check: what make keeps by increments equals what
    // the position gives from scratch.
    assert(is_consistent());
}

// The pieces by square after the move of the colour that made it.
void board::place_pieces(int mover, const move_delta& d)
{
    if (d.moved < 0)
        return;
    on_square[d.from] = -1;
    if (d.victim >= 0)
        on_square[d.victim] = -1;
    on_square[d.to] = static_cast<std::int8_t>(mover * 8 + (d.promo ? d.promo : d.moved));
    if (d.rook_from >= 0) {
        on_square[d.rook_from] = -1;
        on_square[d.rook_to] = static_cast<std::int8_t>(mover * 8 + ROOK);
    }
}

std::uint64_t board::hash_after(move m) const
{
    return hash ^ work_out(m).hash_keys;
}

void board::unmake()
{
    if (saved.empty())
        return;
    const saved_position& before = saved.back();
    current = before.position;
    std::memcpy(rotation, before.rotation, sizeof rotation);
    std::memcpy(on_square, before.on_square, sizeof on_square);
    pawn_hash = before.pawn_hash;
    material[WHITE] = before.material[WHITE];
    material[BLACK] = before.material[BLACK];
    reversible = before.reversible;
    halfmove_clock = before.halfmove_clock;
    hashed_passant = before.hashed_passant;
    saved.pop_back();
    hash = hashes.back();
    hashes.pop_back();
    assert(is_consistent());
}
