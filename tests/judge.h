// SPDX-License-Identifier: GPL-3.0-or-later
// Judging an engine's games by our own rules: the legal move a text names, and
// the result line a position ends the game with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "xboard.h"

inline std::string text_of(move m)
{
    char text[6];
    move_text(m, text);
    return text;
}

inline std::vector<move> legal_moves(board& position)
{
    move_list legal;
    position.generate(legal, true, false);
    return {legal.begin(), legal.end()};
}

// The legal move written as this text, or nothing.
inline std::optional<move> legal_move(board& position, const std::string& text)
{
    for (move m : legal_moves(position))
        if (text_of(m) == text)
            return m;
    return std::nullopt;
}

// The line a game that has just reached this position ends with, or none,
// written out as the interface must see it.
inline const char* expected_result(board& position)
{
    switch (position.get_status(true)) {
    case STALEMATE:
        return "1/2-1/2 {Stalemate}";
    case INSUFFICIENT:
        return "1/2-1/2 {Insufficient material}";
    case THREEFOLD:
        return "1/2-1/2 {Threefold repetition}";
    case FIFTY_MOVE:
        return "1/2-1/2 {Fifty move rule}";
    case CHECKMATE:
        return position.get_whose() == BLACK ? "1-0 {White mates}" : "0-1 {Black mates}";
    default:
        return nullptr;
    }
}
