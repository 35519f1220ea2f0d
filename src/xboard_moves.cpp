// SPDX-License-Identifier: GPL-3.0-or-later
// Moves across the protocol: the opponent's move in, the engine's move out, and
// the result lines that end a game.
#include <cstring>
#include <string>

#include "clock.h"
#include "fen.h"
#include "score.h"
#include "search.h"
#include "xboard.h"

const char* result_line(int status, int whose)
{
    switch (status) {
    case STALEMATE:
        return "1/2-1/2 {Stalemate}";
    case INSUFFICIENT:
        return "1/2-1/2 {Insufficient material}";
    case THREEFOLD:
        return "1/2-1/2 {Threefold repetition}";
    case FIFTY_MOVE:
        return "1/2-1/2 {Fifty move rule}";
    case CHECKMATE:
        return whose == BLACK ? "1-0 {White mates}" : "0-1 {Black mates}";
    default:
        return nullptr;
    }
}

bool xboard::test_move(move m)
{
    move_list legal;
    game_board.generate(legal, true, false);
    for (move candidate : legal)
        if (candidate == m)
            return true;
    return false;
}

// The move text starts right after "usermove ".
void xboard::do_usermove()
{
    constexpr std::size_t at = 9;
    play_move_text(std::strlen(buffer) > at ? buffer + at : "");
}

// A text that is not a move in coordinate notation, or names a move that is not
// legal, is refused as it came, spaces and tabs at its end aside.
void xboard::play_move_text(const char* sent)
{
    std::string text(sent);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    move m;
    const bool read = read_move_text(text, m);
    std::unique_lock<std::mutex> hold(game_mutex);
    // On a board that is not the interface's no move is legal.
    if (!read || position_unknown || !test_move(m)) {
        write_line(("Illegal move: " + text).c_str());
        return;
    }
    drop_thinking(hold);
    game_board.make(m);
    ++board_version;
    result_pending = false;
    clock_ptr->dec_remaining_moves(game_board.get_whose() ^ 1);
    if (analysing)
        restart_analysis();
    else if (game_over() != IN_PROGRESS)
        request(STATUS_IDLE);
    else if (!force_mode)
        request(STATUS_THINK);
}

// On the search thread. The move is played only on the position it was found
// for: a game board changed since ("new", "undo", "remove", a move in force
// mode) drops it, and the status stays as the newer command set it.
void xboard::print_result(move m, move, std::uint64_t version)
{
    std::lock_guard<std::mutex> hold(game_mutex);
    if (quitting || version != board_version)
        return;
    if (m.is_null()) {
        request(STATUS_IDLE, false);
        return;
    }
    play_engine_move(m, true, false);
}

void xboard::play_engine_move(move m, bool may_ponder, bool by_command)
{
    game_board.make(m);
    ++board_version;
    clock_ptr->dec_remaining_moves(game_board.get_whose() ^ 1);
    char text[6];
    move_text(m, text);
    // The result line goes out with the move line, so nothing comes between them.
    std::string lines = std::string("move ") + text;
    int status = game_board.get_status(true);
    if (const char* result = result_line(status, game_board.get_whose()))
        lines += std::string("\n") + result;
    write_line(lines.c_str());
    request(ponder && may_ponder && status == IN_PROGRESS && !force_mode ? STATUS_PONDER
                                                                         : STATUS_IDLE,
            by_command);
}

// The thinking line of depth 0 (no score, time or nodes) tells the interface,
// and anything that judges the engine's lines, that the move is the book's;
// the hint is the move the book expects next, or none. While the book has a
// reply the engine does not ponder: its next move most likely comes from the
// book too, and the hint stays the book's.
bool xboard::play_book_move()
{
    move reply;
    const move m = book.draw(game_board, &reply);
    if (m.is_null())
        return false;
    if (search_ptr->get_output())
        write_line(("0 0 0 0 " + move_to_text(m)).c_str());
    search_ptr->set_book_hint(reply);
    play_engine_move(m, reply.is_null(), true);
    return true;
}

int xboard::game_over()
{
    int status = game_board.get_status(true);
    if (const char* result = result_line(status, game_board.get_whose()))
        write_line(result);
    return status;
}

// The score comes in the search's points and goes out on xboard's scale, the
// time in centiseconds, rounded up as the milliseconds were, and always for
// the engine: a ponder searches for the opponent, the side to move there. No
// line goes out of a search that a command read has ended. In analysis mode
// only the analysis's lines go out, and none of one being stopped: they are
// about a position the interface has left. A search whose request has been
// replaced writes its last lines before the status word changes to analysis
// (the new request waits for the board), so the status word tells the
// analysis's lines from a ponder's still stopping. The last line of the
// analysis stays on record for the status line.
void xboard::print_output(const search_report& report)
{
    const int depth = report.depth;
    const long long elapsed_ms = report.elapsed_ms;
    const std::uint64_t nodes = report.nodes;
    const bool analysed = search_ptr != nullptr && search_ptr->get_status_word() == STATUS_ANALYZE;
    std::lock_guard<std::mutex> hold(lines_mutex);
    if (thinking.stopping || lines_muted || report.request < lines_wanted_from ||
        (thinking.analysis && !analysed))
        return;
    if (analysed) {
        thinking.depth = depth;
        thinking.elapsed_ms = elapsed_ms;
        thinking.nodes = nodes;
    }
    const int score = report.status == STATUS_PONDER ? -report.score : report.score;
    std::string line = std::to_string(depth) + " " + std::to_string(xboard_score(score)) + " " +
                       std::to_string(rounded_up(elapsed_ms, 10)) + " " + std::to_string(nodes);
    append_moves(line, report.variation);
    write_line(line.c_str());
}

// The hint comes from the last search; once the game has moved on ("new",
// "undo", a dropped search) it may no longer be a move of this position, and
// then nothing is written. Analysis gives no hint: the interface shows its line.
void xboard::do_hint()
{
    move hint = search_ptr->get_hint();
    std::lock_guard<std::mutex> hold(game_mutex);
    if (analysing || hint.is_null() || position_unknown || !test_move(hint))
        return;
    char text[6];
    move_text(hint, text);
    write_line((std::string("Hint: ") + text).c_str());
}

void xboard::do_post() const
{
    search_ptr->set_output(true);
}

void xboard::do_nopost() const
{
    search_ptr->set_output(false);
}
