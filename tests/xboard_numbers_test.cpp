// SPDX-License-Identifier: GPL-3.0-or-later
// The front end's number readers, and time-control lines cut short or too big.
#include <climits>
#include <gtest/gtest.h>

#include "driver.h"
#include "xboard.h"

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
    EXPECT_TRUE(skipped.empty()) << skipped.front();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}
