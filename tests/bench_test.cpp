// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark as a signature of the search: the same build prints the same
// node counts on every run, position by position and in total.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"

namespace
{

// Collects the whole output first, then checks for exit code 0 with a non-fatal EXPECT, so a
// failed run still returns what it printed. Callers therefore assert the number of lines before
// they index from the end.
std::vector<std::string> bench_lines(const std::vector<std::string>& args)
{
    engine_process bench(built_program("tarnwick-bench"), args);
    std::istringstream out(bench.read_to_end(120000));
    EXPECT_EQ(bench.wait_exit(), 0);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

// The line without its time, which is the one field that may differ.
std::string without_time(const std::string& line)
{
    const std::size_t at = line.find(" time ");
    const std::size_t end = line.find(" s", at + 1);
    if (at == std::string::npos || end == std::string::npos)
        return line;
    return line.substr(0, at) + line.substr(end + 2);
}

// The lines about each position (its depths, then its own line), by its number.
std::map<int, std::vector<std::string>> position_lines(const std::vector<std::string>& lines)
{
    std::map<int, std::vector<std::string>> by_number;
    for (const std::string& line : lines)
        if (line.rfind("total", 0) != 0 && line.rfind("nodes per second", 0) != 0)
            by_number[std::stoi(line)].push_back(without_time(line));
    return by_number;
}

// The figures of one depth: of a position ("P  to depth D  nodes N  time T s") or
// of all of them ("total to depth D  nodes N  time T s  positions K").
struct depth_line {
    int number = 0; // the position's, or the positions' that reached the depth
    int depth = 0;
    unsigned long long nodes = 0;
    double seconds = 0;
};

bool read_position_depth(const std::string& line, depth_line& d)
{
    return line.find("  to depth ") == 2 &&
           std::sscanf(line.c_str(), "%d to depth %d nodes %llu time %lf s", &d.number, &d.depth,
                       &d.nodes, &d.seconds) == 4;
}

bool read_total_depth(const std::string& line, depth_line& d)
{
    return std::sscanf(line.c_str(), "total to depth %d nodes %llu time %lf s positions %d",
                       &d.depth, &d.nodes, &d.seconds, &d.number) == 4;
}

// A position's own line: its number, the depth it completed and its nodes.
bool read_position(const std::string& line, depth_line& d)
{
    const std::size_t at = line.find(" depth ");
    return line.find("  to depth ") != 2 && at != std::string::npos &&
           std::sscanf(line.c_str(), "%d", &d.number) == 1 &&
           std::sscanf(line.c_str() + at, " depth %d nodes %llu time %lf s", &d.depth, &d.nodes,
                       &d.seconds) == 3;
}

} // namespace

TEST(Bench, TwoRunsCountTheSameNodes)
{
    const std::vector<std::string> args = {"--depth", "4"};
    const std::vector<std::string> first = bench_lines(args);
    const std::vector<std::string> second = bench_lines(args);
    // The last two lines are the total and the speed, so this asks for at least 24 lines before
    // them.
    ASSERT_GE(first.size(), 26u);
    ASSERT_EQ(first.size(), second.size());
    const std::string& total = first[first.size() - 2];
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    EXPECT_EQ(total.rfind("total nodes ", 0), 0u) << total;
    // The speed depends on the clock, so only its label is checked, and it is not compared between
    // the runs.
    EXPECT_EQ(first[first.size() - 1].rfind("nodes per second ", 0), 0u);
    EXPECT_EQ(total, second[second.size() - 2]);
    // Written as i + 2 < size, the bound leaves out the two closing lines without an unsigned
    // subtraction.
    for (std::size_t i = 0; i + 2 < first.size(); ++i)
        EXPECT_EQ(without_time(first[i]), without_time(second[i]));
}

// The fixed seed's keys are the same on every platform, and so is this total.
TEST(Bench, DefaultRunCountsTheKnownTotal)
{
    const std::vector<std::string> lines = bench_lines({});
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "total nodes 4781024");
}

