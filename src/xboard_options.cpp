// SPDX-License-Identifier: GPL-3.0-or-later
// What the interface sets besides the game: "memory", the megabytes all the
// engine's tables may take together, and "option", the options the engine
// declares in its feature lines (MultiPV, OwnBook, BookFile, the strength
// limit and Variety).
#include <algorithm>
#include <cstring>
#include <string>

#include "search.h"
#include "table.h"
#include "uci_strength.h"
#include "xboard.h"

// "memory N": the transposition table takes what the pawn-structure cache
// leaves of the N megabytes, at least one and at most what the build can hold.
void xboard::do_memory()
{
    constexpr int memory_args = 7; // past "memory "
    const int megabytes = str_to_num(buffer + memory_args);
    search_ptr->resize_table(std::clamp(megabytes - PAWN_MEGABYTES, 1, TABLE_MEGABYTES_MAX));
}

// "option NAME=VALUE". MultiPV=K: K thinking lines for each depth, the best
// first, K kept from 1 to MAX_LINES. OwnBook=1 or 0: the book on or off (any
// other value changes nothing).
// BookFile=PATH: the book's file, the rest of the line; one that cannot be
// read is said once, and the engine plays on without a book.
// UCI_LimitStrength=1 or 0 and UCI_Elo=E: the strength limit of the searches
// from the next on, E brought into the range the feature line gives. Other
// Variety=1 or 0: whether a game's move is picked at random among the root
// moves that score as well as the best, from the next search on. Other
// names and values change nothing.
void xboard::do_option()
{
    constexpr int option_args = 7; // past "option "
    std::string setting(std::strlen(buffer) > option_args ? buffer + option_args : "");
    if (!setting.empty() && setting.back() == '\n')
        setting.pop_back();
    const std::size_t equals = setting.find('=');
    const std::string name = setting.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : setting.substr(equals + 1);
    if (name == "MultiPV") {
        search_ptr->set_lines(std::clamp(str_to_num(value.c_str()), 1, MAX_LINES));
    } else if (name == "OwnBook" && (value == "0" || value == "1")) {
        book.set_enabled(value == "1");
    } else if (name == "BookFile") {
        if (const std::string fault = book.set_file(value); !fault.empty())
            write_line(("telluser " + fault).c_str());
    } else if (name == "UCI_LimitStrength" && (value == "0" || value == "1")) {
        std::lock_guard<std::mutex> hold(game_mutex);
        limit_strength = value == "1";
    } else if (name == "UCI_Elo" && !value.empty() &&
               value.find_first_not_of("0123456789") == std::string::npos) {
        std::lock_guard<std::mutex> hold(game_mutex);
        strength_elo = std::clamp(str_to_num(value.c_str()), elo_of_depth(1),
                                  elo_of_depth(max_iteration_depth));
    } else if (name == "Variety" && (value == "0" || value == "1")) {
        variety.store(value == "1", std::memory_order_relaxed);
    }
}

// A table size refused, shown to the user.
void xboard::print_note(const std::string& text)
{
    write_line(("telluser " + text).c_str());
}
