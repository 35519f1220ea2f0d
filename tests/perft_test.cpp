// SPDX-License-Identifier: GPL-3.0-or-later
// Perft: the reference suite to short depths, the counter's edge cases, and the
// tarnwick-perft tool.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "board.h"
#include "driver.h"
#include "fen.h"
#include "layout.h"
#include "perft_suite.h"

namespace
{

struct run_result {
    std::vector<std::string> lines;
    int status;
};

// Runs the tool to its end and splits its output into lines. The output is read before the wait
// for exit, since a tool blocked on a full pipe would never finish.
run_result run_perft(const std::vector<std::string>& args)
{
    engine_process tool(built_program("tarnwick-perft"), args);
    tool.close_input();
    std::istringstream out(tool.read_to_end(60000));
    run_result r;
    for (std::string line; std::getline(out, line);)
        r.lines.push_back(line);
    // A tool that has not exited in time gets -1, which differs from the statuses 0, 1 and 2 the
    // tests expect.
    r.status = tool.wait_exit(10000).value_or(-1);
    return r;
}

bool have_tool()
{
    return std::filesystem::exists(built_program("tarnwick-perft"));
}

} // namespace

TEST(Perft, ReferenceSuiteToShortDepths)
{
    std::vector<perft_case> cases = perft_suite(200000);
    // With no cases, as when the suite file cannot be opened, the loop below would pass without
    // checking anything.
    ASSERT_FALSE(cases.empty());
    for (const perft_case& c : cases) {
        board b = from_fen(c.fen);
        EXPECT_EQ(b.perft(c.depth), c.count) << c.fen << " depth " << c.depth;
        // The count makes and takes back moves on this same board, so no history may be left over.
        EXPECT_EQ(b.history_length(), 0);
    }
}

TEST(Perft, DepthZeroAndPositionsWithoutMoves)
{
    // Black is in check from a8 with its own pawns blocking the way out; in the next position
    // Black is not in check but has no move. Perft counts both alike, as 0 from depth 1 on.
    board mated = from_fen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    board stalemated = from_fen("7k/5K2/6Q1/8/8/8/8/8 b - - 0 1");
    for (int depth = 1; depth <= 3; ++depth) {
        EXPECT_EQ(mated.perft(depth), 0u);
        EXPECT_EQ(stalemated.perft(depth), 0u);
    }
    // Depth 0 counts the position itself, so even a mated side gives 1.
    EXPECT_EQ(mated.perft(0), 1u);
    board start;
    EXPECT_EQ(start.perft(0), 1u);
    EXPECT_EQ(start.perft(1), 20u);
    // White's 16 pawn moves and 4 knight moves each leave Black 20 replies, hence 20 * 20 = 400.
    EXPECT_EQ(start.perft(2), 400u);
}

