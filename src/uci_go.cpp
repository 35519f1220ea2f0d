// SPDX-License-Identifier: GPL-3.0-or-later
// "go" and what it leads to: the search's limits read from the command and put
// on the clock, then the thinking lines and the best move the search writes.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "fen.h"
#include "score.h"
#include "search.h"
#include "uci.h"

namespace
{

// What "go" asks for. Times are milliseconds, and may be negative (a clock
// already run out); the ones not given are nothing.
struct go_limits {
    std::optional<long long> time[2]; // [colour]: wtime, btime
    long long increment[2] = {0, 0};  // [colour]: winc, binc
    long long moves_to_go = 0;        // 0: the rest of the game
    std::optional<long long> move_time;
    std::optional<long long> depth;
    std::optional<long long> nodes;
    std::optional<long long> mate;
    // The moves after "searchmoves" up to the next word of "go", as written.
    std::vector<std::string> search_moves;
    bool infinite = false;
    bool ponder = false;
};

bool is_go_word(const std::string& word)
{
    for (const char* name : {"searchmoves", "ponder", "wtime", "btime", "winc", "binc", "movestogo",
                             "depth", "nodes", "mate", "movetime", "infinite"})
        if (word == name)
            return true;
    return false;
}

// A whole number, possibly negative (interfaces send a negative time once it
// has run out), kept within the int range; a fraction after a point (some
// clients send times so) is dropped. False when the word is no number.
bool read_number(const std::string& word, long long& value)
{
    const std::size_t digits = word.size() > 1 && word[0] == '-' ? 1 : 0;
    const std::size_t point = std::min(word.find('.', digits), word.size());
    if (point == digits || word.find_first_not_of("0123456789", digits) < point ||
        (point < word.size() &&
         word.find_first_not_of("0123456789", point + 1) != std::string::npos))
        return false;
    value = 0;
    for (std::size_t i = digits; i < point; ++i)
        value = std::min(value * 10 + (word[i] - '0'), static_cast<long long>(INT_MAX));
    if (digits == 1)
        value = -value;
    return true;
}

// Words that take a number: where the number goes; false for any other word.
bool take_number(go_limits& limits, const std::string& word, long long value)
{
    if (word == "wtime")
        limits.time[WHITE] = value;
    else if (word == "btime")
        limits.time[BLACK] = value;
    else if (word == "winc")
        limits.increment[WHITE] = value;
    else if (word == "binc")
        limits.increment[BLACK] = value;
    else if (word == "movestogo")
        limits.moves_to_go = value;
    else if (word == "movetime")
        limits.move_time = value;
    else if (word == "depth")
        limits.depth = value;
    else if (word == "nodes")
        limits.nodes = value;
    else if (word == "mate")
        limits.mate = value;
    else
        return false;
    return true;
}

// Every word is read; a word the protocol does not have and a number missing
// after its word are passed over.
go_limits read_limits(const uci::words& args)
{
    go_limits limits;
    for (std::size_t at = 0; at < args.size(); ++at) {
        if (args[at] == "searchmoves") {
            for (; at + 1 < args.size() && !is_go_word(args[at + 1]); ++at)
                limits.search_moves.push_back(args[at + 1]);
        } else if (args[at] == "infinite") {
            limits.infinite = true;
        } else if (args[at] == "ponder") {
            limits.ponder = true;
        } else if (long long value; at + 1 < args.size() && read_number(args[at + 1], value) &&
                                    take_number(limits, args[at], value)) {
            ++at;
        }
    }
    return limits;
}

// Both clocks given as 0, and no increment for either side.
bool no_clock(const go_limits& limits)
{
    return limits.time[WHITE] == 0LL && limits.time[BLACK] == 0LL && limits.increment[WHITE] == 0 &&
           limits.increment[BLACK] == 0;
}

// Milliseconds into the clock's centiseconds, rounded down so that the clock
// never counts more time than the interface gave; nothing below zero.
int csecs_of(long long ms)
{
    return static_cast<int>(std::max(ms, 0LL) / 10);
}

int whole(long long value)
{
    return static_cast<int>(std::clamp(value, 0LL, static_cast<long long>(INT_MAX)));
}

std::string score_text(int score)
{
    if (is_mate(score))
        return "mate " + std::to_string(mate_in_moves(score));
    return "cp " + std::to_string(centipawns(score));
}

} // namespace

