// SPDX-License-Identifier: GPL-3.0-or-later
// The search proper: negamax alpha-beta with a memory of bounds, MTD(f) over it,
// iterative deepening over that, and the principal variation read back out of
// the transposition table after each depth.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>

#include "clock.h"
#include "move_order.h"
#include "random.h"
#include "search.h"
#include "table.h"

namespace
{

// A score that has not been beaten yet; also the initial window edges.
constexpr int score_none = -SCORE_INFINITE;

// The tests for root moves as good as the best count at most this part
// (1 / equal_share) of the nodes the search has counted before them, and at
// least equal_floor nodes, so that the shallowest searches have some.
constexpr std::uint64_t equal_share = 3;
constexpr std::uint64_t equal_floor = 1000;

// The root move now searched is written this often, the first after as long.
constexpr long long current_move_interval_ms = 1000;

// The score of a node that is not searched further, for its side to move:
// the evaluation (made from the other side's view) turned to that side while
// the game goes on, else the result. A mate found by the status (where it
// beats the fifty-move rule) scores by its distance, as one searched does.
int leaf_score(int status, int evaluation, int distance)
{
    if (status == IN_PROGRESS)
        return -evaluation;
    if (status == CHECKMATE)
        return distance - SCORE_MATE;
    if (status == KING_MISSING)
        return -SCORE_KING_CAPTURED;
    if (status == KING_EXPOSED)
        return SCORE_KING_CAPTURED;
    return SCORE_DRAW;
}

// The debug build's self-check of a leaf not made: the status, hash and
// evaluation foretold from the move are those that making it gives.
[[maybe_unused]] bool foretold_truly(board& b, move m, int status, int evaluation)
{
    const std::uint64_t hash = b.hash_after(m);
    b.make(m);
    const bool same = b.get_status(false) == status && b.get_hash() == hash &&
                      (status != IN_PROGRESS || b.evaluate() == evaluation);
    b.unmake();
    return same;
}

// A move whose reply takes the king was no move: it is passed over.
constexpr bool passed_over(int score)
{
    return score == -SCORE_KING_CAPTURED;
}

move scored(move m, int value)
{
    m.value = static_cast<std::int16_t>(value);
    return m;
}

} // namespace

// Every node the search reaches is counted here and, when the game is over
// there or no depth is left, scored as a leaf for its side to move. The node is
// the position on the board, or when foretold the one after the move m, which
// is not made: a child with no depth left needs only its status and
// evaluation, and those are foretold from the move. The distance is the node's.
template <bool foretold>
[[gnu::always_inline]] inline bool search::is_leaf(move m, int depth, int distance, int* score)
{
    if (++nodes >= node_limit) [[unlikely]]
        reach_node_limit();
    int evaluation = 0;
    const int status =
        foretold ? own_board.status_after(m, &evaluation) : own_board.get_status(false);
    assert(!foretold || foretold_truly(own_board, m, status, evaluation));
    if (status == IN_PROGRESS && depth > 0)
        return false;
    if (!foretold && status == IN_PROGRESS)
        evaluation = own_board.evaluate();
    *score = leaf_score(status, evaluation, distance);
    return true;
}

// What the moves searched so far have made of a node: its window (alpha as
// the probe left it, a as the moves since raised it), the best score and the
// move that first reached it.
struct search::node_state {
    int depth, distance;
    int alpha, beta, a;
    int best;
    move result;
    std::uint64_t hash;
    int side;
};

// A node's result carries its best move and its score for the side to move.
// Below the root the moves are pseudo-legal: a move that lets the reply take the
// king scores -SCORE_KING_CAPTURED for the mover and is passed over.
move search::minimax(int depth, int distance, int alpha, int beta)
{
    // A leaf: the game is over, or no depth is left.
    int score;
    if (is_leaf<false>(move{}, depth, distance, &score))
        return scored(move{}, score);
    const std::uint64_t hash = own_board.get_hash();

    // Probe the table. A stored result deep enough answers the node (an exact
    // score, an upper bound at or below alpha, a lower bound at or above beta)
    // or narrows its window; whatever its depth, its move is the hash move.
    // The root is always searched: its stored move only leads the order.
    move hash_move;
    int stored_depth, stored_type;
    if (table_ptr->lookup(hash, &hash_move, &stored_depth, &stored_type) && distance != 0 &&
        stored_depth >= depth) {
        const int stored = hash_move.value;
        if (stored_type == BOUND_EXACT || (stored_type == BOUND_UPPER && stored <= alpha) ||
            (stored_type == BOUND_LOWER && stored >= beta))
            return hash_move;
        if (stored_type == BOUND_UPPER)
            beta = std::min(beta, stored);
        else if (stored_type == BOUND_LOWER)
            alpha = std::max(alpha, stored);
    }

    // The moves in the picker's order, each searched by visit until one cuts
    // the node off or the search stops; a node whose children are leaves
    // scores its quiet moves at once.
    node_state n{
        depth, distance, alpha, beta, alpha, score_none, move{}, hash, own_board.get_whose()};
    move_picker picker(own_board, *history_ptr, *table_ptr, hash_move, distance, depth > 1,
                       node_limit - nodes);
    for (move m; !(m = picker.next()).is_null();)
        if ((distance != 0 || take_root_move(m)) && visit(n, m, picker.delta()))
            break;
    if (picker.leaves_due()) {
        assert(leaves_as_picked(picker, n));
        score_quiet_leaves(picker, n);
    }
    return end_node(n);
}

