// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's one source of chance (the book's draw, the choice among equal
// moves), thread-safe, and the SplitMix64 step that the hash keys are drawn with.
#pragma once

#include <cstdint>

// Restarts the generator from a seed: a fixed seed gives the same draws on
// every platform (the bench and the tests use fixed seeds).
void seed_random(std::uint64_t seed);
// A seed that differs between processes started at once and between calls in
// one process: std::random_device mixed with the clock in nanoseconds and the
// process id, so that it stays good where the device is weak or missing.
std::uint64_t entropy_seed();
// Uniform in [0, n), n >= 1, without the bias of a plain remainder.
std::uint64_t random_below(std::uint64_t n);

// One SplitMix64 step: advances state and returns a draw whose 64 bits are all
// random; the same on every platform, whatever the C library's rand() is.
std::uint64_t split_mix(std::uint64_t& state);
