// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the long-lived objects in order, hands the main thread to the command
// loop, and tears them down once the loop has ended.
#include <cstdio>
#include <ctime>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "clock.h"
#include "search.h"
#include "table.h"
#include "xboard.h"

int main()
{
#ifdef _WIN32
    // Input is taken byte for byte: in text mode a Ctrl-Z would end it.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    board::seed_keys(static_cast<std::uint64_t>(std::time(nullptr)));

    // Locals die in reverse order: the search (whose worker the loop has ended)
    // first, then the clock, the front end, the history and the table.
    table transpositions(64);
    history counters;
    xboard front;
    chess_clock clock;
    search searcher(&transpositions, &counters, &clock, &front);

    front.loop(&searcher, &clock);
    return 0;
}
