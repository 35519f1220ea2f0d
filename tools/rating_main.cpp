// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-rating: Elo ratings of engines from the PGN files of their games,
// fitted by maximum likelihood with some players' ratings fixed (the anchors).
//
//   tarnwick-rating [--anchor NAME=ELO]... [--tsv FILE] POOL=DIR...
//
//   POOL=DIR          a pool named POOL: the games of every *.pgn file under DIR, its
//                     subdirectories included, read in the sorted order of their paths
//   --anchor NAME=ELO the player NAME has the rating ELO in every pool (one at least)
//   --tsv FILE        also writes the ratings to FILE, tab-separated
//   --help, -h        prints the usage and exits
//
// A player is a name within a pool: the same engine in two pools is two players,
// each rated from its own pool's games. An anchor is the same player in every
// pool, at its fixed rating; the anchors fix the scale, so at least one is needed.
//
// For each pool in the order given, a heading "pool POOL (DIR): N games, S skipped,
// F files", then a line per player, best first:
//   NAME  ELO  +-I  games G  points P (PCT%)  W-D-L
// where +-I is half the width of the 95% interval. In place of the interval, an
// anchor has "anchor" (its Elo is the fixed one); a player who won every game
// against the rated players has "above" and the Elo ">B", B the lowest Elo at
// which those wins have a chance of 2.5%; one who lost them all "below" and "<B"
// (with no games against rated players, no bound: ">" or "<" alone); a player
// who cannot be placed against the anchors at all "unanchored" and the Elo "?".
// Such players come after the rated ones of their bound, and the unanchored last.
// The last line is "total: N games read, S skipped". The reasons for each
// player who is not rated go to the standard error.
//
// The TSV file has a header line and one line per player per pool, with the
// columns: pool, name, elo (one decimal; the bound for above and below, empty
// when there is none and for unanchored), interval (half its width, one decimal;
// empty but for rated players), games, wins, draws, losses, anchor (1 or 0), status
// (rated, anchor, above, below or unanchored).
//
// Exit status: 0 when every player of every pool is rated or bounded; 1 when one
// is unanchored, a pool has no games or the fit did not converge (the report is
// printed in full all the same); 2 for a usage error: a bad option, a malformed
// --anchor, a directory or file that cannot be read.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rating_fit.h"

namespace
{

namespace fs = std::filesystem;

const char* const usage = "usage: tarnwick-rating [--anchor NAME=ELO]... [--tsv FILE] POOL=DIR...";

const char* const help =
    "  POOL=DIR           a pool: the games of every *.pgn file under DIR, recursively\n"
    "  --anchor NAME=ELO  NAME's rating is fixed at ELO in every pool (one at least)\n"
    "  --tsv FILE         also writes the ratings to FILE, tab-separated\n"
    "A player is a name within a pool; an anchor is the same player in every pool. Each\n"
    "pool prints a heading, then its players best first: name, Elo, +- half the 95%\n"
    "interval, games, points, W-D-L. \"anchor\" marks an anchor; \"above\" (Elo \">B\") a\n"
    "player who won all its games against the rated players, B the Elo at which that has a\n"
    "2.5% chance; \"below\" (\"<B\") one who lost them all; \"unanchored\" (\"?\") one that\n"
    "no chain of points links to an anchor. The last line is \"total: N games read, S\n"
    "skipped\" (skipped: a result of \"*\" or none).\n"
    "TSV columns, after a header line: pool, name, elo, interval, games, wins, draws,\n"
    "losses, anchor (1/0), status (rated, anchor, above, below, unanchored).\n"
    "Exit status: 0 when every player is rated or bounded, 1 when one is unanchored, a\n"
    "pool has no games or the fit did not converge, 2 for a usage error.\n";

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "tarnwick-rating: %s\n%s\n", message.c_str(), usage);
    std::exit(2);
}

struct pool_source {
    std::string name;
    std::string dir;
};

struct options {
    std::map<std::string, double> anchors;
    std::vector<pool_source> pools;
    std::string tsv;
};

double read_elo(const std::string& text, const std::string& arg)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(start, &end);
    if (text.empty() || end != start + text.size() || errno != 0 || !std::isfinite(value))
        fail("malformed --anchor '" + arg + "': the rating must be a number");
    return value;
}

