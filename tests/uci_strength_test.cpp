// SPDX-License-Identifier: GPL-3.0-or-later
// The strength limit: the mix of two depths that each Elo asked for gets, as
// the model of the rating fit puts it and over every build's cap; that the
// strength it plays at rises with the Elo over the whole range; and seeded runs
// of searches in-process, over both protocols, reaching the mix's depths in
// its shares.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sstream>

#include "clock.h"
#include "random.h"
#include "rating_fit.h"
#include "scripted_lines.h"
#include "search.h"
#include "table.h"
#include "uci.h"
#include "uci_strength.h"
#include "xboard.h"

namespace
{

int top_elo()
{
    return elo_of_depth(rated_depths);
}

// The share of the deeper depth that the model gives, in share_parts.
int model_share(int depth, int elo)
{
    return static_cast<int>(std::lround(
        rating::upper_share(elo_of_depth(depth), elo_of_depth(depth + 1), elo) * share_parts));
}

} // namespace

// Requests below the table, at each depth's point, inside the stretch after it
// and one short of the next point, and above the table, for every cap the
// builds have and one beyond the table's depths: each gets the deepest depth
// at most its Elo and the cap, and the model's share of the next depth.
TEST(UciStrength, EachEloGetsTheDepthsAroundItAndTheModelsShare)
{
    for (int cap = 1; cap <= rated_depths + 1; ++cap) {
        SCOPED_TRACE("cap " + std::to_string(cap));
        const int deepest = std::min(cap, rated_depths);
        struct row {
            int elo, depth, deeper;
        };
        std::vector<row> rows = {
            {0, 1, 0},
            {elo_of_depth(1) - 1, 1, 0},
            {top_elo() + 1, deepest, 0},
            {elo_of_depth(deepest), deepest, 0},
        };
        for (int d = 1; d <= deepest; ++d) {
            rows.push_back({elo_of_depth(d), d, 0});
            if (d < deepest) {
                const int inside = (elo_of_depth(d) + elo_of_depth(d + 1)) / 2;
                const int short_of_next = elo_of_depth(d + 1) - 1;
                rows.push_back({inside, d, model_share(d, inside)});
                rows.push_back({short_of_next, d, model_share(d, short_of_next)});
            }
        }
        for (const row& r : rows) {
            SCOPED_TRACE("Elo " + std::to_string(r.elo));
            const depth_mix mix = mix_for_elo(r.elo, cap);
            EXPECT_EQ(mix.depth, r.depth);
            EXPECT_EQ(mix.deeper, r.deeper);
        }
    }
    // The stretches are not drawn in a line: a quarter of the way along the
    // deeper depth has more than a quarter of the searches, as the logistic
    // curve makes it (and half of them half-way).
    EXPECT_GT(mix_for_elo((3 * elo_of_depth(2) + elo_of_depth(3)) / 4, rated_depths).deeper,
              share_parts / 4 + 150);
}

// The mix table is the model's, at every Elo: it was written from this depth
// table, and is written again when the table changes.
TEST(UciStrength, TheMixTableIsTheModelsForTheDepthTable)
{
    int depth = 1;
    for (int elo = elo_of_depth(1); elo <= top_elo(); ++elo) {
        while (depth < rated_depths && elo_of_depth(depth + 1) <= elo)
            ++depth;
        const int expected = depth < rated_depths ? model_share(depth, elo) : 0;
        ASSERT_EQ(deeper_share[elo - mix_first_elo], expected) << "Elo " << elo;
    }
}

// The strength each Elo plays at, the rating of its mix, lies within an Elo of
// it and rises with it over the whole range of every cap: no two Elos asked
// for play alike, and none plays weaker than a lower one.
TEST(UciStrength, TheStrengthRisesWithTheEloOverTheWholeRange)
{
    for (int cap = 1; cap <= rated_depths; ++cap) {
        double last = -1;
        for (int elo = elo_of_depth(1); elo <= elo_of_depth(cap); ++elo) {
            const depth_mix mix = mix_for_elo(elo, cap);
            ASSERT_LE(mix.depth, cap);
            const double rated =
                mix.depth < cap
                    ? rating::mix_rating(elo_of_depth(mix.depth), elo_of_depth(mix.depth + 1),
                                         static_cast<double>(mix.deeper) / share_parts)
                    : elo_of_depth(mix.depth);
            ASSERT_NEAR(rated, elo, 1.0) << "cap " << cap << ", Elo " << elo;
            ASSERT_GT(rated, last) << "cap " << cap << ", Elo " << elo;
            last = rated;
        }
    }
}

namespace
{

// The interface's side of an in-process session that waits for each search:
// after a line that starts one, the next line is held back until the engine
// has written that search's move. It keeps the deepest depth of each search's
// thinking lines, in order.
class waiting_session : public line_source, public line_sink
{
  public:
    waiting_session(std::vector<std::string> script, const char* go_line, const char* move_word,
                    bool uci)
        : lines(std::move(script)), go(go_line), result(move_word), uci_lines(uci)
    {
    }

    bool next_line(std::string& line) override
    {
        std::unique_lock<std::mutex> hold(lock);
        ended.wait(hold, [&] { return depths.size() == searches; });
        if (at == lines.size())
            return false;
        line = lines[at++];
        if (line == go)
            ++searches;
        line += "\n";
        return true;
    }

