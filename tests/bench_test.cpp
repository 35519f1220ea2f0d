// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark as a signature of the search: the same build prints the same
// node counts on every run, position by position and in total.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"

namespace
{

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
    const std::size_t end = line.find(" s ", at);
    if (at == std::string::npos || end == std::string::npos)
        return line;
    return line.substr(0, at) + line.substr(end + 2);
}

} // namespace

TEST(Bench, TwoRunsCountTheSameNodes)
{
    const std::vector<std::string> args = {"--depth", "4"};
    const std::vector<std::string> first = bench_lines(args);
    const std::vector<std::string> second = bench_lines(args);
    ASSERT_GE(first.size(), 26u);
    ASSERT_EQ(first.size(), second.size());
    const std::string& total = first[first.size() - 2];
    EXPECT_EQ(total.rfind("total nodes ", 0), 0u) << total;
    EXPECT_EQ(first[first.size() - 1].rfind("nodes per second ", 0), 0u);
    EXPECT_EQ(total, second[second.size() - 2]);
    for (std::size_t i = 0; i + 2 < first.size(); ++i)
        EXPECT_EQ(without_time(first[i]), without_time(second[i]));
}

// The fixed seed's keys are the same on every platform, and so is this total.
TEST(Bench, DefaultRunCountsTheKnownTotal)
{
    const std::vector<std::string> lines = bench_lines({});
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "total nodes 5095713");
}

TEST(Bench, SubsetSearchesOnlyThosePositionsAndAgreesWithTheFullRun)
{
    const std::vector<std::string> all = bench_lines({"--depth", "3"});
    const std::vector<std::string> some = bench_lines({"--depth", "3", "--positions", "2,5-6"});
    ASSERT_EQ(some.size(), 5u);
    ASSERT_GE(all.size(), 8u);
    EXPECT_EQ(without_time(some[0]), without_time(all[1]));
    EXPECT_EQ(without_time(some[1]), without_time(all[4]));
    EXPECT_EQ(without_time(some[2]), without_time(all[5]));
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
        engine_process bench(built_program("tarnwick-bench"), args);
        bench.read_to_end();
        EXPECT_EQ(bench.wait_exit(), 2) << args[0];
    }
}

TEST(Bench, HelpPrintsTheUsageAndSearchesNothing)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--depth", "3", "--help"}}) {
        const std::vector<std::string> lines = bench_lines(args);
        ASSERT_FALSE(lines.empty()) << args[0];
        EXPECT_EQ(lines[0].rfind("usage: tarnwick-bench ", 0), 0u) << lines[0];
        for (const std::string& line : lines)
            EXPECT_EQ(line.rfind("total nodes", 0), std::string::npos) << line;
    }
}