options read_options(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n%s", usage, help);
            std::exit(0);
        } else if (arg == "--anchor" && i + 1 < argc) {
            const std::string value = argv[++i];
            const std::size_t equals = value.rfind('=');
            if (equals == std::string::npos || equals == 0)
                fail("malformed --anchor '" + value + "': NAME=ELO expected");
            const std::string name = value.substr(0, equals);
            if (!o.anchors.emplace(name, read_elo(value.substr(equals + 1), value)).second)
                fail("the anchor " + name + " is given twice");
        } else if (arg == "--tsv" && i + 1 < argc) {
            o.tsv = argv[++i];
        } else if (arg.rfind("-", 0) == 0) {
            fail("unknown or incomplete option '" + arg + "'");
        } else {
            const std::size_t equals = arg.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == arg.size())
                fail("'" + arg + "' is not POOL=DIR");
            pool_source pool{arg.substr(0, equals), arg.substr(equals + 1)};
            for (const pool_source& p : o.pools)
                if (p.name == pool.name)
                    fail("the pool " + pool.name + " is named twice");
            o.pools.push_back(pool);
        }
    }
    if (o.pools.empty())
        fail("no pool given");
    if (o.anchors.empty())
        fail("no anchor given: the ratings are fixed by at least one --anchor NAME=ELO");
    return o;
}

// Every *.pgn file under the directory, in the sorted order of their paths.
std::vector<fs::path> pgn_files(const std::string& dir)
{
    std::error_code error;
    if (!fs::is_directory(dir, error))
        fail("cannot read the directory " + dir);
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(dir, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        if (it->path().extension() == ".pgn" && it->is_regular_file(kind_error))
            files.push_back(it->path());
    }
    if (error)
        fail("cannot read the directory " + dir + ": " + error.message());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.generic_string() < b.generic_string();
    });
    return files;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    if (!in || in.bad())
        fail("cannot read " + path.string());
    return text.str();
}

struct pool_report {
    rating::pool_table table;
    rating::fit_result fit;
    long games = 0;
    long skipped = 0;
    std::size_t files = 0;
};

// The order of the lines: by Elo (the bound for above and below), best first;
// above players without a bound first, below ones without a bound and then the
// unanchored last; ties by name.
double sort_value(const rating::player_rating& p)
{
    using rating::standing;
    if (p.status == standing::unanchored)
        return -HUGE_VAL;
    if (!p.has_bound && p.status == standing::above)
        return HUGE_VAL;
    if (!p.has_bound && p.status == standing::below)
        return -1e300;
    return p.elo;
}

std::string one_decimal(double points)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", points);
    return buffer;
}

// Whether the player has an Elo to give: a rating, an anchor's or a bound.
bool has_elo(const rating::player_rating& p)
{
    using rating::standing;
    return p.has_bound || p.status == standing::rated || p.status == standing::anchor;
}

// The Elo as printed: rounded, with its bound's side, or "?".
std::string elo_text(const rating::player_rating& p)
{
    using rating::standing;
    const std::string value = has_elo(p) ? std::to_string(std::lround(p.elo)) : "";
    switch (p.status) {
    case standing::above:
        return ">" + value;
    case standing::below:
        return "<" + value;
    case standing::unanchored:
        return "?";
    default:
        return value;
    }
}

const char* status_name(rating::standing s)
{
    using rating::standing;
    switch (s) {
    case standing::rated:
        return "rated";
    case standing::anchor:
        return "anchor";
    case standing::above:
        return "above";
    case standing::below:
        return "below";
    default:
        return "unanchored";
    }
}

// The interval as printed: a rated player's, else what the player is.
std::string interval_text(const rating::player_rating& p)
{
    if (p.status == rating::standing::rated)
        return "+-" + std::to_string(std::lround(p.interval));
    return status_name(p.status);
}

// A field of the TSV file: tabs and line ends would break its lines.
std::string tsv_field(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::vector<int> ranked(const pool_report& r)
{
    std::vector<int> order(r.table.size());
    for (int a = 0; a < r.table.size(); ++a)
        order[a] = a;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const double va = sort_value(r.fit.players[a]), vb = sort_value(r.fit.players[b]);
        if (va != vb)
            return va > vb;
        return r.table.names[a] < r.table.names[b];
    });
    return order;
}

} // namespace

