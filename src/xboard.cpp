// SPDX-License-Identifier: GPL-3.0-or-later
// The command loop: reads one line at a time, recognises the command by its
// leading characters in table order, and answers in the protocol.
#include "xboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "clock.h"
#include "fen.h"
#include "search.h"
#include "thread.h"
#include "uci_strength.h"

namespace
{

// Nul characters after every command line: the handlers read their arguments
// from fixed positions, at most this far into the line.
constexpr std::size_t line_padding = 16;

template <auto handler> void call(xboard& front)
{
    (front.*handler)();
}

struct command {
    const char* name; // compared over its own length, rows tried in order
    void (*run)(xboard&);
    // The command ends the search under way (it asks for another), so that
    // search writes no line once the command has been read.
    bool ends_search = false;
};

// "quit" is tried before the table, by the loop itself.
// clang-format off
constexpr command commands[] = {
    {"xboard", &call<&xboard::do_xboard>},
    {"protover", &call<&xboard::do_protover>},
    {"accepted", &call<&xboard::do_accepted>},
    {"rejected", &call<&xboard::do_rejected>},
    {"new", &call<&xboard::do_new>, true},
    {"setboard", &call<&xboard::do_setboard>, true},
    {"edit", &call<&xboard::do_edit>, true},
    {"force", &call<&xboard::do_force>, true},
    {"go", &call<&xboard::do_go>, true},
    {"playother", &call<&xboard::do_playother>, true},
    {"white", &call<&xboard::do_white>, true},
    {"black", &call<&xboard::do_black>, true},
    {"level", &call<&xboard::do_level>},
    {"st", &call<&xboard::do_st>},
    {"sd", &call<&xboard::do_sd>},
    {"time", &call<&xboard::do_time>},
    {"otim", &call<&xboard::do_otim>},
    {"usermove", &call<&xboard::do_usermove>, true},
    {"?", &call<&xboard::do_question>},
    {"ping", &call<&xboard::do_ping>},
    {"draw", &call<&xboard::do_draw>},
    {"hint", &call<&xboard::do_hint>},
    {"undo", &call<&xboard::do_undo>, true},
    {"remove", &call<&xboard::do_remove>, true},
    {"hard", &call<&xboard::do_hard>},
    {"easy", &call<&xboard::do_easy>},
    {"post", &call<&xboard::do_post>},
    {"nopost", &call<&xboard::do_nopost>},
    {"analyze", &call<&xboard::do_analyze>, true},
    {"exit", &call<&xboard::do_exit>, true},
    {".", &call<&xboard::do_status>},
    {"memory", &call<&xboard::do_memory>},
    {"option", &call<&xboard::do_option>},
};
// clang-format on

// The name is the build's, as UCI's "id name" gives it, so that an interface's
// titles and game records tell the four engines apart. The strength options
// are UCI's, over the same range: the Elo of depth 1 to that of the build's cap.
std::string feature_lines()
{
    const std::string top = std::to_string(elo_of_depth(max_iteration_depth));
    return "feature ping=1\n"
           "feature playother=1\n"
           "feature usermove=1\n"
           "feature time=1\n"
           "feature draw=1\n"
           "feature sigint=0\n"
           "feature analyze=1\n"
           "feature myname=\"" +
           engine_name() +
           "\"\n"
           "feature variants=\"normal\"\n"
           "feature colors=0\n"
           "feature setboard=1\n"
           "feature memory=1\n"
           "feature option=\"MultiPV -spin 1 1 " +
           std::to_string(MAX_LINES) +
           "\"\n"
           "feature option=\"OwnBook -check 1\"\n"
           "feature option=\"BookFile -file " +
           book_setting::default_file() +
           "\"\n"
           "feature option=\"UCI_LimitStrength -check 0\"\n"
           "feature option=\"UCI_Elo -spin " +
           top + " " + std::to_string(elo_of_depth(1)) + " " + top +
           "\"\n"
           "feature option=\"Variety -check 1\"\n"
           "feature done=1\n";
}

// The row of the command a line names, or null.
const command* command_of(const char* text)
{
    for (const command& row : commands)
        if (std::strncmp(text, row.name, std::strlen(row.name)) == 0)
            return &row;
    return nullptr;
}

// "quit", a command that asks for another search, or a bare move.
bool ends_search(const std::string& text)
{
    if (text.rfind("quit", 0) == 0)
        return true;
    const command* row = command_of(text.c_str());
    return row != nullptr ? row->ends_search : starts_with_squares(text);
}

} // namespace

xboard::xboard()
{
    line.assign(line_padding, '\0');
    buffer = line.data();
    ponder = true;
    force_mode = false;
    draw_offered = false;
    sync_clocks = true;
    strength_elo = elo_of_depth(max_iteration_depth);
}