TEST(Bench, SubsetSearchesOnlyThosePositionsAndAgreesWithTheFullRun)
{
    const std::map<int, std::vector<std::string>> all =
        position_lines(bench_lines({"--depth", "3"}));
    const std::map<int, std::vector<std::string>> some =
        position_lines(bench_lines({"--depth", "3", "--positions", "2,5-6"}));
    ASSERT_EQ(all.size(), 28u);
    ASSERT_EQ(some.size(), 3u);
    for (const auto& [number, lines] : some) {
        ASSERT_EQ(lines.size(), 4u) << number; // three depths and the position's line
        EXPECT_EQ(lines, all.at(number)) << number;
    }
}

// Each position's depths run from 1 to the one it completed, their nodes and
// times growing, the last depth's nodes its own; each depth's total adds up
// the positions at that depth, or at their last one when they ended sooner on
// a mate (position 6, a mate in two, ends before depth 6), and the last
// depth's total is the run's.
TEST(Bench, NodesAndTimeToEachDepthAddUp)
{
    const std::vector<std::string> lines = bench_lines({"--depth", "6", "--positions", "6,1"});
    std::map<int, std::vector<depth_line>> depths;
    std::map<int, depth_line> positions;
    std::vector<depth_line> totals;
    std::vector<int> order;
    unsigned long long run_total = 0;
    for (const std::string& line : lines) {
        depth_line d;
        if (read_position_depth(line, d))
            depths[d.number].push_back(d);
        else if (read_total_depth(line, d))
            totals.push_back(d);
        else if (read_position(line, d))
            positions[d.number] = d, order.push_back(d.number);
        else
            ASSERT_EQ(std::sscanf(line.c_str(), "total nodes %llu", &run_total) == 1 ||
                          line.rfind("nodes per second ", 0) == 0,
                      true)
                << "a line of no known shape: " << line;
    }
    ASSERT_EQ(order, (std::vector<int>{6, 1}));
    EXPECT_EQ(positions.at(1).depth, 6);
    EXPECT_LT(positions.at(6).depth, 6);

    for (const auto& [number, position] : positions) {
        const std::vector<depth_line>& steps = depths[number];
        ASSERT_EQ(steps.size(), static_cast<std::size_t>(position.depth)) << number;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].depth, static_cast<int>(i) + 1) << number;
            if (i > 0) {
                EXPECT_GT(steps[i].nodes, steps[i - 1].nodes) << number;
                EXPECT_GE(steps[i].seconds, steps[i - 1].seconds) << number;
            }
        }
        EXPECT_EQ(steps.back().nodes, position.nodes) << number;
        EXPECT_LE(steps.back().seconds, position.seconds) << number;
    }

    ASSERT_EQ(totals.size(), 6u);
    for (std::size_t i = 0; i < totals.size(); ++i) {
        unsigned long long nodes = 0;
        int reached = 0;
        for (const auto& [number, steps] : depths) {
            nodes += steps[std::min(i, steps.size() - 1)].nodes;
            reached += i < steps.size();
        }
        EXPECT_EQ(totals[i].depth, static_cast<int>(i) + 1);
        EXPECT_EQ(totals[i].nodes, nodes) << "depth " << i + 1;
        EXPECT_EQ(totals[i].number, reached) << "depth " << i + 1;
    }
    EXPECT_EQ(totals.back().nodes, run_total);
}

TEST(Bench, RejectsBadOptions)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--depth", "0"},
                                               {"--depth", "x"},
                                               {"--positions", "0"},
                                               {"--positions", "999"},
                                               {"--positions", "3-1"},
                                               {"--frobnicate"}}) {
        // Bad values, a reversed range and an unknown option must all end with exit code 2, which
        // bench_lines would report as a failure, so the process is run directly.
        engine_process bench(built_program("tarnwick-bench"), args);
        bench.read_to_end();
        EXPECT_EQ(bench.wait_exit(), 2) << args[0];
    }
}

TEST(Bench, HelpPrintsTheUsageAndSearchesNothing)
{
    // The last case puts --help after a valid option, which must not start a search.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--depth", "3", "--help"}}) {
        const std::vector<std::string> lines = bench_lines(args);
        ASSERT_FALSE(lines.empty()) << args[0];
        EXPECT_EQ(lines[0].rfind("usage: tarnwick-bench ", 0), 0u) << lines[0];
        for (const std::string& line : lines)
            EXPECT_EQ(line.rfind("total nodes", 0), std::string::npos) << line;
    }
}
