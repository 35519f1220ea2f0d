// SPDX-License-Identifier: GPL-3.0-or-later
// Every command of the table followed by random bytes, as a confused or hostile
// interface might send them: the engine answers only in the protocol's lines,
// keeps answering pings, and quits cleanly.
#include <gtest/gtest.h>
#include <random>

#include "driver.h"

namespace
{

const char* const prefixes[] = {"xboard",    "protover",  "accepted", "new",  "force", "go",
                                "playother", "level",     "st",       "sd",   "time",  "otim",
                                "usermove",  "usermove ", "?",        "ping", "draw",  "hint",
                                "undo",      "remove",    "hard",     "easy", "post",  "nopost",
                                "analyze",   "exit",      "."};

bool is_protocol_line(const std::string& line)
{
    const char* starts[] = {"move ",    "Illegal move: ", "Error (unknown command): ",
                            "pong",     "Hint: ",         "feature ",
                            "stat01: ", "1-0 {",          "0-1 {",
                            "1/2-1/2 {"};
    if (line.empty())
        return true;
    for (const char* start : starts)
        if (line.rfind(start, 0) == 0)
            return true;
    // A thinking line starts with the depth; a book move's is "0 0 0 0 MOVE".
    return (line[0] >= '1' && line[0] <= '9') || line.rfind("0 0 0 0 ", 0) == 0;
}

} // namespace

TEST(Garbage, CommandsWithRandomArgumentsNeverBreakTheEngine)
{
    std::mt19937 random(77);
    engine_process engine(engine_path(5));
    engine.send("sd 3");
    int moves = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 60; ++i) {
            std::string line = prefixes[random() % std::size(prefixes)];
            int length = static_cast<int>(random() % 40);
            for (int j = 0; j < length; ++j) {
                // Digits, spaces and colons often, to reach the number readers.
                const char common[] = "0123456789 :-abcdefgh12345678nbrqk";
                char c = random() % 3 ? common[random() % (sizeof common - 1)]
                                      : static_cast<char>(random() % 256);
                if (c != '\n')
                    line += c;
            }
            if (line.rfind("sd", 0) == 0 || line.rfind("st", 0) == 0 || line.rfind("level", 0) == 0)
                line = "sd 3"; // keep every search short
            engine.send(line);
        }
        std::string pong = "pong " + std::to_string(round);
        engine.send("ping " + std::to_string(round));
        std::vector<std::string> lines;
        ASSERT_TRUE(
            engine.read_until([&](const std::string& l) { return l == pong; }, 60000, &lines))
            << "no pong in round " << round;
        for (const auto& line : lines) {
            EXPECT_TRUE(is_protocol_line(line)) << line;
            moves += line.rfind("move ", 0) == 0;
        }
    }
    EXPECT_GT(moves, 0); // the engine was made to think, not only to refuse
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(30000), 0);
}