int main(int argc, char** argv)
{
    const options o = read_options(argc, argv);

    std::vector<pool_report> reports(o.pools.size());
    for (std::size_t k = 0; k < o.pools.size(); ++k) {
        pool_report& r = reports[k];
        rating::pgn_games read;
        for (const fs::path& file : pgn_files(o.pools[k].dir)) {
            rating::read_pgn(read_file(file), read);
            ++r.files;
        }
        for (const rating::pgn_game& g : read.games)
            r.table.add_game(r.table.player(g.white), r.table.player(g.black), g.white_points);
        for (const auto& [name, elo] : o.anchors)
            if (auto player = r.table.find(name))
                r.table.set_anchor(*player, elo);
        r.games = static_cast<long>(read.games.size());
        r.skipped = read.skipped;
        r.fit = rating::fit(r.table);
    }

    std::FILE* tsv = nullptr;
    if (!o.tsv.empty()) {
        tsv = std::fopen(o.tsv.c_str(), "w");
        if (!tsv)
            fail("cannot write " + o.tsv);
        std::fprintf(tsv,
                     "pool\tname\telo\tinterval\tgames\twins\tdraws\tlosses\tanchor\tstatus\n");
    }

    int status = 0;
    long total_games = 0, total_skipped = 0;
    for (std::size_t k = 0; k < o.pools.size(); ++k) {
        const pool_report& r = reports[k];
        const std::string& pool = o.pools[k].name;
        total_games += r.games;
        total_skipped += r.skipped;
        std::printf("pool %s (%s): %ld games, %ld skipped, %zu files\n", pool.c_str(),
                    o.pools[k].dir.c_str(), r.games, r.skipped, r.files);
        if (r.games == 0) {
            std::fprintf(stderr, "tarnwick-rating: pool %s: no games to rate\n", pool.c_str());
            status = 1;
        }
        if (!r.fit.converged) {
            std::fprintf(stderr, "tarnwick-rating: pool %s: the fit did not converge\n",
                         pool.c_str());
            status = 1;
        }
        std::size_t width = 0;
        for (const std::string& name : r.table.names)
            width = std::max(width, name.size());
        for (int a : ranked(r)) {
            const rating::player_rating& p = r.fit.players[a];
            const auto& rec = r.table.records[a];
            const int games = rec.wins + rec.draws + rec.losses;
            const double points = rec.wins + 0.5 * rec.draws;
            std::printf("  %-*s %6s %-10s games %5d  points %7s (%5.1f%%)  %d-%d-%d\n",
                        static_cast<int>(width), r.table.names[a].c_str(), elo_text(p).c_str(),
                        interval_text(p).c_str(), games, one_decimal(points).c_str(),
                        100.0 * points / games, rec.wins, rec.draws, rec.losses);
            const char* name = r.table.names[a].c_str();
            using rating::standing;
            if (p.status == standing::unanchored) {
                std::fprintf(stderr,
                             "tarnwick-rating: pool %s: %s is unanchored: no chain of games with "
                             "points both ways links it to an anchor\n",
                             pool.c_str(), name);
                status = 1;
            } else if (p.status == standing::above || p.status == standing::below) {
                const bool above = p.status == standing::above;
                std::fprintf(stderr,
                             "tarnwick-rating: pool %s: %s %s every game against the rated "
                             "players: its Elo has no finite maximum, only %s\n",
                             pool.c_str(), name, above ? "won" : "lost",
                             p.has_bound ? (above ? "a lower bound (2.5% chance of those wins)"
                                                  : "an upper bound (2.5% chance of those losses)")
                                         : "no bound (it met no rated player)");
            }
            if (tsv) {
                std::string elo, interval;
                if (has_elo(p))
                    elo = one_decimal(p.elo);
                if (p.status == standing::rated)
                    interval = one_decimal(p.interval);
                std::fprintf(tsv, "%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%s\n",
                             tsv_field(pool).c_str(), tsv_field(r.table.names[a]).c_str(),
                             elo.c_str(), interval.c_str(), games, rec.wins, rec.draws, rec.losses,
                             p.status == standing::anchor ? 1 : 0, status_name(p.status));
            }
        }
    }
    std::printf("total: %ld games read, %ld skipped\n", total_games, total_skipped);

    for (const auto& [name, elo] : o.anchors) {
        bool played = false;
        for (const pool_report& r : reports)
            played = played || r.table.find(name).has_value();
        if (!played)
            std::fprintf(stderr, "tarnwick-rating: the anchor %s has no games in any pool\n",
                         name.c_str());
    }
    if (tsv && std::fclose(tsv) != 0) {
        std::fprintf(stderr, "tarnwick-rating: cannot write %s\n", o.tsv.c_str());
        return 2;
    }
    return status;
}
