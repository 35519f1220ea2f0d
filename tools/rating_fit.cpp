// SPDX-License-Identifier: GPL-3.0-or-later
// The PGN reading, the pool's table of games and the Elo fit of tarnwick-rating
// (the model and the players it cannot rate are described in rating_fit.h).
#include "rating_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>

namespace rating
{

namespace
{

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool is_name_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '+' || c == '#' || c == '=' || c == ':' || c == '-';
}

// A tag [Name "value"] starting at text[at] == '[', on one line; the position
// after its ']', or nothing when the line is not a tag.
std::optional<std::size_t> read_tag(std::string_view text, std::size_t at, std::string& name,
                                    std::string& value)
{
    std::size_t i = at + 1;
    const std::size_t n = text.size();
    while (i < n && is_blank(text[i]))
        ++i;
    const std::size_t name_start = i;
    while (i < n && is_name_char(text[i]))
        ++i;
    if (i == name_start || i >= n || !is_blank(text[i]))
        return std::nullopt;
    name.assign(text.substr(name_start, i - name_start));
    while (i < n && is_blank(text[i]))
        ++i;
    if (i >= n || text[i] != '"')
        return std::nullopt;
    value.clear();
    for (++i;; ++i) {
        if (i >= n || text[i] == '\n')
            return std::nullopt;
        if (text[i] == '"')
            break;
        if (text[i] == '\\' && i + 1 < n && (text[i + 1] == '"' || text[i + 1] == '\\'))
            ++i;
        value += text[i];
    }
    for (++i; i < n && is_blank(text[i]);)
        ++i;
    if (i >= n || text[i] != ']')
        return std::nullopt;
    return i + 1;
}

// The tags of the game being read, and whether any move text (comments
// included) has followed them, and any token that is not a comment.
struct section {
    std::map<std::string, std::string> tags;
    bool body = false;
    bool tokens = false;

    bool empty() const { return tags.empty() && !tokens; }
};

void finish(section& game, pgn_games& into)
{
    if (game.empty()) {
        game = section{};
        return;
    }
    const auto white = game.tags.find("White");
    const auto black = game.tags.find("Black");
    const auto result = game.tags.find("Result");
    std::optional<double> white_points;
    if (result != game.tags.end()) {
        if (result->second == "1-0")
            white_points = 1.0;
        else if (result->second == "0-1")
            white_points = 0.0;
        else if (result->second == "1/2-1/2")
            white_points = 0.5;
    }
    if (white == game.tags.end() || black == game.tags.end() || !white_points ||
        white->second == black->second)
        ++into.skipped;
    else
        into.games.push_back({white->second, black->second, *white_points});
    game = section{};
}

// log(1 / (1 + e^-x)) without overflow for any x.
double log_sigmoid(double x)
{
    return x >= 0 ? -std::log1p(std::exp(-x)) : x - std::log1p(std::exp(x));
}

// Natural logarithm of 10, over 400: the logistic's scale per Elo point.
const double elo_scale = std::log(10.0) / 400.0;

// The log-likelihood of the games between the players listed (anchors'
// games among themselves add a constant and are left out).
double log_likelihood(const pool_table& table, const std::vector<int>& members,
                      const std::vector<double>& elo)
{
    double sum = 0;
    for (std::size_t x = 0; x < members.size(); ++x)
        for (std::size_t y = x + 1; y < members.size(); ++y) {
            const int a = members[x], b = members[y];
            const double n = table.games[a][b];
            if (n <= 0 || (table.anchors[a] && table.anchors[b]))
                continue;
            const double s = table.points[a][b];
            const double d = elo_scale * (elo[a] - elo[b]);
            if (s > 0)
                sum += s * log_sigmoid(d);
            if (n - s > 0)
                sum += (n - s) * log_sigmoid(-d);
        }
    return sum;
}

// Cholesky factor of a symmetric positive definite matrix, in place (lower
// triangle); false if it is not positive definite.
bool cholesky(std::vector<std::vector<double>>& m)
{
    const std::size_t n = m.size();
    for (std::size_t j = 0; j < n; ++j) {
        double d = m[j][j];
        for (std::size_t k = 0; k < j; ++k)
            d -= m[j][k] * m[j][k];
        if (!(d > 0))
            return false;
        m[j][j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < n; ++i) {
            double v = m[i][j];
            for (std::size_t k = 0; k < j; ++k)
                v -= m[i][k] * m[j][k];
            m[i][j] = v / m[j][j];
        }
    }
    return true;
}

// Solves L L^T x = b with the factor from cholesky().
std::vector<double> solve(const std::vector<std::vector<double>>& l, std::vector<double> b)
{
    const std::size_t n = l.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k)
            b[i] -= l[i][k] * b[k];
        b[i] /= l[i][i];
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k)
            b[i] -= l[k][i] * b[k];
        b[i] /= l[i][i];
    }
    return b;
}