// A child with depth left is made (from the delta the picker worked out) and
// searched; one with none is a leaf, scored from the move alone. The node is
// done at a cut, or when the search stops after a move that counted.
[[gnu::always_inline]] inline bool search::visit(node_state& n, move m, const move_delta& d)
{
    int s;
    if (n.depth > 1) {
        own_board.make(d);
        s = -minimax(n.depth - 1, n.distance + 1, -n.beta, -n.a).value;
        own_board.unmake();
    } else {
        is_leaf<true>(m, 0, n.distance + 1, &s);
        s = -s;
    }
    return judge(n, m, s) || (!passed_over(s) && must_stop());
}

// The one rule for a move scored: a move whose reply takes the king is passed
// over; one that beats the best so far (strictly: the first of equal scores
// stays) becomes the result; one that reaches beta cuts the node off, and a
// quiet one that cuts becomes the killer of its distance.
[[gnu::always_inline]] inline bool search::judge(node_state& n, move m, int s)
{
    if (passed_over(s))
        return false;
    if (s > n.best) {
        n.result = scored(m, s);
        n.best = s;
        n.a = std::max(n.a, s);
    }
    if (s < n.beta)
        return false;
    if (capture_rank(own_board, m) == 0)
        history_ptr->store_killer(n.distance, m);
    return true;
}

// Most nodes whose children are leaves that reach their quiet moves search
// them all, and a leaf's score comes from its move alone, whatever the order:
// so the moves left (the quiet moves, and castling from the front of the
// list) are scored in generation order without picking, and their order is
// applied afterwards. The first move in the order (the highest value, the
// earliest among equal values) that reaches beta is the one that cuts, and
// the moves after it count as never reached; without one, the first in the
// order of the best score is the one that judge may keep. The values are
// those the picker would have used: a leaf changes no history and no killer.
// The picker holds the moves back only where the node limit cannot be
// reached among them; the stop flags are not read among them.
void search::score_quiet_leaves(const move_picker& picker, node_state& n)
{
    const move_list& list = picker.moves();
    const history& counters = *history_ptr;
    int value[2 * move_list::half];
    int score[2 * move_list::half];
    bool left[2 * move_list::half];
    int cut = -1, top = -1;
    for (int i = 0; i < list.size(); ++i) {
        const move m = list[i];
        left[i] = m != picker.played_first() &&
                  (i >= picker.quiet_front() || capture_rank(own_board, m) == 0);
        if (!left[i])
            continue;
        value[i] = order_value(own_board, m, move{}, counters, n.distance);
        is_leaf<true>(m, 0, n.distance + 1, &score[i]);
        const int s = score[i] = -score[i];
        if (passed_over(s))
            continue;
        if (s >= n.beta && (cut < 0 || value[i] > value[cut]))
            cut = i;
        if (top < 0 || s > score[top] || (s == score[top] && value[i] > value[top]))
            top = i;
    }
    if (cut >= 0)
        for (int i = 0; i < list.size(); ++i)
            if (left[i] && (value[i] < value[cut] || (value[i] == value[cut] && i > cut)))
                --nodes;
    if (const int chosen = cut >= 0 ? cut : top; chosen >= 0)
        judge(n, list[chosen], score[chosen]);
}

