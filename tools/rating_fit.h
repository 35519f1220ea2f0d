// SPDX-License-Identifier: GPL-3.0-or-later
// The Elo fit of tarnwick-rating and the PGN reading it needs: the tags White,
// Black and Result of each game of a cutechess-cli PGN, a table of games and
// points between the players of one pool, and the maximum-likelihood ratings of
// the logistic (Bradley-Terry) model with the anchors' ratings fixed.
//
// The model: the expected score of i against j is 1 / (1 + 10^((Rj - Ri) / 400)),
// and a pairing where i scored s of n games adds s log E + (n - s) log (1 - E) to
// the log-likelihood; a draw is half a win and half a loss. The free ratings are
// found by Newton's method; each one's 95% interval is 1.96 times the square root
// of its diagonal entry in the inverse of the observed information (the negative
// Hessian of the log-likelihood over the free ratings, at the optimum).
//
// Not every player has a finite maximum. All anchors are one fixed frame; the
// players rated are those linked to it both ways by points: each can be reached
// from the anchors through a chain of players who each scored some points
// against the next, and the anchors can be reached from it the same way. Only
// the games among those players and the anchors enter the fit. The others are:
//   above       its group scored every point of its games against the rated
//               players (it won them all): its likelihood rises without end with
//               its rating, and the report gives a lower bound instead, the Elo
//               at which those wins would have a chance of 2.5% (the same tail
//               as the lower end of a 95% interval);
//   below       the same the other way: it lost all of its games against the
//               rated players, and the bound is an upper one;
//   unanchored  no chain of points links it to the anchors either way: it has no
//               games linking it to an anchor, or only through players who are
//               above or below themselves. Its rating is not determined at all.
// An above or below player with no games against the rated players (only
// against others of its kind) has no bound.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rating
{

// One game with a decisive or drawn result: White's points are 1, 0.5 or 0.
struct pgn_game {
    std::string white;
    std::string black;
    double white_points = 0;
};

struct pgn_games {
    std::vector<pgn_game> games;
    // Games without a White or Black tag, with the same player on both sides,
    // or whose Result is "*", missing or anything but 1-0, 0-1 and 1/2-1/2.
    long skipped = 0;
};

// Appends the games of a PGN text. A game is a section of tag lines and its
// move text; tags are lines that start with [Name "value"] outside a brace
// comment, and a tag line after move text, or one that repeats a tag of the
// section, starts the next game. Brace comments may hold any character,
// brackets and quotes included; ";" comments run to the line end. CR LF line
// ends, a byte order mark and a missing last line end are all accepted.
void read_pgn(std::string_view text, pgn_games& into);

// The games of one pool: games[a][b] and points[a][b] (a's points against b)
// over every pair of players, and each player's wins, draws and losses.
class pool_table
{
  public:
    // The player's index, adding it on first sight.
    int player(const std::string& name);
    std::optional<int> find(const std::string& name) const;
    int size() const { return static_cast<int>(names.size()); }

    void set_anchor(int player, double elo);
    // One game, White's points 1, 0.5 or 0; counted in the records.
    void add_game(int white, int black, double white_points);
    // Any number of games with any share of the points (not counted in the
    // records): for tables made of expected scores.
    void add_points(int a, int b, double games, double points_of_a);

    std::vector<std::string> names;
    std::vector<std::optional<double>> anchors;
    std::vector<std::vector<double>> games;
    std::vector<std::vector<double>> points;
    struct record {
        int wins = 0;
        int draws = 0;
        int losses = 0;
    };
    std::vector<record> records;

  private:
    std::map<std::string, int> index;
};

enum class standing { anchor, rated, above, below, unanchored };

struct player_rating {
    standing status = standing::unanchored;
    // The fit's Elo (the fixed value for an anchor); for above and below the
    // bound, when has_bound.
    double elo = 0;
    // Half the width of the 95% interval, for a rated player.
    double interval = 0;
    bool has_bound = false;
};

struct fit_result {
    std::vector<player_rating> players;
    int iterations = 0;
    // False if Newton's method did not settle within its iterations (the
    // ratings are then the last ones reached).
    bool converged = true;
};

// The expected score of a player rated a against one rated b.
double expected_score(double a, double b);

// A mix of two players: one that plays as the player rated lower with chance
// 1 - p and as the one rated upper with chance p. Against any opponent it
// scores the mix of what the two would score, (1 - p) E(lower) + p E(upper),
// and its rating is that of the opponent it scores half the points against.
// On the logistic curve that rating is not the mix of the two ratings: the
// chance of the upper player that puts it on asked (from lower to upper, and
// lower < upper) solves (1 - p) E(lower, asked) + p E(upper, asked) = 1/2.
double upper_share(double lower, double upper, double asked);
// The rating of the mix with that chance of the upper player (0 to 1): the
// inverse of upper_share, found by bisection.
double mix_rating(double lower, double upper, double share);

fit_result fit(const pool_table& table);

} // namespace rating
