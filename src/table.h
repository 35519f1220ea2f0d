// SPDX-License-Identifier: GPL-3.0-or-later
// Transposition, history and pawn-structure tables. Sizes are fixed when built,
// entries are always replaced, and nothing here locks: only the search thread
// touches these tables.
#pragma once

#include <cstdint>
#include <memory>

#include "board.h"

// Transposition table entry bound types.
constexpr int BOUND_EMPTY = 0;
constexpr int BOUND_UPPER = 1;
constexpr int BOUND_EXACT = 2;
constexpr int BOUND_LOWER = 3;

class table
{
  public:
    explicit table(int megabytes);
    void clear();
    // Writes the stored move whenever the slot holds this hash, even if the
    // depth or the bound type makes the probe fail.
    bool probe(std::uint64_t hash, int depth, int type, move* result) const;
    // Reads the slot of a hash once: its stored move, depth and bound type, or
    // false with the null move when the slot holds another position.
    bool lookup(std::uint64_t hash, move* result, int* depth, int* type) const
    {
        const entry& e = slots[slot(hash)];
        if (e.key != hash) {
            *result = move{};
            return false;
        }
        *result = e.result;
        *depth = e.depth;
        *type = e.type;
        return true;
    }
    void store(std::uint64_t hash, int depth, int type, move result)
    {
        slots[slot(hash)] = entry{hash, static_cast<std::uint16_t>(depth),
                                  static_cast<std::uint16_t>(type), result};
    }
    // Starts bringing the slot of a hash into the cache for a lookup soon after.
    void prefetch(std::uint64_t hash) const
    {
#if defined(__GNUC__)
        __builtin_prefetch(&slots[slot(hash)]);
#else
        (void)hash;
#endif
    }
    std::uint64_t get_entries() const
    {
        return entries;
    }
    // The hash modulo the entry count. Where the count is a power of two, as
    // for 64 megabytes, the low bits are that same slot without a division.
    std::uint64_t slot(std::uint64_t hash) const
    {
        return low_bits ? hash & (entries - 1) : hash % entries;
    }

  private:
    struct entry {
        std::uint64_t key;
        std::uint16_t depth;
        std::uint16_t type;
        move result;
    };
    static_assert(sizeof(entry) == 16);

    // The slots are one block aligned to a large page, freed as it was taken.
    struct block_free {
        void operator()(entry* slots) const;
    };

    std::uint64_t entries;
    bool low_bits;
    std::unique_ptr<entry[], block_free> slots;
};

class history
{
  public:
    history();
    void clear();
    int probe(bool side, move m) const { return static_cast<int>(counters[index(side, m)]); }
    void store(bool side, move m, int depth);

  private:
    // [side][to-square][from-square]: the move's own low twelve bits under the side.
    static int index(bool side, move m)
    {
        return static_cast<int>(side) << 12 | static_cast<int>(m.squares());
    }
    static constexpr int counter_count = 2 * 64 * 64;

    std::unique_ptr<std::uint32_t[]> counters; // wrapping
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

extern pawn pawn_table;
