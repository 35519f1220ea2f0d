// SPDX-License-Identifier: GPL-3.0-or-later
// The search: negamax alpha-beta with a memory of bounds, driven by MTD(f) under
// iterative deepening, on a worker thread that sleeps until the front end hands
// it a request. Also the status word and the two stop flags through which the
// front end, the alarm and the search itself end a running search, and the
// interface through which the search writes to whichever front end runs.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board.h"
#include "clock.h"
#include "thread.h"

class table;
class history;
class move_picker;

// Search status values.
constexpr int STATUS_IDLE = 0;
constexpr int STATUS_THINK = 1;
constexpr int STATUS_PONDER = 2;
constexpr int STATUS_QUIT = 3;
// Searches without a clock and plays no move: thinking lines after every depth,
// whatever the output setting, and at the depth limit it waits, using no CPU,
// until it is told to stop or turned into a think. Its best move and the reply
// expected to it stay readable once it has stopped.
constexpr int STATUS_ANALYZE = 4;

// The depth limit of a new game, until "sd" sets another: deeper than any
// engine's cap, which then decides.
constexpr int DEFAULT_DEPTH = 16;

// The most principal variations a search gives at each depth (MultiPV).
constexpr int MAX_LINES = 64;

// The iteration depth after which every search stops: the one setting in which
// the four engines differ, defined by the translation unit built once per engine.
extern const int max_iteration_depth;

// The engine's name and version.
constexpr const char* ENGINE_NAME = "Tarnwick 0.0";
// The name with the build, as both protocols give it, so that an interface's
// titles and game records tell the four engines apart: "Tarnwick 0.0 d6".
inline std::string engine_name()
{
    return std::string(ENGINE_NAME) + " d" + std::to_string(max_iteration_depth);
}

// Stop request: a running search stops once depth_flag is set as well.
extern std::atomic<bool> timeout_flag;
// Set when the current search has completed depth 2.
extern std::atomic<bool> depth_flag;

inline bool must_stop()
{
    return timeout_flag.load(std::memory_order_relaxed) &&
           depth_flag.load(std::memory_order_relaxed);
}

// Sets a stop flag under its mutex.
void set_timeout_flag(bool value);
void set_depth_flag(bool value);
// The stop requests made so far (every setting of timeout_flag counts one),
// and whether timeout_flag is clear.
bool read_stop_requests(std::uint64_t* count);
// Clears timeout_flag when the requests made are this many: the last was the
// caller's own, and it takes it back.
void withdraw_stop_request(std::uint64_t count);

// One principal variation of a depth searched. The score is in the search's
// points, for the side to move at the search's root; the time is since the
// search began (a think's since its request), or for a depth written again at
// a move played after a turn into a think, since the turn: in milliseconds
// rounded up (at least 1 with a clock, 0 without).
struct search_report {
    int depth;
    int line;  // 1 for the best move's, up to lines
    int lines; // the variations given at this depth, best first
    int score;
    long long elapsed_ms;
    std::uint64_t nodes;
    int hashfull; // per mille of the table stored by this search
    const std::vector<move>& variation;
    int status;            // of the search: STATUS_THINK, STATUS_PONDER or STATUS_ANALYZE
    std::uint64_t request; // the number of the request searched (search::next_request)
};

// What the search writes through: the front end that runs implements it. The
// calls come on the search thread.
class search_output
{
  public:
    virtual ~search_output() = default;
    // After each depth, once for each of its lines, best first.
    virtual void print_output(const search_report& report) = 0;
    // The move of a thinking search (null when it found none) and the reply it
    // expects (null when there is none), found for the front end's game board
    // as it stood at board_version.
    virtual void print_result(move best, move reply, std::uint64_t board_version) = 0;
    // The root move now searched and its number in the root's order, about
    // once a second after the first.
    virtual void print_current_move(move, int) {}
    // What the search could not do for the front end: a table size refused.
    virtual void print_note(const std::string&) {}
};

class search
{
  public:
    search(table* t, history* h, chess_clock* c, search_output* x);
    ~search();
    search(const search&) = delete;
    search& operator=(const search&) = delete;

    // Best move and score of the own board's position at a fixed depth.
    move minimax(int depth, int distance, int alpha, int beta);
    move mtdf(int depth, int guess);
    // One whole search of the own board. Runs on the calling thread.
    void iterate(int status);