    void write(const std::string& text) override
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string first, second;
            words >> first >> second;
            std::lock_guard<std::mutex> hold(lock);
            if (first == result) {
                depths.push_back(deepest);
                deepest = 0;
                ended.notify_all();
            } else if (uci_lines && first == "info" && second == "depth") {
                words >> deepest;
            } else if (!uci_lines && !first.empty() &&
                       first.find_first_not_of("0123456789") == std::string::npos) {
                deepest = std::stoi(first);
            }
        }
    }

    std::vector<int> taken()
    {
        std::lock_guard<std::mutex> hold(lock);
        return depths;
    }

  private:
    std::vector<std::string> lines;
    const std::string go, result;
    const bool uci_lines;
    std::mutex lock;
    std::condition_variable ended;
    std::size_t at = 0, searches = 0;
    int deepest = 0;
    std::vector<int> depths;
};

// The depths that a run of searches from a seeded generator reached, one per
// search, with the options set first (each protocol's own lines).
template <class front_end>
std::vector<int> seeded_depths(const std::vector<std::string>& options, int searches)
{
    constexpr bool uci_lines = std::is_same_v<front_end, uci>;
    // A king and pawn against a king: every depth to the cap takes no time.
    const std::string fen = "8/8/4k3/8/2P5/4K3/8/8 w - - 0 1";
    std::vector<std::string> script;
    if (uci_lines)
        script = {"uci"};
    else
        script = {"xboard", "protover 2", "easy", "post", "force"};
    script.insert(script.end(), options.begin(), options.end());
    for (int i = 0; i < searches; ++i) {
        if (uci_lines) {
            script.insert(script.end(), {"position fen " + fen, "go"});
        } else {
            script.insert(script.end(), {"force", "setboard " + fen, "go"});
        }
    }
    waiting_session session(script, "go", uci_lines ? "bestmove" : "move", uci_lines);
    seed_random(20270104);
    table t(1);
    history h;
    chess_clock clock;
    front_end front;
    search s(&t, &h, &clock, &front);
    set_line_sink(&session);
    front.loop(&s, &clock, &session);
    set_line_sink(nullptr);
    return session.taken();
}

struct strength_request {
    std::vector<std::string> uci_options, xboard_options;
    int depth;  // the shallower depth of the mix
    int deeper; // the deeper one's share, in share_parts
};

// The requests of a build capped at 6: off; at depth 1's point, the lowest
// there is; inside two stretches; at a point inside the range; at the top;
// and over xboard, which brings a value into the range, above it, and with
// "sd" below the mix and at its deeper depth.
std::vector<strength_request> strength_requests()
{
    constexpr int cap = 6;
    auto uci_elo = [](int elo) {
        return std::vector<std::string>{"setoption name UCI_LimitStrength value true",
                                        "setoption name UCI_Elo value " + std::to_string(elo)};
    };
    auto xboard_elo = [](int elo) {
        return std::vector<std::string>{"option UCI_LimitStrength=1",
                                        "option UCI_Elo=" + std::to_string(elo)};
    };
    std::vector<strength_request> rows = {
        {{"setoption name UCI_Elo value 700"}, {"option UCI_Elo=700"}, cap, 0},
        {{"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 700",
          "setoption name UCI_LimitStrength value false"},
         {"option UCI_LimitStrength=1", "option UCI_Elo=700", "option UCI_LimitStrength=0"},
         cap,
         0},
    };
    for (int elo : {elo_of_depth(1), 700, elo_of_depth(4), 1350, elo_of_depth(cap)}) {
        const depth_mix mix = mix_for_elo(elo, cap);
        rows.push_back({uci_elo(elo), xboard_elo(elo), mix.depth, mix.deeper});
    }
    rows.push_back({{}, xboard_elo(top_elo() + 500), cap, 0});
    // "sd" bounds the strength's cap, the smaller counting.
    auto with_sd = [](std::vector<std::string> lines, const char* sd) {
        lines.push_back(sd);
        return lines;
    };
    rows.push_back({{}, with_sd(xboard_elo(1350), "sd 2"), 2, 0});
    const depth_mix mix = mix_for_elo(700, cap);
    rows.push_back({{}, with_sd(xboard_elo(700), "sd 3"), mix.depth, mix.deeper});
    return rows;
}

template <class front_end> void expect_seeded_shares()
{
    constexpr int searches = 300;
    constexpr bool uci_lines = std::is_same_v<front_end, uci>;
    for (const strength_request& r : strength_requests()) {
        const std::vector<std::string>& options = uci_lines ? r.uci_options : r.xboard_options;
        if (options.empty())
            continue;
        SCOPED_TRACE(options.back());
        std::map<int, int> reached;
        for (int depth : seeded_depths<front_end>(options, searches))
            ++reached[depth];
        const int deeper = reached.count(r.depth + 1) ? reached[r.depth + 1] : 0;
        EXPECT_EQ(reached[r.depth] + deeper, searches) << "depths besides the mix's";
        // Four standard deviations of the share drawn in this many searches.
        const double p = static_cast<double>(r.deeper) / share_parts;
        EXPECT_NEAR(static_cast<double>(deeper) / searches, p,
                    4 * std::sqrt(p * (1 - p) / searches) + 1e-9);
    }
}

} // namespace

TEST(UciStrength, SeededUciSearchesReachTheMixesDepthsInTheirShares)
{
    expect_seeded_shares<uci>();
}

TEST(UciStrength, SeededXboardSearchesReachTheMixesDepthsInTheirShares)
{
    expect_seeded_shares<xboard>();
}
