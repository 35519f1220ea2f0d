// SPDX-License-Identifier: GPL-3.0-or-later
// The draw of a limited search's depth cap from its mix of two depths.
#include "uci_strength.h"

#include "random.h"

int draw_strength_depth(int elo, int cap)
{
    const depth_mix mix = mix_for_elo(elo, cap);
    return mix.depth + (static_cast<int>(random_below(share_parts)) < mix.deeper ? 1 : 0);
}
