// SPDX-License-Identifier: GPL-3.0-or-later
// What the command-loop fuzzer records of one session, the lines given and the
// writes that came while each was worked on, and the words both protocols'
// judges use to read it and to report a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string escaped(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\\') {
            text += "\\\\";
        } else if (c < 32 || c > 126) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            text += code;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// One command line as the loop was given it, and every write that came while
// the loop worked on it, up to the next line; with the thread of each write.
struct write_record {
    std::string text;
    bool from_main;
};
struct command_window {
    std::string line;
    std::vector<write_record> writes;
};

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

inline bool is_move_text(const std::string& text)
{
    if (text.size() != 4 && text.size() != 5)
        return false;
    if (text.size() == 5 && std::string("nbrq").find(text[4]) == std::string::npos)
        return false;
    return text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8' && text[2] >= 'a' &&
           text[2] <= 'h' && text[3] >= '1' && text[3] <= '8';
}

// Stops the run with the finding and the whole session.
[[noreturn]] inline void fail(const std::string& finding, const std::vector<command_window>& record,
                              std::size_t window)
{
    std::fprintf(stderr, "FINDING: %s\nsession (> line given, < line written, * search thread):\n",
                 finding.c_str());
    for (std::size_t i = 0; i < record.size(); ++i) {
        std::fprintf(stderr, "%s> %s\n", i == window ? "=>" : "  ",
                     escaped(record[i].line).c_str());
        for (const auto& w : record[i].writes)
            for (const auto& line : lines_of(w.text))
                std::fprintf(stderr, "  <%s %s\n", w.from_main ? " " : "*", escaped(line).c_str());
    }
    std::abort();
}
