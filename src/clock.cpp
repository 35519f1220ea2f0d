// SPDX-License-Identifier: GPL-3.0-or-later
// The chess clock. Every sum and quotient is worked out in 64 bits and brought
// back to the int range, so no setting from the interface can overflow it.
#include "clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

#include "thread.h"

namespace
{

// What the alarm calls, by way of chess_clock::sound_alarm.
std::atomic<void (*)()> function{nullptr};

constexpr int default_moves = 40;
constexpr int default_csecs = 30000;
// A control without a move count shares its time as if this many moves were left.
constexpr int moves_without_count = 40;
// The least time kept back from every share, in centiseconds.
constexpr long long min_reserve_csecs = 10;

// A move on its way to the cap may take this many shares and what is banked,
// but no more than this part of the time left less the reserve: the bound
// shrinks with the share as the clock runs down.
constexpr long long bound_shares = 6;
constexpr long long bound_part_of_room = 4;

// The growth of the search's time per depth, about 4.5 from one depth to the
// next; the growth of the last two depths counts only when the earlier took
// long enough to be read, and only between these limits.
constexpr double typical_growth = 4.5;
constexpr double least_growth = 2;
constexpr double most_growth = 10;
constexpr long long least_readable_ms = 5;

// 5% of the time left or 100 ms, whichever is larger, but at most half of it:
// kept back from every move for the interface's latency.
long long reserve_of(long long left)
{
    return std::min(std::max(left / 20, min_reserve_csecs), left / 2);
}

// The time since the search began at which the depth depths on from the last
// one is expected to be done. The readings are whole milliseconds, so the last
// is taken as a millisecond longer than read.
double foretell_ms(long long elapsed_ms, long long before_ms, int depths)
{
    double growth = typical_growth;
    if (before_ms >= least_readable_ms)
        growth = std::sqrt(typical_growth * std::clamp(static_cast<double>(elapsed_ms) / before_ms,
                                                       least_growth, most_growth));
    return static_cast<double>(elapsed_ms + 1) * std::pow(growth, depths);
}

} // namespace

depth_plan plan_depth(const move_budget& budget, long long elapsed_ms, long long before_ms,
                      int depths_left)
{
    if (budget.fixed || depths_left < 1)
        return depth_plan::within_share;
    if (foretell_ms(elapsed_ms, before_ms, depths_left) <= budget.bound * 10.0)
        return depth_plan::to_the_cap;
    if (foretell_ms(elapsed_ms, before_ms, 1) > budget.share * 10.0)
        return depth_plan::stop;
    return depth_plan::within_share;
}

long long clock_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long long clock_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

chess_clock::chess_clock()
{
    for (int side = 0; side < 2; ++side) {
        moves_per_control[side] = default_moves;
        remaining_moves[side] = default_moves;
        remaining_csecs[side] = default_csecs;
        increment_csecs[side] = 0;
        bank_csecs[side] = 0;
    }
    timer_function(&chess_clock::sound_alarm);
    noted_time = clock_us();
}

void chess_clock::set_mode(int side, int moves, int csecs, int increment)
{
    std::lock_guard<std::mutex> hold(guard);
    moves_per_control[side] = moves;
    remaining_moves[side] = moves;
    remaining_csecs[side] = csecs;
    increment_csecs[side] = increment;
}

void chess_clock::update_remaining_csecs(int side, int csecs)
{
    std::lock_guard<std::mutex> hold(guard);
    remaining_csecs[side] = csecs;
}

// After the last move of a control the next control begins with its full count.
void chess_clock::dec_remaining_moves(int side)
{
    std::lock_guard<std::mutex> hold(guard);
    if (moves_per_control[side] == 0) {
        remaining_moves[side] = 0;
        return;
    }
    const long long left = remaining_moves[side] - 1LL;
    remaining_moves[side] = left <= 0 ? moves_per_control[side] : saturate(left);
}

// Taking back the first move of a control returns to the last move of the one before.
void chess_clock::inc_remaining_moves(int side)
{
    std::lock_guard<std::mutex> hold(guard);
    if (moves_per_control[side] == 0) {
        remaining_moves[side] = 0;
        return;
    }
    const long long left = remaining_moves[side] + 1LL;
    remaining_moves[side] = left > moves_per_control[side] ? 1 : saturate(left);
}

void chess_clock::set_callback(void (*f)()) const
{
    function.store(f);
}

