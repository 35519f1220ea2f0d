// SPDX-License-Identifier: GPL-3.0-or-later
// The thinking lines of a ponder search that the interface's move ends, in
// process, where the moment the command loop reads the move is known: once it
// has been read, no line of the old position is written, however soon after
// the engine's own move the interface's comes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "board.h"
#include "clock.h"
#include "judge.h"
#include "lines.h"
#include "sanitizer.h"
#include "search.h"
#include "table.h"
#include "xboard.h"

namespace
{

using moment = std::chrono::steady_clock::time_point;

// The engine's writes as they go out, each with its time, and a wait for its
// next move.
class watched_writes : public line_sink
{
  public:
    void write(const std::string& text) override
    {
        std::lock_guard<std::mutex> hold(lock);
        writes.push_back(text);
        times.push_back(std::chrono::steady_clock::now());
        if (text.rfind("move ", 0) == 0)
            ++moves;
        moved.notify_all();
    }
    // Blocks until the engine has written this many moves; the number of
    // writes then.
    std::size_t wait_for_moves(int count)
    {
        std::unique_lock<std::mutex> hold(lock);
        moved.wait(hold, [&] { return moves >= count; });
        return writes.size();
    }
    std::size_t written()
    {
        std::lock_guard<std::mutex> hold(lock);
        return writes.size();
    }
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> hold(lock);
        return writes;
    }
    std::vector<moment> taken_times()
    {
        std::lock_guard<std::mutex> hold(lock);
        return times;
    }

  private:
    std::mutex lock;
    std::condition_variable moved;
    std::vector<std::string> writes;
    std::vector<moment> times;
    int moves = 0;
};

// The interface in ponder mode, with twenty lines a depth to depth 4, so that
// each of the ponder's first depths takes a while: each trial a new game, 1.e4,
// and once the engine has replied, 2.Nf3 from 0 to 4 ms later (by turns); the
// next trial, or the end of input, once the engine has answered that too.
// Where each 2.Nf3 was read among the engine's writes, and when, is kept.
class fast_replies : public line_source
{
  public:
    fast_replies(watched_writes& output, int trials) : output(output), trials(trials) {}

    bool next_line(std::string& line) override
    {
        static const char* const prelude[] = {"protover 2\n", "option OwnBook=0\n",  "hard\n",
                                              "post\n",       "option MultiPV=20\n", "sd 4\n"};
        if (step < 0) {
            line = prelude[6 + step++];
            return true;
        }
        const int trial = step / 3;
        switch (step++ % 3) {
        case 0:
            output.wait_for_moves(2 * trial);
            line = "new\n";
            return trial < trials;
        case 1:
            line = "usermove e2e4\n";
            return true;
        default:
            output.wait_for_moves(2 * trial + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(trial % 5));
            line = "usermove g1f3\n";
            read_at.push_back(output.written());
            read_time.push_back(std::chrono::steady_clock::now());
            return true;
        }
    }

    std::vector<std::size_t> read_at;
    std::vector<moment> read_time;

  private:
    watched_writes& output;
    int trials;
    int step = -6; // the prelude's lines first
};

// The first move of a thinking line's variation, or empty for a line of
// another kind.
std::string first_move_of(const std::string& line)
{
    std::istringstream words(line);
    std::string word;
    for (int i = 0; i < 4; ++i)
        if (!(words >> word) || word.find_first_not_of("-0123456789") != std::string::npos)
            return "";
    words >> word;
    return word;
}

// The depth a thinking line starts with.
std::string depth_of(const std::string& line)
{
    return line.substr(0, line.find(' '));
}

} // namespace

// The read and the engine's first step after it cannot be one instant: a line
// finished within 50 microseconds of the read (500 under ThreadSanitizer) is
// let pass, and so is the rest of a depth whose lines were being written as
// the read came, however slow the build. The test's own record of the read
// comes just before the engine mutes the lines, and a loaded machine may hold
// the command thread between the two for longer than any grace while the
// search writes on: one trial in twenty may show a line so, no more. An
// engine that wrote the stopping ponder's lines showed them in a fifth of the
// trials.
TEST(PonderLines, NoneOfTheOldPositionOnceTheMoveIsRead)
{
    constexpr int trials = 60;
    constexpr std::chrono::microseconds grace{under_thread_sanitizer ? 500 : 50};
    table t(16);
    history h;
    chess_clock clock;
    xboard front;
    search s(&t, &h, &clock, &front);
    watched_writes output;
    fast_replies input(output, trials);
    set_line_sink(&output);
    front.loop(&s, &clock, &input);
    set_line_sink(nullptr);

    const std::vector<std::string> writes = output.taken();
    const std::vector<moment> times = output.taken_times();
    ASSERT_EQ(input.read_at.size(), static_cast<std::size_t>(trials));
    int late_trials = 0;
    std::string late_lines;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        const std::size_t read = input.read_at[trial];
        // The engine's reply to 1.e4 is the last move before the read.
        std::size_t reply = read;
        while (reply > 0 && writes[reply - 1].rfind("move ", 0) != 0)
            --reply;
        ASSERT_GT(reply, 0u);
        board b;
        b.set_board();
        for (const std::string& text :
             {std::string("e2e4"), writes[reply - 1].substr(5, writes[reply - 1].size() - 6),
              std::string("g1f3")}) {
            const auto m = legal_move(b, text);
            ASSERT_TRUE(m) << text;
            b.make(*m);
        }
        // Every line up to the reply to 2.Nf3 is about the position after it,
        // and its think writes some.
        // A depth's lines each take the lock on their own, so the read may
        // come between two of them: the rest of that depth may still follow
        // at once, but never a line of a depth finished after the read.
        const std::string unfinished = read > 0 && !first_move_of(writes[read - 1]).empty()
                                           ? depth_of(writes[read - 1])
                                           : std::string();
        bool in_unfinished = !unfinished.empty();
        bool late = false;
        int lines = 0;
        for (std::size_t i = read; i < writes.size() && writes[i].rfind("move ", 0) != 0; ++i) {
            const std::string first = first_move_of(writes[i]);
            if (first.empty())
                continue;
            if (legal_move(b, first)) {
                in_unfinished = false;
                ++lines;
                continue;
            }
            in_unfinished = in_unfinished && depth_of(writes[i]) == unfinished;
            if (!in_unfinished && times[i] - input.read_time[trial] >= grace) {
                late = true;
                late_lines += "trial " + std::to_string(trial) + ": " + writes[i];
            }
        }
        late_trials += late;
        EXPECT_GT(lines, 0);
    }
    EXPECT_LE(late_trials, trials / 20) << late_lines;
}