// The debug build's check of score_quiet_leaves: the same moves picked one at
// a time and each judged as it comes, as the search's loop does, leave the
// same result, score, killers and node count. Both start from the node as it
// stands, and the node count and the killers are put back after each.
bool search::leaves_as_picked(move_picker& picker, const node_state& n)
{
    const std::uint64_t nodes_before = nodes;
    const move* killers = history_ptr->killers(n.distance);
    const move killers_before[2] = {killers[0], killers[1]};
    node_state at_once = n;
    score_quiet_leaves(picker, at_once);
    const std::uint64_t nodes_at_once = nodes;
    const move killers_at_once[2] = {killers[0], killers[1]};
    history_ptr->set_killers(n.distance, killers_before[0], killers_before[1]);
    nodes = nodes_before;

    node_state plain = n;
    picker.pick_leaves_one_by_one();
    for (move m; !(m = picker.next()).is_null();) {
        int s;
        is_leaf<true>(m, 0, n.distance + 1, &s);
        if (judge(plain, m, -s))
            break;
    }
    const bool same = nodes == nodes_at_once && plain.best == at_once.best &&
                      plain.result == at_once.result &&
                      plain.result.value == at_once.result.value &&
                      killers[0] == killers_at_once[0] && killers[1] == killers_at_once[1];
    history_ptr->set_killers(n.distance, killers_before[0], killers_before[1]);
    nodes = nodes_before;
    return same;
}

// The end of a node searched: no move that keeps the king is mate or
// stalemate; a stopped search stores nothing; else the bound is stored and the
// best move rewarded in the history. A root that searched only some of its
// moves stores no bound: it holds for those moves, not for the position.
move search::end_node(const node_state& n)
{
    if (n.best == score_none)
        return scored(move{}, own_board.check() ? n.distance - SCORE_MATE : SCORE_DRAW);
    if (must_stop())
        return n.result;

    const int type = n.best <= n.alpha ? BOUND_UPPER : n.best < n.beta ? BOUND_EXACT : BOUND_LOWER;
    if (n.distance != 0 || !root.restricted)
        table_ptr->store(n.hash, n.depth, type, n.result);
    history_ptr->store(n.side, n.result, n.depth);
    return n.result;
}

// Zero-width searches around the guess until the bounds meet. A pass that fails
// low proves only upper bounds, so its move is just the first one whose bound
// reached the score; the move returned is that of the last pass that failed
// high, whose lower bound is the converged score.
move search::mtdf(int depth, int guess)
{
    move result = scored(move{}, guess);
    move proven{};
    bool proved = false;
    int upper = SCORE_INFINITE;
    int lower = score_none;
    if (must_stop())
        return result;
    do {
        const int g = result.value;
        const int beta = g == lower ? g + 1 : g;
        root.move_number = 0;
        result = minimax(depth, 0, beta - 1, beta);
        if (result.value < beta) {
            upper = result.value;
        } else {
            lower = result.value;
            proven = result;
            proved = true;
        }
    } while (lower < upper && !must_stop());
    if (proved && lower >= upper)
        return scored(proven, result.value);
    return result;
}

void search::reach_node_limit()
{
    node_limit = UINT64_MAX;
    set_timeout_flag(true);
}

bool search::take_root_move(move m)
{
    if (!root.allows(m) || std::find(root.given.begin(), root.given.end(), m) != root.given.end())
        return false;
    ++root.move_number;
    if (clock_ptr != nullptr && output_ptr != nullptr && output.load(std::memory_order_relaxed)) {
        const long long now = clock_ptr->get_elapsed_ms();
        if (now >= root.next_current_move_ms) {
            root.next_current_move_ms = now + current_move_interval_ms;
            output_ptr->print_current_move(m, root.move_number);
        }
    }
    return true;
}