// The remaining time split evenly over the moves still to make in the control,
// plus the increment, less a centisecond of margin. It never reaches past the
// time left less the reserve. On the last move of a control, or when the
// increment exceeds what is left, the cap decides. A share that comes out below
// one centisecond is 0: nothing left to wait for.
int chess_clock::share_of(int side) const
{
    const long long moves =
        remaining_moves[side] != 0 ? remaining_moves[side] : moves_without_count;
    const long long left = remaining_csecs[side];
    long long share = left / moves + increment_csecs[side] - 1LL;
    share = std::min(share, left - reserve_of(left));
    return share < 1 ? 0 : saturate(share);
}

int chess_clock::get_share(int side) const
{
    std::lock_guard<std::mutex> hold(guard);
    return share_of(side);
}

// The last move of a control (and so every move of a control of one move) has
// its share alone: a larger bound would take from the next control's time.
move_budget chess_clock::get_budget(int side) const
{
    std::lock_guard<std::mutex> hold(guard);
    move_budget budget;
    budget.share = share_of(side);
    budget.fixed = remaining_moves[side] == 1;
    budget.bound = budget.share;
    if (!budget.fixed) {
        const long long left = remaining_csecs[side];
        const long long room = std::max(left - reserve_of(left), 0LL);
        const long long bound =
            std::min(bound_shares * budget.share + bank_csecs[side], room / bound_part_of_room);
        budget.bound = std::max(budget.share, saturate(bound));
    }
    return budget;
}

// The bank holds no more than the time left less the reserve.
void chess_clock::settle_move(int side, const move_budget& budget, int used_csecs)
{
    if (budget.fixed)
        return;
    std::lock_guard<std::mutex> hold(guard);
    const long long left = remaining_csecs[side];
    const long long room = std::max(left - reserve_of(left), 0LL);
    const long long bank = bank_csecs[side] + static_cast<long long>(budget.share) - used_csecs;
    bank_csecs[side] = saturate(std::clamp(bank, 0LL, room));
}

void chess_clock::clear_bank()
{
    std::lock_guard<std::mutex> hold(guard);
    bank_csecs[0] = 0;
    bank_csecs[1] = 0;
}

// A share of 0 makes the stop request at once, on the calling thread, and
// starts no timer: the search then stops as soon as depth 2 is done instead
// of waiting out the timer's shortest alarm.
int chess_clock::set_alarm(int side) const
{
    return set_alarm_csecs(get_share(side));
}

int chess_clock::set_alarm_csecs(int csecs) const
{
    if (csecs < 1) {
        sound_alarm();
        return 1;
    }
    return timer_set(csecs);
}

// Once timer_cancel has said the alarm was pending, it has not sounded and
// cannot sound any more: the new one takes its place.
bool chess_clock::move_alarm(int csecs) const
{
    if (timer_cancel() != 1)
        return false;
    set_alarm_csecs(csecs);
    return true;
}

void chess_clock::sound_alarm()
{
    if (auto f = function.load())
        f();
}

int chess_clock::cancel_alarm() const
{
    return timer_cancel();
}

void chess_clock::note_time(long long at_us)
{
    std::lock_guard<std::mutex> hold(guard);
    noted_time = at_us;
}

int chess_clock::get_elapsed() const
{
    const long long now = clock_us();
    std::lock_guard<std::mutex> hold(guard);
    return saturate((now - noted_time) / 10000);
}

long long chess_clock::get_elapsed_ms() const
{
    const long long now = clock_us();
    std::lock_guard<std::mutex> hold(guard);
    return (now - noted_time) / 1000;
}

long long chess_clock::get_spent_ms() const
{
    const long long now = clock_us();
    std::lock_guard<std::mutex> hold(guard);
    return std::max(rounded_up(now - noted_time, 1000), 1LL);
}

void chess_clock::swap_clocks()
{
    std::lock_guard<std::mutex> hold(guard);
    std::swap(moves_per_control[0], moves_per_control[1]);
    std::swap(remaining_moves[0], remaining_moves[1]);
    std::swap(remaining_csecs[0], remaining_csecs[1]);
    std::swap(increment_csecs[0], increment_csecs[1]);
    std::swap(bank_csecs[0], bank_csecs[1]);
}

int chess_clock::get_moves_per_control(int side) const
{
    std::lock_guard<std::mutex> hold(guard);
    return moves_per_control[side];
}

int chess_clock::get_remaining_moves(int side) const
{
    std::lock_guard<std::mutex> hold(guard);
    return remaining_moves[side];
}

int chess_clock::get_remaining_csecs(int side) const
{
    std::lock_guard<std::mutex> hold(guard);
    return remaining_csecs[side];
}

int chess_clock::get_increment_csecs(int side) const
{
    std::lock_guard<std::mutex> hold(guard);
    return increment_csecs[side];
}

int chess_clock::get_bank_csecs(int side) const
{
    std::lock_guard<std::mutex> hold(guard);
    return bank_csecs[side];
}
