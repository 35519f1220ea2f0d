// SPDX-License-Identifier: GPL-3.0-or-later
// The command-loop fuzzer's judge of a UCI session.
#pragma once

#include <string>
#include <vector>

#include "session_record.h"

// The line as the fuzzer gives it to the loop: a "go" gets " depth 2" after
// its words, so that every search ends; a "setoption" of one-word name and a
// number of two digits or more gets 4, so that no table takes much memory; any
// other line is given as it came.
std::string uci_capped_line(const std::string& line);

// Judges the whole session, and ends the run with the finding at the first
// fault:
// - every write is whole lines, each of the protocol's shapes;
// - "uci" gets the lines of the handshake with the options, "isready" one
//   "readyok", "setoption" at most one "info string" (a value refused);
// - "position" writes an "info string" exactly when the position is not one
//   the rules allow (a FEN that cannot be read, a move that is not legal);
// - every "go" gets one "bestmove" (the last may be lost to "quit"), in order:
//   a legal move of the position it was given, its ponder move legal after it,
//   0000 only where there is no legal move or the position was refused; every
//   principal variation in between is legal from that position, and each
//   root move (of a variation or "currmove") is one that "searchmoves" allows;
//   moves listed after "searchmoves" of which none is legal get 0000 at once.
void judge_uci(const std::vector<command_window>& record);
