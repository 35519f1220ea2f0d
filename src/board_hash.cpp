// SPDX-License-Identifier: GPL-3.0-or-later
// Position and pawn-structure hashing: the Zobrist keys, drawn once per process
// from a 64-bit generator of our own, the full recomputation of both hashes and
// the en-passant file they hold.
#include <bit>

#include "board.h"
#include "board_delta.h"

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

// The file is held only while a pawn of the side to move stands beside the
// one that moved and taking it leaves the king unattacked: a pawn pinned to
// its king, or a king in check that the capture does not answer, takes
// nothing.
int board::hashed_passant_of(const state& s, const bitboard (&occupancy)[4])
{
    const int file = s.en_passant;
    if (file == -1)
        return -1;
    const int c = s.whose, o = c ^ 1;
    const int rank = relative_rank(c, EN_PASSANT_FROM_RANK);
    const int victim = square(file, rank);
    const int target = square(file, relative_rank(c, EN_PASSANT_TO_RANK));
    bitboard takers = s.piece[c][PAWN] & lines::geometry.pawn_attackers[c][target];
    if (!takers || !s.piece[c][KING])
        return takers ? file : -1;
    const int king = std::countr_zero(s.piece[c][KING]);
    bitboard enemy[6];
    std::memcpy(enemy, s.piece[o], sizeof enemy);
    enemy[PAWN] &= ~bit(victim);
    for (; takers; takers &= takers - 1) {
        const int from = std::countr_zero(takers);
        bitboard after[4];
        for (int angle = 0; angle < 4; ++angle)
            after[angle] = (occupancy[angle] & ~lines::geometry.rotated_bit[angle][from] &
                            ~lines::geometry.rotated_bit[angle][victim]) |
                           lines::geometry.rotated_bit[angle][target];
        if (!lines::attacked(king, after, enemy, o))
            return file;
    }
    return -1;
}

int board::hashed_passant_after(const move_delta& d) const
{
    state after = current;
    apply(after, nullptr, d);
    bitboard occupancy[4];
    for (int angle = 0; angle < 4; ++angle) {
        occupancy[angle] = rotation[angle][BOTH_COLOURS];
        if (d.moved >= 0)
            occupancy[angle] = (occupancy[angle] & ~lines::geometry.rotated_bit[angle][d.from]) |
                               lines::geometry.rotated_bit[angle][d.to];
    }
    return hashed_passant_of(after, occupancy);
}

void board::compute_hashes(std::uint64_t& position, std::uint64_t& pawns, int& passant) const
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
    bitboard occupancy[4];
    for (int angle = 0; angle < 4; ++angle)
        occupancy[angle] = rotation[angle][BOTH_COLOURS];
    passant = hashed_passant_of(current, occupancy);
    position ^= passant_key(passant);
    pawns ^= passant_key(passant);
    if (current.whose == WHITE)
        position ^= key_whose;
}

void board::init_hash()
{
    hashes.clear();
    reversible = 0;
    compute_hashes(hash, pawn_hash, hashed_passant);
}
