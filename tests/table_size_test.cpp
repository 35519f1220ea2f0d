// SPDX-License-Identifier: GPL-3.0-or-later
// The table's size and the lines per depth as the interfaces set them, in
// process, so that the table can be read back: UCI's Hash and MultiPV,
// xboard's memory and option commands.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "clock.h"
#include "lines.h"
#include "scripted_lines.h"
#include "search.h"
#include "table.h"
#include "uci.h"
#include "xboard.h"

namespace
{

constexpr std::uint64_t megabyte = 1048576;

// Runs the lines through a front end with a table of the given size; the
// table and the writes are read once the loop has ended.
template <class front_end> struct run {
    table t;
    caught_writes output;

    run(int megabytes, std::vector<std::string> lines) : t(megabytes)
    {
        history h;
        chess_clock clock;
        front_end front;
        search s(&t, &h, &clock, &front);
        scripted_lines input(std::move(lines));
        set_line_sink(&output);
        front.loop(&s, &clock, &input);
        set_line_sink(nullptr);
    }

    std::uint64_t bytes() const { return t.get_buckets() * table::BUCKET_ENTRIES * 16; }
};

} // namespace

// Hash takes effect at once, and a size refused leaves the table as it was.
TEST(TableSize, HashResizesTheTable)
{
    const struct {
        std::vector<std::string> lines;
        int megabytes;
    } rows[] = {
        {{"uci", "setoption name Hash value 3"}, 3},
        {{"uci", "setoption name Hash value 3", "setoption name hash value 1"}, 1},
        {{"uci", "setoption name Hash value 0"}, 2},
        {{"uci", "setoption name Hash value 3", "setoption name Hash value 999999"}, 3},
        {{"uci", "setoption name Hash value 5", "position startpos", "go depth 2", "isready"}, 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lines.back());
        run<uci> session(2, r.lines);
        EXPECT_EQ(session.bytes(), r.megabytes * megabyte);
    }
}

// A table resized or cleared holds nothing of the search before. The second
// "position" waits for the search to end, so the change is made at once.
TEST(TableSize, ResizedAndClearedTablesAreEmpty)
{
    const std::pair<const char*, bool> rows[] = {
        {"isready", true},
        {"setoption name Hash value 1", false},
        {"setoption name Clear Hash", false},
    };
    for (auto [emptied, kept] : rows) {
        run<uci> session(2,
                         {"uci", "position startpos", "go depth 3", "position startpos", emptied});
        board b;
        b.set_board();
        move m;
        int stored_depth, stored_type;
        EXPECT_EQ(session.t.lookup(b.get_hash(), &m, &stored_depth, &stored_type), kept) << emptied;
    }
}

// memory N gives the transposition table what the pawn cache leaves, at least
// one megabyte; the feature lines declare both commands.
TEST(TableSize, XboardMemoryIsAllTheTablesTogether)
{
    const std::pair<const char*, int> rows[] = {
        {"memory 5", 5 - PAWN_MEGABYTES},
        {"memory 1", 1},
        {"memory 0", 1},
        {"memory x", 1},
    };
    for (auto [sent, megabytes] : rows) {
        run<xboard> session(2, {"xboard", "protover 2", sent, "ping 1"});
        EXPECT_EQ(session.bytes(), megabytes * megabyte) << sent;
        const std::string features = session.output.taken().at(0);
        EXPECT_NE(features.find("\nfeature memory=1\nfeature option=\"MultiPV -spin 1 1 64\"\n"
                                "feature option=\"OwnBook -check 1\"\n"),
                  std::string::npos)
            << features;
    }
}

// option MultiPV=K writes K thinking lines for each depth, best first, with
// distinct first moves; values outside 1 to 64 are brought into it, other
// options change nothing.
TEST(TableSize, XboardMultiPVWritesThatManyLinesPerDepth)
{
    const std::pair<const char*, std::size_t> rows[] = {
        {"option MultiPV=3", 3},
        {"option MultiPV=0", 1},
        {"option Other=3", 1},
        {"option MultiPV=999", 20}, // the initial position has 20 moves
    };
    for (auto [sent, lines] : rows) {
        run<xboard> session(
            1, {"xboard", "protover 2", sent, "easy", "post", "sd 2", "force", "go", "ping 1"});
        // [depth - 1]: the first move of each line.
        std::vector<std::vector<std::string>> by_depth(2);
        for (const std::string& w : session.output.taken()) {
            const std::vector<std::string> words = words_of(w.substr(0, w.size() - 1));
            if (words.size() > 4 && (words[0] == "1" || words[0] == "2"))
                by_depth[std::stoi(words[0]) - 1].push_back(words[4]);
        }
        for (const auto& depth_lines : by_depth) {
            ASSERT_EQ(depth_lines.size(), lines) << sent;
            for (std::size_t i = 1; i < depth_lines.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    EXPECT_NE(depth_lines[i], depth_lines[j]) << sent;
        }
    }
}
