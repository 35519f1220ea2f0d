// SPDX-License-Identifier: GPL-3.0-or-later
// The search proper: negamax alpha-beta with a memory of bounds, MTD(f) over it,
// iterative deepening over that, and the principal variation read back out of
// the transposition table after each depth.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "clock.h"
#include "search.h"
#include "table.h"

namespace
{

// A score that has not been beaten yet; also the initial window edges.
constexpr int score_none = -SCORE_INFINITE;

// The moves of a node in the order of a stable sort by value, highest first,
// handed out one at a time. Each key is the value with the generation index
// below it, so no two keys are equal and the largest key left is always the
// stable sort's next move. Most nodes cut off within the first moves, so each
// move is picked when it is needed, by the largest key of the whole list (a
// search for a maximum that the compiler turns into vector code); a key picked
// is replaced by one below every other, and its move is found by its index.
class move_order
{
  public:
    explicit move_order(const move_list& list) : list(list), count(list.size())
    {
        for (int i = count; i < padded(count); ++i)
            keys[i] = picked_key;
    }

    // The largest key is kept as the values are set: it is the first move.
    void set_value(int i, int value)
    {
        keys[i] = key(i, value);
        first = std::max(first, keys[i]);
    }
    // Gives one move another value, once all are set.
    void reset_value(int i, int value)
    {
        const bool was_first = keys[i] == first;
        keys[i] = key(i, value);
        if (was_first && keys[i] < first) {
            first = picked_key;
            for (int k = 0; k < padded(count); ++k)
                first = std::max(first, keys[k]);
        } else {
            first = std::max(first, keys[i]);
        }
    }
    int size() const { return count; }

    // The n-th move of the order, n below size(); the values are all set.
    move get(int n)
    {
        for (; picked <= n; ++picked) {
            int top = picked == 0 ? first : picked_key;
            if (picked > 0)
                for (int i = 0; i < padded(count); ++i)
                    top = std::max(top, keys[i]);
            const int index = capacity - 1 - (top & (capacity - 1));
            keys[index] = picked_key;
            order[picked] = static_cast<std::int16_t>(index);
        }
        return list[order[n]];
    }

  private:
    static constexpr int capacity = 2 * move_list::half;
    static_assert((capacity & (capacity - 1)) == 0);
    static constexpr int picked_key = std::numeric_limits<int>::min();
    static constexpr int key(int i, int value)
    {
        return static_cast<std::int16_t>(value) * capacity + (capacity - 1 - i);
    }
    // The scan runs over whole groups of four keys.
    static constexpr int padded(int n) { return (n + 3) & ~3; }

    const move_list& list;
    int count;
    int picked = 0;               // order[0 .. picked - 1] are known
    int first = picked_key;       // the largest key set
    int keys[capacity];           // [generation index]
    std::int16_t order[capacity]; // [place in the order]: generation index
};

// The score of a node that is not searched further, for its side to move:
// the evaluation (made from the other side's view) turned to that side while
// the game goes on, else the result.
int leaf_score(int status, int evaluation)
{
    if (status == IN_PROGRESS)
        return -evaluation;
    if (status == KING_MISSING)
        return -SCORE_KING_CAPTURED;
    return SCORE_DRAW;
}

move scored(move m, int value)
{
    m.value = static_cast<std::int16_t>(value);
    return m;
}

} // namespace

