// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI front end: the command loop, the game as the interface last set it,
// and every UCI line the engine writes. The engine speaks UCI when the first
// line it reads is "uci". Lines come from the main thread and the search
// thread; each goes out whole in one write under the output lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "board.h"
#include "book.h"
#include "lines.h"
#include "search.h"

class chess_clock;

class uci : public search_output
{
  public:
    // Whether a first line asks for this protocol: the one word "uci".
    static bool is_uci_line(const std::string& line);
    // A "position" line holds a whole game, so lines are kept far longer than
    // xboard's; a line cut at this length is refused.
    static constexpr std::size_t longest_line = std::size_t{1} << 20;

    // Runs the commands of the input, standard input when none is given,
    // until "quit" or the end of input.
    int loop(search* s, chess_clock* c, line_source* input = nullptr);

    // The words of the command's line after the command's name.
    using words = std::vector<std::string>;
    void do_uci(const words& args);
    void do_isready(const words& args);
    void do_setoption(const words& args);
    void do_ucinewgame(const words& args);
    void do_position(const words& args);
    void do_go(const words& args);
    void do_stop(const words& args);
    void do_ponderhit(const words& args);
    void do_ignored(const words& args);

    void print_output(const search_report& report) override;
    // Writes the best move of a think, found for the game as it stood at board_version.
    void print_result(move best, move reply, std::uint64_t board_version) override;
    void print_current_move(move m, int number) override;
    void print_note(const std::string& text) override;

    // The options as "uci" declares them, and what "setoption" does with each
    // value; every one takes effect at the next search when sent during one.
    void set_hash(const std::string& value);
    void clear_hash(const std::string& value);
    void set_multipv(const std::string& value);
    void set_limit_strength(const std::string& value);
    void set_elo(const std::string& value);
    void set_own_book(const std::string& value);
    void set_book_file(const std::string& value);
    void set_analyse_mode(const std::string& value);
    void set_variety(const std::string& value);
    void set_ignored(const std::string& value);

    // The legal move of the position written as this text, or a null move.
    static move legal_move(board& b, const std::string& text);

  private:
    // What the last "go" started, until its best move is written.
    enum class pending_search {
        none,
        think,      // ends by itself and writes its move from the search thread
        until_told, // "go infinite" or "go ponder": its move comes at "stop"
        // "go infinite" or "go ponder" in a void game: no search, but the
        // protocol's wait for "stop" (or "ponderhit"), then "bestmove 0000"
        void_wait,
    };

    // False at "quit".
    bool dispatch(const std::string& line);
    int quit_search();
    // Ends the search of the last "go", if it still runs, with its best move
    // written, so that a command that changes the game never leaves it behind.
    void finish_search();
    // The game can no longer be the interface's: the reason goes out as an
    // info string, and every "go" answers that no move can be played.
    void void_game(const std::string& reason);
    // The depth cap that UCI_LimitStrength and UCI_Elo put on the next search,
    // drawn for each search from the mix of depths that plays at UCI_Elo:
    // DEFAULT_DEPTH, which leaves the build's cap, when the strength is not limited.
    int strength_depth() const;
    // The "bestmove" line of a move and the reply expected to it; a null move
    // when the position has none. Called with game_mutex held.
    void write_best_move(move best, move reply);

    line_source* input_ptr = nullptr;
    bool line_cut = false; // the line being run was longer than longest_line
    search* search_ptr = nullptr;
    chess_clock* clock_ptr = nullptr;

    // Guards what the search thread reads: the game, its version and state.
    mutable std::mutex game_mutex;
    board game_board;
    bool game_void = false;
    // The words of the last good "position": a next one that only adds moves
    // to them goes on with the same game, any other starts a new one.
    words game_words;
    std::uint64_t board_version = 0;
    pending_search pending = pending_search::none;
    bool pondering = false; // the search until told came from "go ponder"
    bool quitting = false;
    // UCI_LimitStrength and UCI_Elo, set and read by the main thread alone.
    bool limit_strength = false;
    int strength_elo = 0; // the option's default from the start of the loop
    // OwnBook and BookFile, and the two options under which no book move is
    // played (MultiPV above 1, UCI_AnalyseMode): main thread only.
    book_setting book;
    int line_count = 1;
    // Variety and UCI_AnalyseMode, the same.
    bool variety = true;
    bool analyse_mode = false;
};
