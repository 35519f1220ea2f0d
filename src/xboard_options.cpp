// SPDX-License-Identifier: GPL-3.0-or-later
// What the interface sets besides the game: "memory", the megabytes all the
// engine's tables may take together, and "option", the options the engine
// declares in its feature lines (MultiPV and Variety).
#include <algorithm>
#include <cstring>
#include <string>

#include "search.h"
#include "table.h"
#include "xboard.h"

// "memory N": the transposition table takes what the pawn-structure cache
// leaves of the N megabytes, at least one and at most what the build can hold.
void xboard::do_memory()
{
    constexpr int memory_args = 7; // past "memory "
    const int megabytes = str_to_num(buffer + memory_args);
    search_ptr->resize_table(std::clamp(megabytes - PAWN_MEGABYTES, 1, TABLE_MEGABYTES_MAX));
}

// "option MultiPV=K": K thinking lines for each depth, the best first, K kept
// from 1 to MAX_LINES. "option Variety=1" or "=0": whether a game's move is
// picked at random among the root moves that score as well as the best, from
// the next search on. Other names are not the engine's and change nothing.
void xboard::do_option()
{
    constexpr int option_args = 7; // past "option "
    constexpr const char multipv[] = "MultiPV=";
    constexpr const char variety_name[] = "Variety=";
    const char* args = buffer + option_args;
    if (std::strncmp(args, multipv, sizeof multipv - 1) == 0)
        search_ptr->set_lines(std::clamp(str_to_num(args + sizeof multipv - 1), 1, MAX_LINES));
    else if (std::strncmp(args, variety_name, sizeof variety_name - 1) == 0)
        variety.store(str_to_num(args + sizeof variety_name - 1) != 0, std::memory_order_relaxed);
}

// A table size refused, shown to the user.
void xboard::print_note(const std::string& text)
{
    write_line(("telluser " + text).c_str());
}
