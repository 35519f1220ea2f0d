// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-strength-mix: writes src/uci_strength_mix.h, the mix of two depths
// that plays at each Elo the UCI_Elo option can ask for, from the Elo of each
// fixed depth.
//
//   tarnwick-strength-mix ELO1 ELO2 ... > src/uci_strength_mix.h
//
// ELO1 is the Elo of depth 1, ELO2 that of depth 2 and so on, each above the
// one before: the table depth_elo of src/uci_strength.h. For every whole Elo
// from ELO1 to the last, the deepest depth D whose Elo is at most it, and the
// share of searches that go to depth D + 1 so that the mix rates at that Elo
// (rating::upper_share, the model in tools/rating_fit.h), in ten-thousandths,
// rounded. Exit status 2 for arguments that are not such a list.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rating_fit.h"

int main(int argc, char** argv)
{
    std::vector<int> elo;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long value = std::strtol(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || value < 0 || value > 10000 ||
            (!elo.empty() && value <= elo.back())) {
            std::fprintf(stderr, "usage: tarnwick-strength-mix ELO1 ELO2 ... (rising Elos of "
                                 "depths 1, 2, ...)\n");
            return 2;
        }
        elo.push_back(static_cast<int>(value));
    }
    if (elo.size() < 2) {
        std::fprintf(stderr, "tarnwick-strength-mix: two depths at least\n");
        return 2;
    }
    std::string list;
    for (int e : elo)
        list += " " + std::to_string(e);
    std::printf("// SPDX-License-Identifier: GPL-3.0-or-later\n"
                "// Written by tarnwick-strength-mix%s\n"
                "// (tools/strength_mix_main.cpp) from depth_elo in uci_strength.h: write it\n"
                "// again when that table changes.\n"
                "// For each Elo from %d to %d, [elo - %d]: the share, in ten-thousandths, of\n"
                "// searches one depth deeper than the deepest depth whose Elo is at most elo,\n"
                "// which puts the mix of the two depths at that Elo (rating::upper_share).\n"
                "#pragma once\n"
                "\n"
                "#include <cstdint>\n"
                "\n"
                "constexpr int mix_first_elo = %d;\n"
                "\n"
                "// clang-format off\n"
                "constexpr std::uint16_t deeper_share[] = {",
                list.c_str(), elo.front(), elo.back(), elo.front(), elo.front());
    std::size_t depth = 0; // the index of the deepest depth at most the Elo
    for (int e = elo.front(); e <= elo.back(); ++e) {
        while (depth + 1 < elo.size() && elo[depth + 1] <= e)
            ++depth;
        const double share =
            depth + 1 < elo.size() ? rating::upper_share(elo[depth], elo[depth + 1], e) : 0;
        const int offset = e - elo.front();
        if (offset % 12 == 0)
            std::printf("\n    /* %4d */", e);
        std::printf(" %ld,", std::lround(share * 10000));
    }
    std::printf("\n};\n// clang-format on\n");
    return 0;
}
