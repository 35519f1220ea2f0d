// SPDX-License-Identifier: GPL-3.0-or-later
// The platform-independent part of the engine process driver: program paths,
// the clock of the deadlines, and lines cut out of what the engine wrote.
#include "driver.h"

#include <chrono>

// Cuts the engine's output into lines under time limits. Reads share one buffer, pending, which
// fill() feeds, so text left by one call is seen first by the next. Deadlines use the steady
// clock, which a change of system time does not move.
long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string built_program(const std::string& name)
{
    return std::string(TARNWICK_BIN_DIR) + "/" + name + TARNWICK_EXE_SUFFIX;
}

std::string engine_path(int depth)
{
    return built_program("tarnwick-d" + std::to_string(depth));
}

void engine_process::send(const std::string& line)
{
    send_raw(line + "\n");
}

std::optional<std::string> engine_process::read_line(int timeout_ms)
{
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        auto end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            // Erases the newline too: "a\nb" gives "a" and keeps "b" for a later read.
            pending.erase(0, end + 1);
            return line;
        }
        // A buffered line is returned even after the end or the deadline; an unfinished one stays
        // in pending.
        if (!fill(deadline) && (ended || now_ms() >= deadline))
            return std::nullopt;
    }
}

bool engine_process::silent_for(int ms)
{
    // Unread text, even part of a line, already breaks the silence.
    if (!pending.empty())
        return false;
    long long deadline = now_ms() + ms;
    while (now_ms() < deadline) {
        if (fill(deadline))
            return false;
        if (ended)
            return true;
    }
    return true;
}

std::string engine_process::read_to_end(int timeout_ms)
{
    long long deadline = now_ms() + timeout_ms;
    while (!ended && now_ms() < deadline)
        fill(deadline);
    // On a timeout this returns what has come so far, and the swap leaves pending empty.
    std::string all;
    all.swap(pending);
    return all;
}
