// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-bench: searches a fixed list of positions from real games, each from
// empty tables, and reports the nodes and the time of each. The hash keys are
// drawn from a fixed seed, so the total node count is a signature of the search
// itself: it stays the same from run to run and moves with any change to it.
//
//   tarnwick-bench [--depth N] [--positions LIST] [--list]
//
//   --depth N         the search depth, 1 or more (default 6; the build caps it at 8)
//   --positions LIST  only these positions, by number: "3", "1,4,9", "2-7,12"
//   --list            prints the numbered positions and exits
//   --help, -h        prints the usage and exits
//
// The last two lines are "total nodes N" and "nodes per second N".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_positions.h"
#include "fen.h"
#include "search.h"
#include "table.h"

namespace
{

// Seeds the key draws, before the first board is built.
constexpr std::uint64_t key_seed = 20250607;
constexpr int default_depth = 6;
constexpr int table_megabytes = 64;

const char* const usage = "usage: tarnwick-bench [--depth N] [--positions LIST] [--list]";

const char* const help =
    "  --depth N         the search depth, 1 or more (default 6; depths above 8 stop at 8)\n"
    "  --positions LIST  only these positions, by number: \"3\", \"1,4,9\", \"2-7,12\"\n"
    "  --list            prints the numbered positions and exits\n"
    "The last two lines are \"total nodes N\" and \"nodes per second N\". Exit status: 0 on\n"
    "success, 2 for a bad option.\n";

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "tarnwick-bench: %s\n%s\n", message.c_str(), usage);
    std::exit(2);
}

int read_number(const std::string& text, const char* what)
{
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        fail(std::string("bad ") + what + " '" + text + "'");
    return std::stoi(text);
}

// "2-7,12" into the position indices 1 to 6 and 11, in the order given.
std::vector<int> read_subset(const std::string& text)
{
    std::vector<int> chosen;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const std::size_t dash = item.find('-');
        const int first = read_number(item.substr(0, dash), "position");
        const int last =
            dash == std::string::npos ? first : read_number(item.substr(dash + 1), "position");
        if (first < 1 || last > bench_position_count || first > last)
            fail("no positions " + item + " (there are " + std::to_string(bench_position_count) +
                 ")");
        for (int i = first; i <= last; ++i)
            chosen.push_back(i - 1);
        start = end + 1;
    }
    return chosen;
}

struct options {
    int depth = default_depth;
    std::vector<int> positions;
    bool list = false;
};

options read_options(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n%s", usage, help);
            std::exit(0);
        } else if (arg == "--list") {
            o.list = true;
        } else if ((arg == "--depth" || arg == "--positions") && i + 1 < argc) {
            if (arg == "--depth")
                o.depth = read_number(argv[++i], "depth");
            else
                o.positions = read_subset(argv[++i]);
        } else {
            fail("unknown or incomplete option '" + arg + "'");
        }
    }
    if (o.depth < 1)
        fail("the depth must be 1 or more");
    if (o.positions.empty())
        for (int i = 0; i < bench_position_count; ++i)
            o.positions.push_back(i);
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    const options o = read_options(argc, argv);
    if (o.list) {
        for (int i = 0; i < bench_position_count; ++i)
            std::printf("%2d  %s\n", i + 1, bench_positions[i].name);
        return 0;
    }

    board::seed_keys(key_seed);
    table t(table_megabytes);
    history h;
    search s(&t, &h, nullptr, nullptr);

    std::uint64_t total_nodes = 0;
    double total_seconds = 0;
    for (int index : o.positions) {
        const bench_position& p = bench_positions[index];
        std::string error;
        if (!set_bench_position(s.get_board(), p, error))
            fail(std::string(p.name) + ": " + error);
        t.clear();
        pawn_table.clear();
        set_timeout_flag(false);
        set_depth_flag(false);
        s.set_depth(o.depth);

        const auto start = std::chrono::steady_clock::now();
        s.iterate(STATUS_THINK);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

        total_nodes += s.get_nodes();
        total_seconds += took.count();
        const move best = s.get_best();
        std::printf("%2d  %-38s depth %d  nodes %11llu  time %8.3f s  best %-5s  score %d\n",
                    index + 1, p.name, s.get_completed_depth(),
                    static_cast<unsigned long long>(s.get_nodes()), took.count(),
                    best.is_null() ? "none" : move_to_text(best).c_str(), best.value);
        std::fflush(stdout);
    }
    std::printf("total nodes %llu\n", static_cast<unsigned long long>(total_nodes));
    std::printf("nodes per second %.0f\n",
                total_seconds > 0 ? static_cast<double>(total_nodes) / total_seconds : 0.0);
    return 0;
}
