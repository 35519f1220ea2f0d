// Builds the long-lived objects in order, hands the main thread to the command
// loop, and tears them down once the loop has ended.
#include <cstdlib>
#include <ctime>

#include "xboard.h"

int main()
{
    // The hash keys are drawn from this seed when the first board is built.
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // Built in this order: the transposition table (64 MB), the history table,
    // the front end, the clock, and the search, which starts its worker thread.
    xboard front;

    front.loop(nullptr, nullptr);

    // Destroyed in reverse: the search, the front end, the history, the table.
    return 0;
}
