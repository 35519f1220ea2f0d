// SPDX-License-Identifier: GPL-3.0-or-later
// The transposition table, the history counters and the pawn-structure cache:
// sizes, slot choice, the probe's bound rules and what a failed probe yields.
#include <gtest/gtest.h>
#include <random>

#include "table.h"

namespace
{

// Takes the move by value, so the caller's move keeps its own score and only the returned copy
// carries the new one.
move with_value(move m, int value)
{
    m.value = value;
    return m;
}

} // namespace

TEST(Table, EntryCountFollowsTheSizeInMegabytes)
{
    // One megabyte is 1048576 bytes, so 65536 entries come to 16 bytes each. The pawn cache
    // follows 10 bytes per entry, rounded down: 1048576 / 10 gives 104857.
    EXPECT_EQ(table(1).get_entries(), 65536u);
    EXPECT_EQ(table(64).get_entries(), 4194304u);
    EXPECT_EQ(pawn(1).get_entries(), 104857u);
    EXPECT_EQ(pawn_table.get_entries(), 104857u);
}

TEST(Table, UnknownHashYieldsTheNullMove)
{
    table t(1);
    // The move starts out non-null with score 55, so the checks below pass only if a failed probe
    // overwrites both.
    move m = with_value(make_move(1, 2, 3, 4), 55);
    for (int type : {BOUND_UPPER, BOUND_EXACT, BOUND_LOWER}) {
        EXPECT_FALSE(t.probe(0x1234567890ULL, 0, type, &m));
        EXPECT_TRUE(m.is_null());
        EXPECT_EQ(m.value, 0);
    }
}

TEST(Table, ProbeNeedsTheDepthAndAMatchingBoundButAlwaysYieldsTheMove)
{
    table t(1);
    const std::uint64_t h = 0xDEADBEEFCAFEF00DULL;
    const move stored = with_value(make_move(4, 1, 4, 3), -321);
    t.store(h, 5, BOUND_LOWER, stored);

    struct row {
        int depth, type;
        bool hit;
    };
    // The stored entry is a lower bound of depth 5. It answers lower-bound requests up to depth 5,
    // and a request for another bound type fails even at depth 0.
    const row rows[] = {
        {4, BOUND_LOWER, true},  {5, BOUND_LOWER, true},  {6, BOUND_LOWER, false},
        {5, BOUND_UPPER, false}, {5, BOUND_EXACT, false}, {0, BOUND_UPPER, false},
    };
    for (const row& r : rows) {
        // A fresh move for each row keeps the result of an earlier probe from satisfying the
        // checks. The score is compared separately, so the test does not rely on move equality
        // covering it.
        move m{};
        EXPECT_EQ(t.probe(h, r.depth, r.type, &m), r.hit) << r.depth << " " << r.type;
        EXPECT_EQ(m, stored);
        EXPECT_EQ(m.value, -321);
    }
}

TEST(Table, ExactScoreAnswersEveryBoundType)
{
    table t(1);
    const std::uint64_t h = 77;
    t.store(h, 3, BOUND_EXACT, with_value(make_move(6, 0, 5, 2), 12139));
    for (int type : {BOUND_UPPER, BOUND_EXACT, BOUND_LOWER}) {
        move m{};
        EXPECT_TRUE(t.probe(h, 3, type, &m));
        EXPECT_TRUE(t.probe(h, 1, type, &m));
        EXPECT_FALSE(t.probe(h, 4, type, &m));
        // The last probe failed for want of depth, yet the score is still handed out.
        EXPECT_EQ(m.value, 12139);
    }
}

