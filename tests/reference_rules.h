// SPDX-License-Identifier: GPL-3.0-or-later
// A deliberately plain model of the rules for the tests to compare the board
// against: squares are read one at a time, sliders walk square by square, and
// moves are made on a copy of the state. It knows nothing of rotated bitboards
// or of the board's tables, so agreeing with it means something.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "board.h"

namespace reference
{

struct piece_at {
    int colour = -1, shape = -1; // -1: empty
};

inline piece_at at(const state& s, int x, int y)
{
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < 6; ++p)
            if (s.piece[c][p] & bit(square(x, y)))
                return {c, p};
    return {};
}

inline bool on_board(int x, int y)
{
    return x >= 0 && x < 8 && y >= 0 && y < 8;
}

constexpr int straight[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int diagonal[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
constexpr int knight_steps[8][2] = {{1, 2},  {2, 1},  {-1, 2},  {-2, 1},
                                    {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};

// Whether a piece of colour `by` attacks (x, y), by walking out from the square.
inline bool attacked(const state& s, int x, int y, int by)
{
    auto is = [&](int tx, int ty, int shape) {
        piece_at p = at(s, tx, ty);
        return p.colour == by && p.shape == shape;
    };
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if ((dx || dy) && on_board(x + dx, y + dy) && is(x + dx, y + dy, KING))
                return true;
    for (auto& k : knight_steps)
        if (on_board(x + k[0], y + k[1]) && is(x + k[0], y + k[1], KNIGHT))
            return true;
    int pawn_y = by == WHITE ? y - 1 : y + 1;
    for (int dx : {-1, 1})
        if (on_board(x + dx, pawn_y) && is(x + dx, pawn_y, PAWN))
            return true;
    for (int kind = 0; kind < 2; ++kind)
        for (auto& d : kind ? diagonal : straight) {
            for (int tx = x + d[0], ty = y + d[1]; on_board(tx, ty); tx += d[0], ty += d[1]) {
                piece_at p = at(s, tx, ty);
                if (p.colour == -1)
                    continue;
                if (p.colour == by && (p.shape == QUEEN || p.shape == (kind ? BISHOP : ROOK)))
                    return true;
                break;
            }
        }
    return false;
}

inline bool in_check(const state& s, int colour)
{
    for (int sq = 0; sq < 64; ++sq)
        if (s.piece[colour][KING] & bit(sq))
            return attacked(s, sq & 7, sq >> 3, colour ^ 1);
    return false;
}

// The move played on a copy of the state, by the rules of the game as the
// engine keeps them (castling statuses 0, 1, 2; the en-passant file).
inline state play(state s, move m)
{
    const int c = s.whose, o = c ^ 1;
    s.whose = static_cast<unsigned char>(o);
    if (m.is_null())
        return s;
    const int x1 = m.x1, y1 = m.y1, x2 = m.x2, y2 = m.y2;
    piece_at mover = at(s, x1, y1), victim = at(s, x2, y2);
    if (victim.colour != -1)
        s.piece[victim.colour][victim.shape] &= ~bit(square(x2, y2));
    s.piece[c][mover.shape] &= ~bit(square(x1, y1));
    s.piece[c][m.promo ? static_cast<int>(m.promo) : mover.shape] |= bit(square(x2, y2));
    if (mover.shape == PAWN && x2 == s.en_passant && y2 == (c ? 2 : 5) && victim.colour == -1)
        s.piece[o][PAWN] &= ~bit(square(x2, y1));
    const int home = 7 * c, other_home = 7 * o;
    if (y1 == home && (x1 == 0 || x1 == 7) && s.castle[c][x1 == 7] == 0)
        s.castle[c][x1 == 7] = 1;
    if (y2 == other_home && (x2 == 0 || x2 == 7) && s.castle[o][x2 == 7] == 0)
        s.castle[o][x2 == 7] = 1;
    if (mover.shape == KING) {
        if (std::abs(x1 - x2) == 2) {
            int side = x2 == 6;
            s.piece[c][ROOK] &= ~bit(square(side ? 7 : 0, home));
            s.piece[c][ROOK] |= bit(square(side ? 5 : 3, home));
            s.castle[c][side] = 2;
        }
        for (int side = 0; side < 2; ++side)
            if (s.castle[c][side] == 0)
                s.castle[c][side] = 1;
    }
    s.en_passant = mover.shape == PAWN && std::abs(y1 - y2) == 2 ? x1 : -1;
    return s;
}

// Rotated position of a square at an angle, from the board's own map.
inline int rotated(int angle, int sq)
{
    const int* r = coord[angle][sq & 7][sq >> 3];
    return r[0] + 8 * r[1];
}

// The pseudo-legal moves in the order the generators give them: each group is
// built by walking the board and then sorted the way its description says.
inline std::vector<move> pseudo_legal(const state& s)
{
    const int w = s.whose, o = w ^ 1, forward = w == WHITE ? 1 : -1;
    const int last = w == WHITE ? 7 : 0, start = w == WHITE ? 1 : 6;
    std::vector<move> front, back;
    auto piece_squares = [&](int shape, bool descending) {
        std::vector<int> squares;
        for (int sq = 0; sq < 64; ++sq)
            if (s.piece[w][shape] & bit(sq))
                squares.push_back(sq);
        if (descending)
            std::reverse(squares.begin(), squares.end());
        return squares;
    };
    auto add = [](std::vector<move>& to, int from, int target, int promo = 0) {
        to.push_back(make_move(from & 7, from >> 3, target & 7, target >> 3, promo));
    };
    auto add_promotions = [&](int from, int target) {
        for (int promo = QUEEN; promo >= KNIGHT; --promo)
            add(front, from, target, promo);
    };
    // Targets of one slider along one direction pair of a line, split.
    auto slide = [&](int sq, const int(*dirs)[2], std::vector<int>& captures,
                     std::vector<int>& quiet) {
        for (int i = 0; i < 2; ++i)
            for (int x = (sq & 7) + dirs[i][0], y = (sq >> 3) + dirs[i][1]; on_board(x, y);
                 x += dirs[i][0], y += dirs[i][1]) {
                piece_at p = at(s, x, y);
                if (p.colour == -1) {
                    quiet.push_back(square(x, y));
                    continue;
                }
                if (p.colour == o)
                    captures.push_back(square(x, y));
                break;
            }
    };
    // Line directions per angle: 0 constant x + y, 1 rank, 2 constant x - y, 3 file.
    constexpr int line[4][2][2] = {
        {{1, -1}, {-1, 1}}, {{1, 0}, {-1, 0}}, {{1, 1}, {-1, -1}}, {{0, 1}, {0, -1}}};
    auto by_rotation = [](int angle, std::vector<int>& v, bool descending) {
        std::sort(v.begin(), v.end(), [&](int a, int b) {
            return descending ? rotated(angle, a) > rotated(angle, b)
                              : rotated(angle, a) < rotated(angle, b);
        });
    };
    auto slider_captures = [&](int shape, std::initializer_list<int> angles) {
        for (int sq : piece_squares(shape, true))
            for (int angle : angles) {
                std::vector<int> captures, quiet;
                slide(sq, line[angle], captures, quiet);
                by_rotation(angle, captures, true);
                for (int t : captures)
                    add(front, sq, t);
            }
    };
    auto slider_quiet = [&](int shape, std::initializer_list<int> angles) {
        for (int sq : piece_squares(shape, false))
            for (int angle : angles) {
                std::vector<int> captures, quiet;
                slide(sq, line[angle], captures, quiet);
                by_rotation(angle, quiet, false);
                for (int t : quiet)
                    add(back, sq, t);
            }
    };
    auto steps_from = [&](int sq, bool knight) {
        std::vector<int> targets;
        int x = sq & 7, y = sq >> 3;
        if (knight) {
            for (auto& k : knight_steps)
                if (on_board(x + k[0], y + k[1]))
                    targets.push_back(square(x + k[0], y + k[1]));
        } else {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if ((dx || dy) && on_board(x + dx, y + dy))
                        targets.push_back(square(x + dx, y + dy));
        }
        std::sort(targets.begin(), targets.end());
        return targets;
    };

    // 1. Pawn captures towards the h-file, then towards the a-file, then
    // promotions by advance, each highest target first; then en passant.
    for (int toward : {1, -1})
        for (int sq = 63; sq >= 0; --sq) {
            int x = sq & 7, y = sq >> 3, from = square(x - toward, y - forward);
            if (!on_board(x - toward, y - forward) || !(s.piece[w][PAWN] & bit(from)))
                continue;
            if (at(s, x, y).colour != o)
                continue;
            if (y == last)
                add_promotions(from, sq);
            else
                add(front, from, sq);
        }
    for (int sq = 63; sq >= 0; --sq) {
        int x = sq & 7, y = sq >> 3;
        if (y != last || !on_board(x, y - forward))
            continue;
        if ((s.piece[w][PAWN] & bit(square(x, y - forward))) && at(s, x, y).colour == -1)
            add_promotions(square(x, y - forward), sq);
    }
    if (int e = s.en_passant; e != -1) {
        int rank = w == WHITE ? 4 : 3;
        for (int from_x : {e + 1, e - 1})
            if (from_x >= 0 && from_x < 8 && (s.piece[w][PAWN] & bit(square(from_x, rank))))
                add(front, square(from_x, rank), square(e, rank + forward));
    }
    // 2. to 5. Captures of knights, bishops, rooks and queens.
    for (int sq : piece_squares(KNIGHT, true)) {
        std::vector<int> targets = steps_from(sq, true);
        for (auto t = targets.rbegin(); t != targets.rend(); ++t)
            if (at(s, *t & 7, *t >> 3).colour == o)
                add(front, sq, *t);
    }
    slider_captures(BISHOP, {2, 0});
    slider_captures(ROOK, {3, 1});
    slider_captures(QUEEN, {2, 0, 3, 1});
    // 6. Castling, king's side first.
    for (int side : {1, 0}) {
        int home = 7 * w;
        if (s.castle[w][side] != 0)
            continue;
        bool clear = true, safe = true;
        for (int x = side ? 5 : 1; x <= (side ? 6 : 3); ++x)
            clear = clear && at(s, x, home).colour == -1;
        for (int x = side ? 4 : 2; x <= (side ? 6 : 4); ++x)
            safe = safe && !attacked(s, x, home, o);
        if (clear && safe)
            add(front, square(4, home), square(side ? 6 : 2, home));
    }
    // 7. and 8. King captures, highest first; king quiet moves, lowest first.
    for (int sq : piece_squares(KING, false)) {
        std::vector<int> targets = steps_from(sq, false);
        for (auto t = targets.rbegin(); t != targets.rend(); ++t)
            if (at(s, *t & 7, *t >> 3).colour == o)
                add(front, sq, *t);
        for (int t : targets)
            if (at(s, t & 7, t >> 3).colour == -1)
                add(back, sq, t);
    }
    // 9. and 10. Quiet moves of queens, rooks, bishops and knights.
    slider_quiet(QUEEN, {1, 3, 0, 2});
    slider_quiet(ROOK, {1, 3});
    slider_quiet(BISHOP, {0, 2});
    for (int sq : piece_squares(KNIGHT, false))
        for (int t : steps_from(sq, true))
            if (at(s, t & 7, t >> 3).colour == -1)
                add(back, sq, t);
    // 11. Pawn double advances, then single advances, lowest target first.
    for (int sq = 0; sq < 64; ++sq) {
        int x = sq & 7, y = sq >> 3;
        if (y != start + 2 * forward)
            continue;
        if ((s.piece[w][PAWN] & bit(square(x, start))) && at(s, x, start + forward).colour == -1 &&
            at(s, x, y).colour == -1)
            add(back, square(x, start), sq);
    }
    for (int sq = 0; sq < 64; ++sq) {
        int x = sq & 7, y = sq >> 3;
        if (y == last || !on_board(x, y - forward))
            continue;
        if ((s.piece[w][PAWN] & bit(square(x, y - forward))) && at(s, x, y).colour == -1)
            add(back, square(x, y - forward), sq);
    }
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// The pseudo-legal moves after which the mover's king is not attacked.
inline std::vector<move> legal(const state& s)
{
    std::vector<move> result;
    for (move m : pseudo_legal(s))
        if (!in_check(play(s, m), s.whose))
            result.push_back(m);
    return result;
}

// The position as the laws tell positions apart, the same where the same
// moves can be played: an en-passant file that no legal capture uses is dropped.
inline state as_the_laws_count(state s)
{
    if (s.en_passant == -1)
        return s;
    for (move m : legal(s))
        if (at(s, m.x1, m.y1).shape == PAWN && m.x1 != m.x2 && at(s, m.x2, m.y2).colour == -1)
            return s;
    s.en_passant = -1;
    return s;
}

inline std::string text(move m)
{
    std::string t{static_cast<char>('a' + m.x1), static_cast<char>('1' + m.y1),
                  static_cast<char>('a' + m.x2), static_cast<char>('1' + m.y2)};
    if (m.promo)
        t += " nbrq"[m.promo];
    return t;
}

inline std::string text(const std::vector<move>& moves)
{
    std::string t;
    for (move m : moves)
        t += (t.empty() ? "" : " ") + text(m);
    return t;
}

} // namespace reference
