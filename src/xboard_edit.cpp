// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol's first ways of setting up a position, which interfaces use with
// engines that do not take "setboard" (and some whatever the engine offers):
// edit mode, and "white" and "black" to put a side on move. Either way the
// position becomes the game board as a FEN of it would.
#include <cctype>
#include <cstring>
#include <string>

#include "fen.h"
#include "search.h"
#include "xboard.h"

namespace
{

// The square a two-character text names (e4), or false.
bool read_square(const char* text, int& file, int& rank)
{
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8')
        return false;
    file = text[0] - 'a';
    rank = text[1] - '1';
    return true;
}

} // namespace

// The set-up starts from the game board's placement (interfaces clear it first
// with "#"). A search is stopped without its move, an analysis until the mode
// ends; the side to move stays as it is.
void xboard::do_edit()
{
    std::unique_lock<std::mutex> hold(game_mutex);
    drop_thinking(hold);
    analysis_live = false;
    request(STATUS_IDLE);
    std::memset(edit_squares, 0, sizeof edit_squares);
    const std::string placement = write_fen(game_board);
    int file = 0, rank = 7;
    for (char c : placement.substr(0, placement.find(' '))) {
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (file < 8 && rank >= 0) {
            edit_squares[rank][file++] = c;
        }
    }
    edit_colour = WHITE;
    editing = true;
}

// "Pe4" places a piece of the current colour (the letter in either case),
// "xe4" empties the square, "#" clears the board, "c" changes the colour and
// "." ends the mode: the placement with the side to move as it was, castling
// rights wherever king and rook stand on their squares, no en-passant square
// and the clocks at zero becomes the game, or is refused as a bad FEN is.
// Any other line is answered as an unknown command, and the mode goes on.
void xboard::edit_line()
{
    const std::string text = command_text(buffer);
    int file = 0, rank = 0;
    if (text == "#") {
        std::memset(edit_squares, 0, sizeof edit_squares);
    } else if (text == "c") {
        edit_colour ^= 1;
    } else if (text.size() == 3 && (text[0] == 'x' || text[0] == 'X') &&
               read_square(&text[1], file, rank)) {
        edit_squares[rank][file] = 0;
    } else if (text.size() == 3 && text[0] != 0 &&
               std::strchr("PNBRQKpnbrqk", text[0]) != nullptr &&
               read_square(&text[1], file, rank)) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        edit_squares[rank][file] =
            edit_colour == WHITE ? upper : static_cast<char>(std::tolower(upper));
    } else if (text == ".") {
        editing = false;
        std::string fen;
        for (int r = 7; r >= 0; --r) {
            int empty = 0;
            for (int f = 0; f < 8; ++f) {
                if (edit_squares[r][f] == 0) {
                    ++empty;
                    continue;
                }
                if (empty > 0)
                    fen += static_cast<char>('0' + empty);
                empty = 0;
                fen += edit_squares[r][f];
            }
            if (empty > 0)
                fen += static_cast<char>('0' + empty);
            if (r > 0)
                fen += '/';
        }
        std::lock_guard<std::mutex> hold(game_mutex);
        fen += game_board.get_whose() == WHITE ? " w" : " b";
        // The reader drops each right whose king or rook is not at home.
        fen += " KQkq - 0 1";
        start_game_at_fen(fen);
    } else {
        unknown_command();
    }
}

void xboard::do_white()
{
    set_side_to_move(WHITE);
}

void xboard::do_black()
{
    set_side_to_move(BLACK);
}

// The engine plays the other side: it answers that side's next move, and
// thinks for neither now. A change of the side to move makes the position a
// new game as a FEN of it would (no en-passant square, the clocks at zero); a
// position with the side not to move in check is refused as a bad FEN is. In
// analysis only the side to move changes.
void xboard::set_side_to_move(int side)
{
    std::unique_lock<std::mutex> hold(game_mutex);
    const bool changes = !position_unknown && game_board.get_whose() != side;
    if (analysing && !changes)
        return;
    drop_thinking(hold);
    if (!analysing)
        force_mode = false;
    if (!changes) {
        request(STATUS_IDLE);
        return;
    }
    std::string fen = write_fen(game_board);
    const std::size_t side_field = fen.find(' ') + 1;
    fen[side_field] = side == WHITE ? 'w' : 'b';
    const std::size_t passant_field = fen.find(' ', fen.find(' ', side_field) + 1) + 1;
    fen.replace(passant_field, fen.find(' ', passant_field) - passant_field, "-");
    start_game_at_fen(fen);
}
