// SPDX-License-Identifier: GPL-3.0-or-later
// The static evaluation: material, pawn structure and castling, and against a
// lone king a goal for the side that can mate it.
// Every term is scored for the side that has just moved: a colour's share is
// added when it is not to move and subtracted when it is.
#include <algorithm>
#include <cstdlib>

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

// Against a lone king the material stays as it is until the mate, which lies
// beyond the depths searched: without a goal every move would score the same.
// The side with material gains as the lone king nears the edge and a corner
// and as the two kings come together; with bishop and knight alone, as the
// lone king nears a corner of the bishop's colour, the only corners where
// those two mate. Its pawns gain as they advance toward a queen. Each step is
// worth a few points and the steering as a whole less than a pawn, so that
// material always comes first.
constexpr int weight_edge = 5;          // a step of the lone king away from the centre
constexpr int weight_kings = 2;         // a step of the kings toward each other
constexpr int weight_bishop_corner = 5; // bishop and knight: a step toward their corner
constexpr int weight_bishop_edge = 2;   // bishop and knight: a step away from the centre
constexpr int weight_advance = 3;       // a rank a pawn has advanced
constexpr int most_from_centre = 6;     // a corner: 3 files and 3 ranks out
constexpr int most_apart = 14;          // the kings in opposite corners
constexpr int most_from_corner = 7;     // the other long diagonal
static_assert(weight_edge * most_from_centre + weight_kings * (most_apart - 2) <
              board::weight_piece[PAWN]);
static_assert(weight_bishop_corner * most_from_corner + weight_bishop_edge * most_from_centre +
                  weight_kings * (most_apart - 2) <
              board::weight_piece[PAWN]);

// Files and ranks out from the four centre squares: 0 there, 6 in a corner.
int centre_distance(int sq)
{
    const int x = sq & 7, y = sq >> 3;
    return std::max(3 - x, x - 4) + std::max(3 - y, y - 4);
}

// Files and ranks between two squares.
int distance(int a, int b)
{
    return std::abs((a & 7) - (b & 7)) + std::abs((a >> 3) - (b >> 3));
}

// Files and ranks to the nearer corner of one colour: a1 and h8 are dark, a8
// and h1 light. 0 in such a corner, 7 on the long diagonal between the others.
int corner_distance(int sq, bool light)
{
    const int x = light ? 7 - (sq & 7) : sq & 7, y = sq >> 3;
    return std::min(x + y, 14 - x - y);
}

int lone_king_term(int whose, int lone, const state& s)
{
    const int strong = lone ^ 1;
    const bitboard(&own)[6] = s.piece[strong];
    const bitboard bishops = own[BISHOP];
    const bool heavy = (own[PAWN] | own[ROOK] | own[QUEEN]) != 0;
    const bool both_colours = (bishops & LIGHT_SQUARES) && (bishops & DARK_SQUARES);
    const bool bishop_and_knight = bishops && own[KNIGHT];
    // Knights alone cannot force a mate, nor bishops all on one colour.
    if (!heavy && !both_colours && !bishop_and_knight)
        return 0;
    const int lone_square = std::countr_zero(s.piece[lone][KING]);
    const int strong_square = std::countr_zero(own[KING]);
    int share = weight_kings * (most_apart - distance(lone_square, strong_square));
    if (!heavy && !both_colours)
        share += weight_bishop_corner *
                     (most_from_corner - corner_distance(lone_square, bishops & LIGHT_SQUARES)) +
                 weight_bishop_edge * centre_distance(lone_square);
    else
        share += weight_edge * centre_distance(lone_square);
    for (bitboard pawns = own[PAWN]; pawns; pawns &= pawns - 1)
        share += weight_advance *
                 (relative_rank(strong, std::countr_zero(pawns) >> 3) - PAWN_START_RANK);
    return strong == whose ? -share : share;
}

} // namespace

int board::evaluate() const
{
    const bitboard pawns[2] = {current.piece[WHITE][PAWN], current.piece[BLACK][PAWN]};
    return evaluate_parts(current.whose, current.piece[current.whose][KING] != 0, material,
                          current.castle, pawn_hash, pawns, &current);
}

int board::evaluate_parts(int whose, bool has_king, const int (&material)[2],
                          const int (&castle)[2][2], std::uint64_t pawn_hash,
                          const bitboard (&pawns)[2], const state* position)
{
    if (!has_king)
        return SCORE_KING_CAPTURED;
    const int score = material_term(whose, material) + king_term(whose, castle) +
                      pawn_term(whose, pawn_hash, pawns);
    const int lone = lone_king(material);
    if (lone < 0)
        return score;
    assert(position != nullptr);
    return score + lone_king_term(whose, lone, *position);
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
