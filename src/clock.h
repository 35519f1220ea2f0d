// SPDX-License-Identifier: GPL-3.0-or-later
// The chess clock: each colour's time control and what is left of it, the time
// share of one move and the larger bound a move on its way to the depth cap may
// reach, the time banked by moves that needed less, the alarm that ends a
// thinking search when its time runs out, and the time a search has taken. The main thread sets
// controls and counts the interface's moves while the search thread counts its own and sets the
// alarm, so every field is guarded by the clock's own lock.
#pragma once

#include <climits>
#include <mutex>

// Milliseconds of a monotonic clock, and microseconds of the same.
long long clock_ms();
long long clock_us();

// A time in a unit that many times its own, rounded up: a unit begun counts
// whole, so that time spent never shows as none.
constexpr long long rounded_up(long long time, long long unit)
{
    return (time + unit - 1) / unit;
}

// A sum or product of times, worked out in 64 bits, brought back to the int
// range: the nearest end of the range when it lies beyond.
constexpr int saturate(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// What one move may spend, in centiseconds. A search that is short of its depth
// cap when the share runs out stops, unless the depths left to the cap are
// expected to be done within the bound. When the move's time is fixed (a
// control of one move, "st", "movetime", the last move of a control) the bound
// is the share and the search keeps to it as it stands.
struct move_budget {
    int share = 0;
    int bound = 0;
    bool fixed = true;
};

// What a search does after a depth short of its cap: go on with the alarm at
// the share, go on with the alarm at the bound because the cap is expected
// within it, or stop at once because the next depth is not expected to be done
// within the share nor the cap within the bound.
enum class depth_plan { within_share, to_the_cap, stop };

// The plan after a depth completed at elapsed_ms (since the search began), the
// depth before it at before_ms, with depths_left still to go to the cap. The
// time to the cap is foretold from the last depth's time and the growth per
// depth, itself taken half from the last two depths and half from the growth
// typical of the search.
depth_plan plan_depth(const move_budget& budget, long long elapsed_ms, long long before_ms,
                      int depths_left);

// The centiseconds that a time of ms milliseconds reaches into: a part of one
// counts as a whole, so that a time worked out from it is never too long.
constexpr int csecs_after(long long ms)
{
    return saturate(rounded_up(ms, 10));
}

class chess_clock
{
  public:
    chess_clock();

    void set_mode(int side, int moves, int csecs, int increment);
    void update_remaining_csecs(int side, int csecs);
    void dec_remaining_moves(int side);
    void inc_remaining_moves(int side);

    void set_callback(void (*f)()) const;
    // The time share of a move of the side, in centiseconds; 0 when less than
    // one is left to share.
    int get_share(int side) const;
    // Starts the alarm for the side's share, or with a share of 0 sounds it at
    // once. The result is timer_set's (1 when sounded at once).
    int set_alarm(int side) const;
    // The same for a time of csecs.
    int set_alarm_csecs(int csecs) const;
    // Moves a pending alarm to sound csecs from now, at once when csecs is
    // below 1. False, with nothing set, when no alarm is pending any more: it
    // has sounded, and its stop request stands.
    bool move_alarm(int csecs) const;
    // The share and the bound of the side's next move.
    move_budget get_budget(int side) const;
    // A move of the side took used_csecs of its budget: what it left of the
    // share is banked for the moves that need more, what it took beyond the
    // share is drawn from the bank. Moves of a fixed time leave the bank alone.
    void settle_move(int side, const move_budget& budget, int used_csecs);
    // A new game starts with nothing banked.
    void clear_bank();
    static void sound_alarm();
    int cancel_alarm() const;

    // The time that the readings below count from: clock_us() as it was then.
    void note_time(long long at_us);
    void note_time() { note_time(clock_us()); }
    // The time since note_time, in centiseconds and in milliseconds, rounded
    // down; and in milliseconds rounded up, at least 1: what the thinking
    // lines show of a search that has run.
    int get_elapsed() const;
    long long get_elapsed_ms() const;
    long long get_spent_ms() const;
    void swap_clocks();

    // Readings for tests and diagnostics.
    int get_moves_per_control(int side) const;
    int get_remaining_moves(int side) const;
    int get_remaining_csecs(int side) const;
    int get_increment_csecs(int side) const;
    int get_bank_csecs(int side) const;

  private:
    // The share, with the guard held.
    int share_of(int side) const;

    mutable std::mutex guard;
    int moves_per_control[2];
    int remaining_moves[2];
    int remaining_csecs[2];
    int increment_csecs[2];
    int bank_csecs[2];
    long long noted_time; // in microseconds
};
