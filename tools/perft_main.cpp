// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-perft: counts the leaves of the legal move tree, to check the move
// generator against published counts and to time it.
//
//   tarnwick-perft [--divide] DEPTH [FEN]   the count from a position (default: the
//                                          initial one); --divide first prints each
//                                          root move with its own count
//   tarnwick-perft --epd FILE [MAXDEPTH]    runs a suite of lines "FEN ;D1 n ;D2 n ..."
//                                          (depths above MAXDEPTH skipped) and ends
//                                          with "N passed, N failed"
//   tarnwick-perft --help                   prints the usage
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "fen.h"

namespace
{

const char* const usage = "usage: tarnwick-perft [--divide] DEPTH [FEN] | --epd FILE [MAXDEPTH]";

const char* const help =
    "  DEPTH            0 to 99: prints the leaf count from FEN (default: the initial\n"
    "                   position); --divide first prints each root move with its count\n"
    "  --epd FILE       runs the suite of lines \"FEN ;D1 n ;D2 n ...\" in FILE, with the\n"
    "                   depths up to MAXDEPTH (1 to 99, default all), and ends with\n"
    "                   \"N passed, N failed\"\n"
    "Exit status: 0 when every count was printed or matched, 1 when a suite position\n"
    "failed, 2 for a bad argument, a bad position or a suite that cannot be read or\n"
    "holds no position.\n";

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "tarnwick-perft: %s\n", message.c_str());
    std::exit(2);
}

int read_depth(const std::string& text)
{
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        fail("bad depth '" + text + "': expected a number from 0 to 99");
    return std::stoi(text);
}

int run_position(int depth, const std::string& fen, bool divide)
{
    board b;
    std::string error;
    if (!fen.empty() && !set_fen(b, fen, error))
        fail("bad FEN: " + error);
    if (!divide) {
        std::printf("%llu\n", static_cast<unsigned long long>(b.perft(depth)));
        return 0;
    }
    std::uint64_t total = 0;
    if (depth > 0) {
        move_list list;
        b.generate(list, true, false);
        for (move m : list) {
            b.make(m);
            std::uint64_t n = b.perft(depth - 1);
            b.unmake();
            total += n;
            std::printf("%s %llu\n", move_to_text(m).c_str(), static_cast<unsigned long long>(n));
        }
    } else {
        total = 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return 0;
}

// One suite line: the FEN, then fields ";Dn count". Returns false on a mismatch;
// a line that cannot be read ends the run.
bool run_suite_line(const std::string& line, int line_number, int max_depth)
{
    const std::string where = "line " + std::to_string(line_number) + ": ";
    std::size_t cut = line.find(';');
    if (cut == std::string::npos)
        fail(where + "no ';Dn count' field");
    std::string fen = line.substr(0, cut);
    board b;
    std::string error;
    if (!set_fen(b, fen, error))
        fail(where + "bad FEN: " + error);

    bool ok = true;
    std::string report;
    std::istringstream fields(line.substr(cut));
    for (std::string field; std::getline(fields, field, ';');) {
        std::istringstream in(field);
        std::string name;
        unsigned long long expected = 0;
        if (!(in >> name))
            continue;
        if (name.size() < 2 || name[0] != 'D' || !(in >> expected))
            fail(where + "bad field '" + field + "'");
        int depth = read_depth(name.substr(1));
        if (depth > max_depth)
            continue;
        unsigned long long got = b.perft(depth);
        if (got != expected) {
            ok = false;
            report += " D" + std::to_string(depth) + " " + std::to_string(got) + " (expected " +
                      std::to_string(expected) + ")";
        } else {
            report += " D" + std::to_string(depth) + " ok";
        }
    }
    while (!fen.empty() && fen.back() == ' ')
        fen.pop_back();
    std::printf("%s %s:%s\n", ok ? "pass" : "FAIL", fen.c_str(), report.c_str());
    std::fflush(stdout);
    return ok;
}

int run_suite(const std::string& path, int max_depth)
{
    std::ifstream in(path);
    if (!in)
        fail("cannot read suite file '" + path + "'");
    int passed = 0, failed = 0, number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#')
            continue;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        (run_suite_line(line, number, max_depth) ? passed : failed)++;
    }
    // A directory opens (on Linux) and fails only at its first read, which ends
    // the loop as an empty file would.
    if (in.bad())
        fail("cannot read suite file '" + path + "'");
    if (passed + failed == 0)
        fail("no position in suite file '" + path + "'");
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s\n%s", usage, help);
        return 0;
    }
    if (!args.empty() && args[0] == "--epd") {
        if (args.size() < 2 || args.size() > 3)
            fail(usage);
        // At depth 0 every count is skipped and every line would pass unchecked.
        const int max_depth = args.size() == 3 ? read_depth(args[2]) : 99;
        if (max_depth < 1)
            fail("the suite's MAXDEPTH must be 1 or more");
        return run_suite(args[1], max_depth);
    }
    bool divide = false;
    if (!args.empty() && args[0] == "--divide") {
        divide = true;
        args.erase(args.begin());
    }
    if (args.empty() || args.size() > 2)
        fail(usage);
    return run_position(read_depth(args[0]), args.size() == 2 ? args[1] : "", divide);
}
