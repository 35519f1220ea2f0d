// SPDX-License-Identifier: GPL-3.0-or-later
// The command loop in-process with its output caught by a sink, which sees each
// write as it goes out: whole lines, and the lines that belong together (the
// feature lines, a move and the result it ends the game with) in one write.
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

#include "clock.h"
#include "scripted_lines.h"
#include "search.h"
#include "table.h"
#include "xboard.h"

TEST(Sink, EveryWriteIsWholeLinesAndAMoveComesWithItsResult)
{
    table t(1);
    history h;
    xboard front;
    chess_clock clock;
    search s(&t, &h, &clock, &front);
    caught_writes output;
    scripted_lines input({"protover 2", "ping 1", "nonsense", "force", "usermove f2f3",
                          "usermove e7e5", "usermove g2g4", "sd 3", "go", "ping 2"});
    set_line_sink(&output);
    front.loop(&s, &clock, &input);
    set_line_sink(nullptr);

    std::vector<std::string> writes = output.taken();
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(std::count(writes[0].begin(), writes[0].end(), '\n'), 19);
    EXPECT_EQ(writes[0].rfind("feature ping=1\n", 0), 0u);
    EXPECT_TRUE(writes[0].ends_with("feature done=1\n"));
    EXPECT_EQ(writes[1], "pong 1\n\n");
    EXPECT_EQ(writes[2], "Error (unknown command): nonsense\n\n");
    EXPECT_EQ(writes[3], "move d8h4\n0-1 {Black mates}\n");
    EXPECT_EQ(writes[4], "pong 2\n\n");
}
