// Making and unmaking moves. make saves the whole position, its rotated
// bitboards, both hashes and the material sums, then updates them
// incrementally; unmake restores the saved copies and so needs to know nothing
// about the move.
#include <cstring>

#include "board.h"
#include "board_lines.h"

namespace
{

// Moves one colour's occupancy bit in all four rotated layouts.
inline void lift(bitboard rotation[4][3], int colour, int sq)
{
    for (int angle = 0; angle < 4; ++angle)
        rotation[angle][colour] &= ~lines::table.rotated_bit[angle][sq];
}

inline void place(bitboard rotation[4][3], int colour, int sq)
{
    for (int angle = 0; angle < 4; ++angle)
        rotation[angle][colour] |= lines::table.rotated_bit[angle][sq];
}

inline std::uint64_t key(int colour, int shape, int sq)
{
    return key_piece[colour][shape][sq & 7][sq >> 3];
}

inline std::uint64_t passant_key(int file)
{
    return file == -1 ? key_no_en_passant : key_en_passant[file];
}

// What a move changes: the position, the per-colour rotated bitboards and the
// material sums in place, and the keys of both hashes gathered here, to be
// applied once at the end.
struct move_effects {
    state& current;
    bitboard (&rotation)[4][3];
    int (&material)[2];
    std::uint64_t hash = 0;
    std::uint64_t pawn_hash = 0;

    void move_piece(int colour, int shape, int from, int to)
    {
        current.piece[colour][shape] = (current.piece[colour][shape] & ~bit(from)) | bit(to);
        lift(rotation, colour, from);
        place(rotation, colour, to);
        std::uint64_t keys = key(colour, shape, from) ^ key(colour, shape, to);
        hash ^= keys;
        if (shape == PAWN)
            pawn_hash ^= keys;
    }

    void remove_piece(int colour, int shape, int sq)
    {
        current.piece[colour][shape] &= ~bit(sq);
        lift(rotation, colour, sq);
        hash ^= key(colour, shape, sq);
        if (shape == PAWN)
            pawn_hash ^= key(colour, shape, sq);
        material[colour] -= board::weight_piece[shape];
    }

    void set_castle(int colour, int side, int status)
    {
        hash ^= key_castle[colour][side][current.castle[colour][side]] ^
                key_castle[colour][side][status];
        current.castle[colour][side] = status;
    }

    void lose_right(int colour, int side)
    {
        if (current.castle[colour][side] == 0)
            set_castle(colour, side, 1);
    }

    // A king move: the rook's part of castling, and the end of both rights.
    void king_moved(int c, int from, int to)
    {
        if ((from & 7) - (to & 7) == 2 || (to & 7) - (from & 7) == 2) {
            const int side = (to & 7) == 6 ? 1 : 0, rank = 7 * c;
            move_piece(c, ROOK, square(side ? 7 : 0, rank), square(side ? 5 : 3, rank));
            set_castle(c, side, 2);
        }
        lose_right(c, 0);
        lose_right(c, 1);
    }

    // A pawn move: promotion, the en-passant capture (by the file the last move
    // left) and the file this move leaves.
    void pawn_moved(int c, int from, int to, int promo, int old_passant)
    {
        if (promo) {
            current.piece[c][PAWN] &= ~bit(to);
            current.piece[c][promo] |= bit(to);
            hash ^= key(c, PAWN, to) ^ key(c, promo, to);
            pawn_hash ^= key(c, PAWN, to);
            material[c] += board::weight_piece[promo] - board::weight_piece[PAWN];
        }
        if ((to & 7) == old_passant && (to >> 3) == (c ? 2 : 5))
            remove_piece(c ^ 1, PAWN, square(to & 7, from >> 3));
        const int ranks = (from >> 3) - (to >> 3);
        current.en_passant = ranks == 2 || ranks == -2 ? from & 7 : -1;
    }
};

// The shape of a colour's piece on a square, or -1 for none. At most one of the
// six bitboards holds the square, so each bit of the shape number is read from
// the union of the shapes that have that bit: no branch and no loop.
inline int shape_on(const bitboard (&pieces)[6], bitboard occupied, int sq)
{
    const bitboard b = bit(sq);
    const int low = (pieces[KNIGHT] | pieces[ROOK] | pieces[KING]) & b ? 1 : 0;
    const int middle = (pieces[BISHOP] | pieces[ROOK]) & b ? 2 : 0;
    const int high = (pieces[QUEEN] | pieces[KING]) & b ? 4 : 0;
    return occupied & b ? low | middle | high : -1;
}

} // namespace

