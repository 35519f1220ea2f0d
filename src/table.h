// SPDX-License-Identifier: GPL-3.0-or-later
// Transposition, history and pawn-structure tables. The transposition table's
// size is set when built and may be changed later; nothing here locks: only the
// search thread touches these tables, or another while no search runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "board.h"

// Transposition table entry bound types.
constexpr int BOUND_EMPTY = 0;
constexpr int BOUND_UPPER = 1;
constexpr int BOUND_EXACT = 2;
constexpr int BOUND_LOWER = 3;

// The transposition table's size until the interface sets another.
constexpr int TABLE_MEGABYTES_DEFAULT = 64;
// The most megabytes the transposition table may take: a 32-bit process has
// too little address space for more than a gigabyte in one block.
constexpr int TABLE_MEGABYTES_MAX = sizeof(void*) < 8 ? 1024 : 32768;

// The transposition table: buckets of four entries, one cache line each. A
// position has one bucket, picked by its hash modulo the bucket count, and may
// sit in any of its entries.
class table
{
  public:
    static constexpr int BUCKET_ENTRIES = 4;

    explicit table(int megabytes);
    void clear();
    // The table in a block of this size (1 to TABLE_MEGABYTES_MAX), emptied;
    // false, with the table as it was, when the block cannot be had.
    bool resize(int megabytes);
    // Per mille of the entries stored by this search, from the first thousand.
    int hashfull() const;
    // A new search begins: entries stored before it give way first.
    void new_search() { age = static_cast<std::uint8_t>(age + 1); }
    // Writes the stored move whenever the bucket holds this hash, even if the
    // depth or the bound type makes the probe fail.
    bool probe(std::uint64_t hash, int depth, int type, move* result) const;
    // Reads the entry of a hash once: its stored move, depth and bound type, or
    // false with the null move when its bucket does not hold the position.
    bool lookup(std::uint64_t hash, move* result, int* depth, int* type) const
    {
        const entry* e = find(slots[bucket(hash)], hash);
        if (e == nullptr) {
            *result = move{};
            return false;
        }
        *result = e->result;
        *depth = e->depth;
        *type = e->type;
        return true;
    }
    // The entry of the same position is overwritten; else an empty one, else
    // the shallowest of those stored by earlier searches, else the shallowest.
    void store(std::uint64_t hash, int depth, int type, move result)
    {
        bucket_entries& b = slots[bucket(hash)];
        entry* e = find(b, hash);
        if (e == nullptr) {
            e = &b.entry_of[0];
            for (int i = 1; i < BUCKET_ENTRIES; ++i)
                if (worth(b.entry_of[i]) < worth(*e))
                    e = &b.entry_of[i];
        }
        if (in_trial && !keep_for_trial(e)) [[unlikely]]
            return;
        *e = entry{hash,
                   result,
                   static_cast<std::uint8_t>(std::clamp(depth, 0, 255)),
                   static_cast<std::uint8_t>(type),
                   age,
                   0};
    }
    // A trial: from begin_trial on, each store keeps the entry it overwrites,
    // and end_trial puts them all back, so that the searches in between leave
    // the table as they found it. Stores beyond the room for that are dropped.
    void begin_trial() { in_trial = true; }
    void end_trial();
    // Starts bringing the bucket of a hash into the cache for a lookup soon after.
    void prefetch(std::uint64_t hash) const
    {
#if defined(__GNUC__)
        __builtin_prefetch(&slots[bucket(hash)]);
#else
        (void)hash;
#endif
    }
    std::uint64_t get_entries() const
    {
        return buckets * BUCKET_ENTRIES;
    }
    std::uint64_t get_buckets() const
    {
        return buckets;
    }
    std::uint64_t get_megabytes() const
    {
        return buckets * sizeof(bucket_entries) / 1048576;
    }
    // The hash modulo the bucket count. Where the count is a power of two, as
    // for 64 megabytes, the low bits are that same bucket without a division.
    std::uint64_t bucket(std::uint64_t hash) const
    {
        return low_bits ? hash & (buckets - 1) : hash % buckets;
    }

  private:
    struct entry {
        std::uint64_t key;
        move result;
        std::uint8_t depth;
        std::uint8_t type; // BOUND_EMPTY in an entry never stored
        std::uint8_t age;  // of the search that stored it
        std::uint8_t spare;
    };
    static_assert(sizeof(entry) == 16);
    struct alignas(64) bucket_entries {
        entry entry_of[BUCKET_ENTRIES];
    };
    static_assert(sizeof(bucket_entries) == 64);

    static const entry* find(const bucket_entries& b, std::uint64_t hash)
    {
        for (const entry& e : b.entry_of)
            if (e.key == hash && e.type != BOUND_EMPTY)
                return &e;
        return nullptr;
    }
    static entry* find(bucket_entries& b, std::uint64_t hash)
    {
        return const_cast<entry*>(find(static_cast<const bucket_entries&>(b), hash));
    }
    // What an entry is worth keeping: nothing when empty, more when stored by
    // this search, and more the deeper it was searched. Any entry of this
    // search outweighs every one of an earlier search, whatever their depths.
    static constexpr int THIS_SEARCH_WORTH = 256;
    static_assert(THIS_SEARCH_WORTH > std::numeric_limits<std::uint8_t>::max());
    int worth(const entry& e) const
    {
        if (e.type == BOUND_EMPTY)
            return -1;
        return (e.age == age ? THIS_SEARCH_WORTH : 0) + e.depth;
    }