// One whole search of the own board, on the calling thread. The clock and the
// front end are used only when the search has them. A think sets the alarm
// when it is timed, and plays its move at the end. With several lines asked
// for, each depth searches the root again for each next line, leaving out the
// moves of the lines given; the lines are then written best first, and the
// first is the search's result. Each line's search starts from the score of
// the same line two depths before.
void search::iterate(int status)
{
    own_board.lock();
    // A think's time began with its request, which may have waited for a
    // table change.
    if (clock_ptr != nullptr && status == STATUS_THINK)
        clock_ptr->note_time(searched_since_us);
    else if (clock_ptr != nullptr)
        clock_ptr->note_time();
    // What the history learnt orders the next search of the same game too,
    // at half its weight; a new game starts from nothing, nor anything banked.
    if (game_forgotten.exchange(false, std::memory_order_relaxed)) {
        history_ptr->clear();
        if (clock_ptr != nullptr)
            clock_ptr->clear_bank();
    } else {
        history_ptr->age();
    }
    const int side = own_board.get_whose();
    const bool clocked =
        status == STATUS_THINK && clock_ptr != nullptr && timed.load(std::memory_order_relaxed);
    move_budget budget;
    if (clocked) {
        budget = clock_ptr->get_budget(side);
        clock_ptr->set_alarm_csecs(budget.share - csecs_after(clock_ptr->get_elapsed_ms()));
    }
    table_ptr->new_search();
    nodes = 0;
    const std::uint64_t limit = node_limit_asked.load(std::memory_order_relaxed);
    node_limit = limit > 0 ? limit : UINT64_MAX;
    root.next_current_move_ms = current_move_interval_ms;
    best = move{};
    completed_depth = 0;

    // The root moves this search may play, and how many lines it gives.
    move_list legal;
    own_board.generate(legal, true, false);
    root.allowed.clear();
    root.given.clear();
    {
        std::lock_guard<std::mutex> hold(requests_mutex);
        for (move m : root_moves_asked)
            if (std::find(legal.begin(), legal.end(), m) != legal.end() &&
                std::find(root.allowed.begin(), root.allowed.end(), m) == root.allowed.end())
                root.allowed.push_back(m);
    }
    const int moves = root.allowed.empty() ? legal.size() : static_cast<int>(root.allowed.size());
    const int line_count =
        std::clamp(std::min(lines.load(std::memory_order_relaxed), moves), 1, MAX_LINES);
    // One of the root moves as good as the best is played, chosen after the
    // last depth when the search stops only at its depth limit, else after
    // every depth: the clock, a node limit or the interface (a ponder) may end
    // it at any.
    const bool varied =
        variety.load(std::memory_order_relaxed) && line_count == 1 && status != STATUS_PONDER;
    const bool may_end_sooner = status != STATUS_THINK || limit > 0 ||
                                (clock_ptr != nullptr && timed.load(std::memory_order_relaxed));
    const int depth_limit = std::max(depth.load(std::memory_order_relaxed), 1);

    // [depth % 2][line]: the result of the last depth of the same parity.
    move guess[2][MAX_LINES] = {};
    // The time at which the depth before the last completed, and whether the
    // alarm has been moved out to the bound.
    long long before_ms = 0;
    bool stretched = false;

    for (int d = 1; d <= depth_limit; ++d) {
        root.given.clear();
        bool stopped = false;
        for (int i = 0; i < line_count && !stopped; ++i) {
            root.restricted = !root.allowed.empty() || i > 0;
            guess[d % 2][i] = mtdf(d, guess[d % 2][i].value);
            const move r = guess[d % 2][i];
            stopped = must_stop() || r.is_null();
            if (!stopped) {
                root.found[i].best = r;
                read_line(r, root.found[i].variation);
                root.given.push_back(r);
            }
        }
        root.given.clear();
        root.restricted = false;
        if (stopped)
            break;
        const bool last = d == max_iteration_depth || d >= depth_limit;
        if (varied && (last || may_end_sooner)) {
            const move chosen = pick_among_equals(d, root.found[0].best, legal,
                                                  std::max(nodes / equal_share, equal_floor));
            if (chosen != root.found[0].best) {
                root.found[0].best = chosen;
                read_line(chosen, root.found[0].variation);
            }
        }
        // Best first, the earlier line first between equal scores.
        for (int i = 1; i < line_count; ++i)
            for (int j = i; j > 0 && root.found[j - 1].best.value < root.found[j].best.value; --j)
                std::swap(root.found[j - 1], root.found[j]);
        best = root.found[0].best;
        variation = root.found[0].variation;
        completed_depth = d;
        completed_lines = line_count;
        set_hint(status);
        const bool shown = output.load(std::memory_order_relaxed) || status == STATUS_ANALYZE;
        if (shown && output_ptr != nullptr) {
            const long long elapsed = clock_ptr != nullptr ? clock_ptr->get_spent_ms() : 0;
            const int hashfull = table_ptr->hashfull();
            for (int i = 0; i < line_count; ++i)
                output_ptr->print_output({d, i + 1, line_count, root.found[i].best.value, elapsed,
                                          nodes, hashfull, root.found[i].variation, status,
                                          acted_request});
        }
        if (std::abs(best.value) > SCORE_MATE_FOUND)
            break;
        if (d == 2) {
            set_depth_flag(true);
        } else if (d == max_iteration_depth) {
            set_timeout_flag(true);
            break;
        }
        if (clocked) {
            const long long now = clock_ptr->get_elapsed_ms();
            const int cap = std::min(depth.load(std::memory_order_relaxed), max_iteration_depth);
            if (d >= 2 && !pace(budget, now, before_ms, cap - d, &stretched))
                break;
            before_ms = now;
        }
    }
    own_board.unlock();

    if (clocked)
        clock_ptr->settle_move(side, budget, csecs_after(clock_ptr->get_elapsed_ms()));
    if (status == STATUS_THINK)
        play_result();
}