// The clock gets this search's time alone: the side to move's time, increment
// and moves to go share it as in xboard, "movetime" as xboard's "st" (one move
// in the time, less the reserve), and with neither the search has no alarm.
// Both clocks at 0 with no increment is no clock at all, as xboard's
// "level 40 0 0" is: some interfaces send so for a game they do not time.
// "depth", "nodes" and "searchmoves" limit this search only; the first limit
// reached ends it. A limited strength caps the depth of every search, "depth"
// as well, as the options stand at this "go". "mate" needs nothing of its own:
// every search ends at the first mate it finds, which iterative deepening finds
// at the least depth.
// Moves listed after "searchmoves" of which none is legal leave no move to search.
void uci::do_go(const words& args)
{
    finish_search();
    const go_limits limits = read_limits(args);
    std::lock_guard<std::mutex> hold(game_mutex);
    const bool until_told = limits.infinite || limits.ponder;
    std::vector<move> root_moves;
    for (const std::string& text : limits.search_moves)
        if (const move m = legal_move(game_board, text); !m.is_null())
            root_moves.push_back(m);
    // A void game has no move, nor a go whose listed moves are none of them
    // legal; a search until told still waits to be told.
    if (game_void || (!limits.search_moves.empty() && root_moves.empty())) {
        if (until_told) {
            pending = pending_search::void_wait;
            pondering = limits.ponder;
        } else {
            write_line("bestmove 0000");
        }
        return;
    }
    const int side = game_board.get_whose();
    // The book plays only a move on the clock of a game, never for a search
    // that asks for the engine's own analysis.
    const bool clocked = limits.move_time || limits.time[side];
    if (clocked && !until_told && !limits.depth && !limits.nodes && !limits.mate &&
        limits.search_moves.empty() && line_count == 1 && !analyse_mode) {
        move reply;
        if (const move m = book.draw(game_board, &reply); !m.is_null()) {
            write_line(("info string book " + move_to_text(m)).c_str());
            write_best_move(m, reply);
            return;
        }
    }
    search_ptr->set_root_moves(root_moves);
    search_ptr->set_node_limit(
        limits.nodes ? static_cast<std::uint64_t>(std::max(*limits.nodes, 1LL)) : 0);
    bool timed = true;
    if (limits.move_time)
        clock_ptr->set_mode(side, 1, csecs_of(*limits.move_time), 0);
    else if (limits.time[side] && !no_clock(limits))
        clock_ptr->set_mode(side, whole(limits.moves_to_go), csecs_of(*limits.time[side]),
                            csecs_of(limits.increment[side]));
    else
        timed = false;
    search_ptr->set_timed(timed);
    // A game's move picks among equals, also one pondered; analysis does not.
    search_ptr->set_variety(variety && !analyse_mode && !limits.infinite);
    search_ptr->set_depth(
        std::min(limits.depth ? whole(*limits.depth) : DEFAULT_DEPTH, strength_depth()));
    pending = until_told ? pending_search::until_told : pending_search::think;
    pondering = limits.ponder;
    search_ptr->change(until_told ? STATUS_ANALYZE : STATUS_THINK, game_board, board_version);
}

// "info depth D seldepth D [multipv I] score ... time T nodes N nps P hashfull H
// pv MOVES": the search has no extensions, so its deepest line is the depth;
// the line's number only when several are given.
void uci::print_output(const search_report& r)
{
    const long long ms = std::max(r.elapsed_ms, 0LL);
    const std::uint64_t nps = r.nodes * 1000 / static_cast<std::uint64_t>(std::max(ms, 1LL));
    std::string line =
        "info depth " + std::to_string(r.depth) + " seldepth " + std::to_string(r.depth);
    if (r.lines > 1)
        line += " multipv " + std::to_string(r.line);
    line += " score " + score_text(r.score) + " time " + std::to_string(ms) + " nodes " +
            std::to_string(r.nodes) + " nps " + std::to_string(nps) + " hashfull " +
            std::to_string(r.hashfull) + " pv";
    append_moves(line, r.variation);
    write_line(line.c_str());
}

void uci::print_current_move(move m, int number)
{
    char text[6];
    move_text(m, text);
    write_line((std::string("info currmove ") + text + " currmovenumber " + std::to_string(number))
                   .c_str());
}

void uci::print_note(const std::string& text)
{
    write_line(("info string " + text).c_str());
}

void uci::print_result(move best, move reply, std::uint64_t version)
{
    std::lock_guard<std::mutex> hold(game_mutex);
    if (quitting || version != board_version || pending != pending_search::think)
        return;
    write_best_move(best, reply);
}

// A search finds no move where the game has ended by a rule of draws (the
// search scores the position as ended) although the interface, which judges
// the game, goes on; the first legal move is played then. The reply is named
// only when it is legal after the move.
void uci::write_best_move(move best, move reply)
{
    pending = pending_search::none;
    pondering = false;
    move_list legal;
    game_board.generate(legal, true, false);
    if (std::find(legal.begin(), legal.end(), best) == legal.end()) {
        best = legal.empty() ? move{} : legal[0];
        reply = move{};
    }
    if (best.is_null()) {
        write_line("bestmove 0000");
        return;
    }
    char text[6];
    move_text(best, text);
    std::string line = std::string("bestmove ") + text;
    if (!reply.is_null()) {
        game_board.make(best);
        move_list replies;
        game_board.generate(replies, true, false);
        game_board.unmake();
        if (std::find(replies.begin(), replies.end(), reply) != replies.end()) {
            move_text(reply, text);
            line += std::string(" ponder ") + text;
        }
    }
    write_line(line.c_str());
}
