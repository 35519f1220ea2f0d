// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-bench: searches a fixed list of positions from real games, each from
// empty tables, and reports the nodes and the time of each, to each depth and to
// the last, and their totals over the positions. The hash keys are drawn from a
// fixed seed, so the total node count is a signature of the search itself: it
// stays the same from run to run and moves with any change to it.
//
//   tarnwick-bench [--depth N] [--positions LIST] [--hash MB] [--list]
//
//   --depth N         the search depth, 1 or more (default 6; the build caps it at 8)
//   --hash MB         the transposition table's size in megabytes (default 64)
//   --positions LIST  only these positions, by number: "3", "1,4,9", "2-7,12"
//   --list            prints the numbered positions and exits
//   --help, -h        prints the usage and exits
//
// For each position, a line "P  to depth D  nodes N  time T s" for each depth the
// search completed (nodes and time counted from the position's start), then
// the position's line; after all of them a line "total to depth D  nodes N  time
// T s  positions K" per depth. The last two lines are "total nodes N" and "nodes
// per second N".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_positions.h"
#include "fen.h"
#include "random.h"
#include "search.h"
#include "table.h"

namespace
{

// Seeds the key draws, before the first board is built.
constexpr std::uint64_t key_seed = 20250607;
constexpr int default_depth = 6;

const char* const usage =
    "usage: tarnwick-bench [--depth N] [--positions LIST] [--hash MB] [--list]";

const char* const help =
    "  --depth N         the search depth, 1 or more (default 6; depths above 8 stop at 8)\n"
    "  --positions LIST  only these positions, by number: \"3\", \"1,4,9\", \"2-7,12\"\n"
    "  --hash MB         the transposition table's size in megabytes (default 64)\n"
    "  --list            prints the numbered positions and exits\n"
    "Each position's nodes and time to each depth come before its own line, the totals to\n"
    "each depth after all of them. The last two lines are \"total nodes N\" and \"nodes per\n"
    "second N\". Exit status: 0 on success, 2 for a bad option.\n";

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "tarnwick-bench: %s\n%s\n", message.c_str(), usage);
    std::exit(2);
}

int read_number(const std::string& text, const char* what)
{
    if (text.empty() || text.size() > 5 ||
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
    int megabytes = TABLE_MEGABYTES_DEFAULT;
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
        } else if ((arg == "--depth" || arg == "--positions" || arg == "--hash") && i + 1 < argc) {
            if (arg == "--depth")
                o.depth = read_number(argv[++i], "depth");
            else if (arg == "--hash")
                o.megabytes = read_number(argv[++i], "table size");
            else
                o.positions = read_subset(argv[++i]);
        } else {
            fail("unknown or incomplete option '" + arg + "'");
        }
    }
    if (o.depth < 1)
        fail("the depth must be 1 or more");
    if (o.megabytes < 1 || o.megabytes > TABLE_MEGABYTES_MAX)
        fail("the table size must be 1 to " + std::to_string(TABLE_MEGABYTES_MAX) + " MB");
    if (o.positions.empty())
        for (int i = 0; i < bench_position_count; ++i)
            o.positions.push_back(i);
    return o;
}

// The nodes and the time to one depth, from the start of the position's search.
struct step {
    std::uint64_t nodes;
    double seconds;
};

// Takes the search's report after each depth: the nodes it gives, and the time
// since start() on the bench's own clock (the search has no clock here, and
// gives 0 ms). The figures are kept and printed once the search is over, so no
// output falls within the time measured.
class depth_recorder : public search_output
{
  public:
    void start()
    {
        steps.clear();
        began = std::chrono::steady_clock::now();
    }
    double seconds_since_start() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    // steps[d - 1] is depth d: the search reports every depth from 1 up, in order.
    const std::vector<step>& get_steps() const { return steps; }

    void print_output(const search_report& r) override
    {
        steps.push_back({r.nodes, seconds_since_start()});
    }
    void print_result(move, move, std::uint64_t) override {}

  private:
    std::vector<step> steps;
    std::chrono::steady_clock::time_point began;
};

// One position's whole search: its steps, and the nodes and time to its end.
struct position_result {
    std::vector<step> steps;
    step whole;
};

// The totals over the positions to each depth. A position that ended before a
// depth (on a mate score) adds the figures of its last depth, so that the last
// depth's nodes are those of the whole run.
void print_depth_totals(const std::vector<position_result>& results)
{
    std::size_t deepest = 0;
    for (const position_result& r : results)
        deepest = std::max(deepest, r.steps.size());
    for (std::size_t d = 1; d <= deepest; ++d) {
        step total{0, 0};
        int reached = 0;
        for (const position_result& r : results) {
            const step& s = r.steps.empty() ? r.whole : r.steps[std::min(d, r.steps.size()) - 1];
            total.nodes += s.nodes;
            total.seconds += s.seconds;
            reached += d <= r.steps.size();
        }
        std::printf("total to depth %-2zu  nodes %11llu  time %8.3f s  positions %d\n", d,
                    static_cast<unsigned long long>(total.nodes), total.seconds, reached);
    }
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
    seed_random(key_seed);
    table t(o.megabytes);
    history h;
    depth_recorder recorder;
    search s(&t, &h, nullptr, &recorder);
    s.set_output(true);

    std::vector<position_result> results;
    for (int index : o.positions) {
        const bench_position& p = bench_positions[index];
        std::string error;
        if (!set_bench_position(s.get_board(), p, error))
            fail(std::string(p.name) + ": " + error);
        // Every table the search learns from starts empty, so that a position
        // searches the same alone as among the others.
        t.clear();
        h.clear();
        pawn_table.clear();
        set_timeout_flag(false);
        set_depth_flag(false);
        s.set_depth(o.depth);

        recorder.start();
        s.iterate(STATUS_THINK);
        const double took = recorder.seconds_since_start();

        results.push_back({recorder.get_steps(), {s.get_nodes(), took}});
        for (std::size_t d = 1; d <= results.back().steps.size(); ++d) {
            const step& reached = results.back().steps[d - 1];
            std::printf("%2d  to depth %-2zu  nodes %11llu  time %8.3f s\n", index + 1, d,
                        static_cast<unsigned long long>(reached.nodes), reached.seconds);
        }
        const move best = s.get_best();
        std::printf("%2d  %-38s depth %d  nodes %11llu  time %8.3f s  best %-5s  score %d\n",
                    index + 1, p.name, s.get_completed_depth(),
                    static_cast<unsigned long long>(s.get_nodes()), took,
                    best.is_null() ? "none" : move_to_text(best).c_str(), best.value);
        std::fflush(stdout);
    }
    print_depth_totals(results);

    step total{0, 0};
    for (const position_result& r : results) {
        total.nodes += r.whole.nodes;
        total.seconds += r.whole.seconds;
    }
    std::printf("total nodes %llu\n", static_cast<unsigned long long>(total.nodes));
    std::printf("nodes per second %.0f\n",
                total.seconds > 0 ? static_cast<double>(total.nodes) / total.seconds : 0.0);
    return 0;
}
