// SPDX-License-Identifier: GPL-3.0-or-later
// The search worker and its controls: the request word the front end writes,
// the stop flags the front end, the alarm and the search itself set, and the
// construction and teardown of the search object.
#include <algorithm>
#include <cassert>

#include "clock.h"
#include "search.h"
#include "table.h"
#include "thread.h"

std::atomic<bool> timeout_flag{false};
std::atomic<bool> depth_flag{false};

namespace
{

void* timeout_mutex = nullptr;
void* depth_mutex = nullptr;
std::uint64_t stop_requests = 0; // guarded by timeout_mutex

// True on the worker thread, which must never wait for its own search to end.
thread_local bool on_worker = false;

} // namespace

void set_timeout_flag(bool value)
{
    mutex_lock(&timeout_mutex);
    if (value)
        ++stop_requests;
    timeout_flag.store(value, std::memory_order_relaxed);
    mutex_unlock(&timeout_mutex);
}

bool read_stop_requests(std::uint64_t* count)
{
    mutex_lock(&timeout_mutex);
    *count = stop_requests;
    const bool clear = !timeout_flag.load(std::memory_order_relaxed);
    mutex_unlock(&timeout_mutex);
    return clear;
}

void withdraw_stop_request(std::uint64_t count)
{
    mutex_lock(&timeout_mutex);
    if (stop_requests == count)
        timeout_flag.store(false, std::memory_order_relaxed);
    mutex_unlock(&timeout_mutex);
}

void set_depth_flag(bool value)
{
    mutex_lock(&depth_mutex);
    depth_flag.store(value, std::memory_order_relaxed);
    mutex_unlock(&depth_mutex);
}

search::search(table* t, history* h, chess_clock* c, search_output* x)
    : hint(move{}), depth(DEFAULT_DEPTH), output(false), timed(true), table_ptr(t), history_ptr(h),
      clock_ptr(c), output_ptr(x)
{
    variation.reserve(64);
    for (root_state::line& l : root.found)
        l.variation.reserve(64);
    root.allowed.reserve(move_list::half);
    root.given.reserve(MAX_LINES);
    equal_candidates.reserve(move_list::half);
    saved_history = std::make_unique<history>();
    if (timeout_mutex == nullptr) {
        mutex_create(&timeout_mutex);
        mutex_create(&depth_mutex);
    }
    if (clock_ptr != nullptr)
        clock_ptr->set_callback(&search::handle);
    mutex_create(&search_mutex);
    cond_create(&search_cond, nullptr);
    cond_create(&settle_cond, nullptr);
    thread_create(&search_thread, &search::start, this);
}

// The front end ends the worker with a quit request and waits for it; a search
// destroyed without that (in tests and tools) ends its worker itself.
search::~search()
{
    mutex_lock(&search_mutex);
    bool ended = worker_ended;
    mutex_unlock(&search_mutex);
    if (!ended) {
        change(STATUS_QUIT, own_board);
        thread_wait(&search_thread);
    }
    cond_destroy(&settle_cond);
    cond_destroy(&search_cond);
    mutex_destroy(&search_mutex);
}

void search::change(int status, const board& front)
{
    change(status, front, 0);
}

// Stops a running search and hands the worker a new request. For think and
// ponder the front board is copied in under the own board's lock, which a
// running search holds from start to end, so the copy waits for it to stop.
void search::change(int status, const board& front, std::uint64_t board_version)
{
    mutex_lock(&search_mutex);
    ++changes_in_progress;
    set_timeout_flag(true);
    mutex_unlock(&search_mutex);
    if (status == STATUS_THINK || status == STATUS_PONDER || status == STATUS_ANALYZE) {
        own_board.lock();
        own_board = front;
        own_board.unlock();
    }
    mutex_lock(&search_mutex);
    --changes_in_progress;
    search_status = status;
    request_version = board_version;
    request_side = front.get_whose();
    request_since_us = clock_us();
    ++request_number;
    set_timeout_flag(true);
    cond_signal(&search_cond);
    mutex_unlock(&search_mutex);
}

unsigned long search::start(void* self)
{
    on_worker = true;
    static_cast<search*>(self)->run_worker();
    thread_destroy(nullptr);
    return 0;
}