TEST(Table, NewestStoreInASlotWins)
{
    table t(1);
    const std::uint64_t first = 1000;
    // 1000 + 65536 = 66536, which leaves 1000 again modulo 65536.
    const std::uint64_t second = first + t.get_entries(); // same slot
    t.store(first, 9, BOUND_EXACT, with_value(make_move(0, 0, 0, 7), 1));
    t.store(second, 1, BOUND_UPPER, with_value(make_move(7, 7, 7, 0), 2));

    move m{};
    // The first entry was exact and of depth 9, so it would have answered this request had it
    // survived. Depth gives no protection: the shallower store of depth 1 replaced it.
    EXPECT_FALSE(t.probe(first, 0, BOUND_UPPER, &m));
    EXPECT_TRUE(m.is_null());
    EXPECT_TRUE(t.probe(second, 1, BOUND_UPPER, &m));
    EXPECT_EQ(m, make_move(7, 7, 7, 0));

    t.clear();
    EXPECT_FALSE(t.probe(second, 0, BOUND_UPPER, &m));
    EXPECT_TRUE(m.is_null());
}

TEST(Table, SlotIsTheHashModuloTheEntryCount)
{
    // Counts that are no power of two tell a modulo from a mask of low bits.
    table t(3);
    ASSERT_EQ(t.get_entries(), 196608u);
    const std::uint64_t a = 5;
    t.store(a, 1, BOUND_EXACT, make_move(1, 0, 2, 2));
    // 5 + 196608 * 7 = 1376261, whose remainder is 5, so this store evicts the one before.
    t.store(a + 196608 * 7, 1, BOUND_EXACT, make_move(6, 0, 5, 2));
    move m{};
    EXPECT_FALSE(t.probe(a, 1, BOUND_EXACT, &m));
    EXPECT_TRUE(m.is_null());

    pawn p(1);
    p.store(a, 10);
    // 5 + 104857 * 3 = 314576, or 0x4CCD0. Its low four bits are zero, so masking low bits could
    // never give slot 5, while the modulo does.
    p.store(a + 104857 * 3, 20);
    int score = 0;
    EXPECT_FALSE(p.probe(a, &score));
    EXPECT_EQ(score, 0);
    EXPECT_TRUE(p.probe(a + 104857 * 3, &score));
    EXPECT_EQ(score, 20);
}

// The slot of every key is the key modulo the entry count, for counts with and
// without a power of two: random keys, multiples of the count and their
// neighbours, and the highest keys.
TEST(Table, BothTablesSlotEveryKeyByTheModulo)
{
    constexpr std::uint64_t top = ~std::uint64_t{0};
    std::mt19937_64 random(7);
    // The remainder of n picks the kind of key: 0 any, 1 one of the top thousand, 2 a multiple of
    // the count, 3 the key just below a multiple. The factor is at most top / entries, so the
    // product cannot overflow. For a multiple of zero, subtracting one wraps to the highest key,
    // which is a valid key too.
    auto some_key = [&random](int n, std::uint64_t entries) -> std::uint64_t {
        switch (n % 4) {
        case 0:
            return random();
        case 1:
            return top - random() % 1000;
        default:
            return entries * (random() % (top / entries + 1)) - (n % 4 == 3);
        }
    };
    // The main table has a power-of-two count at 1 and 64 megabytes but not at 3, so both kinds
    // are covered.
    for (int megabytes : {1, 3, 64}) {
        const table t(megabytes);
        const pawn p(megabytes);
        for (int n = 0; n < 4000; ++n) {
            const std::uint64_t a = some_key(n, t.get_entries()), b = some_key(n, p.get_entries());
            ASSERT_EQ(t.slot(a), a % t.get_entries()) << megabytes << " MB: " << std::hex << a;
            ASSERT_EQ(p.slot(b), b % p.get_entries())
                << megabytes << " MB pawns: " << std::hex << b;
        }
    }
}

