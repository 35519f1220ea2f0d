// SPDX-License-Identifier: GPL-3.0-or-later
// Whole games through real engine processes, every move judged by our own rules
// and every result line compared with our own game status.
#include <gtest/gtest.h>
#include <random>

#include "board.h"
#include "driver.h"
#include "judge.h"

namespace
{

// Each test keeps its own board in step with the engines: a move is read or picked, made on that
// board and passed to the side that did not play it, and then expected_result tells whether a
// result line is due. A game stops at the first result, or without a failure at ply_limit, and the
// engines must then still quit with exit code 0. start_engine comes before any move, so that the
// book is off and the depth is set when play begins.
void start_engine(engine_process& engine, const std::string& depth_limit)
{
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.read_until(is_features_done, 10000));
    book_off_xboard(engine);
    engine.send("new");
    engine.send("sd " + depth_limit);
}

// Reads the engine's next move, skipping nothing but thinking output.
std::string read_move(engine_process& engine)
{
    auto line = engine.read_line(60000);
    EXPECT_TRUE(line.has_value()) << "engine gave no move";
    if (!line || line->rfind("move ", 0) != 0) {
        ADD_FAILURE() << "expected a move line, got: " << line.value_or("<nothing>");
        return "";
    }
    // Drops the five characters of "move ", so "move e2e4" gives "e2e4".
    return line->substr(5);
}

constexpr int ply_limit = 300;

} // namespace

TEST(Games, EngineAgainstItself)
{
    engine_process white(engine_path(6)), black(engine_path(6));
    start_engine(white, "2");
    start_engine(black, "2");
    board position;
    // Only White is told to go; after "new" an engine plays Black and answers the first usermove.
    white.send("go");
    engine_process* mover = &white;
    engine_process* other = &black;
    for (int ply = 0; ply < ply_limit; ++ply) {
        std::string text = read_move(*mover);
        auto m = legal_move(position, text);
        ASSERT_TRUE(m.has_value()) << "illegal engine move " << text << " at ply " << ply;
        position.make(*m);
        // Sent before the result is checked, because the other engine must also reach the final
        // position to write its result line.
        other->send("usermove " + text);
        if (const char* result = expected_result(position)) {
            EXPECT_EQ(mover->read_line(), result);
            EXPECT_EQ(other->read_line(), result);
            break;
        }
        std::swap(mover, other);
    }
    for (engine_process* e : {&white, &black}) {
        e->send("quit");
        EXPECT_EQ(e->wait_exit(), 0);
    }
}

TEST(Games, EngineAgainstARandomMover)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        engine_process engine(engine_path(5));
        start_engine(engine, "3");
        board position;
        // Seeds 1 and 3 give 1 and seed 2 gives 0, so the engine plays both colours.
        int engine_side = static_cast<int>(seed % 2);
        if (engine_side == WHITE)
            engine.send("go");
        for (int ply = 0; ply < ply_limit; ++ply) {
            std::string text;
            if (position.get_whose() == engine_side) {
                text = read_move(engine);
                auto m = legal_move(position, text);
                ASSERT_TRUE(m.has_value()) << "illegal engine move " << text;
                position.make(*m);
            } else {
                move_list legal;
                position.generate(legal, true, false);
                // Mate and stalemate have already ended the loop on the previous ply, so a move
                // must exist here.
                ASSERT_FALSE(legal.empty());
                move m = legal[static_cast<int>(random() % legal.size())];
                // Room for five characters and the terminator, as in "e7e8q".
                char t[6];
                move_text(m, t);
                text = t;
                position.make(m);
                engine.send("usermove " + text);
            }
            if (const char* result = expected_result(position)) {
                EXPECT_EQ(engine.read_line(), result) << "seed " << seed;
                break;
            }
        }
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
    }
}
