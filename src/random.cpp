// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's generator: xoshiro256** behind a lock, seeded through SplitMix64
// so that any 64-bit seed, 0 included, gives a well-spread state.
#include "random.h"

#include <chrono>
#include <mutex>
#include <random>

#include "thread.h"

namespace
{

struct xoshiro {
    std::uint64_t state[4];

    static std::uint64_t rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    void seed(std::uint64_t seed)
    {
        for (std::uint64_t& word : state)
            word = split_mix(seed);
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotate(state[1] * 5, 7) * 9;
        const std::uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = rotate(state[3], 45);
        return result;
    }
};

// Draws come from the front end's thread and the search's; the lock makes
// every draw one step of the one sequence.
std::mutex generator_lock;
xoshiro generator = [] {
    xoshiro g{};
    g.seed(0);
    return g;
}();

} // namespace

std::uint64_t split_mix(std::uint64_t& state)
{
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void seed_random(std::uint64_t seed)
{
    std::lock_guard<std::mutex> hold(generator_lock);
    generator.seed(seed);
}

std::uint64_t entropy_seed()
{
    std::uint64_t device = 0;
    try {
        std::random_device source;
        device = (std::uint64_t{source()} << 32) ^ source();
    } catch (...) {
        // No device: the clock and the process id still differ.
    }
    const auto nanoseconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::high_resolution_clock::now().time_since_epoch())
                                       .count());
    // Each source goes through a mixing step of its own, so that no two of
    // them cancel out whatever their values.
    std::uint64_t mixed = device;
    mixed = split_mix(mixed) ^ nanoseconds;
    mixed = split_mix(mixed) ^ process_id();
    return split_mix(mixed);
}

std::uint64_t random_below(std::uint64_t n)
{
    // Draws below 2^64 mod n would make the low remainders likelier: they are
    // drawn again.
    const std::uint64_t threshold = (0 - n) % n;
    std::lock_guard<std::mutex> hold(generator_lock);
    for (;;) {
        const std::uint64_t draw = generator.next();
        if (draw >= threshold)
            return draw % n;
    }
}