// The best move's score is the depth's, and another root move scores as well
// when its reply fails low on a zero-width window at minus that score. The
// root moves are taken in an order shuffled at random, and the first of them
// that scores as well as the best is played: each of the equal moves comes
// first with the same chance, the best move needs no test, and the first move
// found equal ends the walk. The tests leave no trace: the table takes their
// stores as a trial, undone after them, and the history and killers are put
// back, so the next depths search as they would have without them. They end at
// a stop, or once they have counted the budget's nodes: the node limit,
// lowered to the budget for them, stops the search, and that stop is taken
// back unless another came meanwhile. A walk cut short plays the best move.
move search::pick_among_equals(int depth, move best, const move_list& given, std::uint64_t budget)
{
    equal_candidates.clear();
    for (const move m : given)
        if (root.allows(m))
            equal_candidates.push_back(m);
    for (std::size_t i = equal_candidates.size(); i > 1; --i)
        std::swap(equal_candidates[i - 1], equal_candidates[random_below(i)]);

    std::uint64_t requests = 0;
    const bool stop_clear = read_stop_requests(&requests);
    const std::uint64_t own_limit = node_limit;
    const bool budgeted = stop_clear && nodes + budget < own_limit;
    if (budgeted)
        node_limit = nodes + budget;
    saved_history->copy_from(*history_ptr);
    table_ptr->begin_trial();

    const int score = best.value;
    move chosen = best;
    for (const move m : equal_candidates) {
        if (m == best)
            break;
        own_board.make(m);
        const int s = -minimax(depth - 1, 1, -score, 1 - score).value;
        own_board.unmake();
        if (must_stop() || (budgeted && node_limit == UINT64_MAX))
            break;
        if (s >= score) {
            chosen = scored(m, score);
            break;
        }
    }

    table_ptr->end_trial();
    history_ptr->copy_from(*saved_history);
    if (budgeted && node_limit == UINT64_MAX) {
        withdraw_stop_request(requests + 1);
        node_limit = own_limit;
    } else if (node_limit != UINT64_MAX) {
        node_limit = own_limit;
    }
    return chosen;
}

// The alarm sounds at the share unless the depths left to the cap are
// expected within the bound; then it is moved out to the bound, and back to
// the share as soon as they are not. False when the search is to stop now.
bool search::pace(const move_budget& budget, long long now_ms, long long before_ms, int depths_left,
                  bool* stretched)
{
    switch (plan_depth(budget, now_ms, before_ms, depths_left)) {
    case depth_plan::to_the_cap:
        if (!*stretched)
            *stretched = clock_ptr->move_alarm(budget.bound - csecs_after(now_ms));
        return true;
    case depth_plan::within_share:
        if (*stretched)
            clock_ptr->move_alarm(budget.share - csecs_after(now_ms));
        *stretched = false;
        return true;
    case depth_plan::stop:
        break;
    }
    return false;
}

// The first move, then the stored moves while they lead on through a game that
// goes on, up to the depth limit. The root's stored move is not used: the last
// pass may have failed low there and stored a move other than the proven best.
// Below the root the moves are only pseudo-legal, and a move that exposes the
// king is found out only when the reply is searched, never at the last ply: a
// stored move may leave its own king in check, so the line stops at the first
// move that is not legal in the position reached.
void search::read_line(move first, std::vector<move>& line)
{
    line.clear();
    const int limit = std::max(depth.load(std::memory_order_relaxed), 1);
    int made = 0;
    for (;;) {
        move m = first;
        if (made > 0)
            table_ptr->probe(own_board.get_hash(), 0, BOUND_EXACT, &m);
        if (m.is_null() || own_board.get_status(true) != IN_PROGRESS)
            break;
        move_list legal;
        own_board.generate(legal, true, false);
        if (std::find(legal.begin(), legal.end(), m) == legal.end())
            break;
        line.push_back(m);
        own_board.make(m);
        ++made;
        if (static_cast<int>(line.size()) >= limit)
            break;
    }
    for (; made > 0; --made)
        own_board.unmake();
}

// The hint is the reply expected to the best move, or when pondering the move
// expected of the opponent.
void search::set_hint(int status)
{
    move h{};
    if ((status == STATUS_THINK || status == STATUS_ANALYZE) && variation.size() >= 2)
        h = variation[1];
    if (status == STATUS_PONDER && !variation.empty())
        h = variation[0];
    // A search whose request has been replaced may be about a game that is gone.
    // The depth is written after this: a turn into a think from here on comes
    // before it.
    mutex_lock(&search_mutex);
    if (acted_request == request_number)
        hint.store(h, std::memory_order_relaxed);
    turned_unreported = false;
    mutex_unlock(&search_mutex);
}
