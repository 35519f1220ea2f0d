// SPDX-License-Identifier: GPL-3.0-or-later
// The transposition table, the history counters and the pawn-structure cache.
// Both hash tables pick their place by key modulo their count.
#include "table.h"

#include <algorithm>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace
{

constexpr std::uint64_t megabyte = 1048576;

// The score an empty pawn-table slot holds: none that a structure scores.
constexpr std::int16_t empty_score = -SCORE_INFINITE;

// Every read of the transposition table lands on a random slot; on pages this
// large the address translations of the whole table stay cached.
constexpr std::align_val_t large_page{2 * megabyte};

void* allocate_block(std::uint64_t bytes)
{
    void* block = ::operator new(static_cast<std::size_t>(bytes), large_page);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(block, static_cast<std::size_t>(bytes), MADV_HUGEPAGE);
#endif
    return block;
}

// A size too small for one entry still gets one, so a slot always exists.
std::uint64_t entry_count(int megabytes, std::uint64_t entry_size)
{
    std::uint64_t n = static_cast<std::uint64_t>(megabytes > 0 ? megabytes : 0) * megabyte;
    n /= entry_size;
    return n > 0 ? n : 1;
}

} // namespace

pawn pawn_table(PAWN_MEGABYTES);

table::table(int megabytes)
    : buckets(entry_count(megabytes, sizeof(bucket_entries))),
      low_bits((buckets & (buckets - 1)) == 0),
      slots(static_cast<bucket_entries*>(allocate_block(buckets * sizeof(bucket_entries)))),
      trial_entries(new kept_entry[TRIAL_ROOM])
{
    clear();
}

bool table::keep_for_trial(entry* e)
{
    if (trial_kept == TRIAL_ROOM)
        return false;
    trial_entries[trial_kept++] = {e, *e};
    return true;
}

// The latest store first, so that an entry stored twice gets back what it
// held before the first.
void table::end_trial()
{
    while (trial_kept > 0) {
        const kept_entry& k = trial_entries[--trial_kept];
        *k.at = k.old;
    }
    in_trial = false;
}

// The new block is taken before the old one goes, so that a size refused
// leaves the table whole; the same size only empties it.
bool table::resize(int megabytes)
{
    if (megabytes < 1 || megabytes > TABLE_MEGABYTES_MAX)
        return false;
    const std::uint64_t count = entry_count(megabytes, sizeof(bucket_entries));
    if (count != buckets) {
        bucket_entries* block;
        try {
            block = static_cast<bucket_entries*>(allocate_block(count * sizeof(bucket_entries)));
        } catch (const std::bad_alloc&) {
            return false;
        }
        slots.reset(block);
        buckets = count;
        low_bits = (buckets & (buckets - 1)) == 0;
    }
    clear();
    return true;
}

int table::hashfull() const
{
    const std::uint64_t sampled = std::min<std::uint64_t>(buckets, 1000 / BUCKET_ENTRIES);
    int used = 0;
    for (std::uint64_t i = 0; i < sampled; ++i)
        for (const entry& e : slots[i].entry_of)
            used += e.type != BOUND_EMPTY && e.age == age;
    return static_cast<int>(used * 1000 / (sampled * BUCKET_ENTRIES));
}

void table::block_free::operator()(bucket_entries* slots) const
{
    ::operator delete(slots, large_page);
}

void table::clear()
{
    for (std::uint64_t i = 0; i < buckets; ++i)
        for (entry& e : slots[i].entry_of)
            e = entry{0, move{}, 0, BOUND_EMPTY, 0, 0};
}

bool table::probe(std::uint64_t hash, int depth, int type, move* result) const
{
    int stored_depth, stored_type;
    return lookup(hash, result, &stored_depth, &stored_type) && stored_depth >= depth &&
           (stored_type == BOUND_EXACT || stored_type == type);
}

history::history() : counters(new std::uint32_t[counter_count])
{
    clear();
}

void history::clear()
{
    for (int i = 0; i < counter_count; ++i)
        counters[i] = 0;
    for (auto& k : killer)
        k[0] = k[1] = move{};
}

void history::age()
{
    halve();
    for (auto& k : killer)
        k[0] = k[1] = move{};
}

void history::copy_from(const history& other)
{
    std::copy_n(other.counters.get(), counter_count, counters.get());
    std::copy_n(&other.killer[0][0], KILLER_DISTANCES * 2, &killer[0][0]);
}

void history::halve()
{
    for (int i = 0; i < counter_count; ++i)
        counters[i] >>= 1;
}

// Adds 2 to the power of the depth. A count that reaches the limit halves them
// all, so the counts keep their proportions and fit under the killers' values.
void history::store(bool side, move m, int depth)
{
    const std::uint32_t weight =
        depth >= 0 && depth < WEIGHTED_DEPTHS ? std::uint32_t{1} << depth : 0;
    std::uint32_t& count = counters[index(side, m)];
    count += weight;
    while (count >= static_cast<std::uint32_t>(HISTORY_LIMIT))
        halve();
}

pawn::pawn(int megabytes)
    : entries(entry_count(megabytes, sizeof(entry))),
#if defined(__SIZEOF_INT128__)
      reciprocal(~static_cast<unsigned __int128>(0) / entries + 1),
#endif
      slots(new entry[entries])
{
    clear();
}

void pawn::clear()
{
    for (std::uint64_t i = 0; i < entries; ++i)
        slots[i] = entry{0, empty_score};
}