// A power-of-two entry count takes the slot from the low bits: keys that agree
// there share a slot, keys that differ anywhere in them do not.
TEST(Table, PowerOfTwoCountSlotIsStillTheModulo)
{
    table t(1);
    ASSERT_EQ(t.get_entries(), 65536u);
    // The low 16 bits are 0x0005, so this key belongs in slot 5. Flipping 0x8000, the highest slot
    // bit, moves it to slot 32773, while flipping 0x10000, the first bit above, leaves it in slot
    // 5.
    const std::uint64_t a = 0xFEDCBA9876540005ull;
    struct {
        std::uint64_t other;
        bool shares_slot;
    } cases[] = {{a + 65536, true},   {a - 65536 * 9, true}, {5, true},
                 {a ^ 0x8000, false}, {a + 1, false},        {a ^ 0x10000, true}};
    for (const auto& c : cases) {
        t.clear();
        t.store(a, 1, BOUND_EXACT, make_move(1, 0, 2, 2));
        t.store(c.other, 1, BOUND_EXACT, make_move(6, 0, 5, 2));
        move m{};
        // Sharing a slot means the second store has evicted the first, so this probe hits exactly
        // when the slots differ.
        EXPECT_EQ(t.probe(a, 1, BOUND_EXACT, &m), !c.shares_slot) << std::hex << c.other;
        EXPECT_TRUE(t.probe(c.other, 1, BOUND_EXACT, &m));
        EXPECT_EQ(m, make_move(6, 0, 5, 2));
    }
}

TEST(PawnTable, StoresSignedScoresAndTrustsOnlyAFullKeyMatch)
{
    pawn p(1);
    // Starting from 99 shows that a failed probe resets the score to 0.
    int score = 99;
    EXPECT_FALSE(p.probe(0x42, &score));
    EXPECT_EQ(score, 0);

    p.store(0x42, -70);
    EXPECT_TRUE(p.probe(0x42, &score));
    EXPECT_EQ(score, -70);

    // 0x42 is 66, and 66 + 104857 falls into slot 66 again. Only comparing the whole key tells the
    // two apart.
    p.store(0x42 + p.get_entries(), 30); // evicts the first
    EXPECT_FALSE(p.probe(0x42, &score));
    EXPECT_TRUE(p.probe(0x42 + p.get_entries(), &score));
    EXPECT_EQ(score, 30);

    p.clear();
    EXPECT_FALSE(p.probe(0x42 + p.get_entries(), &score));
}

TEST(History, CountersAddTwoToTheDepthPerSide)
{
    history h;
    const move m = make_move(6, 0, 5, 2);
    h.store(false, m, 1);
    h.store(false, m, 3);
    // Depths 1 and 3 add 2 + 8 = 10. The other side and the move with its squares exchanged have
    // counters of their own, still at 0.
    EXPECT_EQ(h.probe(false, m), 10);
    EXPECT_EQ(h.probe(true, m), 0);
    EXPECT_EQ(h.probe(false, make_move(5, 2, 6, 0)), 0);

    h.clear();
    EXPECT_EQ(h.probe(false, m), 0);
}

TEST(History, PromotionAndScoreShareOneCounter)
{
    history h;
    // Depth 2 adds 4, and the same counter is read back for a different promotion piece or a
    // different score.
    h.store(true, make_move(0, 1, 0, 0, QUEEN), 2);
    EXPECT_EQ(h.probe(true, make_move(0, 1, 0, 0, KNIGHT)), 4);
    EXPECT_EQ(h.probe(true, with_value(make_move(0, 1, 0, 0), -5)), 4);
}

TEST(History, CountersWrapAsUnsigned32Bits)
{
    history h;
    const move m = make_move(3, 3, 4, 4);
    h.store(false, m, 31);
    // The counter holds 2^31, which reads as INT32_MIN when taken as signed. Adding 2^31 once more
    // makes 2^32, which wraps to 0.
    EXPECT_EQ(h.probe(false, m), INT32_MIN);
    h.store(false, m, 31);
    EXPECT_EQ(h.probe(false, m), 0);
    h.store(false, m, 40); // a weight beyond 32 bits adds nothing
    EXPECT_EQ(h.probe(false, m), 0);
}