// The players that can be reached from the start set, following an edge from
// a to b when a scored points against b (forward) or b against a (backward).
std::vector<bool> reach(const pool_table& table, const std::vector<int>& start, bool forward)
{
    const int n = table.size();
    std::vector<bool> seen(n, false);
    std::deque<int> queue;
    for (int a : start) {
        seen[a] = true;
        queue.push_back(a);
    }
    while (!queue.empty()) {
        const int a = queue.front();
        queue.pop_front();
        for (int b = 0; b < n; ++b) {
            const double scored = forward ? table.points[a][b] : table.points[b][a];
            if (!seen[b] && table.games[a][b] > 0 && scored > 0) {
                seen[b] = true;
                queue.push_back(b);
            }
        }
    }
    return seen;
}

// The bound of a player who won (or lost) every game against the rated ones:
// the Elo at which that result has the chance tail, found by bisection.
std::optional<double> perfect_score_bound(const pool_table& table, int player,
                                          const std::vector<int>& rated,
                                          const std::vector<double>& elo, bool won)
{
    constexpr double tail = 0.025;
    double low = 0, high = 0;
    bool any = false;
    for (int b : rated)
        if (table.games[player][b] > 0) {
            low = any ? std::min(low, elo[b]) : elo[b];
            high = any ? std::max(high, elo[b]) : elo[b];
            any = true;
        }
    if (!any)
        return std::nullopt;
    // The log of the result's chance at rating r: rises with r for wins.
    auto log_chance = [&](double r) {
        double sum = 0;
        for (int b : rated)
            if (table.games[player][b] > 0)
                sum +=
                    table.games[player][b] * log_sigmoid((won ? 1 : -1) * elo_scale * (r - elo[b]));
        return sum;
    };
    const double target = std::log(tail);
    low -= 10000;
    high += 10000;
    for (int i = 0; i < 200 && high - low > 1e-9; ++i) {
        const double mid = (low + high) / 2;
        if ((log_chance(mid) < target) == won)
            low = mid;
        else
            high = mid;
    }
    return (low + high) / 2;
}

} // namespace

void read_pgn(std::string_view text, pgn_games& into)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    section game;
    const std::size_t n = text.size();
    bool line_start = true;
    std::string name, value;
    for (std::size_t i = 0; i < n;) {
        if (line_start) {
            line_start = false;
            std::size_t j = i;
            while (j < n && is_blank(text[j]))
                ++j;
            if (j < n && text[j] == '[') {
                if (auto end = read_tag(text, j, name, value)) {
                    if (game.body || game.tags.count(name))
                        finish(game, into);
                    game.tags.emplace(name, value);
                    i = *end;
                    continue;
                }
            } else if (j < n && text[j] == '%' && j == i) {
                // An escaped line, which PGN readers pass over.
                while (i < n && text[i] != '\n')
                    ++i;
                continue;
            }
        }
        const char c = text[i];
        if (c == '\n') {
            line_start = true;
            ++i;
        } else if (is_blank(c)) {
            ++i;
        } else if (c == '{') {
            game.body = true;
            const std::size_t close = text.find('}', i + 1);
            i = close == std::string_view::npos ? n : close + 1;
        } else if (c == ';') {
            game.body = true;
            while (i < n && text[i] != '\n')
                ++i;
        } else {
            game.body = game.tokens = true;
            ++i;
        }
    }
    finish(game, into);
}

int pool_table::player(const std::string& name)
{
    if (auto found = find(name))
        return *found;
    const int k = size();
    index.emplace(name, k);
    names.push_back(name);
    anchors.emplace_back();
    records.emplace_back();
    for (auto& row : games)
        row.push_back(0);
    for (auto& row : points)
        row.push_back(0);
    games.emplace_back(k + 1, 0.0);
    points.emplace_back(k + 1, 0.0);
    return k;
}

std::optional<int> pool_table::find(const std::string& name) const
{
    const auto it = index.find(name);
    if (it == index.end())
        return std::nullopt;
    return it->second;
}

void pool_table::set_anchor(int player, double elo)
{
    anchors[player] = elo;
}

void pool_table::add_game(int white, int black, double white_points)
{
    add_points(white, black, 1, white_points);
    if (white_points == 0.5) {
        ++records[white].draws;
        ++records[black].draws;
    } else {
        ++records[white_points > 0.5 ? white : black].wins;
        ++records[white_points > 0.5 ? black : white].losses;
    }
}

void pool_table::add_points(int a, int b, double n, double points_of_a)
{
    games[a][b] += n;
    games[b][a] += n;
    points[a][b] += points_of_a;
    points[b][a] += n - points_of_a;
}

double expected_score(double a, double b)
{
    return 1.0 / (1.0 + std::pow(10.0, (b - a) / 400.0));
}

double upper_share(double lower, double upper, double asked)
{
    const double from = expected_score(lower, asked), to = expected_score(upper, asked);
    return (0.5 - from) / (to - from);
}

