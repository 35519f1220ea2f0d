// SPDX-License-Identifier: GPL-3.0-or-later
// The xboard protocol front end: the command loop, the game as the interface sees
// it, and every xboard line the engine writes. Lines come from the main thread
// and the search thread; each goes out whole in one write under the output lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "book.h"
#include "lines.h"
#include "search.h"

class chess_clock;

// The line that announces a game status with the given side to move, or null
// while the game goes on (and for a missing king).
const char* result_line(int status, int whose);

class xboard : public search_output
{
  public:
    xboard();
    // Runs the commands of the input, standard input when none is given,
    // until "quit" or the end of input.
    int loop(search* s, chess_clock* c, line_source* input = nullptr);

    void do_xboard() const;
    void do_protover() const;
    void do_accepted() const;
    void do_rejected() const;
    void do_new();
    void do_setboard();
    void do_edit();
    void do_force();
    void do_go();
    void do_playother();
    void do_white();
    void do_black();
    void do_level();
    void do_st();
    void do_sd();
    void do_time();
    void do_otim();
    void do_usermove();
    // The opponent's move in coordinate notation, the text as it came (after
    // "usermove ", or the whole line of a bare move).
    void play_move_text(const char* text);
    void do_question() const;
    void do_ping();
    void do_draw();
    void do_hint();
    void do_undo();
    void do_remove();
    void do_hard();
    void do_easy();
    void do_post() const;
    void do_nopost() const;
    void do_analyze();
    void do_exit();
    void do_status();
    void do_memory();
    void do_option();

    bool test_move(move m);
    // Plays and announces the engine's move, found by a search of the game board
    // as it stood at board_version; dropped when the board has changed since.
    void print_result(move m, move reply, std::uint64_t board_version) override;
    int game_over();
    void print_output(const search_report& report) override;
    void print_note(const std::string& text) override;

    int str_to_num(const char* text) const;
    int str_to_secs(const char* text) const;

  private:
    // Reads the next line into buffer; false at the end of input.
    bool read_line();
    void dispatch();
    int quit_search();
    // Asks the search for a new status on the game board as it now stands:
    // for a command, or (by_command false) for the search thread after its
    // move. Called with game_mutex held.
    void request(int status, bool by_command = true);
    // While a command that ends the search under way is read and run, that
    // search's lines are not written.
    void mute_lines(bool on);
    // Puts the last "time" and "otim" readings on the engine's colour (the side
    // to move) and the opponent's. Called with game_mutex held.
    void apply_clock_readings();
    // The engine's move found: played on the game board and announced, with
    // the result line when it ends the game, and the engine ponders (when it
    // may) or idles: for a command (a book move), or for the search thread.
    // Called with game_mutex held.
    void play_engine_move(move m, bool may_ponder, bool by_command);
    // A move of the book for the side to move, played at once; false when the
    // book is off or has none. Called with game_mutex held.
    bool play_book_move();
    // Makes the move of a thinking search stale and waits for that search to end.
    void drop_thinking(std::unique_lock<std::mutex>& hold);
    // The game board is the interface's no longer: until "new" or a valid
    // "setboard", moves are refused and "go" resigns. Called with game_mutex held.
    void lose_position();
    // The game from a FEN, as "setboard" sets it; a FEN that cannot be read
    // or cannot arise is refused by name and loses the position. Called with
    // game_mutex held, any thinking dropped.
    void start_game_at_fen(const std::string& fen);
    // "white" and "black": that side on move, the engine playing the other.
    void set_side_to_move(int side);
    // One line of edit mode: a piece placed or taken away, the board cleared,
    // the colour changed, or the end of the mode.
    void edit_line();
    // The game starts at the position now on the game board, its history there:
    // the interface's board, a finished one's result due at the first "go", no
    // draw offer and no hint, and an analysis started again on it. Called with
    // game_mutex held.
    void start_game_at_board();
    // Analysis of the game board as it now stands, for the side to move; none
    // of a position the engine does not know or of a finished game. Any earlier
    // search has ended (drop_thinking). Called with game_mutex held.
    void restart_analysis();
    // Ends a search until told once depth 2 is done, and keeps its last lines
    // from the interface: they are about a position the interface has left.
    // Main thread, without game_mutex.
    void stop_analysis_quietly();
    // Leaves analysis mode for force mode. Called with game_mutex held.
    void leave_analysis(std::unique_lock<std::mutex>& hold);
    // The command line, as an unknown command is answered.
    void unknown_command() const;

