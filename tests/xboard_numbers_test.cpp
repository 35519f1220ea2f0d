// SPDX-License-Identifier: GPL-3.0-or-later
// The front end's number readers, and time-control lines cut short or too big.
#include <climits>
#include <gtest/gtest.h>

#include "clock.h"
#include "driver.h"
#include "scripted_lines.h"
#include "search.h"
#include "table.h"
#include "xboard.h"

// Checks how number text from an interface is read, at three depths. The first test calls the
// front end's two converters directly; the second sends broken lines to a real engine process and
// expects a silent recovery; the last runs the command loop in-process and reads the increment
// back from the clock. Tables pair input with the expected value, and the input is streamed into
// the failure message.
TEST(Numbers, ReadDigitsOnlyAndSaturate)
{
    xboard front;
    const std::pair<const char*, int> numbers[] = {
        {"123abc", 123},
        {"", 0},
        {"-150", 0},
        {" 7", 0},
        {"0.5", 0},
        {"2147483647", INT_MAX},
        {"99999999999999", INT_MAX},
    };
    for (auto [text, value] : numbers)
        EXPECT_EQ(front.str_to_num(text), value) << text;

    // Minutes, then optional seconds: "5:05 3" is 5 * 60 + 5 = 305, and what follows the space is
    // ignored.
    const std::pair<const char*, int> durations[] = {
        {"5", 300},    {"5:05 3", 305}, {"0:30 0", 30},
        {"2 12", 120}, {"5:", 300},     {"99999999:99", INT_MAX},
    };
    for (auto [text, seconds] : durations)
        EXPECT_EQ(front.str_to_secs(text), seconds) << text;
}

TEST(Numbers, ShortAndHugeTimeControlsKeepTheEngineWorking)
{
    engine_process engine(engine_path(6));
    book_off_xboard(engine);
    for (const char* line : {"level", "level 40", "level 40 5", "level 40 5:", "st",
                             "time 99999999999999999", "otim -5", "sd 99999999999",
                             "level 99999999999 99999999999 99999999999", "st 99999999999"})
        engine.send(line);
    engine.send("sd 2");
    engine.send("go");
    std::vector<std::string> skipped;
    auto move = engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; },
                                  20000, &skipped);
    EXPECT_TRUE(move.has_value());
    // The stream operand is evaluated on failure alone, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(skipped.empty()) << skipped.front();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// Interfaces send increments such as 0.1 seconds; they count to the hundredth.
TEST(Numbers, LevelReadsTheIncrementWithItsFraction)
{
    // Digits past the hundredth are dropped, not rounded: 0.125 gives 12.
    const std::pair<const char*, int> rows[] = {
        {"level 0 0:10 0.1", 10}, {"level 0 2 12", 1200},  {"level 40 5 0", 0},
        {"level 0 1 2.25", 225},  {"level 0 1 0.125", 12}, {"level 0 1 .5", 50},
        {"level 0 1 3.", 300},    {"level 0 1 x", 0},      {"level 0 1 99999999999.9", INT_MAX},
    };
    for (auto [line, csecs] : rows) {
        // Fresh objects per row keep an earlier increment from satisfying a later row.
        table t(1);
        history h;
        xboard front;
        chess_clock clock;
        search s(&t, &h, &clock, &front);
        scripted_lines input({line});
        front.loop(&s, &clock, &input);
        EXPECT_EQ(clock.get_increment_csecs(WHITE), csecs) << line;
        EXPECT_EQ(clock.get_increment_csecs(BLACK), csecs) << line;
    }
}
