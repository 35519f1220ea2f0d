// SPDX-License-Identifier: GPL-3.0-or-later
// Positions for tests, written as piece tokens such as "Ke1 ke8 Pe4": upper case
// White, lower case Black, the letter of the shape and then the square.
#pragma once

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "board.h"
#include "fen.h"

// A board laid out from FEN text; the test fails when the text is rejected.
inline board from_fen(const std::string& fen)
{
    board b;
    std::string error;
    EXPECT_TRUE(set_fen(b, fen, error)) << error;
    return b;
}

// The state with those pieces, the given side to move, no en-passant file and
// every castling status 0 unless the caller changes it.
inline state layout(const char* pieces, int whose)
{
    constexpr const char* letters = "PNBRQK";
    state s{};
    s.en_passant = -1;
    s.whose = static_cast<unsigned char>(whose);
    for (const char* p = pieces; *p; ++p) {
        if (*p == ' ')
            continue;
        const bool black = *p >= 'a';
        const char* shape = std::strchr(letters, black ? *p - 'a' + 'A' : *p);
        s.piece[black ? BLACK : WHITE][shape - letters] |= bit(square(p[1] - 'a', p[2] - '1'));
        p += 2;
    }
    return s;
}

// Plays moves written in algebraic notation, separated by spaces; false at the
// first one the board does not recognise.
inline bool play(board& b, const char* moves)
{
    char text[16];
    for (const char* p = moves; *p;) {
        while (*p == ' ')
            ++p;
        int n = 0;
        while (p[n] && p[n] != ' ' && n < 15) {
            text[n] = p[n];
            ++n;
        }
        if (n == 0)
            break;
        text[n] = '\0';
        p += n;
        if (!b.make(text))
            return false;
    }
    return true;
}