int xboard::loop(search* s, chess_clock* c, line_source* input)
{
    search_ptr = s;
    clock_ptr = c;
    stdin_lines standard_input;
    input_ptr = input != nullptr ? input : &standard_input;
    // End of input is taken as "quit", so a closed pipe never leaves the worker searching.
    while (read_line() && std::strncmp(buffer, "quit", 4) != 0)
        dispatch();
    input_ptr = nullptr;
    return quit_search();
}

// One input line is one command, whatever its length: its command text, its
// line end when it had one, and the padding. A command that ends the search
// under way mutes its lines first thing, as it is read.
bool xboard::read_line()
{
    std::string text;
    const bool more = input_ptr->next_line(text);
    read_ends_search = more && !editing && ends_search(text);
    if (read_ends_search)
        mute_lines(true);
    line = command_text(text) + (has_line_end(text) ? "\n" : "") + std::string(line_padding, '\0');
    buffer = line.data();
    return more;
}

// In edit mode every line is one of its own commands. A line that names no
// command but starts with two squares is a move, as "usermove" gives one:
// interfaces of the protocol's first version, and those that reject the
// usermove feature, send moves so.
void xboard::dispatch()
{
    if (editing) {
        edit_line();
        return;
    }
    if (const command* row = command_of(buffer))
        row->run(*this);
    else if (starts_with_squares(buffer))
        play_move_text(buffer);
    else
        unknown_command();
    if (read_ends_search)
        mute_lines(false);
}

// A command that asked for a search has unmuted the lines already; one that
// was refused, or asked for nothing, leaves the search under way writing its
// lines again.
void xboard::mute_lines(bool on)
{
    std::lock_guard<std::mutex> hold(lines_mutex);
    lines_muted = on;
}

void xboard::unknown_command() const
{
    write_text(std::string("Error (unknown command): ") + buffer + "\n");
}

// Returns the result of waiting for the worker to end.
int xboard::quit_search()
{
    void* worker = search_ptr->get_thread();
    mute_lines(true);
    {
        std::lock_guard<std::mutex> hold(game_mutex);
        quitting = true;
        search_ptr->change(STATUS_QUIT, game_board);
    }
    return thread_wait(&worker);
}

// Every request goes through here, under game_mutex, so the next request's
// number is the one this change gets. The lines of the searches asked for
// before are wanted no longer; while a command is being run that ends the
// search, only the command's own request makes its search's lines wanted.
// Each search gets its own depth cap: the smaller of "sd" and the strength
// limit's, drawn for this search. Analysis never picks at random among equal
// moves.
void xboard::request(int status, bool by_command)
{
    if (status == STATUS_THINK) {
        apply_clock_readings();
        if (play_book_move())
            return;
    }
    search_ptr->set_variety(variety.load(std::memory_order_relaxed) && status != STATUS_ANALYZE);
    if (status == STATUS_THINK || status == STATUS_PONDER || status == STATUS_ANALYZE) {
        strength_depth =
            limit_strength ? draw_strength_depth(strength_elo, max_iteration_depth) : DEFAULT_DEPTH;
        search_ptr->set_depth(std::min(depth_limit, strength_depth));
    }
    const std::uint64_t number = search_ptr->next_request();
    {
        std::lock_guard<std::mutex> hold(lines_mutex);
        if (by_command || !lines_muted)
            lines_wanted_from = number;
        if (by_command)
            lines_muted = false;
    }
    search_ptr->change(status, game_board, board_version);
}

void xboard::do_xboard() const {}

void xboard::do_protover() const
{
    write_text(feature_lines());
}

void xboard::do_accepted() const {}

// An interface may reject any feature, and the engine plays on without it:
// without usermove the moves come bare, without time the engine keeps its own
// clock, without setboard positions come by "edit", and the others only mean
// that their commands do not come.
void xboard::do_rejected() const {}

// A command that changes the game board first makes any thinking search's move
// stale, then lets that search end: its move is dropped, never played on a
// position it was not found for, and the search thread is done with the game
// board before the command changes it. In analysis the search until told ends
// too, without another line. Called, and returns, with game_mutex held.
void xboard::drop_thinking(std::unique_lock<std::mutex>& hold)
{
    ++board_version;
    hold.unlock();
    search_ptr->stop_thinking();
    if (analysing)
        stop_analysis_quietly();
    hold.lock();
}

void xboard::do_new()
{
    std::unique_lock<std::mutex> hold(game_mutex);
    drop_thinking(hold);
    ponder = true;
    force_mode = false;
    sync_clocks = true;
    depth_limit = DEFAULT_DEPTH;
    analysis_depth.reset();
    game_board.set_board();
    start_game_at_board();
}

