// SPDX-License-Identifier: GPL-3.0-or-later
// Making and checking polyglot books from openings in PGN: the lines read by
// the engine's own rules, the records that a book of them holds, a book's
// faults against its lines, and the spread of the games it gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board.h"
#include "book.h"

// One game of the PGN: its name (the Opening tag, else the Event tag), the
// weight of its Weight tag (1 when none) and its moves from the initial
// position.
struct opening_line {
    std::string name;
    int weight = 1;
    std::vector<move> moves;
    int first_line_number = 0; // where its text starts in the file
};

// The move that a move in standard algebraic notation (Nf3, exd5, Nbd7,
// e8=Q, O-O, with any of + # ! ? after it) names among the position's legal
// moves; null when it names none, or more than one.
move move_of_san(board& b, const std::string& san);

// Reads every game of a PGN text: tag pairs, then the moves, with move
// numbers, comments ({...} and ; to the line's end), variations in
// parentheses, numeric annotations and the result passed over. A move that is
// not legal where it stands is a fault: false, with the game's line and the
// move in error.
bool read_opening_lines(const std::string& text, std::vector<opening_line>& lines,
                        std::string& error);
bool read_opening_file(const std::string& path, std::vector<opening_line>& lines,
                       std::string& error);

// The records of a book of the lines: for each position of each line, the
// move played there, weighted by the sum of the weights of the lines that
// play it (at most the format's 65535). A position that several lines reach,
// by whatever order of moves, is one key.
std::vector<book_entry> book_records(const std::vector<opening_line>& lines);

// Every fault of a book against its lines: a record whose key is not that of
// a position of the lines, or whose move is not legal in that position, or is
// not the move a line plays there. Empty when there is none.
std::vector<std::string> book_faults(const opening_book& book,
                                     const std::vector<opening_line>& lines);
// Every record whose move cannot be one of a chess position: a null move, a
// move from a square to itself, a promotion code above queen, a weight of 0.
std::vector<std::string> record_faults(const opening_book& book);

// What games that follow the book from the initial position, both sides
// drawing its moves by weight, give: the book lines they can end in, and the
// chance that two such games play the same whole line (the sum of the
// squares of the lines' chances).
// A book too big to walk whole (a book of many games) is walked only up to a
// number of positions: complete is then false, and the figures are not given.
struct book_spread {
    std::uint64_t lines = 0;
    double same_line_chance = 0;
    int longest = 0; // plies
    bool complete = true;
};
constexpr std::uint64_t BOOK_WALK_MOST = 2000000; // positions
book_spread spread_of(const opening_book& book);
