// SPDX-License-Identifier: GPL-3.0-or-later
// The move picker's search for the largest key, chosen once for the processor:
// its signed maximum of four keys at once came with SSE4.1, which the portable
// build cannot assume, and without which the compiler compares and blends.
#include "move_order.h"

#include <algorithm>
#include <limits>

namespace
{

int largest_plain(const int* keys, int n)
{
    int top = std::numeric_limits<int>::min();
    for (int i = 0; i < n; ++i)
        top = std::max(top, keys[i]);
    return top;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
[[gnu::target("sse4.1")]] int largest_sse41(const int* keys, int n)
{
    int top = std::numeric_limits<int>::min();
    for (int i = 0; i < n; ++i)
        top = std::max(top, keys[i]);
    return top;
}

largest_key_scan choose_scan()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") ? largest_sse41 : largest_plain;
}
#else
largest_key_scan choose_scan()
{
    return largest_plain;
}
#endif

} // namespace

const largest_key_scan largest_key = choose_scan();
