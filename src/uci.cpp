// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI command loop: reads one line at a time, cuts it into words, runs the
// first word that names a command (the protocol skips unknown words) with the
// words after it, and keeps the game as the last "position" set it.
#include "uci.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>

#include "clock.h"
#include "fen.h"
#include "search.h"
#include "table.h"
#include "thread.h"
#include "uci_strength.h"

namespace
{

struct command {
    const char* name; // the whole word
    void (uci::*run)(const uci::words&);
};

// "quit" is tried before the table, by the loop itself.
// clang-format off
constexpr command commands[] = {
    {"uci", &uci::do_uci},
    {"debug", &uci::do_ignored},
    {"isready", &uci::do_isready},
    {"setoption", &uci::do_setoption},
    {"register", &uci::do_ignored},
    {"ucinewgame", &uci::do_ucinewgame},
    {"position", &uci::do_position},
    {"go", &uci::do_go},
    {"stop", &uci::do_stop},
    {"ponderhit", &uci::do_ponderhit},
};
// clang-format on

struct option {
    const char* name; // as declared; "setoption" matches it without regard to case
    const char* type; // spin, check, button or string
    int initial;      // a spin's default, a check's (0 for false); a string's is its own
    int least, most;  // a spin's range
    void (uci::*set)(const std::string& value);
};

// UCI_Elo spans the Elo of the depths this build can search, and starts at
// its full strength.
// clang-format off
const option options[] = {
    {"Hash", "spin", TABLE_MEGABYTES_DEFAULT, 1, TABLE_MEGABYTES_MAX, &uci::set_hash},
    {"Clear Hash", "button", 0, 0, 0, &uci::clear_hash},
    {"Ponder", "check", 0, 0, 0, &uci::set_ignored},
    {"MultiPV", "spin", 1, 1, MAX_LINES, &uci::set_multipv},
    {"UCI_AnalyseMode", "check", 0, 0, 0, &uci::set_analyse_mode},
    {"UCI_LimitStrength", "check", 0, 0, 0, &uci::set_limit_strength},
    {"UCI_Elo", "spin", elo_of_depth(max_iteration_depth), elo_of_depth(1),
     elo_of_depth(max_iteration_depth), &uci::set_elo},
    {"OwnBook", "check", 1, 0, 0, &uci::set_own_book},
    {"BookFile", "string", 0, 0, 0, &uci::set_book_file},
    {"Variety", "check", 1, 0, 0, &uci::set_variety},
};
// clang-format on

// "option name NAME type TYPE ...", as "uci" declares it.
std::string declaration(const option& o)
{
    std::string line = std::string("option name ") + o.name + " type " + o.type;
    if (std::strcmp(o.type, "spin") == 0)
        line += " default " + std::to_string(o.initial) + " min " + std::to_string(o.least) +
                " max " + std::to_string(o.most);
    else if (std::strcmp(o.type, "check") == 0)
        line += o.initial != 0 ? " default true" : " default false";
    else if (std::strcmp(o.type, "string") == 0) // BookFile, the one string
        line += " default " + book_setting::default_file();
    return line;
}

// The option declared under that name, or null for none.
const option* option_named(const char* name)
{
    for (const option& o : options)
        if (std::strcmp(o.name, name) == 0)
            return &o;
    return nullptr;
}

std::string lower_case(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The words from first up to the word stop (or the end), joined by single spaces.
std::string joined(const uci::words& w, std::size_t first, std::size_t stop)
{
    std::string text;
    for (std::size_t i = first; i < std::min(stop, w.size()); ++i)
        text += (text.empty() ? "" : " ") + w[i];
    return text;
}

// A spin's value: a whole number in its range. Any other is refused with an
// info string, and the option keeps its value.
std::optional<int> spin_value(const char* name, const std::string& value)
{
    assert(option_named(name) != nullptr);
    const option& o = *option_named(name);
    if (!value.empty() && value.size() <= 9 &&
        value.find_first_not_of("0123456789") == std::string::npos) {
        const int n = std::stoi(value);
        if (n >= o.least && n <= o.most)
            return n;
    }
    write_line((std::string("info string ") + name + (value.empty() ? "" : " " + value) +
                " refused: from " + std::to_string(o.least) + " to " + std::to_string(o.most))
                   .c_str());
    return std::nullopt;
}

// A check's value: true or false, in either case. Any other is refused with an
// info string, and the option keeps its value.
std::optional<bool> check_value(const char* name, const std::string& value)
{
    if (lower_case(value) == "true")
        return true;
    if (lower_case(value) == "false")
        return false;
    write_line((std::string("info string ") + name + (value.empty() ? "" : " " + value) +
                " refused: true or false")
                   .c_str());
    return std::nullopt;
}

} // namespace

int uci::strength_depth() const
{
    return limit_strength ? draw_strength_depth(strength_elo, max_iteration_depth) : DEFAULT_DEPTH;
}

move uci::legal_move(board& b, const std::string& text)
{
    move m;
    if (!read_move_text(text, m))
        return move{};
    move_list legal;
    b.generate(legal, true, false);
    return std::find(legal.begin(), legal.end(), m) != legal.end() ? m : move{};
}

bool uci::is_uci_line(const std::string& line)
{
    const words w = words_of(command_text(line));
    return w.size() == 1 && w[0] == "uci";
}

int uci::loop(search* s, chess_clock* c, line_source* input)
{
    search_ptr = s;
    clock_ptr = c;
    search_ptr->set_output(true);
    strength_elo = option_named("UCI_Elo")->initial;
    variety = option_named("Variety")->initial != 0;
    analyse_mode = option_named("UCI_AnalyseMode")->initial != 0;
    game_board.set_board();
    stdin_lines standard_input(longest_line);
    input_ptr = input != nullptr ? input : &standard_input;
    // End of input is taken as "quit", so a closed pipe never leaves the worker searching.
    for (std::string line; input_ptr->next_line(line);) {
        line_cut = line.size() >= longest_line;
        if (!dispatch(command_text(line)))
            break;
    }
    input_ptr = nullptr;
    return quit_search();
}

bool uci::dispatch(const std::string& line)
{
    const words w = words_of(line);
    for (std::size_t at = 0; at < w.size(); ++at) {
        if (w[at] == "quit")
            return false;
        for (const command& row : commands) {
            if (w[at] == row.name) {
                (this->*row.run)(words(w.begin() + at + 1, w.end()));
                return true;
            }
        }
    }
    return true;
}

// Returns the result of waiting for the worker to end; a search still running
// writes nothing more.
int uci::quit_search()
{
    void* worker = search_ptr->get_thread();
    {
        std::lock_guard<std::mutex> hold(game_mutex);
        quitting = true;
        search_ptr->change(STATUS_QUIT, game_board);
    }
    return thread_wait(&worker);
}

// A think is told to stop and writes its own move; a search until told is
// stopped here, and its move is written here.
void uci::finish_search()
{
    pending_search running;
    {
        std::lock_guard<std::mutex> hold(game_mutex);
        running = pending;
    }
    if (running == pending_search::until_told || running == pending_search::void_wait) {
        do_stop({});
    } else if (running == pending_search::think) {
        search_ptr->stop_thinking();
    }
}

void uci::void_game(const std::string& reason)
{
    game_void = true;
    write_line(("info string " + reason).c_str());
}

void uci::do_uci(const words&)
{
    std::string text = "id name " + engine_name() +
                       "\n"
                       "id author the Tarnwick developers\n";
    for (const option& o : options)
        text += declaration(o) + "\n";
    write_text(text + "uciok\n");
}

// The answer waits for a table size being made (not for one that waits for a
// think's move), as the protocol asks; never for a search.
void uci::do_isready(const words&)
{
    search_ptr->wait_table_settled();
    write_line("readyok");
}

// "setoption name NAME [value VALUE]": the name and the value may hold spaces.
// A name the engine does not declare is ignored. Every check option takes
// true or false alone, refused here otherwise, so that its setter is given
// one of those two words as written here.
void uci::do_setoption(const words& args)
{
    if (args.empty() || args[0] != "name")
        return;
    const std::size_t value_at = std::find(args.begin(), args.end(), "value") - args.begin();
    const std::string name = lower_case(joined(args, 1, value_at));
    const std::string value = joined(args, value_at + 1, args.size());
    for (const option& o : options) {
        if (lower_case(o.name) != name)
            continue;
        if (std::strcmp(o.type, "check") != 0)
            (this->*o.set)(value);
        else if (const auto on = check_value(o.name, value))
            (this->*o.set)(*on ? "true" : "false");
    }
}

void uci::set_hash(const std::string& value)
{
    if (const auto megabytes = spin_value("Hash", value))
        search_ptr->resize_table(*megabytes);
}

void uci::clear_hash(const std::string&)
{
    search_ptr->clear_tables();
}

void uci::set_multipv(const std::string& value)
{
    if (const auto lines = spin_value("MultiPV", value)) {
        search_ptr->set_lines(*lines);
        line_count = *lines;
    }
}

void uci::set_limit_strength(const std::string& value)
{
    limit_strength = value == "true";
}

void uci::set_elo(const std::string& value)
{
    if (const auto elo = spin_value("UCI_Elo", value))
        strength_elo = *elo;
}

void uci::set_own_book(const std::string& value)
{
    book.set_enabled(value == "true");
}

// A book that cannot be read is said here, once, and the engine plays on
// without one; an empty value, or the default's name, is the default book.
void uci::set_book_file(const std::string& value)
{
    if (const std::string fault = book.set_file(value); !fault.empty())
        write_line(("info string " + fault).c_str());
}

// UCI_AnalyseMode keeps the book out and the choice among equal moves, and
// changes nothing else in the search.
void uci::set_analyse_mode(const std::string& value)
{
    analyse_mode = value == "true";
}

void uci::set_variety(const std::string& value)
{
    variety = value == "true";
}

// Ponder is declared so that interfaces ponder: the engine ponders whenever it
// gets "go ponder".
void uci::set_ignored(const std::string&) {}

void uci::do_ignored(const words&) {}

void uci::do_ucinewgame(const words&)
{
    finish_search();
    std::lock_guard<std::mutex> hold(game_mutex);
    game_board.set_board();
    game_void = false;
    game_words.clear();
    ++board_version;
    search_ptr->change(STATUS_IDLE, game_board);
    search_ptr->forget_game();
}

// "position startpos [moves ...]" or "position fen FEN [moves ...]": the game is
// built anew from that position through every move, so that the rules of
// repetition and fifty moves see all of it. Anything else, a FEN that cannot be
// read or a move that is not legal voids the game: no part of it is kept.
void uci::do_position(const words& args)
{
    finish_search();
    std::lock_guard<std::mutex> hold(game_mutex);
    ++board_version;
    if (line_cut)
        return void_game("Illegal position: the line is too long");
    board b;
    std::size_t at = 1;
    if (!args.empty() && args[0] == "startpos") {
        b.set_board();
    } else if (!args.empty() && args[0] == "fen") {
        std::string fen;
        for (; at < args.size() && args[at] != "moves"; ++at)
            fen += (fen.empty() ? "" : " ") + args[at];
        std::string error;
        if (!set_fen(b, fen, error))
            return void_game("Illegal position: " + error);
    } else {
        return void_game("Illegal position: neither startpos nor fen");
    }
    if (at < args.size() && args[at] != "moves")
        return void_game("Illegal position: " + args[at] + " where moves should be");
    for (++at; at < args.size(); ++at) {
        const move m = legal_move(b, args[at]);
        if (m.is_null())
            return void_game("Illegal move: " + args[at]);
        b.make(m);
    }
    const bool same_game = !game_void && args.size() >= game_words.size() &&
                           std::equal(game_words.begin(), game_words.end(), args.begin());
    if (!same_game)
        search_ptr->forget_game();
    game_words = args;
    game_board = b;
    game_void = false;
}

// Only a search that "go" started is stopped, and its move written once.
void uci::do_stop(const words&)
{
    pending_search running;
    {
        std::lock_guard<std::mutex> hold(game_mutex);
        running = pending;
    }
    if (running == pending_search::think) {
        search_ptr->move_now();
        return;
    }
    if (running == pending_search::void_wait) {
        std::lock_guard<std::mutex> hold(game_mutex);
        pending = pending_search::none;
        pondering = false;
        write_line("bestmove 0000");
        return;
    }
    if (running != pending_search::until_told)
        return;
    search_ptr->stop_analysis();
    std::lock_guard<std::mutex> hold(game_mutex);
    if (pending == pending_search::until_told)
        write_best_move(search_ptr->get_best(), search_ptr->get_hint());
}

// The ponder search becomes a think: from here on it writes its own move. The
// pending state changes first, under the game's lock, which the search thread
// takes before it writes that move.
void uci::do_ponderhit(const words&)
{
    std::lock_guard<std::mutex> hold(game_mutex);
    if (pending == pending_search::void_wait && pondering) {
        write_line("bestmove 0000");
        pending = pending_search::none;
        pondering = false;
        return;
    }
    if (pending != pending_search::until_told || !pondering)
        return;
    pondering = false;
    pending = pending_search::think;
    if (!search_ptr->turn_to_think())
        pending = pending_search::until_told;
}
