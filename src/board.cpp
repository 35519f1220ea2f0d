// SPDX-License-Identifier: GPL-3.0-or-later
// Board representation: the shared lookup tables, the rotated layouts and the
// life of a board (construction, layout of a position, copying, the lock).
#include "board.h"

#include <algorithm>
#include <cstdlib>

#include "board_lines.h"
#include "thread.h"

// Builds and copies the redundant views of a chess position, and checks them against each other.
// The piece bitboards in current are the source: init_state or set_position fills them, then the
// rotated occupancies, on_square, the material sums and the hashes are derived from them. The
// first board constructed also fills the shared king, knight and key tables, before its own layout
// because hashing reads the keys. compute_squares and compute_material write to an array passed
// in, so is_consistent can recompute into local arrays and compare those with the members.
bitboard squares_king[8][8];
bitboard squares_knight[8][8];
bool precomputed = false;

namespace
{

// The struct is there because a function cannot return a bare array, and make_coord has to return
// the table by value.
struct coord_table {
    int map[8][8][8][2];
};

constexpr coord_table make_coord()
{
    coord_table t{};
    for (int angle = 0; angle < 4; ++angle) {
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 8; ++y) {
                // r packs the rotated square as x' + 8y'. Writing both halves from the same r
                // keeps them inverse to each other, as long as rotated_position gives each square
                // of an angle a different r.
                int r = lines::rotated_position(angle, x, y);
                t.map[angle][x][y][0] = r % 8;
                t.map[angle][x][y][1] = r / 8;
                t.map[4 + angle][r % 8][r / 8][0] = x;
                t.map[4 + angle][r % 8][r / 8][1] = y;
            }
        }
    }
    return t;
}

// Built at compile time, so coord is usable even by a board constructed during static
// initialization.
constexpr coord_table coord_data = make_coord();

} // namespace

// [half * 4 + angle][x][y]: half 0 maps a board square to its rotated position
// (as x', y'), half 1 maps a rotated position back to the board square.
const int (&coord)[8][8][8][2] = coord_data.map;

board::board()
{
    if (!precomputed) {
        precomp_king();
        precomp_knight();
        precomp_key();
        precomputed = true;
    }
    // Reserve ahead so that making moves in a game and a search never allocates.
    saved.reserve(1024);
    hashes.reserve(1024);
    set_board();
    mutex_create(&mutex);
}

// Delegates first so that the copy owns a mutex of its own; the assignment then replaces the
// starting position.
board::board(const board& other) : board()
{
    *this = other;
}

board::~board()
{
    mutex_destroy(&mutex);
}

board& board::operator=(const board& other)
{
    if (this == &other)
        return *this;
    // saved, hashes and reversible belong together: the two histories must have equal lengths, and
    // reversible counts entries of hashes. The mutex is not copied, as each board destroys its
    // own.
    saved = other.saved;
    current = other.current;
    std::copy(&other.rotation[0][0], &other.rotation[0][0] + 12, &rotation[0][0]);
    std::copy(other.on_square, other.on_square + 64, on_square);
    hashes = other.hashes;
    hash = other.hash;
    pawn_hash = other.pawn_hash;
    material[WHITE] = other.material[WHITE];
    material[BLACK] = other.material[BLACK];
    reversible = other.reversible;
    halfmove_clock = other.halfmove_clock;
    hashed_passant = other.hashed_passant;
    return *this;
}

void board::set_board()
{
    init_state();
    init_rotation();
    init_hash();
}