    // The buckets are one block aligned to a large page, freed as it was taken.
    struct block_free {
        void operator()(bucket_entries* slots) const;
    };

    std::uint64_t buckets;
    bool low_bits;
    std::uint8_t age = 0;
    std::unique_ptr<bucket_entries[], block_free> slots;

    // Keeps the entry a store in a trial overwrites; false when there is no
    // room left, and the store is dropped.
    bool keep_for_trial(entry* e);
    struct kept_entry {
        entry* at;
        entry old;
    };
    // Enough for the trials' stores at the depths the engines reach.
    static constexpr std::size_t TRIAL_ROOM = std::size_t{1} << 17;
    bool in_trial = false;
    std::size_t trial_kept = 0;
    std::unique_ptr<kept_entry[]> trial_entries;
};

// The history counters, by side and move, and two killer moves for each
// distance from the root: quiet moves that cut off at that distance, the
// latest first. Both order the moves of later nodes and searches.
class history
{
  public:
    // Every count stays below this: on reaching it, all counts are halved.
    static constexpr int HISTORY_LIMIT = 1 << 20;
    // A result of a depth below this adds 2 to the power of its depth, which
    // stays below the limit; a deeper one (never searched) adds nothing.
    static constexpr int WEIGHTED_DEPTHS = 20;
    static_assert(1 << (WEIGHTED_DEPTHS - 1) < HISTORY_LIMIT);
    // Distances from the root with killer moves; deeper nodes share the last.
    static constexpr int KILLER_DISTANCES = 64;

    history();
    // Forgets the counts and the killers: a new game.
    void clear();
    // Halves every count and forgets the killers: a new search of the same
    // game, where what was learnt still orders but counts less.
    void age();
    // The counts and the killers of another history, for a search that leaves
    // them as they were before it.
    void copy_from(const history& other);
    int probe(bool side, move m) const { return static_cast<int>(counters[index(side, m)]); }
    void store(bool side, move m, int depth);
    const move* killers(int distance) const { return killer[killer_slot(distance)]; }
    void store_killer(int distance, move m)
    {
        move* k = killer[killer_slot(distance)];
        if (k[0] != m) {
            k[1] = k[0];
            k[0] = m;
        }
    }

    // Puts back the killers of a distance as killers() read them before.
    void set_killers(int distance, move first, move second)
    {
        move* k = killer[killer_slot(distance)];
        k[0] = first;
        k[1] = second;
    }

  private:
    static int killer_slot(int distance) { return std::min(distance, KILLER_DISTANCES - 1); }
    // [side][to-square][from-square]: the move's own low twelve bits under the side.
    static int index(bool side, move m)
    {
        return static_cast<int>(side) << 12 | static_cast<int>(m.squares());
    }
    static constexpr int counter_count = 2 * 64 * 64;

    void halve();

    std::unique_ptr<std::uint32_t[]> counters;
    move killer[KILLER_DISTANCES][2];
};

class pawn
{
  public:
    explicit pawn(int megabytes);
    void clear();
    bool probe(std::uint64_t key, int* score) const
    {
        const entry& e = slots[slot(key)];
        if (e.key != key) {
            *score = 0;
            return false;
        }
        *score = e.score;
        return true;
    }
    void store(std::uint64_t key, int score)
    {
        slots[slot(key)] = entry{key, static_cast<std::int16_t>(score)};
    }
    std::uint64_t get_entries() const { return entries; }
    // The key modulo the entry count. With 128-bit arithmetic at hand it is
    // found from a fixed-point reciprocal of the count, exact for every 64-bit
    // key, in a few multiplications instead of a division at every leaf.
    std::uint64_t slot(std::uint64_t key) const
    {
#if defined(__SIZEOF_INT128__)
        using u128 = unsigned __int128;
        const u128 fraction = reciprocal * key;
        const u128 low = static_cast<u128>(static_cast<std::uint64_t>(fraction)) * entries;
        return static_cast<std::uint64_t>(((fraction >> 64) * entries + (low >> 64)) >> 64);
#else
        return key % entries;
#endif
    }

  private:
#pragma pack(push, 1)
    struct entry {
        std::uint64_t key;
        std::int16_t score; // White's view
    };
#pragma pack(pop)
    static_assert(sizeof(entry) == 10);

    std::uint64_t entries;
#if defined(__SIZEOF_INT128__)
    unsigned __int128 reciprocal; // 2^128 / entries, rounded up
#endif
    std::unique_ptr<entry[]> slots;
};

// The pawn-structure cache's size, which every build keeps.
constexpr int PAWN_MEGABYTES = 1;

extern pawn pawn_table;