// The mix's score against an opponent rated r falls as r rises, so the rating
// it scores half against is bracketed by the two players' own.
double mix_rating(double lower, double upper, double share)
{
    double low = lower, high = upper;
    for (int step = 0; step < 60; ++step) {
        const double r = (low + high) / 2;
        const double score =
            (1 - share) * expected_score(lower, r) + share * expected_score(upper, r);
        (score > 0.5 ? low : high) = r;
    }
    return (low + high) / 2;
}

fit_result fit(const pool_table& table)
{
    const int n = table.size();
    fit_result result;
    result.players.resize(n);

    std::vector<int> anchors;
    double anchor_sum = 0;
    for (int a = 0; a < n; ++a)
        if (table.anchors[a]) {
            anchors.push_back(a);
            anchor_sum += *table.anchors[a];
        }
    if (anchors.empty())
        return result;

    // All anchors are one frame: each reaches the others through it.
    const std::vector<bool> from_anchors = reach(table, anchors, true);
    const std::vector<bool> to_anchors = reach(table, anchors, false);
    std::vector<int> rated, free;
    for (int a = 0; a < n; ++a) {
        player_rating& p = result.players[a];
        if (table.anchors[a])
            p.status = standing::anchor;
        else if (from_anchors[a] && to_anchors[a])
            p.status = standing::rated;
        else if (to_anchors[a])
            p.status = standing::above;
        else if (from_anchors[a])
            p.status = standing::below;
        else
            p.status = standing::unanchored;
        if (p.status == standing::anchor || p.status == standing::rated)
            rated.push_back(a);
        if (p.status == standing::rated)
            free.push_back(a);
    }

    std::vector<double> elo(n, anchor_sum / static_cast<double>(anchors.size()));
    for (int a : anchors)
        elo[a] = *table.anchors[a];

    // Gradient and observed information over the free ratings.
    const std::size_t m = free.size();
    auto derivatives = [&](std::vector<double>& gradient, std::vector<std::vector<double>>& info) {
        gradient.assign(m, 0.0);
        info.assign(m, std::vector<double>(m, 0.0));
        std::vector<int> slot(n, -1);
        for (std::size_t x = 0; x < m; ++x)
            slot[free[x]] = static_cast<int>(x);
        for (std::size_t x = 0; x < m; ++x) {
            const int a = free[x];
            for (int b : rated) {
                const double games = table.games[a][b];
                if (b == a || games <= 0)
                    continue;
                const double e = expected_score(elo[a], elo[b]);
                const double w = elo_scale * elo_scale * games * e * (1 - e);
                gradient[x] += elo_scale * (table.points[a][b] - games * e);
                info[x][x] += w;
                if (slot[b] >= 0)
                    info[x][slot[b]] -= w;
            }
        }
    };

    std::vector<double> gradient;
    std::vector<std::vector<double>> info;
    constexpr int max_iterations = 200;
    constexpr double tolerance = 1e-7;
    result.converged = m == 0;
    for (int iteration = 1; iteration <= max_iterations && !result.converged; ++iteration) {
        result.iterations = iteration;
        derivatives(gradient, info);
        if (!cholesky(info))
            break;
        const std::vector<double> step = solve(info, gradient);
        // The log-likelihood is concave, but a full step from far away can
        // overshoot: halve it until the likelihood does not fall.
        const double before = log_likelihood(table, rated, elo);
        std::vector<double> trial = elo;
        double t = 1;
        for (int halving = 0; halving < 60; ++halving, t /= 2) {
            for (std::size_t x = 0; x < m; ++x)
                trial[free[x]] = elo[free[x]] + t * step[x];
            if (log_likelihood(table, rated, trial) >= before - 1e-12 * std::abs(before))
                break;
        }
        double largest = 0;
        for (std::size_t x = 0; x < m; ++x)
            largest = std::max(largest, std::abs(trial[free[x]] - elo[free[x]]));
        elo = trial;
        if (largest < tolerance)
            result.converged = true;
    }

    derivatives(gradient, info);
    const bool invertible = m == 0 || cholesky(info);
    for (std::size_t x = 0; x < m; ++x) {
        player_rating& p = result.players[free[x]];
        p.elo = elo[free[x]];
        if (invertible) {
            std::vector<double> unit(m, 0.0);
            unit[x] = 1;
            p.interval = 1.96 * std::sqrt(solve(info, unit)[x]);
        }
    }
    result.converged = result.converged && invertible;
    for (int a = 0; a < n; ++a) {
        player_rating& p = result.players[a];
        if (p.status == standing::anchor) {
            p.elo = *table.anchors[a];
        } else if (p.status == standing::above || p.status == standing::below) {
            if (auto bound =
                    perfect_score_bound(table, a, rated, elo, p.status == standing::above)) {
                p.elo = *bound;
                p.has_bound = true;
            }
        }
    }
    return result;
}

} // namespace rating
