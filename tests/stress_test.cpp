// SPDX-License-Identifier: GPL-3.0-or-later
// Seeded random bursts of commands against a real engine. Each burst changes the
// game at most once and ends with a ping, so the test always knows the game the
// engine holds: every move the engine writes must be legal in it, and the pong
// must come within the deadline.
#include <gtest/gtest.h>
#include <random>

#include "board.h"
#include "driver.h"
#include "judge.h"

namespace
{

// Commands that leave the game as it is, sent freely inside a burst.
const char* const side_commands[] = {"?",    "force", "hard", "easy", "post", "nopost",
                                     "sd 1", "sd 2",  "sd 3", "st 1", "hint", "playother"};

} // namespace

TEST(Stress, RandomBurstsNeverHangOrPlayIllegalMoves)
{
    std::mt19937 random(20261222);
    engine_process engine(engine_path(6));
    engine.send("protover 2");
    ASSERT_TRUE(engine.read_until(is_features_done, 10000));
    book_off_xboard(engine);
    engine.send("new");
    engine.send("sd 2");
    board position;
    int pings = 0;
    int total_moves = 0;
    for (int burst = 0; burst < 300; ++burst) {
        // The one command of the burst that may change the game.
        std::string change;
        int kind = static_cast<int>(random() % 6);
        if (kind == 0) {
            change = "new";
            position.set_board();
        } else if (kind == 1 && position.history_length() > 0) {
            change = "undo";
            position.unmake();
        } else if (kind == 2 && position.history_length() > 1) {
            change = "remove";
            position.unmake();
            position.unmake();
        } else if (kind == 3) {
            change = "go";
        } else {
            move_list legal;
            position.generate(legal, true, false);
            if (legal.empty() || position.get_status(true) != IN_PROGRESS) {
                change = "new";
                position.set_board();
            } else {
                move m = legal[static_cast<int>(random() % legal.size())];
                char t[6];
                move_text(m, t);
                change = std::string("usermove ") + t;
                position.make(m);
            }
        }
        engine.send(change);
        int extras = static_cast<int>(random() % 4);
        for (int i = 0; i < extras; ++i)
            engine.send(side_commands[random() % std::size(side_commands)]);
        std::string pong = "pong " + std::to_string(++pings);
        engine.send("ping " + std::to_string(pings));

        // Until the pong: at most one move, legal in the game after the change.
        int moves = 0;
        for (;;) {
            auto line = engine.read_line(20000);
            ASSERT_TRUE(line.has_value()) << "no pong after burst " << burst << ": " << change;
            if (*line == pong)
                break;
            if (line->rfind("move ", 0) == 0) {
                ++moves;
                ++total_moves;
                ASSERT_EQ(moves, 1) << "two moves in burst " << burst;
                auto m = legal_move(position, line->substr(5));
                ASSERT_TRUE(m.has_value())
                    << "illegal move " << *line << " after " << change << " in burst " << burst;
                position.make(*m);
            } else if (line->rfind("Illegal move", 0) == 0) {
                ADD_FAILURE() << *line << " after " << change;
            }
        }
        ASSERT_EQ(engine.read_line(), "");
    }
    // The bursts must have made the engine think and move, not only idle.
    EXPECT_GT(total_moves, 50);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(20000), 0);
}
