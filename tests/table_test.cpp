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

// Four positions share a bucket; a fifth takes the place of the one least
// worth keeping, and a store of a position already there overwrites it.
TEST(Table, BucketHoldsFourPositionsAndTheSamePositionIsOverwritten)
{
    table t(1);
    const std::uint64_t buckets = t.get_buckets();
    ASSERT_EQ(buckets * table::BUCKET_ENTRIES, t.get_entries());
    auto key = [buckets](int n) { return 1000 + buckets * static_cast<std::uint64_t>(n); };
    for (int n = 0; n < 4; ++n)
        t.store(key(n), 3 + n, BOUND_EXACT, with_value(make_move(n, 0, n, 7), n));
    for (int n = 0; n < 4; ++n) {
        move m{};
        EXPECT_TRUE(t.probe(key(n), 3 + n, BOUND_EXACT, &m)) << n;
        EXPECT_EQ(m, make_move(n, 0, n, 7));
    }
    // Shallower or not, the newest result of a position replaces its own.
    t.store(key(3), 1, BOUND_UPPER, with_value(make_move(7, 7, 7, 0), -9));
    move m{};
    EXPECT_FALSE(t.probe(key(3), 6, BOUND_EXACT, &m));
    EXPECT_TRUE(t.probe(key(3), 1, BOUND_UPPER, &m));
    EXPECT_EQ(m.value, -9);
    // A fifth position takes the shallowest place: now key(3)'s, at depth 1.
    t.store(key(4), 2, BOUND_LOWER, make_move(1, 1, 2, 2));
    EXPECT_FALSE(t.probe(key(3), 0, BOUND_UPPER, &m));
    EXPECT_TRUE(m.is_null());
    for (int n : {0, 1, 2, 4})
        EXPECT_TRUE(t.probe(key(n), 0, n == 4 ? BOUND_LOWER : BOUND_EXACT, &m)) << n;

    t.clear();
    for (int n = 0; n < 5; ++n)
        EXPECT_FALSE(t.probe(key(n), 0, BOUND_UPPER, &m)) << n;
}

// A deep entry outlives any number of shallow stores of other positions into
// its bucket, within one search; once a new search has begun, an entry of the
// old one gives way before any of the new one's, however deep.
TEST(Table, DeepEntriesSurviveAFloodAndOldSearchesGiveWay)
{
    table t(1);
    const std::uint64_t buckets = t.get_buckets();
    auto key = [buckets](int n) { return 77 + buckets * static_cast<std::uint64_t>(n); };
    t.store(key(0), 9, BOUND_EXACT, make_move(4, 1, 4, 3));
    for (int n = 1; n < 1000; ++n)
        t.store(key(n), 1 + n % 3, BOUND_LOWER, make_move(0, 0, 1, 1));
    move m{};
    EXPECT_TRUE(t.probe(key(0), 9, BOUND_EXACT, &m));
    EXPECT_EQ(m, make_move(4, 1, 4, 3));

    t.new_search();
    for (int n = 1000; n < 1003; ++n) // fills the three places of shallow entries
        t.store(key(n), 1, BOUND_LOWER, make_move(0, 0, 1, 1));
    EXPECT_TRUE(t.probe(key(0), 9, BOUND_EXACT, &m)) << "an old entry goes before a deep one";
    t.store(key(1003), 1, BOUND_LOWER, make_move(0, 0, 1, 1));
    EXPECT_FALSE(t.probe(key(0), 0, BOUND_EXACT, &m));
    for (int n = 1000; n < 1004; ++n)
        EXPECT_TRUE(t.probe(key(n), 1, BOUND_LOWER, &m)) << n;
}

TEST(Table, BucketIsTheHashModuloTheBucketCount)
{
    // Counts that are no power of two tell a modulo from a mask of low bits.
    table t(3);
    ASSERT_EQ(t.get_buckets(), 49152u);
    const std::uint64_t a = 5;
    for (int n = 0; n < 5; ++n)
        t.store(a + 49152 * 7 * static_cast<std::uint64_t>(n), 1, BOUND_EXACT,
                make_move(1, 0, 2, 2));
    move m{};
    EXPECT_FALSE(t.probe(a, 1, BOUND_EXACT, &m)) << "five positions in one bucket";
    EXPECT_TRUE(m.is_null());

    pawn p(1);
    p.store(a, 10);
    p.store(a + 104857 * 3, 20);
    int score = 0;
    EXPECT_FALSE(p.probe(a, &score));
    EXPECT_EQ(score, 0);
    EXPECT_TRUE(p.probe(a + 104857 * 3, &score));
    EXPECT_EQ(score, 20);
}