    // Front-end controls.
    void change(int status, const board& front);
    void change(int status, const board& front, std::uint64_t board_version);
    static unsigned long start(void* self);
    static void handle();
    void move_now() const;
    // The status last requested.
    int get_status_word() const;
    move get_hint() const { return hint.load(std::memory_order_relaxed); }
    // Forgets the game that is gone ("new", "setboard", a new UCI game): the
    // hint at once (a search taken up before the last request sets none after
    // this), the history counts and killer moves as the next search begins.
    void forget_game();
    void* get_thread() const { return search_thread; }
    void set_depth(int d) { depth.store(d, std::memory_order_relaxed); }
    void set_output(bool on) { output.store(on, std::memory_order_relaxed); }
    bool get_output() const { return output.load(std::memory_order_relaxed); }
    // The hint after a move that no search found (the book's): the reply the
    // book expects, or none; the next search sets its own.
    void set_book_hint(move m);
    // Whether a think sets the alarm from the clock's share; without it the
    // think ends at the depth limit (or when told to stop). Read as each think begins.
    void set_timed(bool on) { timed.store(on, std::memory_order_relaxed); }
    int get_depth() const { return depth.load(std::memory_order_relaxed); }
    // The principal variations of each depth (1 to MAX_LINES; fewer when the
    // root has fewer moves): the best move's, then the best of the moves not
    // yet given, and so on. Read as each search begins.
    void set_lines(int count) { lines.store(count, std::memory_order_relaxed); }
    // A search ends, as at a stop, once it has counted this many nodes; 0 for
    // no limit. Read as each search begins.
    void set_node_limit(std::uint64_t count)
    {
        node_limit_asked.store(count, std::memory_order_relaxed);
    }
    // Whether a search that gives one line plays, of the root moves that score
    // as well as the best at each depth, one at random; a ponder search, which
    // plays no move of its own, never does. Read as each search begins.
    void set_variety(bool on) { variety.store(on, std::memory_order_relaxed); }
    // The root moves the next searches may play; empty for all. Moves not
    // legal at the root are never searched.
    void set_root_moves(const std::vector<move>& moves);
    // The transposition table in a block of this size, emptied; or only
    // emptied, with the history and killers. The worker makes the change while
    // no search runs, so that neither a move's time nor the commands after it
    // pay for it: at once when idle; a search without a clock (a ponder, an
    // analysis, also one waiting at its depth limit) stops, and once the change
    // is made it starts again; a think on the clock plays its move first. A
    // size that cannot be had leaves the table as it was, with a note through
    // print_note.
    void resize_table(int megabytes);
    void clear_tables();
    // Blocks until no table change is asked for or being made, other than one
    // that waits for a think's move. Main thread only.
    void wait_table_settled();
    // The number the next request (change) gets; a search's lines carry the
    // number of the request it searches. Requests are numbered in the order
    // the calls of change make them.
    std::uint64_t next_request() const;
    // Blocks until no request to think is pending or being searched, its move
    // played or dropped: the engine then idles or ponders. Main thread only.
    void wait_until_settled();
    // Tells a thinking search to stop, then waits as wait_until_settled does.
    void stop_thinking();
    // A request to think about the game board at this version is pending or
    // being searched: its move is still to come.
    bool is_thinking_on(std::uint64_t board_version) const;
    // Blocks until the worker has taken up a pending request to think, so that
    // a request made next cannot replace it unseen.
    void wait_think_taken_up();
    // Tells a search until told (STATUS_ANALYZE) to stop once depth 2 is done,
    // also one not yet taken up, and waits until the worker is done with it:
    // get_best and get_hint are then its result. Main thread only.
    void stop_analysis();
    // Turns a search until told, pending or running, into a think on the clock
    // from now: the alarm is set at once, and the search plays its move (through
    // print_result) when it ends, at once if it was waiting at its depth limit.
    // A search that wrote no depth since the turn writes its last depth's best
    // line again before the move, its time counted from the turn. False, with
    // nothing changed, when no such search is outstanding.
    bool turn_to_think();

    // Readings for tests and tools.
    board& get_board() { return own_board; }
    move get_best() const { return best; }
    std::uint64_t get_nodes() const { return nodes; }
    int get_completed_depth() const { return completed_depth; }
    const std::vector<move>& get_variation() const { return variation; }

  private:
    template <bool foretold> bool is_leaf(move m, int depth, int distance, int* score);
    // The node limit reached: the search is told to stop.
    void reach_node_limit();
    // Whether the root searches this move, with the lines already given at
    // this depth and the moves the request allows; the move is then counted
    // and, when it is time, written as the one now searched.
    bool take_root_move(move m);
    // The best move of a depth just completed, or one at random of the root
    // moves (of those given) that score as well as it at that depth.
    move pick_among_equals(int depth, move best, const move_list& given, std::uint64_t budget);
    // The line from its first move on through the stored moves, into line.
    void read_line(move first, std::vector<move>& line);
    // The hint from the best line, for a search of this status.
    void set_hint(int status);
    // The table changes asked for by the front end. Worker only, while no search runs.
    void apply_table_requests();
    // A table change has been asked for: it is made now unless a think on the
    // clock is outstanding, and a search without a clock is told to stop for it.
    void ask_table_change();
    // A table change is asked for that waits for no think: the worker makes it
    // before anything else. With search_mutex held.
    bool table_change_due() const;
    // Makes the table changes, with search_mutex held, which it lets go
    // meanwhile. True when the request searched before is to be searched again:
    // a search without a clock, neither told to stop nor replaced.
    bool make_table_changes();
    // The stop flags as a search taken up (or taken up again) begins. With
    // search_mutex held.
    void clear_stop_flags();
    // What the moves searched so far have made of a node (search.cpp).
    struct node_state;
    // Searches one move of the node: true when the node is done.
    bool visit(node_state& n, move m, const move_delta& d);
    // What a move's score does to its node: true at a cut.
    bool judge(node_state& n, move m, int score);
    // The quiet leaves the picker held back, scored at once as picking them
    // one by one would score them.
    void score_quiet_leaves(const move_picker& picker, node_state& n);
    bool leaves_as_picked(move_picker& picker, const node_state& n);
    move end_node(const node_state& n);
    void run_worker();
    // After a search until told has searched: waits until it is told to stop,
    // turned into a think, or stopped for a table change. True when it was
    // turned and plays its move.
    bool wait_until_told();
    // A search turned into a think that wrote no depth since the turn: the best
    // line of its last depth again, its time since the turn.
    void report_last_depth_if_unreported();
    // The end of a think: the alarm cancelled, the move handed to the front end.
    void play_result();
    // The stop decision of a timed think after a depth short of the cap.
    bool pace(const move_budget& budget, long long now_ms, long long before_ms, int depths_left,
              bool* stretched);

