// SPDX-License-Identifier: GPL-3.0-or-later
// Pseudo-legal move generation per piece kind and the legal move list. Captures,
// promotions, en-passant captures and castling go to the front of the list,
// quiet moves to its back, which gives the list its first, coarse order.
#include "board.h"
#include "board_generators.h"

namespace
{

// The moves from one square to each of a set of board squares, in the order of
// the squares' positions in the rotated layout of an angle, lowest first.
// Along ranks and a1-h8 diagonals the rotated positions rise with the board
// squares; along files and a2-b1 diagonals they fall.
template <bool descending>
inline void add_moves(move_list& list, int from, bitboard destinations, bool at_back)
{
    while (destinations) {
        const int to =
            descending ? 63 - std::countl_zero(destinations) : std::countr_zero(destinations);
        destinations ^= bit(to);
        if (at_back)
            list.push_back(move_between(from, to));
        else
            list.push_front(move_between(from, to));
    }
}

// The four promotions of one pawn move, put at the front so that the list reads
// queen, rook, bishop, knight.
inline void promote(move_list& list, int from, int to)
{
    for (int promo = KNIGHT; promo <= QUEEN; ++promo)
        list.push_front(move_between(from, to, promo));
}

// Where the generators put their moves. Each generator hands over its moves in
// the same calls whatever the sink; the list sink builds the move list in
// generation order, the count sink only counts the legal ones.
class list_sink
{
  public:
    explicit list_sink(move_list& list) : list(list) {}

    // One piece's captures to the front and quiet moves to the back, in the
    // order of their rotated positions (see add_moves).
    template <bool descending>
    void moves(int from, bitboard captures, bitboard quiets, bool captures_only)
    {
        add_moves<descending>(list, from, captures, false);
        if (!captures_only)
            add_moves<descending>(list, from, quiets, true);
    }

    void one(int from, int to, bool at_back)
    {
        if (at_back)
            list.push_back(move_between(from, to));
        else
            list.push_front(move_between(from, to));
    }

    // Pawn moves by their destinations, each from step squares behind, lowest
    // destination first.
    void pawn_doubles(bitboard targets, int step)
    {
        for (; targets; targets &= targets - 1) {
            const int to = std::countr_zero(targets);
            list.push_back(move_between(to - step, to));
        }
    }

    void pawn_pushes(bitboard targets, int step, bitboard last_rank, bool captures_only)
    {
        for (; targets; targets &= targets - 1) {
            const int to = std::countr_zero(targets);
            if (bit(to) & last_rank)
                promote(list, to - step, to);
            else if (!captures_only)
                list.push_back(move_between(to - step, to));
        }
    }

    void pawn_captures(bitboard targets, int step, bitboard last_rank)
    {
        for (; targets; targets &= targets - 1) {
            const int to = std::countr_zero(targets);
            if (bit(to) & last_rank)
                promote(list, to - step, to);
            else
                list.push_front(move_between(to - step, to));
        }
    }

  protected:
    move_list& list;
};

// The list sink's back half alone: every move it would put at the back, in
// the same order, and none of those it would put at the front.
class quiet_sink : public list_sink
{
  public:
    using list_sink::list_sink;

    template <bool descending> void moves(int from, bitboard, bitboard quiets, bool)
    {
        add_moves<descending>(list, from, quiets, true);
    }
    void one(int from, int to, bool at_back)
    {
        if (at_back)
            list_sink::one(from, to, true);
    }
    // The pushes that promote go to the front.
    void pawn_pushes(bitboard targets, int step, bitboard last_rank, bool)
    {
        list_sink::pawn_pushes(targets & ~last_rank, step, last_rank, false);
    }
    void pawn_captures(bitboard, int, bitboard) {}
};

} // namespace

void board::generate_knight(move_list& list, bool captures_only) const
{
    list_sink out(list);
    knight_moves(*this, out, captures_only);
}

