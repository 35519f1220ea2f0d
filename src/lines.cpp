// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where lines are written to the interface, and where standard
// input is cut into lines.
#include "lines.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{

// Serialises whole lines from the main thread and the search thread.
std::mutex output_mutex;
// Where the lines go, standard output when null; guarded by output_mutex.
line_sink* output_sink = nullptr;

} // namespace

void write_text(const std::string& text)
{
    std::lock_guard<std::mutex> hold(output_mutex);
    if (output_sink != nullptr) {
        output_sink->write(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void write_line(const char* text)
{
    write_text(std::string(text) + "\n");
}

void set_line_sink(line_sink* sink)
{
    std::lock_guard<std::mutex> hold(output_mutex);
    output_sink = sink;
}

// Output is unbuffered, so every write goes out at once. Input keeps the C
// library's buffer: only the command loop reads it, and a read of a pipe
// returns what it holds, so no line waits for the buffer to fill, while a long
// line costs one system call per buffer rather than one per character (which
// under a slow system-call layer such as wine took seconds for a long line).
void set_up_standard_streams()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void move_text(move m, char* text)
{
    constexpr char promotion_letter[8] = {0, 'n', 'b', 'r', 'q', 0, 0, 0}; // [promo]
    text[0] = static_cast<char>('a' + m.x1);
    text[1] = static_cast<char>('1' + m.y1);
    text[2] = static_cast<char>('a' + m.x2);
    text[3] = static_cast<char>('1' + m.y2);
    text[4] = promotion_letter[m.promo];
    text[5] = 0;
}

void append_moves(std::string& line, const std::vector<move>& moves)
{
    for (move m : moves) {
        char text[6];
        move_text(m, text);
        line += ' ';
        line += text;
    }
}

bool read_move_text(const std::string& text, move& m)
{
    if (!starts_with_squares(text) || text.size() > 5)
        return false;
    int promo = 0;
    if (text.size() == 5) {
        constexpr const char* letters = "nbrq";
        const char* found = std::strchr(letters, std::tolower(static_cast<unsigned char>(text[4])));
        if (text[4] == 0 || found == nullptr)
            return false;
        promo = static_cast<int>(found - letters) + KNIGHT;
    }
    m = make_move(text[0] - 'a', text[1] - '1', text[2] - 'a', text[3] - '1', promo);
    return true;
}

bool starts_with_squares(const std::string& text)
{
    auto in = [&text](std::size_t at, char first) {
        return text.size() > at && text[at] >= first && text[at] <= first + 7;
    };
    return in(0, 'a') && in(1, '1') && in(2, 'a') && in(3, '1');
}

bool stdin_lines::next_line(std::string& text)
{
    text.clear();
    int c = std::getc(stdin);
    if (c == '\n' && after_carriage_return)
        c = std::getc(stdin);
    after_carriage_return = false;
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n' && c != '\r'; c = std::getc(stdin))
        if (text.size() < longest)
            text.push_back(static_cast<char>(c));
    if (c != EOF)
        text.push_back('\n');
    after_carriage_return = c == '\r';
    return true;
}

bool first_line_then::next_line(std::string& line)
{
    if (pending) {
        pending = false;
        line = first;
        // A first line without a line end was the whole input.
        ended = first.empty() || first.back() != '\n';
        return true;
    }
    if (ended)
        return false;
    return rest->next_line(line);
}

std::string command_text(const std::string& line)
{
    std::string text = line.substr(0, line.find('\0'));
    if (has_line_end(text))
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

bool has_line_end(const std::string& line)
{
    return !line.empty() && line.back() == '\n';
}

bool is_blank(const std::string& line)
{
    return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            return words;
        const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
}
