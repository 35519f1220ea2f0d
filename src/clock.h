// SPDX-License-Identifier: GPL-3.0-or-later
// The chess clock: each colour's time control and what is left of it, the time
// share of one move, the alarm that ends a thinking search when it runs out, and
// the time a search has taken. The main thread sets controls and counts the
// interface's moves while the search thread counts its own and sets the alarm,
// so every field is guarded by the clock's own lock.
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
    static void sound_alarm();
    int cancel_alarm() const;

    void note_time();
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

  private:
    mutable std::mutex guard;
    int moves_per_control[2];
    int remaining_moves[2];
    int remaining_csecs[2];
    int increment_csecs[2];
    long long noted_time; // in microseconds
};