// Also sets the material sums, which follow the pieces.
void board::init_state()
{
    saved.clear();
    current = state{};
    constexpr int back_row[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    for (int x = 0; x < 8; ++x) {
        current.piece[WHITE][back_row[x]] |= bit(square(x, 0));
        current.piece[WHITE][PAWN] |= bit(square(x, 1));
        current.piece[BLACK][PAWN] |= bit(square(x, 6));
        current.piece[BLACK][back_row[x]] |= bit(square(x, 7));
    }
    // state{} leaves 0 here, which would mean file a, so "none" has to be set explicitly. The
    // zeroed castle entries are already right: 0 means may castle.
    current.en_passant = -1;
    current.whose = WHITE;
    halfmove_clock = 0;
    compute_material(material);
}

void board::init_rotation()
{
    for (int angle = 0; angle < 4; ++angle) {
        for (int colour = 0; colour < 2; ++colour) {
            bitboard pieces = 0;
            for (int shape = 0; shape < 6; ++shape)
                pieces |= current.piece[colour][shape];
            rotation[angle][colour] = rotate(pieces, 0, angle);
        }
        // The attack test reads this slot, while apply in board_delta.h updates only the colour
        // slots, so the union must be remade after a move too.
        rotation[angle][BOTH_COLOURS] = rotation[angle][WHITE] | rotation[angle][BLACK];
    }
    compute_squares(on_square);
}

void board::compute_squares(std::int8_t (&pieces)[64]) const
{
    for (int sq = 0; sq < 64; ++sq)
        pieces[sq] = -1;
    // A black rook is stored as 1 * 8 + 3 = 11; shape_at gets the colour back with >> 3 and the
    // shape with & 7.
    for (int colour = 0; colour < 2; ++colour)
        for (int shape = 0; shape < 6; ++shape)
            for (bitboard b = current.piece[colour][shape]; b; b &= b - 1)
                pieces[std::countr_zero(b)] = static_cast<std::int8_t>(colour * 8 + shape);
}

void board::set_position(const state& s, int clock)
{
    saved.clear();
    current = s;
    halfmove_clock = clock;
    // Everything from here on reads current, so it must be assigned first. The rotations precede
    // the hashes because the en-passant file that is hashed depends on the rotated occupancy.
    compute_material(material);
    init_rotation();
    init_hash();
    assert(is_consistent());
}

unsigned long long board::rotate(unsigned long long b, int half, int angle) const
{
    unsigned long long result = 0;
    // find_64 returns the bit index plus one, or 0 for an empty set, so s becomes -1 when no bits
    // are left. Bit 12 gives x = 12 & 7 = 4 and y = 12 >> 3 = 1.
    for (int s = find_64(static_cast<long long>(b)) - 1; s != -1;
         s = find_64(static_cast<long long>(b)) - 1) {
        const int* to = coord[4 * half + angle][s & 7][s >> 3];
        result |= bit(to[0] + 8 * to[1]);
        b &= b - 1;
    }
    return result;
}

// The king's weight is included, and lone_king relies on that: a sum equal to it means nothing
// else is left. In the starting position each side has 640 + 600 + 640 + 1000 + 1100 + 12140 =
// 16120.
void board::compute_material(int (&shares)[2]) const
{
    for (int colour = 0; colour < 2; ++colour) {
        shares[colour] = 0;
        for (int shape = 0; shape < 6; ++shape)
            shares[colour] += count(current.piece[colour][shape]) * weight_piece[shape];
    }
}

void board::lock()
{
    mutex_lock(&mutex);
}

bool board::try_lock()
{
    return mutex_try_lock(&mutex) == 1;
}

void board::unlock()
{
    mutex_unlock(&mutex);
}

void board::precomp_king() const
{
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            bitboard targets = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    int tx = x + dx, ty = y + dy;
                    // Testing file and rank separately stops a step off the h-file from wrapping
                    // to the a-file of the next rank. From (0, 0) the squares (1, 0), (0, 1) and
                    // (1, 1) remain.
                    if ((dx || dy) && tx >= 0 && tx < 8 && ty >= 0 && ty < 8)
                        targets |= bit(square(tx, ty));
                }
            squares_king[x][y] = targets;
        }
}

void board::precomp_knight() const
{
    // Of the 16 pairs of steps, the 8 with different absolute values are knight jumps. From (0, 0)
    // only (1, 2) and (2, 1) stay on the board.
    constexpr int steps[4] = {-2, -1, 1, 2};
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            bitboard targets = 0;
            for (int dx : steps)
                for (int dy : steps) {
                    int tx = x + dx, ty = y + dy;
                    if (std::abs(dx) != std::abs(dy) && tx >= 0 && tx < 8 && ty >= 0 && ty < 8)
                        targets |= bit(square(tx, ty));
                }
            squares_knight[x][y] = targets;
        }
}

bool board::is_consistent() const
{
    // Tested first because compute_squares would hide an overlap: the later piece simply
    // overwrites the earlier one.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 6; ++s)
            for (int c2 = 0; c2 < 2; ++c2)
                for (int s2 = 0; s2 < 6; ++s2)
                    if ((c != c2 || s != s2) && (current.piece[c][s] & current.piece[c2][s2]))
                        return false;
    for (int angle = 0; angle < 4; ++angle) {
        for (int colour = 0; colour < 2; ++colour) {
            bitboard pieces = 0;
            for (int shape = 0; shape < 6; ++shape)
                pieces |= current.piece[colour][shape];
            if (rotation[angle][colour] != rotate(pieces, 0, angle))
                return false;
        }
        if (rotation[angle][BOTH_COLOURS] != (rotation[angle][WHITE] | rotation[angle][BLACK]))
            return false;
    }
    std::int8_t pieces[64];
    compute_squares(pieces);
    if (!std::equal(pieces, pieces + 64, on_square))
        return false;
    std::uint64_t position, pawns;
    int passant;
    compute_hashes(position, pawns, passant);
    if (position != hash || pawns != pawn_hash || passant != hashed_passant)
        return false;
    int shares[2];
    compute_material(shares);
    if (shares[WHITE] != material[WHITE] || shares[BLACK] != material[BLACK])
        return false;
    // occurs walks back through hashes by a count, so reversible must not exceed its length.
    // halfmove_clock has no such upper bound, since set_position may start it above zero with
    // empty histories.
    return saved.size() == hashes.size() && reversible >= 0 &&
           reversible <= static_cast<int>(hashes.size()) && halfmove_clock >= 0;
}