// Takes up every request in turn, and makes the table changes asked for
// before anything else, except while a think on the clock is outstanding. A
// search without a clock that a table change stopped is held meanwhile, and
// searched again from the start once the change is made.
void search::run_worker()
{
    for (;;) {
        mutex_lock(&search_mutex);
        bool again = false;
        for (;;) {
            if (table_change_due()) {
                again = make_table_changes();
                continue;
            }
            if (again || request_number != acted_request)
                break;
            cond_wait(&search_cond, &search_mutex);
        }
        const int status = search_status;
        if (!again) {
            acted_request = request_number;
            searched_version = request_version;
            searched_side = request_side;
            busy_thinking = status == STATUS_THINK;
            busy_analyzing = status == STATUS_ANALYZE;
            worker_ended = status == STATUS_QUIT;
            cond_broadcast(&settle_cond);
        }
        searched_since_us = request_since_us;
        const bool searches =
            status == STATUS_THINK || status == STATUS_PONDER || status == STATUS_ANALYZE;
        if (searches)
            clear_stop_flags();
        mutex_unlock(&search_mutex);

        if (status == STATUS_QUIT)
            return;
        if (searches)
            iterate(status);
        const bool played = status == STATUS_ANALYZE && wait_until_told();
        if (played) {
            report_last_depth_if_unreported();
            play_result();
        }

        mutex_lock(&search_mutex);
        // Stopped for a table change: a search until told not told to stop, a
        // ponder not replaced, or a search until told turned into a think
        // since it stopped, which then thinks once the change is made.
        const bool same = request_number == acted_request;
        const bool turned_since =
            status == STATUS_ANALYZE && !played && search_status == STATUS_THINK && busy_thinking;
        search_held = table_asks != table_made && same &&
                      (turned_since || (move_now_request != acted_request &&
                                        (busy_analyzing || search_status == STATUS_PONDER)));
        if (search_held) {
            cond_broadcast(&settle_cond);
        } else if (busy_thinking || busy_analyzing) {
            busy_thinking = false;
            busy_analyzing = false;
            cond_broadcast(&settle_cond);
        }
        mutex_unlock(&search_mutex);
    }
}

// The stop flags are cleared under the request lock, but stay set when a
// change is under way or "?" came for this request, so no stop request is
// wiped out by the start of the search it was meant for.
void search::clear_stop_flags()
{
    set_timeout_flag(move_now_request == acted_request || changes_in_progress != 0);
    set_depth_flag(false);
}

int search::get_status_word() const
{
    mutex_lock(&search_mutex);
    int status = search_status;
    mutex_unlock(&search_mutex);
    return status;
}

// A think is outstanding while the worker searches one or one waits for it.
void search::wait_until_settled()
{
    assert(!on_worker);
    mutex_lock(&search_mutex);
    while (busy_thinking || (request_number != acted_request && search_status == STATUS_THINK))
        cond_wait(&settle_cond, &search_mutex);
    mutex_unlock(&search_mutex);
}

// A think that has played its move stays busy until the worker is back, but
// its version is then behind the game board's.
bool search::is_thinking_on(std::uint64_t board_version) const
{
    mutex_lock(&search_mutex);
    const bool pending = request_number != acted_request && search_status == STATUS_THINK;
    const bool thinking = (pending && request_version == board_version) ||
                          (busy_thinking && searched_version == board_version);
    mutex_unlock(&search_mutex);
    return thinking;
}

void search::wait_think_taken_up()
{
    assert(!on_worker);
    mutex_lock(&search_mutex);
    while (request_number != acted_request && search_status == STATUS_THINK)
        cond_wait(&settle_cond, &search_mutex);
    mutex_unlock(&search_mutex);
}

void search::stop_thinking()
{
    move_now();
    wait_until_settled();
}

void search::forget_game()
{
    game_forgotten.store(true, std::memory_order_relaxed);
    mutex_lock(&search_mutex);
    hint.store(move{}, std::memory_order_relaxed);
    mutex_unlock(&search_mutex);
}

void search::set_book_hint(move m)
{
    mutex_lock(&search_mutex);
    hint.store(m, std::memory_order_relaxed);
    mutex_unlock(&search_mutex);
}

void search::set_root_moves(const std::vector<move>& moves)
{
    std::lock_guard<std::mutex> hold(requests_mutex);
    root_moves_asked = moves;
}

void search::resize_table(int megabytes)
{
    {
        std::lock_guard<std::mutex> hold(requests_mutex);
        table_megabytes_asked = megabytes;
    }
    ask_table_change();
}

void search::clear_tables()
{
    {
        std::lock_guard<std::mutex> hold(requests_mutex);
        table_clear_asked = true;
    }
    ask_table_change();
}

// A change asked for while a think on the clock is outstanding waits for
// that think's move. Else the worker is woken, also where it waits at its
// depth limit, and a search without a clock stops (once depth 2 is done) to
// let the change be made.
void search::ask_table_change()
{
    mutex_lock(&search_mutex);
    ++table_asks;
    if (busy_thinking)
        table_after_think = acted_request;
    else if (request_number != acted_request && search_status == STATUS_THINK)
        table_after_think = request_number;
    if (table_change_due()) {
        set_timeout_flag(true);
        cond_signal(&search_cond);
    }
    mutex_unlock(&search_mutex);
}

// A think turned from a held search waits for the change, which was due
// before the turn.
bool search::table_change_due() const
{
    const std::uint64_t think = table_after_think;
    const bool think_outstanding =
        think != 0 &&
        ((busy_thinking && acted_request == think && played_request != think) ||
         (request_number == think && acted_request != think && search_status == STATUS_THINK));
    return table_asks != table_made && !table_changing && (search_held || !think_outstanding);
}

