// SPDX-License-Identifier: GPL-3.0-or-later
// FEN reading and writing. The reader checks everything the board relies on
// before it builds a state: one king of each colour, no pawn on the end ranks,
// no more pieces than a side starts with, and the side that has just moved not
// left in check. Castling rights without the king and rook on their home
// squares, and an en-passant square that does not follow a pawn's double
// advance, are dropped: interfaces write them loosely, and the position is the
// same without them.
#include "fen.h"

#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

namespace
{

// The order must match the shape constants: the reader takes a letter's offset as the shape index
// and the writer indexes the string by shape, so 'n' at offset 1 is the KNIGHT bitboard.
constexpr const char* piece_letters = "pnbrqk"; // indexed by shape

// Splits on runs of spaces and tabs.
std::vector<std::string> fields_of(const std::string& text)
{
    std::vector<std::string> fields;
    std::istringstream in(text);
    // The stream operator skips any white space, so a line end after the last field is dropped
    // too, and empty text gives no fields.
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

// Walks from a8 along each rank and down to h1, with x as the next file to fill and 8 once a rank
// is full. Pieces are ORed into s, so it must come in empty; after a failure it may be partly
// filled.
bool read_placement(const std::string& text, state& s, std::string& error)
{
    int x = 0, y = 7;
    for (char c : text) {
        if (c == '/') {
            if (x != 8) {
                error = "rank " + std::to_string(y + 1) + " does not hold eight squares";
                return false;
            }
            // Refused before a negative rank can reach square().
            if (--y < 0) {
                error = "more than eight ranks";
                return false;
            }
            x = 0;
        } else if (c >= '1' && c <= '8') {
            // A digit may bring x to exactly 8. With five files filled, '3' completes the rank and
            // '4' gives 9 and is refused.
            x += c - '0';
            if (x > 8) {
                error = "rank " + std::to_string(y + 1) + " holds more than eight squares";
                return false;
            }
        } else if (const char* at =
                       std::strchr(piece_letters, std::tolower(static_cast<unsigned char>(c)));
                   c && at) {
            // A piece needs a free file, so the limit here is 7. The test of c in the condition
            // above matters because strchr also matches the terminating null, which would give the
            // shape index 6, past the king's 5.
            if (x > 7) {
                error = "rank " + std::to_string(y + 1) + " holds more than eight squares";
                return false;
            }
            int colour = std::isupper(static_cast<unsigned char>(c)) ? WHITE : BLACK;
            s.piece[colour][at - piece_letters] |= bit(square(x++, y));
        } else {
            error = std::string("unexpected character '") + c + "' in the piece placement";
            return false;
        }
    }
    // The last rank has no slash after it to trigger the width check, so it is checked here, along
    // with the number of ranks: "8/8" ends with y at 6 and fails.
    if (y != 0 || x != 8) {
        error = "the piece placement does not cover eight ranks of eight squares";
        return false;
    }
    return true;
}

// Status 0 means the right is held; index 1 is the king's side and 0 the queen's. The pieces must
// already be in s, since a right is granted only against them.
bool read_castling(const std::string& text, state& s, std::string& error)
{
    // Everything starts as not granted, so "-" and dropped rights need no further work. With "KQ"
    // and no rook on h1, only the queen's side becomes 0.
    for (auto& colour : s.castle)
        colour[0] = colour[1] = 1;
    if (text == "-")
        return true;
    for (char c : text) {
        int colour = c == 'K' || c == 'Q' ? WHITE : c == 'k' || c == 'q' ? BLACK : -1;
        if (colour == -1) {
            error = std::string("unexpected character '") + c + "' in the castling rights";
            return false;
        }
        int side = c == 'K' || c == 'k' ? 1 : 0;
        int rank = 7 * colour;
        if ((s.piece[colour][KING] & bit(square(4, rank))) &&
            (s.piece[colour][ROOK] & bit(square(side ? 7 : 0, rank))))
            s.castle[colour][side] = 0;
    }
    return true;
}

// Keeps only the file of the square, or -1 for none; the rank follows from the side to move. Both
// the pieces and s.whose must be set before the call.
bool read_en_passant(const std::string& text, state& s, std::string& error)
{
    s.en_passant = -1;
    if (text == "-")
        return true;
    const int mover = s.whose, other = mover ^ 1;
    const int rank = mover == WHITE ? 5 : 2; // the square the pawn passed over
    if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') {
        error = "en-passant square '" + text + "' is not a square";
        return false;
    }
    // A real square on the wrong rank is dropped without an error, whereas malformed text fails
    // above.
    if (text[1] != '1' + rank)
        return true;
    const int x = text[0] - 'a';
    // For "e3" with Black to move, the white pawn must stand on e4, and both e3 and its start
    // square e2 must be empty.
    const int pawn_square = square(x, mover == WHITE ? 4 : 3);
    const int start_square = square(x, mover == WHITE ? 6 : 1);
    bitboard all = 0;
    for (auto& colour : s.piece)
        for (bitboard b : colour)
            all |= b;
    if ((s.piece[other][PAWN] & bit(pawn_square)) && !(all & bit(square(x, rank))) &&
        !(all & bit(start_square)))
        s.en_passant = x;
    return true;
}

bool read_counter(const std::string& text, const char* name, int& value, std::string& error)
{
    // Nine digits at most keep std::stoi within int, as 999999999 is below 2147483647. A sign is
    // refused because only digits pass.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        error = std::string("the ") + name + " '" + text + "' is not a number";
        return false;
    }
    value = std::stoi(text);
    return true;
}