    // The line last read ends the search under way: its lines are muted
    // until the command has asked for its own, or has been run.
    bool read_ends_search = false;
    // The command line last read with a line end and, past it, enough nul
    // characters that every handler's argument position lies inside it.
    std::string line;
    char* buffer = nullptr;
    line_source* input_ptr = nullptr;
    bool ponder;
    bool force_mode;
    bool draw_offered;
    bool sync_clocks;
    // After a FEN that could not be read, or a position set up that cannot
    // arise: the interface's position is not known, so no move may be played
    // or taken back.
    bool position_unknown = false;
    // In edit mode ("edit" until "."): the placement being set up, a FEN
    // piece letter or 0 per square ([rank][file], rank 0 the first), and
    // the colour that the next pieces placed have. Main thread only.
    bool editing = false;
    char edit_squares[8][8] = {};
    int edit_colour = WHITE;
    // A position set already finished: its result line comes at the first "go".
    bool result_pending = false;
    // In analysis mode ("analyze" until "exit"): the engine searches the game
    // board without end and plays no move. Main thread only, like the two below.
    bool analysing = false;
    // The game board is being analysed: known and not finished.
    bool analysis_live = false;
    // A depth limit given ("sd") during analysis, taken up when the analysis
    // next starts again or ends, so that the running one goes on as it began.
    std::optional<int> analysis_depth;
    // The depth limit of "sd" (until "new"), the options UCI_LimitStrength and
    // UCI_Elo, and the strength's depth cap drawn for the last search
    // requested (DEFAULT_DEPTH when not limited): each search is capped at the
    // smaller of the two caps. Guarded by game_mutex.
    int depth_limit = DEFAULT_DEPTH;
    bool limit_strength = false;
    int strength_elo;
    int strength_depth = DEFAULT_DEPTH;
    // Readings of "time" and "otim" not yet put on a colour.
    std::optional<int> engine_csecs;
    std::optional<int> opponent_csecs;
    board game_board;
    // OwnBook and BookFile: the book plays every move of a game it has, never
    // in analysis. Main thread only.
    book_setting book;
    search* search_ptr = nullptr;
    chess_clock* clock_ptr = nullptr;

    // Guards game_board, board_version and the flags that the search thread reads.
    mutable std::mutex game_mutex;
    std::uint64_t board_version = 0;
    bool quitting = false;
    // "option Variety": set by the main thread, read by whichever asks for a search.
    std::atomic<bool> variety{true};

    // What the search thread's thinking lines leave for the status line ("."),
    // and whether they are held back; guarded by lines_mutex, which is never
    // held while waiting for the search.
    struct thinking_record {
        // Lines are held back while an analysis stops, and in analysis mode
        // those of any other search (a ponder still stopping).
        bool stopping = false;
        bool analysis = false;
        int depth = 0;
        long long elapsed_ms = 0;
        std::uint64_t nodes = 0;
        int legal_moves = 0; // of the position analysed
    };
    mutable std::mutex lines_mutex;
    thinking_record thinking;
    // Also guarded by lines_mutex. A command that ends the search under way is
    // being run: no line is written until its own request is made (or it
    // makes none). Lines of the requests numbered below lines_wanted_from are
    // about a search that a command has ended.
    bool lines_muted = false;
    std::uint64_t lines_wanted_from = 0;
};