    std::vector<move> variation;
    std::atomic<move> hint;
    std::atomic<int> depth;
    std::atomic<int> lines{1};
    std::atomic<std::uint64_t> node_limit_asked{0};
    std::uint64_t nodes = 0;
    // The node count at which this search stops: none when unlimited.
    std::uint64_t node_limit = UINT64_MAX;

    // The root of the search under way, and its lines (MultiPV).
    struct root_state {
        // The root moves the request allows (all when empty), and those of
        // this depth's lines already given, which the next line leaves out.
        std::vector<move> allowed;
        std::vector<move> given;
        bool allows(move m) const
        {
            return allowed.empty() || std::find(allowed.begin(), allowed.end(), m) != allowed.end();
        }
        // Some root moves are left out: the root's bound holds for the rest only.
        bool restricted = false;
        // The root moves taken by this pass, and when the next is written.
        int move_number = 0;
        long long next_current_move_ms = 0;
        // The lines of the depth under way, best first once it is done.
        struct line {
            move best;
            std::vector<move> variation;
        };
        line found[MAX_LINES];
    };
    root_state root;
    // The root moves tested for being equal to the best, and the history as
    // it was before the tests.
    std::vector<move> equal_candidates;
    std::unique_ptr<history> saved_history;

    // What the front end asked of the next searches and the table, guarded by
    // requests_mutex: the worker takes it as a search begins, or as it makes
    // the table changes.
    std::mutex requests_mutex;
    std::vector<move> root_moves_asked;
    int table_megabytes_asked = 0; // 0: no new size
    bool table_clear_asked = false;
    std::atomic<bool> output;
    std::atomic<bool> timed;
    std::atomic<bool> variety{false};
    // Set by forget_game, taken by the next search: the worker alone touches
    // the history table.
    std::atomic<bool> game_forgotten{true};
    board own_board;
    table* table_ptr;
    history* history_ptr;
    chess_clock* clock_ptr;
    search_output* output_ptr;

    move best{};
    int completed_depth = 0;
    int completed_lines = 1;            // the lines given at completed_depth
    std::uint64_t searched_version = 0; // board_version of the request being searched
    // When the move's time began for the request being searched: the clock time
    // of its request, or of the turn into a think.
    long long searched_since_us = 0;

    // The request word, guarded by search_mutex. Every request gets a new number,
    // so the worker takes up each one, even one for the status it last acted on.
    mutable void* search_mutex;
    cond_t search_cond; // the worker waits here for a new request
    cond_t settle_cond; // the front end waits here for a think to end
    int search_status = STATUS_IDLE;
    std::uint64_t request_number = 0;
    std::uint64_t request_version = 0;
    int request_side = WHITE;  // the side to move of the request's board
    int searched_side = WHITE; // that of the request being searched
    std::uint64_t acted_request = 0;
    long long request_since_us = 0; // when the request was made, or turned into a think
    // A turned search has written no depth since the turn.
    bool turned_unreported = false;
    // Table changes asked for and made, counted; and whether the worker is
    // making them now.
    std::uint64_t table_asks = 0;
    std::uint64_t table_made = 0;
    bool table_changing = false;
    // The number of the think on the clock that was outstanding when a table
    // change was last asked for (0 for none): the change waits for its move.
    std::uint64_t table_after_think = 0;
    // The request whose think last handed its move to the front end.
    std::uint64_t played_request = 0;
    // The request taken up stopped for a table change and is searched again
    // once it is made.
    bool search_held = false;
    bool busy_thinking = false;
    bool busy_analyzing = false; // a search until told is being searched or waits
    // The request that "?" or stop_analysis asked to stop, even before the
    // worker took it up.
    mutable std::uint64_t move_now_request = 0;
    // Calls of change between their stop request and their new request: a
    // search taken up meanwhile starts with its stop request already made.
    int changes_in_progress = 0;
    bool worker_ended = false; // the worker took up a quit request and has ended
    void* search_thread;
};
