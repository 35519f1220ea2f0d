// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed random numbers of the polyglot book key, laid out as the format
// lays them out: pieces, castling rights, en-passant files, the side to move.
#pragma once

#include <cstdint>

constexpr int BOOK_RANDOM_COUNT = 781;
constexpr int BOOK_RANDOM_CASTLE = 768;
constexpr int BOOK_RANDOM_EN_PASSANT = 772;
constexpr int BOOK_RANDOM_TURN = 780;

extern const std::uint64_t book_random[BOOK_RANDOM_COUNT];
