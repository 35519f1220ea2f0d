// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's generator: fixed seeds repeat, draws are uniform and in range,
// threads draw from it at once, and entropy seeds differ.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "random.h"

TEST(Random, AFixedSeedRepeatsItsDraws)
{
    seed_random(42);
    std::vector<std::uint64_t> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(random_below(1000000007));
    seed_random(42);
    for (std::uint64_t draw : first)
        EXPECT_EQ(random_below(1000000007), draw);
    seed_random(43);
    int same = 0;
    for (std::uint64_t draw : first)
        same += random_below(1000000007) == draw;
    EXPECT_LT(same, 2);
}

// Each bound's draws stay below it and fall into its cells evenly: a chi-square
// over the cells with a fixed seed, far below what a biased draw gives (a plain
// remainder of a 3-bit draw, or a draw that ignores the top of the range).
TEST(Random, DrawsAreUniformBelowTheBound)
{
    seed_random(7);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(random_below(1), 0u);
    for (std::uint64_t n : {2ull, 3ull, 6ull, 10ull, 37ull}) {
        const int draws = 20000;
        std::vector<int> count(n);
        for (int i = 0; i < draws; ++i) {
            const std::uint64_t draw = random_below(n);
            ASSERT_LT(draw, n);
            ++count[draw];
        }
        const double expected = double(draws) / double(n);
        double chi = 0;
        for (int c : count)
            chi += (c - expected) * (c - expected) / expected;
        // Well above the 99.9% point of chi-square for n - 1 <= 36 degrees.
        EXPECT_LT(chi, 70.0) << "bound " << n;
    }
    // A bound above 2^63: half the draws of a plain remainder would land in the
    // lower half of the 64-bit range twice as often; here the halves are even.
    const std::uint64_t big = (std::uint64_t{1} << 63) + (std::uint64_t{1} << 62);
    int low = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t draw = random_below(big);
        ASSERT_LT(draw, big);
        low += draw < big / 2;
    }
    EXPECT_NEAR(low, 10000, 400);
}

// Two threads drawing at once each get a part of the one sequence: together
// they draw what one thread draws alone from the same seed (run under TSan).
TEST(Random, ThreadsShareOneSequence)
{
    const int per_thread = 5000;
    seed_random(99);
    std::multiset<std::uint64_t> alone;
    for (int i = 0; i < 2 * per_thread; ++i)
        alone.insert(random_below(std::uint64_t{1} << 62));
    seed_random(99);
    std::vector<std::uint64_t> a, b;
    auto draw = [](std::vector<std::uint64_t>* into) {
        for (int i = 0; i < per_thread; ++i)
            into->push_back(random_below(std::uint64_t{1} << 62));
    };
    std::thread first(draw, &a), second(draw, &b);
    first.join();
    second.join();
    std::multiset<std::uint64_t> together(a.begin(), a.end());
    together.insert(b.begin(), b.end());
    EXPECT_EQ(together, alone);
}

TEST(Random, EntropySeedsDiffer)
{
    std::set<std::uint64_t> seeds;
    for (int i = 0; i < 100; ++i)
        seeds.insert(entropy_seed());
    EXPECT_EQ(seeds.size(), 100u);
}
