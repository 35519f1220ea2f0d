// SPDX-License-Identifier: GPL-3.0-or-later
// Position and pawn-structure hashing: the Zobrist keys, drawn once per process
// from a 64-bit generator of our own, and the full recomputation of both hashes.
#include "board.h"

#include "random.h"

std::uint64_t key_piece[2][6][8][8];
std::uint64_t key_castle[2][2][3];
std::uint64_t key_en_passant[8];
std::uint64_t key_no_en_passant;
std::uint64_t key_whose;
std::uint64_t key_square[2][6][64];

namespace
{

// The generator's state; a fixed seed gives the same keys on every platform.
std::uint64_t key_state = 0;

} // namespace

void board::seed_keys(std::uint64_t seed)
{
    key_state = seed;
}

std::uint64_t board::randomize() const
{
    return split_mix(key_state);
}

// The order of the draws is fixed, so a fixed seed gives fixed keys.
void board::precomp_key() const
{
    for (int colour = 0; colour < 2; ++colour) {
        for (int shape = 0; shape < 6; ++shape)
            for (int rank = 0; rank < 8; ++rank)
                for (int file = 0; file < 8; ++file)
                    key_piece[colour][shape][file][rank] = randomize();
        for (int side = 0; side < 2; ++side)
            for (int status = 0; status < 3; ++status)
                key_castle[colour][side][status] = randomize();
    }
    key_no_en_passant = randomize();
    for (int file = 0; file < 8; ++file)
        key_en_passant[file] = randomize();
    key_whose = randomize();
    for (int colour = 0; colour < 2; ++colour)
        for (int shape = 0; shape < 6; ++shape)
            for (int sq = 0; sq < 64; ++sq)
                key_square[colour][shape][sq] = key_piece[colour][shape][sq & 7][sq >> 3];
}

void board::compute_hashes(std::uint64_t& position, std::uint64_t& pawns) const
{
    position = 0;
    pawns = 0;
    for (int colour = 0; colour < 2; ++colour) {
        for (int shape = 0; shape < 6; ++shape) {
            for (bitboard b = current.piece[colour][shape]; b; b &= b - 1) {
                int s = find_64(static_cast<long long>(b)) - 1;
                std::uint64_t key = key_piece[colour][shape][s & 7][s >> 3];
                position ^= key;
                if (shape == PAWN)
                    pawns ^= key;
            }
        }
        for (int side = 0; side < 2; ++side)
            position ^= key_castle[colour][side][current.castle[colour][side]];
    }
    std::uint64_t passant =
        current.en_passant == -1 ? key_no_en_passant : key_en_passant[current.en_passant];
    position ^= passant;
    pawns ^= passant;
    if (current.whose == WHITE)
        position ^= key_whose;
}

void board::init_hash()
{
    hashes.clear();
    reversible = 0;
    compute_hashes(hash, pawn_hash);
}
