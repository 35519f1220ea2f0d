// SPDX-License-Identifier: GPL-3.0-or-later
// The Elo fit of tarnwick-rating: ratings given back from their own expected
// scores, pinned figures and the intervals' coverage on a seeded random table,
// the intervals against their closed forms, the players who cannot be rated,
// the PGN reading of cutechess-cli records, and the tool's report and exit
// status on files of games.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "rating_fit.h"

namespace
{

using rating::standing;

const double elo_scale = std::log(10.0) / 400.0;

struct known_player {
    const char* name;
    double elo;
};

// Seven players over 1000 Elo; the pairings leave some out (the strongest and
// the weakest never meet, nor do several neighbours), but every player is
// linked to every other.
const std::vector<known_player> known = {
    {"a", 900}, {"b", 1150}, {"c", 1300}, {"d", 1500}, {"e", 1650}, {"f", 1800}, {"g", 1900},
};
const std::vector<std::pair<int, int>> pairings = {
    {0, 1}, {0, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 5}, {4, 5}, {4, 6}, {5, 6}, {1, 4},
};

// Each pairing played games_each games with the points its expected score gives.
rating::pool_table expected_score_table(double games_each, const std::map<int, double>& anchors)
{
    rating::pool_table table;
    for (const known_player& p : known)
        table.player(p.name);
    for (auto [a, b] : pairings)
        table.add_points(a, b, games_each,
                         games_each * rating::expected_score(known[a].elo, known[b].elo));
    for (auto [player, elo] : anchors)
        table.set_anchor(player, elo);
    return table;
}

TEST(RatingFit, ExpectedScoresGiveTheirRatingsBack)
{
    struct fixture {
        std::map<int, double> anchors;
        // Every true rating moved by this: one anchor off its true value moves
        // the whole frame with it.
        double shift;
    };
    const std::vector<fixture> cases = {
        {{{3, 1500}}, 0},
        {{{0, 900}, {6, 1900}}, 0},
        {{{3, 1600}}, 100},
        {{{1, 0}}, -1150},
    };
    for (const fixture& c : cases) {
        const rating::fit_result fit = rating::fit(expected_score_table(100, c.anchors));
        ASSERT_TRUE(fit.converged);
        for (std::size_t a = 0; a < known.size(); ++a) {
            SCOPED_TRACE(std::string(known[a].name) + " with anchor " +
                         std::to_string(c.anchors.begin()->first));
            const rating::player_rating& p = fit.players[a];
            EXPECT_EQ(p.status, c.anchors.count(a) ? standing::anchor : standing::rated);
            EXPECT_NEAR(p.elo, known[a].elo + c.shift, 0.001);
            if (p.status == standing::rated) {
                EXPECT_TRUE(p.interval > 1 && p.interval < 200) << p.interval;
            }
        }
    }
}

// The intervals of a chain anchor - x - y have closed forms: x's variance is
// the inverse of its information against the anchor, and y's adds that of its
// one pairing with x, which only the inverse's off-diagonal terms give.
TEST(RatingFit, IntervalsMatchTheirClosedFormsAndNarrowAsOneOverRootGames)
{
    const double anchor = 1500, x = 1700, y = 1350;
    for (double n : {10.0, 40.0, 160.0}) {
        rating::pool_table table;
        const int z = table.player("anchor"), px = table.player("x"), py = table.player("y");
        table.set_anchor(z, anchor);
        table.add_points(px, z, n, n * rating::expected_score(x, anchor));
        table.add_points(py, px, 2 * n, 2 * n * rating::expected_score(y, x));
        const rating::fit_result fit = rating::fit(table);
        auto information = [](double games, double a, double b) {
            const double e = rating::expected_score(a, b);
            return elo_scale * elo_scale * games * e * (1 - e);
        };
        const double var_x = 1 / information(n, x, anchor);
        const double var_y = var_x + 1 / information(2 * n, y, x);
        SCOPED_TRACE(n);
        EXPECT_NEAR(fit.players[px].elo, x, 1e-4);
        EXPECT_NEAR(fit.players[py].elo, y, 1e-4);
        EXPECT_NEAR(fit.players[px].interval, 1.96 * std::sqrt(var_x), 1e-6);
        EXPECT_NEAR(fit.players[py].interval, 1.96 * std::sqrt(var_y), 1e-6);
    }

    // Four times the games in every pairing: the same ratings, half the interval.
    const rating::fit_result once = rating::fit(expected_score_table(100, {{3, 1500}}));
    const rating::fit_result four = rating::fit(expected_score_table(400, {{3, 1500}}));
    for (std::size_t a = 0; a < known.size(); ++a) {
        if (a == 3)
            continue;
        SCOPED_TRACE(known[a].name);
        EXPECT_NEAR(four.players[a].elo, once.players[a].elo, 0.001);
        EXPECT_NEAR(four.players[a].interval / once.players[a].interval, 0.5, 1e-6);
    }
}

// A uniform in (0, 1) from the generator's raw 32-bit output, which the
// standard fixes for std::mt19937 (its distributions it does not).
double uniform(std::mt19937& random)
{
    return (static_cast<double>(random()) + 0.5) / 4294967296.0;
}

TEST(RatingFit, SeededRandomGamesGiveTheSameFiguresAndCoverTheTruth)
{
    std::mt19937 random(20250611);
    rating::pool_table table;
    for (const known_player& p : known)
        table.player(p.name);
    table.set_anchor(3, 1500);
    // 60 games a pairing; draws take 1.2 E (1 - E) of them, wins and losses
    // the rest so that the expected score stays E.
    for (auto [a, b] : pairings) {
        const double e = rating::expected_score(known[a].elo, known[b].elo);
        const double draw = 1.2 * e * (1 - e);
        for (int g = 0; g < 60; ++g) {
            const double u = uniform(random);
            const double points = u < e - draw / 2 ? 1.0 : u < e + draw / 2 ? 0.5 : 0.0;
            if (g % 2 == 0)
                table.add_game(a, b, points);
            else
                table.add_game(b, a, 1 - points);
        }
    }
    const rating::fit_result fit = rating::fit(table);
    ASSERT_TRUE(fit.converged);

    struct pinned {
        long elo;
        long interval;
    };
    const std::vector<pinned> expected = {
        {873, 130}, {1130, 109}, {1336, 82}, {1500, 0}, {1659, 99}, {1786, 95}, {1867, 113},
    };
    int covered = 0;
    for (std::size_t a = 0; a < known.size(); ++a) {
        const rating::player_rating& p = fit.players[a];
        SCOPED_TRACE(known[a].name);
        EXPECT_EQ(std::lround(p.elo), expected[a].elo);
        EXPECT_EQ(std::lround(p.interval), expected[a].interval);
        if (a != 3)
            covered += std::abs(p.elo - known[a].elo) <= p.interval;
    }
    EXPECT_GE(covered, 5) << "of 6 true ratings inside their 95% intervals";
}

// One anchor at 1500 and one rated player (1600, from expected scores); n
// wins against the anchor give the bound where the anchor's chance of losing
// them all is 2.5%: E^n = 0.025.
TEST(RatingFit, PlayersWithoutAFiniteMaximumAreBoundedOrUnanchored)
{
    rating::pool_table table;
    const int anchor = table.player("anchor"), rated = table.player("rated");
    table.set_anchor(anchor, 1500);
    table.add_points(rated, anchor, 50, 50 * rating::expected_score(1600, 1500));
    const double alone = rating::fit(table).players[rated].elo;

    const int winner = table.player("winner"), loser = table.player("loser");
    for (int g = 0; g < 6; ++g) {
        table.add_game(winner, anchor, 1);
        table.add_game(anchor, loser, 1);
    }
    // A pair who draw each other and beat the rated player every time: above
    // together; their only link to a player who is bounded leaves the next
    // one undetermined.
    const int p1 = table.player("pair1"), p2 = table.player("pair2");
    table.add_game(p1, p2, 0.5);
    table.add_game(p1, rated, 1);
    table.add_game(rated, p2, 0);
    const int over_loser = table.player("over-loser");
    table.add_game(over_loser, loser, 1);
    // Two who only met each other.
    const int i1 = table.player("island1"), i2 = table.player("island2");
    table.add_game(i1, i2, 1);
    table.add_game(i2, i1, 0.5);

    const rating::fit_result fit = rating::fit(table);
    ASSERT_TRUE(fit.converged);
    const auto& p = fit.players;
    EXPECT_EQ(p[rated].status, standing::rated);
    // Games against unbounded players leave the rated ones' fit as it was.
    EXPECT_NEAR(p[rated].elo, alone, 1e-4);
    EXPECT_NEAR(p[rated].elo, 1600, 1e-3);

    const double e = std::pow(0.025, 1.0 / 6);
    const double gap = 400 * std::log10(e / (1 - e));
    EXPECT_EQ(p[winner].status, standing::above);
    ASSERT_TRUE(p[winner].has_bound);
    EXPECT_NEAR(p[winner].elo, 1500 + gap, 1e-4);
    EXPECT_EQ(p[loser].status, standing::below);
    ASSERT_TRUE(p[loser].has_bound);
    EXPECT_NEAR(p[loser].elo, 1500 - gap, 1e-4);

    for (int a : {p1, p2})
        EXPECT_EQ(p[a].status, standing::above) << table.names[a];
    EXPECT_TRUE(p[p1].has_bound && p[p2].has_bound);
    for (int a : {over_loser, i1, i2})
        EXPECT_EQ(p[a].status, standing::unanchored) << table.names[a];

    // No anchor at all: nobody is rated; no players: nothing to report.
    rating::pool_table free_only;
    free_only.add_game(free_only.player("x"), free_only.player("y"), 0.5);
    for (const rating::player_rating& r : rating::fit(free_only).players)
        EXPECT_EQ(r.status, standing::unanchored);
    EXPECT_TRUE(rating::fit(rating::pool_table{}).players.empty());
}

// Two games with comments that hold brackets, quotes, tag-like lines and a
// "}" in a line comment; a game with "*", one without a result, one whose
// tags follow the last move text without a blank line, and an escaped quote.
const char* const fixture_pgn = R"([Event "gauntlet"]
[White "tarnwick-d8"]
[Black "stockfish-1350"]
[Result "1-0"]

1. e4 {+0.25/6 0.12s [ at "quoted" } e5 2. Nf3 {book
[White "impostor"]
[Result "0-1"]} Nc6 1-0

[Event "gauntlet"]
[White "stockfish-1350"]
[Black "tarnwick-d8"]
[Result "1/2-1/2"]

1. d4 ; a line comment { that does not open a brace
d5 1/2-1/2
[White "tarnwick-d5"]
[Black "tarnwick-d8"]
[Result "*"]

1. c4 *

[White "tarnwick-d5"]
[Black "stockfish-1350"]

1. g3

[White "tarnwick-d5"]
[Black "the \"quoted\" one"]
[Result "0-1"]

1. f3 e5 2. g4 Qh4# 0-1)";

TEST(RatingPgn, ReadsTheTagsOfEveryGameAndSkipsTheUnfinished)
{
    const std::vector<rating::pgn_game> expected = {
        {"tarnwick-d8", "stockfish-1350", 1},
        {"stockfish-1350", "tarnwick-d8", 0.5},
        {"tarnwick-d5", "the \"quoted\" one", 0},
    };
    std::string crlf;
    for (const char* c = fixture_pgn; *c; ++c)
        crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    struct variant {
        const char* what;
        std::string text;
    };
    for (const variant& v : {variant{"LF", fixture_pgn}, variant{"CR LF", crlf},
                             variant{"byte order mark, final LF", "\xEF\xBB\xBF" + crlf + "\n"}}) {
        SCOPED_TRACE(v.what);
        rating::pgn_games read;
        rating::read_pgn(v.text, read);
        EXPECT_EQ(read.skipped, 2);
        ASSERT_EQ(read.games.size(), expected.size());
        for (std::size_t g = 0; g < expected.size(); ++g) {
            EXPECT_EQ(read.games[g].white, expected[g].white);
            EXPECT_EQ(read.games[g].black, expected[g].black);
            EXPECT_EQ(read.games[g].white_points, expected[g].white_points);
        }
    }
}

// The tool on directories of PGN files, each test in a directory of its own.
class RatingTool : public testing::Test
{
  protected:
    void SetUp() override
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root = std::filesystem::temp_directory_path() /
               ("tarnwick-rating-test-" + std::to_string(stamp));
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void write(const std::string& relative, const std::string& text)
    {
        const auto path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string games(const char* white, const char* black, const char* result, int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += std::string("[White \"") + white + "\"]\n[Black \"" + black +
                    "\"]\n[Result \"" + result + "\"]\n\n1. e4 {+0.1/5} e5 " + result + "\n\n";
        return text;
    }

    struct run_result {
        std::optional<int> status;
        std::vector<std::string> lines;
    };
    run_result run(const std::vector<std::string>& args)
    {
        engine_process tool(built_program("tarnwick-rating"), args);
        std::istringstream out(tool.read_to_end());
        run_result r{tool.wait_exit(), {}};
        for (std::string line; std::getline(out, line);)
            r.lines.push_back(line.substr(0, line.find_last_not_of("\r") + 1));
        return r;
    }

    std::string dir(const std::string& relative) const { return (root / relative).string(); }

    std::filesystem::path root;
};

TEST_F(RatingTool, ReportsEachPoolAndExitsByWhatItCouldRate)
{
    // Pool "fast": tarnwick-d8 scores 6.5 of 10 against the anchor, over two
    // files in nested folders; tarnwick-d5 only met tarnwick-d6, who met nobody
    // else. Pool "slow": tarnwick-d8 scores 3.5 of 10.
    write("fast/a.pgn",
          games("tarnwick-d8", "anchor", "1-0", 5) + games("anchor", "tarnwick-d8", "1/2-1/2", 3));
    write("fast/deep/b.pgn",
          games("anchor", "tarnwick-d8", "1-0", 2) + games("tarnwick-d8", "anchor", "*", 4));
    write("fast/deep/not-a-game.txt", games("anchor", "tarnwick-d8", "1-0", 9));
    write("slow/c.pgn", games("tarnwick-d8", "anchor", "1-0", 2) +
                            games("anchor", "tarnwick-d8", "1-0", 5) +
                            games("anchor", "tarnwick-d8", "1/2-1/2", 3));
    write("islands/d.pgn", games("tarnwick-d5", "tarnwick-d6", "1/2-1/2", 2));
    write("island-and-anchor/e.pgn", games("tarnwick-d8", "anchor", "1/2-1/2", 2) +
                                         games("tarnwick-d5", "tarnwick-d6", "1/2-1/2", 2));
    const std::string tsv = dir("out.tsv");

    const run_result good = run(
        {"--anchor", "anchor=1400", "--tsv", tsv, "fast=" + dir("fast"), "slow=" + dir("slow")});
    EXPECT_EQ(good.status, 0);
    ASSERT_EQ(good.lines.size(), 7u);
    EXPECT_EQ(good.lines[0].rfind("pool fast (", 0), 0u) << good.lines[0];
    EXPECT_NE(good.lines[0].find(": 10 games, 4 skipped, 2 files"), std::string::npos);
    // 6.5 of 10 is 108 Elo above the anchor; 3.5 of 10, 108 below.
    EXPECT_NE(good.lines[1].find("tarnwick-d8   1508 +-"), std::string::npos) << good.lines[1];
    EXPECT_NE(good.lines[1].find("points     6.5 ( 65.0%)  5-3-2"), std::string::npos);
    EXPECT_NE(good.lines[2].find("anchor        1400 anchor"), std::string::npos) << good.lines[2];
    EXPECT_NE(good.lines[4].find("anchor        1400 anchor"), std::string::npos) << good.lines[4];
    EXPECT_NE(good.lines[5].find("tarnwick-d8   1292 +-"), std::string::npos) << good.lines[5];
    EXPECT_EQ(good.lines[6], "total: 20 games read, 4 skipped");

    std::ifstream in(tsv);
    std::vector<std::string> rows;
    for (std::string row; std::getline(in, row);)
        rows.push_back(row);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "pool\tname\telo\tinterval\tgames\twins\tdraws\tlosses\tanchor\tstatus");
    EXPECT_EQ(rows[1].rfind("fast\ttarnwick-d8\t1507.", 0), 0u) << rows[1];
    EXPECT_NE(rows[1].find("\t10\t5\t3\t2\t0\trated"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[2], "fast\tanchor\t1400.0\t\t10\t2\t3\t5\t1\tanchor");

    const run_result unanchored = run(
        {"--anchor", "anchor=1400", "fast=" + dir("fast"), "mixed=" + dir("island-and-anchor")});
    EXPECT_EQ(unanchored.status, 1);
    int question_marks = 0;
    for (const std::string& line : unanchored.lines)
        question_marks += line.find("? unanchored") != std::string::npos;
    EXPECT_EQ(question_marks, 2);
    EXPECT_EQ(unanchored.lines.back(), "total: 14 games read, 4 skipped");

    struct usage_case {
        const char* what;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<usage_case> cases = {
        {"no anchor in the pool", {"--anchor", "nobody=1400", "p=" + dir("islands")}, 1},
        {"empty pool", {"--anchor", "anchor=1400", "p=" + dir("empty")}, 1},
        {"malformed anchor", {"--anchor", "anchor=14x0", "p=" + dir("fast")}, 2},
        {"anchor without rating", {"--anchor", "anchor", "p=" + dir("fast")}, 2},
        {"no anchor", {"p=" + dir("fast")}, 2},
        {"missing directory", {"--anchor", "anchor=1400", "p=" + dir("missing")}, 2},
        {"pool without a name", {"--anchor", "anchor=1400", dir("fast")}, 2},
    };
    std::filesystem::create_directories(root / "empty");
    for (const usage_case& c : cases)
        EXPECT_EQ(run(c.args).status, c.status) << c.what;
}

} // namespace
