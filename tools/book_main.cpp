// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-book: makes, probes and checks opening books in the polyglot format.
//
//   tarnwick-book make PGN BIN     a book of the PGN's lines
//   tarnwick-book probe BIN FEN    the position's moves in the book, with their weights
//   tarnwick-book check BIN [PGN]  the book's faults (against the PGN's lines when given)
//   tarnwick-book --help, -h       the usage
//
// "make" reads every line of the PGN by the engine's rules (a move that is not
// legal is an error, named with its line), weights each move by the sum of the
// Weight tags of the lines that play it (1 for a line without one), writes the
// book and prints its size. "probe" prints one line per record of the
// position: the move, its weight and its share, and "not legal" for a record
// of another position under the same key. "check" reads the book (whole
// records, sorted by key), checks every record's move, and with the PGN that
// every record is a move of its lines in the position of its key; it prints
// each fault, then the book's size and what games that follow it from the
// initial position give: how many lines, the longest, and the chance that two
// such games play the same whole line.
//
// Exit status: 0 done (check: no fault); 1 check found a fault; 2 a usage
// error, a file that cannot be read or written, a PGN with an illegal move, a
// FEN that cannot be read.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "book.h"
#include "book_make.h"
#include "fen.h"

namespace
{

const char* const usage = "usage: tarnwick-book make PGN BIN | probe BIN FEN | check BIN [PGN]";

int fail(const std::string& text)
{
    std::fprintf(stderr, "tarnwick-book: %s\n", text.c_str());
    return 2;
}

std::size_t position_count(const opening_book& book)
{
    std::set<std::uint64_t> keys;
    for (const book_entry& e : book.all())
        keys.insert(e.key);
    return keys.size();
}

void print_size(const opening_book& book)
{
    std::printf("%zu positions, %zu entries\n", position_count(book), book.all().size());
}

int make(const std::string& pgn, const std::string& bin)
{
    std::vector<opening_line> lines;
    std::string error;
    if (!read_opening_file(pgn, lines, error))
        return fail(error);
    if (!opening_book::save(bin, book_records(lines)))
        return fail(bin + " cannot be written");
    opening_book book;
    if (!book.load(bin, error))
        return fail(bin + " " + error);
    std::printf("%zu lines, ", lines.size());
    print_size(book);
    return 0;
}

int probe(const std::string& bin, const std::string& fen)
{
    opening_book book;
    std::string error;
    if (!book.load(bin, error))
        return fail(bin + " " + error);
    board b;
    if (!set_fen(b, fen, error))
        return fail("the FEN cannot be read: " + error);
    const std::uint64_t key = book_key(b);
    std::printf("key %016llx\n", static_cast<unsigned long long>(key));
    long long total = 0;
    for (const book_choice& c : book.choices(b))
        total += c.weight;
    move_list legal;
    b.generate(legal, true, false);
    for (const book_entry& e : book.find(key)) {
        const move m = book_move(b, e.code);
        bool is_legal = false;
        for (move l : legal)
            is_legal = is_legal || l == m;
        if (is_legal && e.weight > 0)
            std::printf("%-5s %6u %5.1f%%\n", move_to_text(m).c_str(), e.weight,
                        100.0 * e.weight / static_cast<double>(total));
        else
            std::printf("%-5s %6u %s\n", move_to_text(m).c_str(), e.weight,
                        is_legal ? "never played" : "not legal");
    }
    return 0;
}

int check(const std::string& bin, const char* pgn)
{
    opening_book book;
    std::string error;
    if (!book.load(bin, error)) {
        std::printf("%s %s\n", bin.c_str(), error.c_str());
        return 1;
    }
    std::vector<std::string> faults = record_faults(book);
    if (pgn != nullptr) {
        std::vector<opening_line> lines;
        if (!read_opening_file(pgn, lines, error))
            return fail(error);
        const std::vector<std::string> against = book_faults(book, lines);
        faults.insert(faults.end(), against.begin(), against.end());
    }
    for (const std::string& fault : faults)
        std::printf("%s\n", fault.c_str());
    print_size(book);
    const book_spread spread = spread_of(book);
    if (spread.complete)
        std::printf("from the initial position: %llu lines, the longest %d plies; two games "
                    "play the same line with a chance of %.4f\n",
                    static_cast<unsigned long long>(spread.lines), spread.longest,
                    spread.same_line_chance);
    else
        std::printf("from the initial position: more than %llu positions along the lines, not "
                    "counted\n",
                    static_cast<unsigned long long>(BOOK_WALK_MOST));
    std::printf("%zu faults\n", faults.size());
    return faults.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s\n", usage);
        return 0;
    }
    if (args.size() == 3 && args[0] == "make")
        return make(args[1], args[2]);
    if (args.size() == 3 && args[0] == "probe")
        return probe(args[1], args[2]);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "check")
        return check(args[1], args.size() == 3 ? argv[3] : nullptr);
    std::fprintf(stderr, "%s\n", usage);
    return 2;
}
