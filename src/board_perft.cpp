// SPDX-License-Identifier: GPL-3.0-or-later
// Perft, the leaf count of the legal move tree, and the count of legal moves it
// takes at the last ply: the generators run into a sink that counts what the
// legality test lets through, without building the list.
#include "board.h"
#include "board_generators.h"

namespace
{

// Counts the moves a list sink would keep after the legality filter: a set of
// moves from an origin that needs no test counts by its size, a promotion as
// four moves. Sets that cannot share a destination are joined and counted
// once: the lines of one piece, and a side's pawn advances with its captures
// towards one side.
class count_sink
{
  public:
    explicit count_sink(const legality& rules) : rules(rules) {}

    template <bool descending>
    void moves(int from, bitboard captures, bitboard quiets, bool captures_only)
    {
        bitboard destinations = captures_only ? captures : captures | quiets;
        if (!(rules.tested_origins & bit(from))) {
            if (from != piece_from) {
                total += board::count(piece_moves);
                piece_from = from;
                piece_moves = 0;
            }
            piece_moves |= destinations;
            return;
        }
        for (; destinations; destinations &= destinations - 1)
            total += rules.allows(move_between(from, std::countr_zero(destinations)));
    }

    void one(int from, int to, bool) { total += rules.allows(move_between(from, to)); }

    void pawn_doubles(bitboard targets, int step) { pawn_moves[0] |= untested(targets, step, 1); }

    void pawn_pushes(bitboard targets, int step, bitboard last_rank, bool captures_only)
    {
        total += 4 * board::count(untested(targets & last_rank, step, 4));
        if (!captures_only)
            pawn_moves[0] |= untested(targets & ~last_rank, step, 1);
    }

    void pawn_captures(bitboard targets, int step, bitboard last_rank)
    {
        total += 4 * board::count(untested(targets & last_rank, step, 4));
        pawn_moves[capture_sets++ == 0 ? 0 : 1] |= untested(targets & ~last_rank, step, 1);
    }

    int result() const
    {
        return total + board::count(piece_moves) + board::count(pawn_moves[0]) +
               board::count(pawn_moves[1]);
    }

  private:
    // Counts the moves to targets whose origin needs a test, each worth the
    // given number of moves, and returns the other targets.
    bitboard untested(bitboard targets, int step, int each)
    {
        bitboard tested =
            targets & (step > 0 ? rules.tested_origins << step : rules.tested_origins >> -step);
        for (bitboard t = tested; t; t &= t - 1) {
            const int to = std::countr_zero(t);
            total += each * rules.allows(move_between(to - step, to));
        }
        return targets & ~tested;
    }

    const legality& rules;
    int total = 0;
    int piece_from = -1;
    bitboard piece_moves = 0;    // the destinations of piece_from so far
    bitboard pawn_moves[2] = {}; // advances and the first captures; the other captures
    int capture_sets = 0;
};

} // namespace

int board::count_legal()
{
    const bitboard kings = current.piece[current.whose][KING];
    if (!kings || (kings & (kings - 1))) {
        move_list list;
        generate(list, true, false);
        return list.size();
    }
    const bitboard occupancy[4] = {rotation[0][BOTH_COLOURS], rotation[1][BOTH_COLOURS],
                                   rotation[2][BOTH_COLOURS], rotation[3][BOTH_COLOURS]};
    const legality rules(current, occupancy);
    count_sink out(rules);
    all_moves(*this, out, false);
    return out.result();
}

// The last ply is counted: the length the legal list would have.
std::uint64_t board::perft(int depth)
{
    if (depth <= 0)
        return 1;
    if (depth == 1)
        return static_cast<std::uint64_t>(count_legal());
    move_list list;
    generate(list, true, false);
    std::uint64_t total = 0;
    for (move m : list) {
        make(m);
        total += perft(depth - 1);
        unmake();
    }
    return total;
}