// The game from the position of a FEN, its history starting there. A thinking
// search's move is dropped; force mode, the depth limit and the clocks stay.
void xboard::do_setboard()
{
    constexpr int at = 9; // past "setboard "
    std::string fen(std::strlen(buffer) > at ? buffer + at : "");
    if (!fen.empty() && fen.back() == '\n')
        fen.pop_back();
    std::unique_lock<std::mutex> hold(game_mutex);
    drop_thinking(hold);
    start_game_at_fen(fen);
}

// The refusal names the FEN as it came: an interface may send a placeholder
// position before its real one, and tells its own refused placeholder from a
// real fault by the FEN in the message.
void xboard::start_game_at_fen(const std::string& fen)
{
    std::string error;
    if (!set_fen(game_board, fen, error)) {
        lose_position();
        write_line(("tellusererror Illegal position: " + fen).c_str());
        return;
    }
    start_game_at_board();
}

void xboard::start_game_at_board()
{
    ++board_version;
    position_unknown = false;
    result_pending = game_board.get_status(true) != IN_PROGRESS;
    draw_offered = false;
    if (analysing)
        restart_analysis();
    else
        request(STATUS_IDLE);
    search_ptr->forget_game();
}

void xboard::lose_position()
{
    ++board_version;
    position_unknown = true;
    result_pending = false;
    analysis_live = false;
    request(STATUS_IDLE);
    search_ptr->forget_game();
}

// A thinking search is told to stop but still plays its move, also one the
// worker has not yet begun. Analysis is a kind of force mode already, and goes on.
void xboard::do_force()
{
    if (analysing)
        return;
    search_ptr->wait_think_taken_up();
    std::lock_guard<std::mutex> hold(game_mutex);
    force_mode = true;
    request(STATUS_IDLE);
}

// A thinking search still running (after "force") ends first and plays its
// move; the new search starts from the position after it. Outside force mode a
// thinking search already thinks for the side to move, so "go" then asks for
// nothing more: the engine plays one move, not one for each side. In analysis
// "go" leaves it first, as "exit" does.
void xboard::do_go()
{
    {
        std::unique_lock<std::mutex> hold(game_mutex);
        if (analysing)
            leave_analysis(hold);
        if (position_unknown) {
            write_line("resign");
            return;
        }
        if (result_pending) {
            result_pending = false;
            force_mode = false;
            game_over();
            return;
        }
        if (!force_mode && search_ptr->is_thinking_on(board_version))
            return;
    }
    search_ptr->stop_thinking();
    std::lock_guard<std::mutex> hold(game_mutex);
    force_mode = false;
    request(STATUS_THINK);
}

void xboard::do_playother()
{
    {
        std::unique_lock<std::mutex> hold(game_mutex);
        if (analysing)
            leave_analysis(hold);
    }
    search_ptr->stop_thinking();
    std::lock_guard<std::mutex> hold(game_mutex);
    force_mode = false;
    request(ponder && !position_unknown ? STATUS_PONDER : STATUS_IDLE);
}

void xboard::do_question() const
{
    search_ptr->move_now();
}

// The pong promises that every command before it is done, a thinking search's
// move and a table size included; the line is the whole command line, line end
// included, so an empty line follows.
void xboard::do_ping()
{
    search_ptr->wait_until_settled();
    search_ptr->wait_table_settled();
    buffer[1] = 'o';
    write_text(std::string(buffer) + "\n");
}

void xboard::do_draw()
{
    std::lock_guard<std::mutex> hold(game_mutex);
    draw_offered = true;
}

// With no move to take back the position stays as it is and nothing is written.
void xboard::do_undo()
{
    std::unique_lock<std::mutex> hold(game_mutex);
    if (game_board.history_length() < 1 || position_unknown)
        return;
    drop_thinking(hold);
    game_board.unmake();
    ++board_version;
    clock_ptr->inc_remaining_moves(game_board.get_whose());
    if (analysing)
        restart_analysis();
}

void xboard::do_remove()
{
    std::unique_lock<std::mutex> hold(game_mutex);
    if (game_board.history_length() < 2 || position_unknown)
        return;
    drop_thinking(hold);
    game_board.unmake();
    game_board.unmake();
    ++board_version;
    clock_ptr->inc_remaining_moves(WHITE);
    clock_ptr->inc_remaining_moves(BLACK);
    if (analysing)
        restart_analysis();
    else
        request(ponder ? STATUS_PONDER : STATUS_IDLE);
}

void xboard::do_hard()
{
    std::lock_guard<std::mutex> hold(game_mutex);
    ponder = true;
}

void xboard::do_easy()
{
    std::lock_guard<std::mutex> hold(game_mutex);
    ponder = false;
}
