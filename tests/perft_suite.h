// SPDX-License-Identifier: GPL-3.0-or-later
// The perft reference suite shipped with the tools, read for the tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct perft_case {
    std::string fen;
    int depth;
    unsigned long long count;
};

// Every (position, depth, count) of tools/perft.epd whose count is at most limit.
inline std::vector<perft_case> perft_suite(unsigned long long limit)
{
    std::vector<perft_case> cases;
    std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/tools/perft.epd");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t cut = line.find(';');
        std::string fen = line.substr(0, cut);
        std::istringstream fields(line.substr(cut));
        for (std::string field; std::getline(fields, field, ';');) {
            std::istringstream f(field);
            std::string name;
            unsigned long long count;
            if (f >> name >> count && count <= limit)
                cases.push_back({fen, std::stoi(name.substr(1)), count});
        }
    }
    return cases;
}

// Each position of the suite once, in the file's order.
inline std::vector<std::string> perft_suite_positions()
{
    std::vector<std::string> fens;
    for (const perft_case& c : perft_suite(~0ull))
        if (fens.empty() || fens.back() != c.fen)
            fens.push_back(c.fen);
    return fens;
}
