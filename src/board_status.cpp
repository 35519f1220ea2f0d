// SPDX-License-Identifier: GPL-3.0-or-later
// Game status: mate and stalemate, the engine's draw rules, and the same rules
// foretold for the position after a move not made.
#include <bit>
#include <cstring>

#include "board.h"
#include "board_delta.h"

int board::get_status(bool mate_test)
{
    if (!current.piece[WHITE][KING] || !current.piece[BLACK][KING])
        return KING_MISSING;
    if (mate_test)
        if (int r = mate())
            return r;
    const int draw = insufficient() ? INSUFFICIENT
                     : three()      ? THREEFOLD
                     : fifty()      ? FIFTY_MOVE
                                    : IN_PROGRESS;
    if (draw != IN_PROGRESS && king_exposed())
        return KING_EXPOSED;
    return draw == FIFTY_MOVE && !mate_test ? unless_mated() : draw;
}

// A move that mates ends the game even when it completes the hundred plies:
// the fifty-move rule holds only for a side to move that is not mated.
int board::unless_mated()
{
    return check() && mate() == CHECKMATE ? CHECKMATE : FIFTY_MOVE;
}

// A position after a pseudo-legal move that leaves the mover's king attacked is
// lost for the mover: the reply takes the king. The draw rules would end the
// line before that reply is searched, so where one fires this is asked first.
bool board::king_exposed() const
{
    const int mover = current.whose ^ 1;
    return check(current.piece[mover][KING], mover ^ 1);
}

// Stops at the first pseudo-legal move that leaves the mover's king safe.
int board::mate()
{
    move_list list;
    generate(list, false, false);
    const int mover = current.whose;
    for (move m : list) {
        make(m);
        bool legal = !check(current.piece[mover][KING], mover ^ 1);
        unmake();
        if (legal)
            return IN_PROGRESS;
    }
    return check() ? CHECKMATE : STALEMATE;
}

bool board::insufficient() const
{
    return insufficient_material(current);
}

// Positions where no sequence of moves can mate: bare kings, a single knight,
// or bishops alone, of either side and as many as there are, all on squares
// of one colour. Bishops never change colour, and with them alone the squares
// of the other colour beside a king can never all be taken from it.
bool board::insufficient_material(const state& s)
{
    for (int c = 0; c < 2; ++c)
        if (s.piece[c][PAWN] | s.piece[c][ROOK] | s.piece[c][QUEEN])
            return false;
    const bitboard knights = s.piece[WHITE][KNIGHT] | s.piece[BLACK][KNIGHT];
    const bitboard bishops = s.piece[WHITE][BISHOP] | s.piece[BLACK][BISHOP];
    if (knights)
        return !bishops && count(knights) == 1;
    return !(bishops & LIGHT_SQUARES) || !(bishops & DARK_SQUARES);
}

// The current position and two earlier ones with the same hash. Only the
// positions since the last capture, pawn move or change of castling rights can
// be equal to it, so the walk back stops there.
bool board::three() const
{
    return occurs(hash, reversible, 2);
}

// A hundred plies (fifty moves each) with no capture and no pawn move.
bool board::fifty() const
{
    return fifty_reached(halfmove_clock);
}

