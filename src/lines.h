// SPDX-License-Identifier: GPL-3.0-or-later
// Lines to and from the interface, for whichever front end runs: every line the
// engine writes goes out whole in one write under one lock, from the main thread
// and the search thread alike, and every line read is one whole command.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "board.h"

// Writes the text, whole lines with their line ends, in one call.
void write_text(const std::string& text);
// Writes one whole line (the text and a line end) in one call.
void write_line(const char* text);

// Where the engine's lines go instead of standard output: each call gets one
// write, whole lines with their line ends.
class line_sink
{
  public:
    virtual ~line_sink() = default;
    virtual void write(const std::string& text) = 0;
};

// Sends every write from now on to the sink; null sends them to standard output again.
void set_line_sink(line_sink* sink);

// Standard output unbuffered, standard input read through the library's buffer;
// before anything is read or written.
void set_up_standard_streams();

// Coordinate notation of a move (e2e4, e7e8q, e1g1) into text, which holds at
// least 6: both protocols write moves so.
void move_text(move m, char* text);
// A move in coordinate notation as both protocols read it: four square
// characters, files a-h and ranks 1-8, and for a promotion its letter in either
// case (some interfaces write a7a8Q); false for any other text, including the
// same with more characters after it.
bool read_move_text(const std::string& text, move& m);
// Whether the text starts with two squares (e2e4...): the shape every move
// text has, which no command's name has.
bool starts_with_squares(const std::string& text);
// Each move of the line after a space, in coordinate notation: a variation as
// the thinking lines of both protocols end.
void append_moves(std::string& line, const std::vector<move>& moves);

// A line read as a command: its text up to the first nul character (what
// follows is dropped, so no handler reads past it), without the line end and a
// carriage return before it (interfaces on Windows send them).
std::string command_text(const std::string& line);
// Whether the line read ends with its line end (the last one may not).
bool has_line_end(const std::string& line);
// Whether the line holds nothing but spaces, tabs and its line end.
bool is_blank(const std::string& line);
// The words of a text, split at every run of spaces and tabs.
std::vector<std::string> words_of(const std::string& text);

// Where the command loop's lines come from: each call gives one whole line.
class line_source
{
  public:
    virtual ~line_source() = default;
    // The next line, with its line end when it had one; false at the end of input.
    virtual bool next_line(std::string& line) = 0;
};

// Standard input, a line at a time. A line ends at a line feed, a carriage
// return or the two together (CR LF is one line end); the line end is given as
// a line feed whichever it was. A line is never cut into several: what lies
// past the longest line kept is read and dropped.
class stdin_lines : public line_source
{
  public:
    static constexpr std::size_t longest_line = 4096;
    explicit stdin_lines(std::size_t longest = longest_line) : longest(longest) {}
    bool next_line(std::string& line) override;
    // Lines from now on are kept up to this length.
    void keep_up_to(std::size_t length) { longest = length; }

  private:
    std::size_t longest;
    // The last line ended at a carriage return: a line feed right after it
    // belongs to that line end. (Reading on to see would wait for the next
    // line before the interface had an answer to this one.)
    bool after_carriage_return = false;
};

// A line already read (to see which protocol the interface speaks), given
// again first, then the lines of another source.
class first_line_then : public line_source
{
  public:
    // has_first is false when the input had ended before a first line.
    first_line_then(std::string first, bool has_first, line_source* rest)
        : first(std::move(first)), pending(has_first), ended(!has_first), rest(rest)
    {
    }
    bool next_line(std::string& line) override;

  private:
    std::string first;
    bool pending;
    bool ended;
    line_source* rest;
};