// A think turned while the search was held searches again too, told to stop
// or not: it has a move to play.
bool search::make_table_changes()
{
    const std::uint64_t asked = table_asks;
    table_changing = true;
    mutex_unlock(&search_mutex);
    apply_table_requests();
    mutex_lock(&search_mutex);
    table_made = asked;
    table_changing = false;
    const bool again =
        request_number == acted_request &&
        ((search_status == STATUS_THINK && busy_thinking) ||
         (move_now_request != acted_request &&
          (search_status == STATUS_PONDER || (search_status == STATUS_ANALYZE && busy_analyzing))));
    search_held = false;
    if (!again) {
        busy_thinking = false;
        busy_analyzing = false;
    }
    cond_broadcast(&settle_cond);
    return again;
}

void search::wait_table_settled()
{
    assert(!on_worker);
    mutex_lock(&search_mutex);
    while (table_change_due() || table_changing)
        cond_wait(&settle_cond, &search_mutex);
    mutex_unlock(&search_mutex);
}

std::uint64_t search::next_request() const
{
    mutex_lock(&search_mutex);
    const std::uint64_t next = request_number + 1;
    mutex_unlock(&search_mutex);
    return next;
}

void search::apply_table_requests()
{
    int megabytes;
    bool clear;
    {
        std::lock_guard<std::mutex> hold(requests_mutex);
        megabytes = table_megabytes_asked;
        clear = table_clear_asked;
        table_megabytes_asked = 0;
        table_clear_asked = false;
    }
    if (megabytes > 0 && !table_ptr->resize(megabytes) && output_ptr != nullptr)
        output_ptr->print_note("a table of " + std::to_string(megabytes) +
                               " MB could not be had; it keeps " +
                               std::to_string(table_ptr->get_megabytes()) + " MB");
    if (clear) {
        table_ptr->clear();
        history_ptr->clear();
    }
}

void search::handle()
{
    set_timeout_flag(true);
}

// Only a thinking search is told to stop; one not yet taken up by the worker
// starts with the stop request already made.
void search::move_now() const
{
    mutex_lock(&search_mutex);
    if (search_status == STATUS_THINK) {
        move_now_request = request_number;
        set_timeout_flag(true);
    }
    mutex_unlock(&search_mutex);
}

// The search until told is the request last taken up, so a new request or a
// stop for this one ends the wait; so does turn_to_think, which gives the
// request the think status while its number stays the same.
bool search::wait_until_told()
{
    mutex_lock(&search_mutex);
    while (request_number == acted_request && move_now_request != acted_request &&
           search_status == STATUS_ANALYZE && !table_change_due())
        cond_wait(&search_cond, &search_mutex);
    const bool turned = request_number == acted_request && search_status == STATUS_THINK;
    mutex_unlock(&search_mutex);
    return turned;
}

void search::report_last_depth_if_unreported()
{
    mutex_lock(&search_mutex);
    const bool unreported = turned_unreported;
    const long long since = request_since_us;
    turned_unreported = false;
    mutex_unlock(&search_mutex);
    if (!unreported || completed_depth == 0 || output_ptr == nullptr)
        return;
    const long long spent_ms = std::max(rounded_up(clock_us() - since, 1000), 1LL);
    output_ptr->print_output({completed_depth, 1, completed_lines, best.value, spent_ms, nodes,
                              table_ptr->hashfull(), variation, STATUS_THINK, acted_request});
}

// A search that ends because the front end quits has no move to play. Once
// the move is on its way, a table change no longer waits for this think.
void search::play_result()
{
    if (clock_ptr != nullptr)
        clock_ptr->cancel_alarm();
    mutex_lock(&search_mutex);
    played_request = acted_request;
    const int status = search_status;
    mutex_unlock(&search_mutex);
    if (output_ptr != nullptr && status != STATUS_QUIT)
        output_ptr->print_result(best, best.is_null() ? move{} : get_hint(), searched_version);
}

void search::stop_analysis()
{
    assert(!on_worker);
    mutex_lock(&search_mutex);
    if (search_status == STATUS_ANALYZE) {
        move_now_request = request_number;
        set_timeout_flag(true);
        cond_signal(&search_cond);
    }
    while ((busy_analyzing && !search_held) ||
           (request_number != acted_request && search_status == STATUS_ANALYZE))
        cond_wait(&settle_cond, &search_mutex);
    mutex_unlock(&search_mutex);
}

// A request not yet taken up is simply taken up as a think, which sets its own
// alarm, as does one held for a table change when it searches again: their
// time counts from now. One being searched, or waiting at its depth limit,
// gets the alarm here, for the side it searches for, and is woken in case it
// waits.
bool search::turn_to_think()
{
    mutex_lock(&search_mutex);
    const bool pending = request_number != acted_request;
    const bool outstanding = search_status == STATUS_ANALYZE && (pending || busy_analyzing);
    if (outstanding) {
        search_status = STATUS_THINK;
        request_since_us = clock_us();
        if (!pending) {
            busy_analyzing = false;
            busy_thinking = true;
            turned_unreported = true;
            if (!search_held && clock_ptr != nullptr && timed.load(std::memory_order_relaxed))
                clock_ptr->set_alarm(searched_side);
            cond_signal(&search_cond);
        }
    }
    mutex_unlock(&search_mutex);
    return outstanding;
}