// The rules of get_status without the mate test and the evaluation, read from
// the position before the move, the move's delta and the histories make would
// leave. The position after the move is laid out only where a rule needs more,
// and made only where the fifty-move rule fires.
int board::status_after(move m, int* evaluation)
{
    if (quiet_status_after(m, evaluation))
        return IN_PROGRESS;
    const move_delta d = work_out(m);
    const int c = current.whose, o = c ^ 1;
    const bitboard king_after = d.moved == KING ? bit(d.to) : current.piece[c][KING];
    if (!king_after || !current.piece[o][KING] || d.taken == KING)
        return KING_MISSING;

    // A pawn, rook or queen left where the move does not reach stays on the
    // board, and with it enough material.
    const state& s = current;
    const bitboard heavy = s.piece[c][PAWN] | s.piece[c][ROOK] | s.piece[c][QUEEN] |
                           s.piece[o][PAWN] | s.piece[o][ROOK] | s.piece[o][QUEEN];
    const bitboard reached = bit(d.from) | bit(d.to) | (d.victim >= 0 ? bit(d.victim) : 0);
    if (!(heavy & ~reached)) {
        state after = current;
        apply(after, nullptr, d);
        if (insufficient_material(after))
            return unless_exposed(INSUFFICIENT, d);
    }

    // The repetition history after the move ends with the hash before it.
    const std::uint64_t hash_after_move = hash ^ d.hash_keys;
    if (!d.irreversible && occurs(hash_after_move, reversible, hash == hash_after_move ? 1 : 2))
        return unless_exposed(THREEFOLD, d);

    // The mate test that the fifty-move rule gives way to needs the move made:
    // then the status is read from the position after it.
    if (fifty_reached(d.resets_clock ? 0 : halfmove_clock + 1)) {
        make(d);
        const int status = get_status(false);
        unmake();
        return status;
    }

    bitboard pawns[2] = {s.piece[WHITE][PAWN], s.piece[BLACK][PAWN]};
    move_pawns(pawns[c], pawns[o], d);
    // Against a lone king the evaluation reads the whole position after the
    // move: that alone is worth laying out.
    state after;
    const bool lone = lone_king(d.material) >= 0;
    if (lone) {
        after = current;
        apply(after, nullptr, d);
    }
    *evaluation = evaluate_parts(o, true, d.material, d.castle, pawn_hash ^ d.pawn_keys, pawns,
                                 lone ? &after : nullptr);
    return IN_PROGRESS;
}

// A quiet move of a piece other than a pawn that touches no castling right
// changes neither the material nor the pawns nor the castling: while both
// kings and a pawn, rook or queen stand and no king is alone, every such move
// of a position leaves the game going on and the same evaluation, worked out
// once for the position. Only the hash moves, by the piece, the side to move
// and the en-passant file, for the repetition rule. False, with nothing
// written, for any other move, or where a draw rule could fire: the whole way
// decides.
bool board::quiet_status_after(move m, int* evaluation) const
{
    const int c = current.whose, o = c ^ 1;
    const int from = static_cast<int>(m.squares() & 63), to = static_cast<int>(m.squares() >> 6);
    const int moved = shape_at(c, from);
    if (moved <= PAWN || on_square[to] >= 0 || m.promo)
        return false;
    const int(&rights)[2][2] = current.castle;
    if (moved == KING ? rights[c][0] == 0 || rights[c][1] == 0
                      : lines::geometry.castle_right[c][from] &&
                            rights[c][lines::geometry.castle_right[c][from] >> 1] == 0)
        return false;
    if (lines::geometry.castle_right[o][to] &&
        rights[o][lines::geometry.castle_right[o][to] >> 1] == 0)
        return false;
    const state& s = current;
    if (!s.piece[c][KING] || !s.piece[o][KING] ||
        !(s.piece[c][PAWN] | s.piece[c][ROOK] | s.piece[c][QUEEN] | s.piece[o][PAWN] |
          s.piece[o][ROOK] | s.piece[o][QUEEN]) ||
        lone_king(material) >= 0 || fifty_reached(halfmove_clock + 1))
        return false;
    const std::uint64_t passant = passant_keys(hashed_passant, -1);
    const std::uint64_t hash_after_move =
        hash ^ key(c, moved, from) ^ key(c, moved, to) ^ key_whose ^ passant;
    if (occurs(hash_after_move, reversible, 2))
        return false;
    if (quiet_evaluation.position != hash) {
        const bitboard pawns[2] = {s.piece[WHITE][PAWN], s.piece[BLACK][PAWN]};
        quiet_evaluation.position = hash;
        quiet_evaluation.score =
            evaluate_parts(o, true, material, s.castle, pawn_hash ^ passant, pawns, nullptr);
    }
    *evaluation = quiet_evaluation.score;
    return true;
}

// The position after the move is laid out, occupancy included, only here,
// where a draw rule has already fired.
int board::unless_exposed(int draw, const move_delta& d) const
{
    state after = current;
    bitboard rotated[4][3];
    std::memcpy(rotated, rotation, sizeof rotated);
    apply(after, rotated, d);
    const int mover = current.whose, other = mover ^ 1;
    bitboard occupancy[4];
    for (int angle = 0; angle < 4; ++angle)
        occupancy[angle] = rotated[angle][WHITE] | rotated[angle][BLACK];
    const int king = std::countr_zero(after.piece[mover][KING]);
    return lines::attacked(king, occupancy, after.piece[other], other) ? KING_EXPOSED : draw;
}
