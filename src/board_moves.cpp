// Making and unmaking moves. make saves the whole position, its rotated
// bitboards and both hashes, then updates them incrementally; unmake restores
// the saved copies and so needs to know nothing about the move.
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

} // namespace

void board::make(move m)
{
    states.push_back(current);
    rotations.push_back(std::bit_cast<rotation_set>(rotation));
    hashes.push_back(hash);
    pawn_hashes.push_back(pawn_hash);

    const int c = current.whose, o = c ^ 1;
    if (!m.is_null()) {
        const int from = square(m.x1, m.y1), to = square(m.x2, m.y2);
        const bitboard from_bit = bit(from), to_bit = bit(to);
        for (int s = PAWN; s <= KING; ++s) {
            if (current.piece[c][s] & from_bit) {
                current.piece[c][s] = (current.piece[c][s] & ~from_bit) | to_bit;
                lift(rotation, c, from);
                place(rotation, c, to);
                std::uint64_t keys = key(c, s, from) ^ key(c, s, to);
                hash ^= keys;
                if (s == PAWN)
                    pawn_hash ^= keys;
            }
            if (current.piece[o][s] & to_bit) {
                current.piece[o][s] &= ~to_bit;
                lift(rotation, o, to);
                hash ^= key(o, s, to);
                if (s == PAWN)
                    pawn_hash ^= key(o, s, to);
            }
        }

        // Whatever leaves a rook corner of its own side, or lands on one of the
        // other side, ends that castling right.
        auto lose_right = [this](int colour, int side) {
            if (current.castle[colour][side] == 0) {
                current.castle[colour][side] = 1;
                hash ^= key_castle[colour][side][0] ^ key_castle[colour][side][1];
            }
        };
        if (int corner = lines::table.castle_right[c][from])
            lose_right(c, corner >> 1);
        if (int corner = lines::table.castle_right[o][to])
            lose_right(o, corner >> 1);

        if (current.piece[c][KING] & to_bit) {
            if (m.x1 - m.x2 == 2 || m.x2 - m.x1 == 2) {
                const int side = m.x2 == 6 ? 1 : 0;
                const int rank = 7 * c;
                const int rook_from = square(side ? 7 : 0, rank),
                          rook_to = square(side ? 5 : 3, rank);
                current.piece[c][ROOK] = (current.piece[c][ROOK] & ~bit(rook_from)) | bit(rook_to);
                lift(rotation, c, rook_from);
                place(rotation, c, rook_to);
                hash ^= key(c, ROOK, rook_from) ^ key(c, ROOK, rook_to);
                hash ^= key_castle[c][side][current.castle[c][side]] ^ key_castle[c][side][2];
                current.castle[c][side] = 2;
            }
            lose_right(c, 0);
            lose_right(c, 1);
        }

        const int old_passant = current.en_passant;
        hash ^= passant_key(old_passant);
        pawn_hash ^= passant_key(old_passant);
        if (current.piece[c][PAWN] & to_bit) {
            if (m.promo) {
                current.piece[c][PAWN] &= ~to_bit;
                current.piece[c][m.promo] |= to_bit;
                hash ^= key(c, PAWN, to) ^ key(c, m.promo, to);
                pawn_hash ^= key(c, PAWN, to);
            }
            if (static_cast<int>(m.x2) == old_passant && static_cast<int>(m.y2) == (c ? 2 : 5)) {
                const int victim = square(m.x2, m.y1);
                current.piece[o][PAWN] &= ~bit(victim);
                lift(rotation, o, victim);
                hash ^= key(o, PAWN, victim);
                pawn_hash ^= key(o, PAWN, victim);
            }
            current.en_passant =
                (m.y1 - m.y2 == 2 || m.y2 - m.y1 == 2) ? static_cast<int>(m.x1) : -1;
        } else {
            current.en_passant = -1;
        }
        hash ^= passant_key(current.en_passant);
        pawn_hash ^= passant_key(current.en_passant);
    }

    current.whose = static_cast<unsigned char>(o);
    hash ^= key_whose;
    for (int angle = 0; angle < 4; ++angle)
        rotation[angle][2] = rotation[angle][0] | rotation[angle][1];
}

void board::unmake()
{
    if (states.empty())
        return;
    current = states.back();
    states.pop_back();
    const rotation_set& saved = rotations.back();
    for (int angle = 0; angle < 4; ++angle)
        for (int slot = 0; slot < 3; ++slot)
            rotation[angle][slot] = saved[angle * 3 + slot];
    rotations.pop_back();
    hash = hashes.back();
    hashes.pop_back();
    pawn_hash = pawn_hashes.back();
    pawn_hashes.pop_back();
}
