// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis mode: "analyze" until "exit". The engine searches the game board for
// the side to move until told, writing a thinking line after every depth and
// never a move; the commands that change the board start the analysis again on
// the new position, and "." asks for a status line.
#include <string>

#include "clock.h"
#include "search.h"
#include "xboard.h"

// A thinking search's move is dropped, and an earlier analysis ends, before the
// analysis of the board as it stands begins.
void xboard::do_analyze()
{
    std::unique_lock<std::mutex> hold(game_mutex);
    drop_thinking(hold);
    analysing = true;
    {
        std::lock_guard<std::mutex> lines_hold(lines_mutex);
        thinking.analysis = true;
    }
    restart_analysis();
}

// Outside analysis there is nothing to leave: the line is an unknown command,
// as it always was.
void xboard::do_exit()
{
    std::unique_lock<std::mutex> hold(game_mutex);
    if (!analysing) {
        unknown_command();
        return;
    }
    leave_analysis(hold);
}

// "stat01: TIME NODES DEPTH MOVESLEFT TOTALMOVES" of the last depth finished:
// its centiseconds and nodes, that depth, no move left of it, and the number
// of legal moves. The move being searched is left out, as the protocol allows.
// Nothing while no analysis runs: a position not known or a finished game.
void xboard::do_status()
{
    if (!analysing) {
        unknown_command();
        return;
    }
    if (!analysis_live)
        return;
    std::lock_guard<std::mutex> hold(lines_mutex);
    write_line(("stat01: " + std::to_string(rounded_up(thinking.elapsed_ms, 10)) + " " +
                std::to_string(thinking.nodes) + " " + std::to_string(thinking.depth) + " 0 " +
                std::to_string(thinking.legal_moves))
                   .c_str());
}

void xboard::restart_analysis()
{
    if (analysis_depth) {
        depth_limit = *analysis_depth;
        analysis_depth.reset();
    }
    // A finished game writes nothing, not even its result: the interface would
    // take that for the end of the game it studies.
    analysis_live = !position_unknown && game_board.get_status(true) == IN_PROGRESS;
    move_list legal;
    game_board.generate(legal, true, false);
    {
        std::lock_guard<std::mutex> hold(lines_mutex);
        thinking = thinking_record{};
        thinking.analysis = true;
        thinking.legal_moves = static_cast<int>(legal.size());
    }
    request(analysis_live ? STATUS_ANALYZE : STATUS_IDLE);
}

void xboard::stop_analysis_quietly()
{
    {
        std::lock_guard<std::mutex> hold(lines_mutex);
        thinking.stopping = true;
    }
    search_ptr->stop_analysis();
    std::lock_guard<std::mutex> hold(lines_mutex);
    thinking.stopping = false;
}

// The analysis's hint is forgotten: "hint" in force mode names nothing the
// engine did not find for the game it plays.
void xboard::leave_analysis(std::unique_lock<std::mutex>& hold)
{
    hold.unlock();
    stop_analysis_quietly();
    hold.lock();
    {
        std::lock_guard<std::mutex> lines_hold(lines_mutex);
        thinking.analysis = false;
    }
    analysing = false;
    analysis_live = false;
    force_mode = true;
    if (analysis_depth) {
        depth_limit = *analysis_depth;
        analysis_depth.reset();
    }
    request(STATUS_IDLE);
    search_ptr->forget_game();
}
