// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the long-lived objects in order, picks the front end by the first line
// the interface sends that is not blank ("uci" for UCI, anything else for xboard), hands the main
// thread to its command loop, and tears them down once the loop has ended.
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "clock.h"
#include "lines.h"
#include "random.h"
#include "search.h"
#include "table.h"
#include "uci.h"
#include "xboard.h"

namespace
{

// The front end runs with the search and the clock it writes through; locals
// die in reverse order: the search (whose worker the loop has ended) first,
// then the clock and the front end.
template <class front_end> void run(table& transpositions, history& counters, line_source& input)
{
    front_end front;
    chess_clock clock;
    search searcher(&transpositions, &counters, &clock, &front);
    front.loop(&searcher, &clock, &input);
}

} // namespace

int main()
{
#ifdef _WIN32
    // Input is taken byte for byte: in text mode a Ctrl-Z would end it.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    set_up_standard_streams();
    // Engines that a match harness starts at once draw different keys and
    // different choices.
    seed_random(entropy_seed());
    board::seed_keys(entropy_seed());

    table transpositions(TABLE_MEGABYTES_DEFAULT);
    history counters;

    // The first line that is not blank is read as xboard reads lines, and
    // chooses the front end, which reads it again; blank lines before it are
    // dropped.
    stdin_lines standard_input;
    std::string first;
    bool has_first = standard_input.next_line(first);
    while (has_first && has_line_end(first) && is_blank(first))
        has_first = standard_input.next_line(first);
    if (has_first && uci::is_uci_line(first)) {
        standard_input.keep_up_to(uci::longest_line);
        first_line_then input(first, true, &standard_input);
        run<uci>(transpositions, counters, input);
    } else {
        first_line_then input(first, has_first, &standard_input);
        run<xboard>(transpositions, counters, input);
    }
    return 0;
}