TEST(PerftTool, CountDivideAndSuite)
{
    if (!have_tool())
        GTEST_SKIP() << "tarnwick-perft is not built";
    run_result plain = run_perft({"3"});
    EXPECT_EQ(plain.status, 0);
    ASSERT_FALSE(plain.lines.empty());
    // The total is the last line; with no FEN given, the count is of the initial position.
    EXPECT_EQ(plain.lines.back(), "8902");

    run_result divide = run_perft({"--divide", "2", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"});
    EXPECT_EQ(divide.status, 0);
    ASSERT_GE(divide.lines.size(), 2u);
    unsigned long long sum = 0;
    bool promotion_seen = false;
    // The last line is the total, so the loop stops before it and adds up only the lines of single
    // moves.
    for (std::size_t i = 0; i + 1 < divide.lines.size(); ++i) {
        const std::string& line = divide.lines[i];
        std::size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        // The move text is four characters, or five with a promotion letter, as in "b7b8q".
        EXPECT_TRUE(space == 4 || space == 5) << line;
        promotion_seen |= line.rfind("b7b8q ", 0) == 0;
        sum += std::stoull(line.substr(space + 1));
    }
    EXPECT_TRUE(promotion_seen);
    EXPECT_EQ(std::to_string(sum), divide.lines.back());

    run_result suite =
        run_perft({"--epd", std::string(TARNWICK_SOURCE_DIR) + "/tools/perft.epd", "3"});
    EXPECT_EQ(suite.status, 0);
    ASSERT_FALSE(suite.lines.empty());
    // Each line above the summary must stand for one passed entry, so the expected number is the
    // line count less one.
    EXPECT_EQ(suite.lines.back(), std::to_string(suite.lines.size() - 1) + " passed, 0 failed");
}

TEST(PerftTool, FailuresAndErrors)
{
    if (!have_tool())
        GTEST_SKIP() << "tarnwick-perft is not built";
    const std::string path = testing::TempDir() + "tarnwick_perft_suite.epd";
    {
        // The inner block closes the stream, which flushes the text to disk before the tool opens
        // the file.
        std::ofstream out(path);
        out << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ;D1 20 ;D2 400\n"
            << "4k3/8/8/8/8/8/8/4K3 w - - ;D1 5 ;D2 26\n"; // D2 is really 25
    }
    run_result suite = run_perft({"--epd", path});
    EXPECT_EQ(suite.status, 1);
    ASSERT_FALSE(suite.lines.empty());
    // The tally is by position, not by depth: three of the four counts are right, yet the one
    // wrong D2 fails its whole line.
    EXPECT_EQ(suite.lines.back(), "1 passed, 1 failed");
    std::filesystem::remove(path);

    // Suites that hold no position, or that are not files at all, would
    // otherwise pass as "0 passed, 0 failed".
    const std::string empty = testing::TempDir() + "tarnwick_perft_empty.epd";
    const std::string comments = testing::TempDir() + "tarnwick_perft_comments.epd";
    std::ofstream(empty).close();
    std::ofstream(comments) << "# positions to come\n\n   \n";
    // This suite is a good one, so in the last two cases below only the depth argument can be the
    // cause of the error.
    const std::string shipped = std::string(TARNWICK_SOURCE_DIR) + "/tools/perft.epd";
    std::vector<std::vector<std::string>> bad = {{},
                                                 {"x"},
                                                 {"-1"},
                                                 {"3", "not a fen"},
                                                 {"--epd", "/nonexistent/suite.epd"},
                                                 {"--epd"},
                                                 {"--epd", testing::TempDir()},
                                                 {"--epd", TARNWICK_SOURCE_DIR},
                                                 {"--epd", empty},
                                                 {"--epd", comments},
                                                 {"--epd", shipped, "0"},
                                                 {"--epd", shipped, "x"}};
#ifndef _WIN32
    // This device opens and reads as empty, but exists only outside Windows.
    bad.push_back({"--epd", "/dev/null"});
#endif
    for (const std::vector<std::string>& args : bad) {
        run_result r = run_perft(args);
        // Status 2 marks a run that could not be carried out, apart from status 1 for a suite with
        // a wrong count. No output line may appear either, so nothing can be mistaken for a
        // result.
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_TRUE(r.lines.empty()) << testing::PrintToString(args);
    }
    std::filesystem::remove(empty);
    std::filesystem::remove(comments);
}

TEST(PerftTool, HelpPrintsTheUsage)
{
    if (!have_tool())
        GTEST_SKIP() << "tarnwick-perft is not built";
    for (const char* option : {"--help", "-h"}) {
        run_result r = run_perft({option});
        EXPECT_EQ(r.status, 0) << option;
        ASSERT_FALSE(r.lines.empty()) << option;
        // Help that was asked for is a success: it comes on the output that otherwise carries the
        // results, with status 0.
        EXPECT_EQ(r.lines[0].rfind("usage: tarnwick-perft ", 0), 0u) << r.lines[0];
    }
}