// No side has more pieces than it starts with, nor more than eight pawns
// (promotions only turn pawns into pieces).
bool read_piece_counts(const state& s, std::string& error)
{
    for (int colour = 0; colour < 2; ++colour) {
        int pieces = 0;
        for (bitboard b : s.piece[colour])
            pieces += board::count(b);
        // The pawn limit alone would let through eight pawns, nine queens and a king, 18 pieces in
        // all; the total catches that.
        if (pieces > 16 || board::count(s.piece[colour][PAWN]) > 8) {
            error = std::string(colour == WHITE ? "White" : "Black") +
                    " has more pieces than a side starts with";
            return false;
        }
    }
    return true;
}

// The board's own attack test, on a scratch board holding the position.
bool attacked(const state& s, int sq, int by)
{
    board scratch;
    scratch.set_position(s);
    return scratch.check(bit(sq), by);
}

} // namespace

// The fields are read in order of dependence: castling needs the placement, and en passant needs
// the placement and the side to move. All work goes into a local state, so a failure at any step
// leaves out as it was.
bool parse_fen(const std::string& text, fen_position& out, std::string& error)
{
    std::vector<std::string> fields = fields_of(text);
    if (fields.size() < 4 || fields.size() > 6) {
        error = "FEN needs four to six fields, got " + std::to_string(fields.size());
        return false;
    }
    // Zeroed because read_placement only adds bits.
    state s{};
    if (!read_placement(fields[0], s, error))
        return false;
    for (int colour = 0; colour < 2; ++colour) {
        // The check test further down takes the king's square from the lowest set bit, which is
        // meaningful only with exactly one king.
        if (board::count(s.piece[colour][KING]) != 1) {
            error = std::string(colour == WHITE ? "White" : "Black") + " needs exactly one king";
            return false;
        }
        // The mask covers the lowest and highest bytes of the board, ranks 1 and 8.
        if ((s.piece[colour][PAWN] & 0xFF000000000000FFull) != 0) {
            error = "a pawn stands on the first or the last rank";
            return false;
        }
    }
    if (!read_piece_counts(s, error))
        return false;
    if (fields[1] != "w" && fields[1] != "b") {
        error = "side to move '" + fields[1] + "' is neither w nor b";
        return false;
    }
    s.whose = fields[1] == "w" ? WHITE : BLACK;
    if (!read_castling(fields[2], s, error))
        return false;
    if (!read_en_passant(fields[3], s, error))
        return false;
    // These values stand when the optional fields are absent.
    int halfmove_clock = 0, move_number = 1;
    if (fields.size() > 4 && !read_counter(fields[4], "halfmove clock", halfmove_clock, error))
        return false;
    if (fields.size() > 5 && !read_counter(fields[5], "move number", move_number, error))
        return false;
    const int other = s.whose ^ 1;
    // The king tested belongs to the side not to move; if the mover attacks it, it could be
    // captured at once.
    if (attacked(s, std::countr_zero(s.piece[other][KING]), s.whose)) {
        error = "the side that has just moved is in check";
        return false;
    }
    out = fen_position{s, halfmove_clock, move_number};
    return true;
}

bool set_fen(board& b, const std::string& text, std::string& error)
{
    fen_position read;
    if (!parse_fen(text, read, error))
        return false;
    // The half-move clock is handed on to the board, but the move number is dropped.
    b.set_position(read.position, read.halfmove_clock);
    return true;
}

std::string write_fen(const board& b)
{
    const state& s = b.get_state();
    std::string fen;
    for (int y = 7; y >= 0; --y) {
        // Counts the empty squares since the last piece or the rank's start. A rank with a lone
        // white pawn on e comes out as "4P3": the 4 is written before the letter, the 3 after the
        // loop.
        int gap = 0;
        for (int x = 0; x < 8; ++x) {
            char letter = 0;
            for (int colour = 0; colour < 2; ++colour)
                for (int shape = 0; shape < 6; ++shape)
                    if (s.piece[colour][shape] & bit(square(x, y)))
                        letter = colour == WHITE
                                     ? static_cast<char>(std::toupper(piece_letters[shape]))
                                     : piece_letters[shape];
            if (!letter) {
                ++gap;
                continue;
            }
            if (gap)
                fen += static_cast<char>('0' + gap);
            gap = 0;
            fen += letter;
        }
        if (gap)
            fen += static_cast<char>('0' + gap);
        // Slashes go between ranks, so none follows rank 1.
        if (y)
            fen += '/';
    }
    fen += s.whose == WHITE ? " w " : " b ";
    std::string rights;
    if (s.castle[WHITE][1] == 0)
        rights += 'K';
    if (s.castle[WHITE][0] == 0)
        rights += 'Q';
    if (s.castle[BLACK][1] == 0)
        rights += 'k';
    if (s.castle[BLACK][0] == 0)
        rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    // The state holds only the file. With White to move the double advance was Black's, so the
    // square passed over is on rank 6; otherwise it is on rank 3.
    if (s.en_passant == -1) {
        fen += '-';
    } else {
        fen += static_cast<char>('a' + s.en_passant);
        fen += s.whose == WHITE ? '6' : '3';
    }
    return fen + " 0 1";
}

std::string move_to_text(move m)
{
    std::string text{static_cast<char>('a' + m.x1), static_cast<char>('1' + m.y1),
                     static_cast<char>('a' + m.x2), static_cast<char>('1' + m.y2)};
    // The leading space pads index 0, which means no promotion, so 1 to 4 select n, b, r and q. A
    // pawn going from e7 to e8 with promo 4 gives "e7e8q".
    if (m.promo)
        text += " nbrq"[m.promo];
    return text;
}