void board::make(move m)
{
    saved_position& before = saved.emplace_back();
    before.position = current;
    std::memcpy(before.rotation, rotation, sizeof rotation);
    before.pawn_hash = pawn_hash;
    before.material[WHITE] = material[WHITE];
    before.material[BLACK] = material[BLACK];
    before.reversible = reversible;
    hashes.push_back(hash);

    const int c = current.whose, o = c ^ 1;
    bool irreversible = false;
    std::uint64_t hash_keys = key_whose, pawn_keys = 0;
    if (!m.is_null()) {
        move_effects f{current, rotation, material};
        const int from = static_cast<int>(m.squares() & 63),
                  to = static_cast<int>(m.squares() >> 6);
        const int moved = shape_on(current.piece[c], rotation[1][c], from);
        const int taken = shape_on(current.piece[o], rotation[1][o], to);
        if (moved >= 0)
            f.move_piece(c, moved, from, to);
        if (taken >= 0) {
            f.remove_piece(o, taken, to);
            irreversible = true;
        }
        // Whatever leaves a rook corner of its own side, or lands on one of the
        // other side, ends that castling right.
        if (int corner = lines::table.castle_right[c][from])
            f.lose_right(c, corner >> 1);
        if (int corner = lines::table.castle_right[o][to])
            f.lose_right(o, corner >> 1);
        if (moved == KING)
            f.king_moved(c, from, to);

        const int old_passant = current.en_passant;
        if (moved == PAWN)
            f.pawn_moved(c, from, to, m.promo, old_passant);
        else
            current.en_passant = -1;
        const std::uint64_t passant_keys =
            passant_key(old_passant) ^ passant_key(current.en_passant);
        hash_keys ^= f.hash ^ passant_keys;
        pawn_keys = f.pawn_hash ^ passant_keys;
        // Pawns only advance, captures only remove, castling rights never come
        // back: past such a move no earlier position can occur again.
        const state& was = before.position;
        irreversible = irreversible || pawn_keys != 0 || was.castle[c][0] != current.castle[c][0] ||
                       was.castle[c][1] != current.castle[c][1] ||
                       was.castle[o][0] != current.castle[o][0] ||
                       was.castle[o][1] != current.castle[o][1];
    }
    hash ^= hash_keys;
    pawn_hash ^= pawn_keys;
    reversible = irreversible ? 0 : reversible + 1;

    current.whose = static_cast<unsigned char>(o);
    for (int angle = 0; angle < 4; ++angle)
        rotation[angle][2] = rotation[angle][0] | rotation[angle][1];
}

// The hash part of make alone: the same keys for the same changes, with the
// castling statuses worked out first and their keys changed once each.
std::uint64_t board::hash_after(move m) const
{
    std::uint64_t after = hash ^ key_whose;
    if (m.is_null())
        return after;
    const int c = current.whose, o = c ^ 1;
    const int from = square(m.x1, m.y1), to = square(m.x2, m.y2);
    int moved = -1;
    for (int s = PAWN; s <= KING; ++s) {
        if (current.piece[c][s] & bit(from)) {
            after ^= key(c, s, from) ^ key(c, s, to);
            moved = s;
        }
        if (current.piece[o][s] & bit(to))
            after ^= key(o, s, to);
    }
    int castle[2][2] = {{current.castle[0][0], current.castle[0][1]},
                        {current.castle[1][0], current.castle[1][1]}};
    auto lose_right = [&castle](int colour, int side) {
        if (castle[colour][side] == 0)
            castle[colour][side] = 1;
    };
    if (int corner = lines::table.castle_right[c][from])
        lose_right(c, corner >> 1);
    if (int corner = lines::table.castle_right[o][to])
        lose_right(o, corner >> 1);
    if (moved == KING) {
        if (m.x1 - m.x2 == 2 || m.x2 - m.x1 == 2) {
            const int side = m.x2 == 6 ? 1 : 0, rank = 7 * c;
            after ^=
                key(c, ROOK, square(side ? 7 : 0, rank)) ^ key(c, ROOK, square(side ? 5 : 3, rank));
            castle[c][side] = 2;
        }
        lose_right(c, 0);
        lose_right(c, 1);
    }
    for (int colour = 0; colour < 2; ++colour)
        for (int side = 0; side < 2; ++side)
            if (castle[colour][side] != current.castle[colour][side])
                after ^= key_castle[colour][side][current.castle[colour][side]] ^
                         key_castle[colour][side][castle[colour][side]];

    const int old_passant = current.en_passant;
    int passant = -1;
    if (moved == PAWN) {
        if (m.promo)
            after ^= key(c, PAWN, to) ^ key(c, m.promo, to);
        if (static_cast<int>(m.x2) == old_passant && static_cast<int>(m.y2) == (c ? 2 : 5))
            after ^= key(o, PAWN, square(m.x2, m.y1));
        if (m.y1 - m.y2 == 2 || m.y2 - m.y1 == 2)
            passant = static_cast<int>(m.x1);
    }
    return after ^ passant_key(old_passant) ^ passant_key(passant);
}

void board::unmake()
{
    if (saved.empty())
        return;
    const saved_position& before = saved.back();
    current = before.position;
    std::memcpy(rotation, before.rotation, sizeof rotation);
    pawn_hash = before.pawn_hash;
    material[WHITE] = before.material[WHITE];
    material[BLACK] = before.material[BLACK];
    reversible = before.reversible;
    saved.pop_back();
    hash = hashes.back();
    hashes.pop_back();
}
