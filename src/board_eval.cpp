// SPDX-License-Identifier: GPL-3.0-or-later
// The static evaluation: material, pawn structure and castling, nothing else.
// Every term is scored for the side that has just moved: a colour's share is
// added when it is not to move and subtracted when it is.
#include "board.h"
#include "table.h"

namespace
{

// [castling status 0 may castle, 1 may not, 2 castled]: points of one side's right.
constexpr int weight_castle[3] = {0, -20, 40};

constexpr bitboard file_a = 0x0101010101010101ULL;

// The squares beside each square of a set, on the files to either side.
constexpr bitboard beside(bitboard b)
{
    return ((b & ~(file_a << 7)) << 1) | ((b & ~file_a) >> 1);
}

// Pawn structure of both colours in White's view, 10 points a step, each rule
// applied to all pawns of a colour at once: 10 off for each pawn of a file
// with no own pawn beside it (isolated), 10 off for each pawn after the first
// on its file, 10 off for each pawn with no own pawn beside it on its rank or
// one rank behind, and 10 on for each pawn with no enemy pawn on a file beside
// it on the ranks ahead of it, as far as the second and seventh ranks.
int score_pawns(const bitboard (&pawns)[2])
{
    constexpr bitboard inner_ranks = 0x00FFFFFFFFFFFF00ull;
    int score = 0;
    for (int colour = 0; colour < 2; ++colour) {
        const bitboard own = pawns[colour];
        bitboard folded = own | own >> 32;
        folded |= folded >> 16;
        folded |= folded >> 8;
        const unsigned files = static_cast<unsigned>(folded & 0xFF);
        const unsigned lonely = files & ~((files << 1) | (files >> 1));
        const bitboard behind = colour == WHITE ? own << 8 : own >> 8;
        // The squares from which a pawn of this colour would meet an enemy
        // pawn ahead on a file beside it: behind every such pawn, seen from
        // this colour's side.
        bitboard stopped = pawns[colour ^ 1] & inner_ranks;
        if (colour == WHITE) {
            stopped >>= 8;
            stopped |= stopped >> 8;
            stopped |= stopped >> 16;
            stopped |= stopped >> 32;
        } else {
            stopped <<= 8;
            stopped |= stopped << 8;
            stopped |= stopped << 16;
            stopped |= stopped << 32;
        }
        const int share = -10 * board::count(own & (lonely * file_a)) + 10 * board::count(files) -
                          10 * board::count(own) -
                          10 * board::count(own & ~(beside(own) | beside(behind))) +
                          10 * board::count(own & ~beside(stopped));
        score += colour == WHITE ? share : -share;
    }
    return score;
}

// The summed piece weights of each colour are kept by make.
int material_term(int whose, const int (&material)[2])
{
    return material[whose ^ 1] - material[whose];
}

int king_term(int whose, const int (&castle)[2][2])
{
    int score = 0;
    for (int colour = 0; colour < 2; ++colour) {
        int share = 0;
        for (int side = 0; side < 2; ++side)
            share += weight_castle[castle[colour][side]];
        score += colour == whose ? -share : share;
    }
    return score;
}

// The pawn term comes from the pawn table when this structure has been scored
// before; a key stands for one structure, so entries never go stale.
int pawn_term(int whose, std::uint64_t pawn_hash, const bitboard (&pawns)[2])
{
    int score;
    if (!pawn_table.probe(pawn_hash, &score)) {
        score = score_pawns(pawns);
        pawn_table.store(pawn_hash, score);
    }
    return whose == BLACK ? score : -score;
}

} // namespace

int board::evaluate() const
{
    const bitboard pawns[2] = {current.piece[WHITE][PAWN], current.piece[BLACK][PAWN]};
    return evaluate_parts(current.whose, current.piece[current.whose][KING] != 0, material,
                          current.castle, pawn_hash, pawns);
}

int board::evaluate_parts(int whose, bool has_king, const int (&material)[2],
                          const int (&castle)[2][2], std::uint64_t pawn_hash,
                          const bitboard (&pawns)[2])
{
    if (!has_king)
        return SCORE_KING_CAPTURED;
    return material_term(whose, material) + king_term(whose, castle) +
           pawn_term(whose, pawn_hash, pawns);
}

int board::evaluate_material() const
{
    return material_term(current.whose, material);
}

int board::evaluate_king() const
{
    return king_term(current.whose, current.castle);
}

int board::evaluate_pawn() const
{
    const bitboard pawns[2] = {current.piece[WHITE][PAWN], current.piece[BLACK][PAWN]};
    return pawn_term(current.whose, pawn_hash, pawns);
}