// A node's result carries its best move and its score for the side to move.
// Below the root the moves are pseudo-legal: a move that lets the reply take the
// king scores -SCORE_KING_CAPTURED for the mover and is passed over.
move search::minimax(int depth, int distance, int alpha, int beta)
{
    const int side = own_board.get_whose();
    const std::uint64_t hash = own_board.get_hash();
    const int status = own_board.get_status(false);
    ++nodes;

    if (status != IN_PROGRESS || depth <= 0)
        return scored(move{}, leaf_score(status, status == IN_PROGRESS ? own_board.evaluate() : 0));

    // A stored result deep enough answers the node (an exact score, an upper
    // bound at or below alpha, a lower bound at or above beta) or narrows its
    // window; whatever its depth, its move is the hash move for the ordering.
    move result{};
    int stored_depth, stored_type;
    if (distance != 0 && table_ptr->lookup(hash, &result, &stored_depth, &stored_type) &&
        stored_depth >= depth) {
        if (stored_type == BOUND_EXACT)
            return result;
        if (stored_type == BOUND_UPPER) {
            if (result.value <= alpha)
                return result;
            beta = std::min(beta, static_cast<int>(result.value));
        } else if (stored_type == BOUND_LOWER) {
            if (result.value >= beta)
                return result;
            alpha = std::max(alpha, static_cast<int>(result.value));
        }
    }
    const move hash_move = result;
    // Children with depth left read the table: the slot of the hash move's
    // position is fetched while the moves are generated, each next move's
    // while the one before it is searched.
    const bool children_read_table = depth > 1;
    if (children_read_table && !hash_move.is_null())
        table_ptr->prefetch(own_board.hash_after(hash_move));

    move_list list;
    own_board.generate(list, distance == 0, false);
    move_order order(list);
    const history& counters = *history_ptr;
    for (int i = 0; i < order.size(); ++i)
        order.set_value(i, counters.probe(side, list[i]));
    if (!hash_move.is_null())
        for (int i = 0; i < order.size(); ++i)
            if (list[i] == hash_move) {
                order.reset_value(i, SCORE_HASH_MOVE);
                break;
            }

    int best = score_none;
    int a = alpha;
    for (int n = 0; n < order.size(); ++n) {
        const move m = order.get(n);
        if (children_read_table && n + 1 < order.size())
            table_ptr->prefetch(own_board.hash_after(order.get(n + 1)));
        // A child with no depth left is scored here, as its own call would
        // score it, from the position the move would give: it is not made.
        int s;
        if (depth > 1) {
            own_board.make(m);
            s = -minimax(depth - 1, distance + 1, -beta, -a).value;
            own_board.unmake();
        } else {
            ++nodes;
            int evaluation = 0;
            const int child_status = own_board.status_after(m, &evaluation);
            s = -scored(move{}, leaf_score(child_status, evaluation)).value;
        }
        if (s == -SCORE_KING_CAPTURED)
            continue;
        if (s > best) {
            result = scored(m, s);
            best = s;
            a = std::max(a, s);
        }
        if (s >= beta || must_stop())
            break;
    }

    if (best == score_none)
        return scored(move{}, own_board.check() ? distance - SCORE_MATE : SCORE_DRAW);
    if (must_stop())
        return result;

    const int type = best <= alpha ? BOUND_UPPER : best < beta ? BOUND_EXACT : BOUND_LOWER;
    table_ptr->store(hash, depth, type, result);
    history_ptr->store(side, result, depth);
    return result;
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

// One whole search of the own board, on the calling thread. The clock and the
// front end are used only when the search has them. A think sets the alarm
// when it is timed, and plays its move at the end.
void search::iterate(int status)
{
    own_board.lock();
    if (clock_ptr != nullptr)
        clock_ptr->note_time();
    if (status == STATUS_THINK && clock_ptr != nullptr && timed.load(std::memory_order_relaxed))
        clock_ptr->set_alarm(own_board.get_whose());
    if (status == STATUS_THINK || status == STATUS_ANALYZE)
        history_ptr->clear();
    nodes = 0;
    best = move{};
    completed_depth = 0;
    // [depth % 2]: the result of the last depth of the same parity.
    move guess[2] = {move{}, move{}};

    for (int d = 1; d <= std::max(depth.load(std::memory_order_relaxed), 1); ++d) {
        guess[d % 2] = mtdf(d, guess[d % 2].value);
        const move r = guess[d % 2];
        if (must_stop() || r.is_null())
            break;
        best = r;
        completed_depth = d;
        extract(status);
        const bool shown = output.load(std::memory_order_relaxed) || status == STATUS_ANALYZE;
        if (shown && output_ptr != nullptr)
            output_ptr->print_output(d, best.value,
                                     clock_ptr != nullptr ? clock_ptr->get_elapsed_ms() : 0, nodes,
                                     variation);
        if (std::abs(best.value) > SCORE_MATE_FOUND)
            break;
        if (d == 2) {
            set_depth_flag(true);
        } else if (d == max_iteration_depth) {
            set_timeout_flag(true);
            break;
        }
    }
    own_board.unlock();

    if (status == STATUS_THINK)
        play_result();
}

// The best move, then the stored moves while they lead on through a game that
// goes on, up to the depth limit; then sets the hint from the line found. The
// root's stored move is not used: the last pass may have failed low there and
// stored a move other than the proven best. Below the root the moves are only
// pseudo-legal, and a move that exposes the king is found out only when the
// reply is searched, never at the last ply: a stored move may leave its own
// king in check, so the line stops at the first move that is not legal in the
// position reached.
void search::extract(int status)
{
    variation.clear();
    const int limit = std::max(depth.load(std::memory_order_relaxed), 1);
    int made = 0;
    for (;;) {
        move m = best;
        if (made > 0)
            table_ptr->probe(own_board.get_hash(), 0, BOUND_EXACT, &m);
        if (m.is_null() || own_board.get_status(true) != IN_PROGRESS)
            break;
        move_list legal;
        own_board.generate(legal, true, false);
        if (std::find(legal.begin(), legal.end(), m) == legal.end())
            break;
        variation.push_back(m);
        own_board.make(m);
        ++made;
        if (static_cast<int>(variation.size()) >= limit)
            break;
    }
    for (; made > 0; --made)
        own_board.unmake();

    move h{};
    if ((status == STATUS_THINK || status == STATUS_ANALYZE) && variation.size() >= 2)
        h = variation[1];
    if (status == STATUS_PONDER && !variation.empty())
        h = variation[0];
    // A search whose request has been replaced may be about a game that is gone.
    mutex_lock(&search_mutex);
    if (acted_request == request_number)
        hint.store(h, std::memory_order_relaxed);
    mutex_unlock(&search_mutex);
}
