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

// Score of a position whose side to move has lost its king: above all others.
constexpr int king_lost = 12220;

constexpr bitboard file_a = 0x0101010101010101ULL;
constexpr bitboard rank_1 = 0xFFULL;

// [file]: the squares of the files beside it.
constexpr auto make_adjacent()
{
    std::array<bitboard, 8> masks{};
    for (int f = 0; f < 8; ++f) {
        if (f > 0)
            masks[f] |= file_a << (f - 1);
        if (f < 7)
            masks[f] |= file_a << (f + 1);
    }
    return masks;
}
constexpr std::array<bitboard, 8> adjacent_files = make_adjacent();

// [rank]: the rank's squares, none outside the board.
constexpr bitboard rank_mask(int y)
{
    return y >= 0 && y < 8 ? rank_1 << (8 * y) : 0;
}

// [colour][rank]: the ranks ahead of a pawn of that colour there, as far as
// rank index 1 or 6, where an enemy pawn on a file beside it stops it running.
constexpr auto make_ahead()
{
    std::array<std::array<bitboard, 8>, 2> masks{};
    for (int y = 0; y < 8; ++y) {
        for (int r = y + 1; r >= 1 && r <= 6; ++r)
            masks[WHITE][y] |= rank_mask(r);
        for (int r = y - 1; r >= 1 && r <= 6; --r)
            masks[BLACK][y] |= rank_mask(r);
    }
    return masks;
}
constexpr std::array<std::array<bitboard, 8>, 2> ranks_ahead = make_ahead();

// Pawn structure of both colours in White's view, 10 points a step.
int score_pawns(const bitboard (&pawns)[2])
{
    int score = 0;
    for (int colour = 0; colour < 2; ++colour) {
        const int d = colour == WHITE ? 1 : -1;
        const bitboard own = pawns[colour];
        const bitboard enemy = pawns[colour ^ 1];
        for (int f = 0; f < 8; ++f) {
            bitboard on_file = own & (file_a << f);
            if (!on_file)
                continue;
            const int n = board::count(on_file);
            const bitboard beside = own & adjacent_files[f];
            if (!beside)
                score -= d * 10 * n;
            score += d * (10 - 10 * n);
            for (; on_file; on_file &= on_file - 1) {
                const int y = (board::find_64(static_cast<long long>(on_file)) - 1) >> 3;
                if (!(beside & (rank_mask(y) | rank_mask(y - d))))
                    score -= d * 10;
                if (!(enemy & adjacent_files[f] & ranks_ahead[colour][y]))
                    score += d * 10;
            }
        }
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
        return king_lost;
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