// The bucket of every key is the key modulo the bucket count, and the pawn
// table's slot the key modulo its entry count, for counts with and without a
// power of two: random keys, multiples of the count and their neighbours, and
// the highest keys.
TEST(Table, BothTablesPlaceEveryKeyByTheModulo)
{
    constexpr std::uint64_t top = ~std::uint64_t{0};
    std::mt19937_64 random(7);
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
    for (int megabytes : {1, 3, 64}) {
        const table t(megabytes);
        const pawn p(megabytes);
        for (int n = 0; n < 4000; ++n) {
            const std::uint64_t a = some_key(n, t.get_buckets()), b = some_key(n, p.get_entries());
            ASSERT_EQ(t.bucket(a), a % t.get_buckets()) << megabytes << " MB: " << std::hex << a;
            ASSERT_EQ(p.slot(b), b % p.get_entries())
                << megabytes << " MB pawns: " << std::hex << b;
        }
    }
}

// A power-of-two bucket count takes the bucket from the low bits: keys that
// agree there share a bucket, keys that differ anywhere in them do not.
TEST(Table, PowerOfTwoCountBucketIsStillTheModulo)
{
    table t(1);
    ASSERT_EQ(t.get_buckets(), 16384u);
    const std::uint64_t a = 0xFEDCBA9876540005ull;
    struct {
        std::uint64_t other;
        bool shares_bucket;
    } cases[] = {{a + 16384, true},   {a - 16384 * 9, true}, {5, true},
                 {a ^ 0x2000, false}, {a + 1, false},        {a ^ 0x4000, true}};
    for (const auto& c : cases) {
        t.clear();
        t.store(a, 1, BOUND_EXACT, make_move(1, 0, 2, 2));
        // Four more stores of the other key's bucket: a shared bucket is full.
        for (int n = 0; n < 4; ++n)
            t.store(c.other + 16384 * 1000 * static_cast<std::uint64_t>(n), 1, BOUND_EXACT,
                    make_move(6, 0, 5, 2));
        move m{};
        EXPECT_EQ(t.probe(a, 1, BOUND_EXACT, &m), !c.shares_bucket) << std::hex << c.other;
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

// A count that reaches the limit halves every count: proportions stay, and
// no count reaches the killers' band of ordering values.
TEST(History, CountsStayBelowTheLimitByHalvingAll)
{
    history h;
    const move m = make_move(3, 3, 4, 4), other = make_move(1, 0, 2, 2);
    h.store(true, other, 12); // 4096
    for (int n = 0; n < 255; ++n)
        h.store(false, m, 12);
    EXPECT_EQ(h.probe(false, m), 255 * 4096);
    h.store(false, m, 12); // 256 * 4096 reaches the limit: all halve
    EXPECT_EQ(h.probe(false, m), history::HISTORY_LIMIT / 2);
    EXPECT_EQ(h.probe(true, other), 2048);
    h.store(false, m, 40); // a weight beyond the counts adds nothing
    EXPECT_EQ(h.probe(false, m), history::HISTORY_LIMIT / 2);

    h.age(); // a new search of the same game: half again
    EXPECT_EQ(h.probe(false, m), history::HISTORY_LIMIT / 4);
    EXPECT_EQ(h.probe(true, other), 1024);
}

// Two killers per distance, the latest first; a killer stored again does not
// push out the other. A new search or a new game forgets them.
TEST(History, KillersByDistanceLatestFirst)
{
    history h;
    const move a = make_move(0, 1, 0, 2), b = make_move(1, 1, 1, 2), c = make_move(2, 1, 2, 2);
    h.store_killer(3, a);
    h.store_killer(3, b);
    h.store_killer(3, b);
    EXPECT_EQ(h.killers(3)[0], b);
    EXPECT_EQ(h.killers(3)[1], a);
    h.store_killer(3, c);
    EXPECT_EQ(h.killers(3)[0], c);
    EXPECT_EQ(h.killers(3)[1], b);
    EXPECT_TRUE(h.killers(2)[0].is_null());
    EXPECT_TRUE(h.killers(4)[0].is_null());
    // Distances past the last slot share it.
    h.store_killer(500, a);
    EXPECT_EQ(h.killers(history::KILLER_DISTANCES - 1)[0], a);

    h.age();
    EXPECT_TRUE(h.killers(3)[0].is_null());
    h.store_killer(3, a);
    h.clear();
    EXPECT_TRUE(h.killers(3)[0].is_null());
}
