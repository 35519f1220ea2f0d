// SPDX-License-Identifier: GPL-3.0-or-later
// The time-control commands and the number readers they use. Numbers saturate at
// the int range instead of overflowing.
#include <algorithm>
#include <climits>
#include <cstring>

#include "clock.h"
#include "search.h"
#include "xboard.h"

namespace
{

// Argument positions in the command line.
constexpr int level_args = 6;
constexpr int st_args = 3;
constexpr int sd_args = 3;
constexpr int time_args = 5;

// The character after the first space at or after text, or null at the end of the line.
const char* after_space(const char* text)
{
    while (*text != 0 && *text != ' ')
        ++text;
    return *text == ' ' ? text + 1 : nullptr;
}

// Seconds with an optional fraction (12, 0.1, 2.25), in centiseconds; digits
// past the hundredths are dropped. Interfaces send increments such as 0.1.
int seconds_to_csecs(const char* text)
{
    long long csecs = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        csecs = std::min(csecs * 10 + (*text - '0'), static_cast<long long>(INT_MAX));
    csecs *= 100;
    if (*text == '.') {
        int scale = 10;
        for (++text; *text >= '0' && *text <= '9' && scale > 0; ++text, scale /= 10)
            csecs += (*text - '0') * scale;
    }
    return saturate(csecs);
}

} // namespace

int xboard::str_to_num(const char* text) const
{
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return static_cast<int>(value);
}

// Minutes, or minutes:seconds, in seconds.
int xboard::str_to_secs(const char* text) const
{
    long long minutes = str_to_num(text);
    const char* end = text;
    while (*end != 0 && *end != ' ' && *end != ':')
        ++end;
    long long seconds = *end == ':' ? str_to_num(end + 1) : 0;
    return saturate(minutes * 60 + seconds);
}

// "level MOVES BASE INCREMENT"; a field that is missing reads as 0. With no
// time and no increment the game is untimed: the engine searches to its
// depth limit, as with no clock at all (a clock run out in a timed game, by
// "time 0", still ends the search at depth 2).
void xboard::do_level()
{
    int moves = str_to_num(buffer + level_args);
    const char* base_field = after_space(buffer + level_args);
    int base = base_field ? str_to_secs(base_field) : 0;
    const char* increment_field = base_field ? after_space(base_field) : nullptr;
    int increment = increment_field ? seconds_to_csecs(increment_field) : 0;
    for (int side = 0; side < 2; ++side)
        clock_ptr->set_mode(side, moves, saturate(base * 100LL), increment);
    search_ptr->set_timed(base > 0 || increment > 0);
}

void xboard::do_st()
{
    std::lock_guard<std::mutex> hold(game_mutex);
    sync_clocks = false;
    int seconds = str_to_num(buffer + st_args);
    for (int side = 0; side < 2; ++side)
        clock_ptr->set_mode(side, 1, saturate(seconds * 100LL), 0);
    search_ptr->set_timed(true);
}

// In analysis the limit waits for the next start of the analysis; otherwise it
// holds at once, for a search under way too, with that search's strength cap.
void xboard::do_sd()
{
    const int limit = str_to_num(buffer + sd_args);
    std::lock_guard<std::mutex> hold(game_mutex);
    if (analysing) {
        analysis_depth = limit;
    } else {
        depth_limit = limit;
        search_ptr->set_depth(std::min(depth_limit, strength_depth));
    }
}

// "time" is the engine's own clock and "otim" the opponent's. Which colour the
// engine has is known only when it next thinks, so the readings wait until then.
void xboard::do_time()
{
    std::lock_guard<std::mutex> hold(game_mutex);
    if (sync_clocks)
        engine_csecs = str_to_num(buffer + time_args);
}

void xboard::do_otim()
{
    std::lock_guard<std::mutex> hold(game_mutex);
    if (sync_clocks)
        opponent_csecs = str_to_num(buffer + time_args);
}

// The engine thinks for the side to move. Called with game_mutex held.
void xboard::apply_clock_readings()
{
    const int engine = game_board.get_whose();
    if (sync_clocks && engine_csecs)
        clock_ptr->update_remaining_csecs(engine, *engine_csecs);
    if (sync_clocks && opponent_csecs)
        clock_ptr->update_remaining_csecs(engine ^ 1, *opponent_csecs);
    engine_csecs.reset();
    opponent_csecs.reset();
}
