// The command loop: reads one line at a time, recognises the command by its
// leading characters in table order, and answers in the protocol. Also the one
// place where lines are written to the interface.
#include "xboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clock.h"
#include "search.h"
#include "thread.h"

namespace
{

// Serialises whole lines from the main thread and the search thread.
std::mutex output_mutex;

template <auto handler> void call(xboard& front)
{
    (front.*handler)();
}

struct command {
    const char* name; // compared over its own length, rows tried in order
    void (*run)(xboard&);
};

// "quit" is tried before the table, by the loop itself.
constexpr command commands[] = {
    {"xboard", &call<&xboard::do_xboard>},     {"protover", &call<&xboard::do_protover>},
    {"accepted", &call<&xboard::do_accepted>}, {"rejected", &call<&xboard::do_rejected>},
    {"new", &call<&xboard::do_new>},           {"ping", &call<&xboard::do_ping>},
    {"draw", &call<&xboard::do_draw>},         {"hard", &call<&xboard::do_hard>},
    {"easy", &call<&xboard::do_easy>},
};

constexpr const char* feature_lines = "feature ping=1\n"
                                      "feature playother=1\n"
                                      "feature usermove=1\n"
                                      "feature time=1\n"
                                      "feature draw=1\n"
                                      "feature sigint=0\n"
                                      "feature analyze=0\n"
                                      "feature myname=\"Tarnwick 0.0\"\n"
                                      "feature variants=\"normal\"\n"
                                      "feature colors=0\n"
                                      "feature done=1\n";

void write_text(const std::string& text)
{
    std::lock_guard<std::mutex> hold(output_mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void write_line(const char* text)
{
    write_text(std::string(text) + "\n");
}

xboard::xboard()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::memset(buffer, 0, sizeof buffer);
    ponder = true;
    force_mode = false;
    draw_offered = false;
    sync_clocks = true;
}

int xboard::loop(search* s, chess_clock* c)
{
    search_ptr = s;
    clock_ptr = c;
    // End of input is taken as "quit", so a closed pipe never leaves the worker searching.
    while (read_line() && std::strncmp(buffer, "quit", 4) != 0)
        dispatch();
    quit_search();
    return 1;
}

bool xboard::read_line()
{
    std::memset(buffer, 0, sizeof buffer);
    return std::fgets(buffer, buffer_size, stdin) != nullptr;
}

void xboard::dispatch()
{
    for (const command& row : commands) {
        if (std::strncmp(buffer, row.name, std::strlen(row.name)) == 0) {
            row.run(*this);
            return;
        }
    }
    write_text(std::string("Error (unknown command): ") + buffer + "\n");
}

void xboard::quit_search()
{
    std::lock_guard<std::mutex> hold(game_mutex);
    quitting = true;
}

void xboard::do_quit()
{
    quit_search();
}

void xboard::do_xboard() const {}

void xboard::do_protover() const
{
    write_text(feature_lines);
}

void xboard::do_accepted() const {}

// A GUI rejects every feature it does not know; only usermove is one the
// engine cannot play without.
void xboard::do_rejected() const
{
    if (std::strncmp(buffer + 9, "usermove", 8) == 0) std::_Exit(1);
}

void xboard::do_new()
{
    std::lock_guard<std::mutex> hold(game_mutex);
    ponder = true;
    force_mode = false;
    draw_offered = false;
    sync_clocks = true;
    game_board.set_board();
    ++board_version;
}

// The pong repeats the whole line, line end included, so an empty line follows.
void xboard::do_ping()
{
    buffer[1] = 'o';
    write_text(std::string(buffer) + "\n");
}

void xboard::do_draw()
{
    draw_offered = true;
}

void xboard::do_hard()
{
    ponder = true;
}

void xboard::do_easy()
{
    ponder = false;
}

std::uint64_t xboard::get_board_version() const
{
    std::lock_guard<std::mutex> hold(game_mutex);
    return board_version;
}