void board::generate_bishop(move_list& list, bool captures_only) const
{
    list_sink out(list);
    slider_moves<list_sink, ANGLE_A8H1, ANGLE_A1H8>(*this, out, captures_only, BISHOP);
}

void board::generate_rook(move_list& list, bool captures_only) const
{
    list_sink out(list);
    slider_moves<list_sink, ANGLE_RANK, ANGLE_FILE>(*this, out, captures_only, ROOK);
}

void board::generate_queen(move_list& list, bool captures_only) const
{
    list_sink out(list);
    slider_moves<list_sink, ANGLE_RANK, ANGLE_FILE, ANGLE_A8H1, ANGLE_A1H8>(*this, out,
                                                                            captures_only, QUEEN);
}

void board::generate_king(move_list& list, bool captures_only) const
{
    list_sink out(list);
    king_moves(*this, out, captures_only);
}

void board::generate_pawn(move_list& list, bool captures_only) const
{
    list_sink out(list);
    pawn_moves(*this, out, captures_only);
}

void board::generate(move_list& list, bool legal_only, bool captures_only)
{
    move_list trial;
    list_sink out(legal_only ? trial : list);
    all_moves(*this, out, captures_only);
    if (!legal_only)
        return;

    const int mover = current.whose;
    const bitboard kings = current.piece[mover][KING];
    if (kings && !(kings & (kings - 1))) {
        const bitboard occupancy[4] = {rotation[0][BOTH_COLOURS], rotation[1][BOTH_COLOURS],
                                       rotation[2][BOTH_COLOURS], rotation[3][BOTH_COLOURS]};
        const legality rules(current, occupancy);
        for (move m : trial)
            if (rules.allows(m))
                list.push_back(m);
        return;
    }
    // Without exactly one king the shortcuts do not hold: try every move.
    for (move m : trial) {
        make(m);
        if (!check(current.piece[mover][KING], mover ^ 1))
            list.push_back(m);
        unmake();
    }
}

void board::generate_quiet(move_list& list) const
{
    quiet_sink out(list);
    all_moves(*this, out, false);
}

bool board::is_pseudo_legal(move m) const
{
    const int w = current.whose;
    const int from = static_cast<int>(m.squares() & 63), to = static_cast<int>(m.squares() >> 6);
    const int shape = shape_at(w, from);
    if (shape < 0 || shape_at(w, to) >= 0)
        return false;
    const bitboard target = bit(to);
    const bool last_rank = shape == PAWN && (target & (w ? rank_1 : rank_8));
    if (last_rank != (m.promo != 0) || m.promo > QUEEN)
        return false;
    const bitboard empty = ~get_rotation(ANGLE_RANK, BOTH_COLOURS);
    switch (shape) {
    case PAWN: {
        const int ahead = w ? -8 : 8;
        if (lines::geometry.pawn_attackers[w][to] & bit(from))
            return (target & get_rotation(ANGLE_RANK, w ^ 1)) || passant_capture(current, m);
        const bool start = (from >> 3) == relative_rank(w, PAWN_START_RANK);
        return (to == from + ahead && (target & empty)) ||
               (start && to == from + 2 * ahead && (bit(from + ahead) & empty) && (target & empty));
    }
    case KNIGHT:
        return squares_knight[from & 7][from >> 3] & target;
    case KING:
        if (squares_king[from & 7][from >> 3] & target)
            return true;
        return from == square(4, 7 * w) && (to == square(2, 7 * w) || to == square(6, 7 * w)) &&
               may_castle(*this, to == square(6, 7 * w));
    default: {
        // Along the one line that holds both squares, if it is one the piece moves on.
        const int angle = lines::geometry.line_between[from][to];
        const bool straight = angle == ANGLE_RANK || angle == ANGLE_FILE;
        if (angle < 0 || (shape == ROOK && !straight) || (shape == BISHOP && straight))
            return false;
        return lines::geometry.reach[angle][from][lines::inner_occupancy(
                   get_rotation(angle, BOTH_COLOURS), angle, from)] &
               target;
    }
    }
}
