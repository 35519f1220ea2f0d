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
