// SPDX-License-Identifier: GPL-3.0-or-later
// Openings in PGN read by the engine's own rules, and the books made of them.
#include "book_make.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fen.h"

namespace
{

// Turns PGN text into lists of legal moves, turns those into weighted book records, and checks a
// loaded book. The reader cuts text into tokens with line numbers; when a game ends its tokens are
// played from the initial position, where each move must match exactly one generated legal move.
// Making records and comparing a book with lines both replay the games the same way, taking key
// and code before the move is made. Two further checks need no PGN: one looks at the bits of the
// records, the other follows the book's choices from the initial position.
constexpr const char* piece_letters = "PNBRQK"; // by shape
// The largest value the 16-bit weight of a record can hold; it limits a Weight tag and caps the
// sums in book_records.
constexpr int weight_most = 65535;

// The result -1 marks a character that is no file, which is how move_of_san tells a file hint from
// a rank hint.
int file_of(char c)
{
    return c >= 'a' && c <= 'h' ? c - 'a' : -1;
}

int rank_of(char c)
{
    return c >= '1' && c <= '8' ? c - '1' : -1;
}

// The promotion a letter names, or 0.
int promotion_of(char c)
{
    // The test for 0 is needed because strchr also finds the terminating null, which would yield
    // index 6. Otherwise the index is the shape: 'N' gives 1, 'Q' gives 4.
    const char* found = c != 0 && c != 'P' && c != 'K' ? std::strchr(piece_letters, c) : nullptr;
    return found ? static_cast<int>(found - piece_letters) : 0;
}

// Accepts castling with letters or zeros and returns a null move when the text is neither form or
// the move is not legal now.
move castling_of(board& b, const std::string& san, const move_list& legal)
{
    const int home = relative_rank(b.get_whose(), 0);
    const bool queens_side = san == "O-O-O" || san == "0-0-0";
    if (!queens_side && san != "O-O" && san != "0-0")
        return move{};
    const move m = make_move(4, home, queens_side ? 2 : 6, home);
    // Squares alone do not prove castling: a rook on e1 may legally go to g1, so the piece on the
    // e-file must be the king.
    const bool is_legal = b.shape_at(b.get_whose(), square(4, home)) == KING &&
                          std::find(legal.begin(), legal.end(), m) != legal.end();
    return is_legal ? m : move{};
}

// The text of one game as the tokens of its moves, with where each starts.
struct token {
    std::string text;
    int line_number;
};

// The tag pairs of a line that holds nothing else, [Name "Value"] one or more
// times; false for any other line.
bool read_tags(const std::string& line, std::vector<std::pair<std::string, std::string>>& tags)
{
    // Each round consumes one pair and moves past its bracket, so [Event "A"] [Weight "3"] yields
    // two pairs. Move text after a pair makes the whole line fail; tags may then hold the pairs
    // already read, so the result must be tested first.
    tags.clear();
    std::size_t at = line.find_first_not_of(" \t");
    while (at != std::string::npos) {
        const std::size_t space = line.find_first_of(" \t", at);
        const std::size_t open = line.find('"', at);
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        // A missing quote carries npos forward to end, so one test below covers every missing
        // part. Searching from the closing quote lets a value contain a bracket.
        const std::size_t end = close == std::string::npos ? close : line.find(']', close);
        if (line[at] != '[' || space == std::string::npos || end == std::string::npos ||
            space > open)
            return false;
        tags.emplace_back(line.substr(at + 1, space - at - 1),
                          line.substr(open + 1, close - open - 1));
        at = line.find_first_not_of(" \t", end + 1);
    }
    return !tags.empty();
}

bool is_result(const std::string& t)
{
    return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*";
}

// Plays the game's tokens from the initial position; false with the reason
// at the first that is not a legal move.
bool play_tokens(const std::vector<token>& tokens, opening_line& game, std::string& error)
{
    // Moves are appended to the game as they are matched, so after a failure it holds those before
    // the bad token.
    board b;
    b.set_board();
    for (const token& t : tokens) {
        std::string text = t.text;
        // A move number, "12." or "12...", also one written on its move ("12.e4").
        const std::size_t digits = text.find_first_not_of("0123456789");
        if (digits == std::string::npos)
            continue;
        // For "12.e4" digits is 2 and after is 3, which leaves "e4". The dot is required: "1-0"
        // and "0-0" also begin with a digit and must reach the tests below whole.
        if (digits > 0 && text[digits] == '.') {
            const std::size_t after = text.find_first_not_of('.', digits);
            if (after == std::string::npos)
                continue;
            text.erase(0, after);
        }
        if (is_result(text))
            continue;
        const move m = move_of_san(b, text);
        if (m.is_null()) {
            error = "line " + std::to_string(t.line_number) + ": " + text +
                    " is not a legal move of " + write_fen(b) +
                    (game.name.empty() ? "" : " (" + game.name + ")");
            return false;
        }
        game.moves.push_back(m);
        // The next token is resolved in the position this move leads to, so the board must advance
        // before the loop goes on.
        b.make(m);
    }
    return true;
}

// Depth-first walk in which chance is the probability that one game following the book reaches
// this position. Lines that transpose into each other are counted separately. The walked counter
// is shared by the whole recursion, and once it passes the limit the remaining calls return at
// once, leaving partial figures.
void walk(const opening_book& book, board& b, double chance, int plies, book_spread& spread,
          std::uint64_t& walked)
{
    // A game that repeats its positions ends here all the same.
    constexpr int longest_walk = 200;
    if (!spread.complete || ++walked > BOOK_WALK_MOST) {
        spread.complete = false;
        return;
    }
    const std::vector<book_choice> found = book.choices(b);
    long long total = 0;
    for (const book_choice& c : found)
        total += c.weight;
    if (found.empty() || plies >= longest_walk) {
        ++spread.lines;
        // Two independent games both play this line with the square of its chance. If the book
        // ends after one move with weights 3 and 1, the sum is 0.75 * 0.75 + 0.25 * 0.25 = 0.625.
        spread.same_line_chance += chance * chance;
        spread.longest = std::max(spread.longest, plies);
        return;
    }
    for (const book_choice& c : found) {
        b.make(c.played);
        walk(book, b, chance * c.weight / static_cast<double>(total), plies + 1, spread, walked);
        // Restores the position for the next choice and for the caller, who shares this board.
        b.unmake();
    }
}

std::string key_text(std::uint64_t key)
{
    // Sixteen hex digits and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
    return text;
}

std::string code_text(std::uint16_t code)
{
    // From the low end, the code holds three bits each for target file, target rank, origin file,
    // origin rank and promotion. For 796 they are 4, 3, 4, 1 and 0, which reads "e2e4".
    std::string text;
    text += static_cast<char>('a' + (code >> 6 & 7));
    text += static_cast<char>('1' + (code >> 9 & 7));
    text += static_cast<char>('a' + (code & 7));
    text += static_cast<char>('1' + (code >> 3 & 7));
    // Values beyond a queen print as '?', which also keeps the index inside the four letters.
    if (const int promo = code >> 12 & 7)
        text += promo <= QUEEN ? "nbrq"[promo - 1] : '?';
    return text;
}

} // namespace

// Peels the text from both ends, suffixes and promotion at the back and the piece letter at the
// front, until squares remain, then filters the legal moves by what was found. Unreadable, illegal
// and ambiguous text all give a null move. The board must be at the position before the move.
move move_of_san(board& b, const std::string& written)
{
    std::string san = written;
    while (!san.empty() && std::strchr("+#!?", san.back()) != nullptr)
        san.pop_back();
    move_list legal;
    b.generate(legal, true, false);
    if (san.rfind("O-", 0) == 0 || san.rfind("0-", 0) == 0)
        return castling_of(b, san, legal);

    int shape = PAWN;
    std::size_t at = 0;
    // Case matters: "Bxc4" is a bishop's capture, while "bxc4" stays a pawn's, with b as its
    // origin file.
    if (!san.empty() && san[0] != 'P' && std::strchr(piece_letters, san[0]) != nullptr) {
        shape = static_cast<int>(std::strchr(piece_letters, san[0]) - piece_letters);
        at = 1;
    }
    int promo = 0;
    // Both "e8=Q" and "e8Q" are read. An equals sign with no valid piece after it rejects the move
    // instead of dropping the promotion.
    if (const std::size_t equals = san.find('='); equals != std::string::npos) {
        promo = equals + 1 < san.size() ? promotion_of(san[equals + 1]) : 0;
        if (promo == 0)
            return move{};
        san.erase(equals);
    } else if (shape == PAWN && !san.empty() && promotion_of(san.back()) != 0) {
        promo = promotion_of(san.back());
        san.pop_back();
    }
    // The last two characters left are the target and up to two before them narrow the origin:
    // "exd5" becomes "ed5", "Nbd7" becomes "bd7" and "e2-e4" becomes "e2e4".
    std::string squares;
    for (std::size_t i = at; i < san.size(); ++i)
        if (san[i] != 'x' && san[i] != '-' && san[i] != ':')
            squares += san[i];
    if (squares.size() < 2 || squares.size() > 4)
        return move{};
    const int to_file = file_of(squares[squares.size() - 2]);
    const int to_rank = rank_of(squares.back());
    // A value of -1 means the text gives no such hint, and the filter below then skips that
    // comparison.
    int from_file = -1, from_rank = -1;
    for (std::size_t i = 0; i + 2 < squares.size(); ++i) {
        if (file_of(squares[i]) >= 0)
            from_file = file_of(squares[i]);
        else if (rank_of(squares[i]) >= 0)
            from_rank = rank_of(squares[i]);
        else
            return move{};
    }
    if (to_file < 0 || to_rank < 0)
        return move{};

    move named{};
    int matches = 0;
    const int colour = b.get_whose();
    for (move m : legal) {
        if (static_cast<int>(m.x2) != to_file || static_cast<int>(m.y2) != to_rank ||
            static_cast<int>(m.promo) != promo || b.shape_at(colour, square(m.x1, m.y1)) != shape ||
            (from_file >= 0 && static_cast<int>(m.x1) != from_file) ||
            (from_rank >= 0 && static_cast<int>(m.y1) != from_rank))
            continue;
        // A king's two-square step is written as castling only.
        if (shape == KING && std::abs(static_cast<int>(m.x2) - static_cast<int>(m.x1)) == 2)
            continue;
        named = m;
        ++matches;
    }
    // If two knights can reach d7, a plain "Nd7" is refused rather than settled by the order of
    // the move list.
    return matches == 1 ? named : move{};
}

// Scans character by character, with comment and variation state carried from line to line. New
// games are appended to lines, so those finished before an error stay there.
bool read_opening_lines(const std::string& text, std::vector<opening_line>& lines,
                        std::string& error)
{
    std::istringstream in(text);
    std::vector<token> tokens;
    opening_line game;
    bool in_moves = false;
    int depth = 0;        // of variations
    bool comment = false; // inside {...}
    // Closes the current game: plays its tokens, keeps it if it has moves, and resets the per-game
    // state. It returns false only when a token is not a legal move, with error already set.
    auto finish = [&]() {
        if (!tokens.empty() || in_moves) {
            if (!play_tokens(tokens, game, error))
                return false;
            if (!game.moves.empty())
                lines.push_back(game);
        }
        tokens.clear();
        game = opening_line{};
        in_moves = false;
        return true;
    };
    std::string line;
    std::vector<std::pair<std::string, std::string>> tags;
    for (int number = 1; std::getline(in, line); ++number) {
        // The file is opened in binary, so a carriage return from a CRLF ending arrives here and
        // would otherwise stick to the last move.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Inside a comment or variation, a line that looks like tags is ordinary text and must not
        // end the game.
        if (!comment && depth == 0 && read_tags(line, tags)) {
            // Tags after moves begin the next game; consecutive tag lines belong to the same one.
            if (in_moves && !finish())
                return false;
            if (game.first_line_number == 0)
                game.first_line_number = number;
            for (const auto& [name, value] : tags) {
                // Opening overwrites and Event fills an empty name, so Opening wins whichever
                // comes first.
                if (name == "Opening" || (name == "Event" && game.name.empty()))
                    game.name = value;
                if (name == "Weight") {
                    // A value that does not start with a number becomes 0 and is refused by the
                    // range test.
                    const int weight = std::atoi(value.c_str());
                    if (weight < 1 || weight > weight_most) {
                        error = "line " + std::to_string(number) + ": a weight from 1 to 65535";
                        return false;
                    }
                    game.weight = weight;
                }
            }
            continue;
        }
        std::string word;
        auto end_word = [&]() {
            if (!word.empty())
                tokens.push_back({word, number});
            word.clear();
        };
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            // Tested before the other characters, so parentheses and semicolons within braces have
            // no effect.
            if (comment) {
                comment = c != '}';
            } else if (c == '{') {
                end_word();
                comment = true;
            } else if (c == ';') {
                // The rest of the line is dropped, but a move written just before the semicolon is
                // still stored by end_word after the loop.
                break;
            } else if (c == '(') {
                end_word();
                ++depth;
            } else if (c == ')') {
                end_word();
                // A stray closing parenthesis must not take the depth below 0, or the next
                // variation would be read as moves of the game.
                depth = std::max(depth - 1, 0);
            } else if (depth > 0) {
                continue;
            } else if (c == ' ' || c == '\t') {
                end_word();
            } else if (c == '$' && word.empty()) {
                // Skips the digits of a numeric annotation such as "$14", so that no token comes
                // of it.
                while (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))
                    ++i;
            } else {
                word += c;
                in_moves = true;
            }
        }
        // A line break ends a word just as a space does.
        end_word();
        if (game.first_line_number == 0 && in_moves)
            game.first_line_number = number;
    }
    // No tag line follows the last game, so it is closed here.
    return finish();
}

bool read_opening_file(const std::string& path, std::vector<opening_line>& lines,
                       std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + " cannot be opened";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!read_opening_lines(text.str(), lines, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::vector<book_entry> book_records(const std::vector<opening_line>& lines)
{
    // Keyed by position and move, so games that share a position add up there. The wide sum is
    // capped later: two lines of weight 40000 make 80000, stored as 65535.
    std::map<std::pair<std::uint64_t, std::uint16_t>, long long> weights;
    for (const opening_line& game : lines) {
        board b;
        b.set_board();
        for (move m : game.moves) {
            weights[{book_key(b), book_code(b, m)}] += game.weight;
            b.make(m);
        }
    }
    std::vector<book_entry> records;
    for (const auto& [position_move, weight] : weights)
        records.push_back({position_move.first, position_move.second,
                           static_cast<std::uint16_t>(std::min<long long>(weight, weight_most)),
                           0});
    // Within a key, the heaviest move first, as books are usually written.
    std::stable_sort(records.begin(), records.end(), [](const book_entry& a, const book_entry& b) {
        // Keys ascend, which is the order a book is checked for. The map supplies codes in
        // ascending order and the sort is stable, so equal weights keep that order.
        return a.key != b.key ? a.key < b.key : a.weight > b.weight;
    });
    return records;
}

// Replays the lines to learn which codes are played under each key, then holds every record
// against that. The FEN is kept because a board cannot be rebuilt from its key.
std::vector<std::string> book_faults(const opening_book& book,
                                     const std::vector<opening_line>& lines)
{
    struct position_of_lines {
        std::string fen;
        std::set<std::uint16_t> codes;
    };
    std::map<std::uint64_t, position_of_lines> positions;
    for (const opening_line& game : lines) {
        board b;
        b.set_board();
        for (move m : game.moves) {
            position_of_lines& p = positions[book_key(b)];
            p.fen = write_fen(b);
            p.codes.insert(book_code(b, m));
            b.make(m);
        }
    }
    std::vector<std::string> faults;
    const std::vector<book_entry>& records = book.all();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const book_entry& e = records[i];
        const std::string where = "record " + std::to_string(i + 1) + " (key " + key_text(e.key) +
                                  ", move " + code_text(e.code) + ")";
        const auto found = positions.find(e.key);
        if (found == positions.end()) {
            faults.push_back(where + ": no position of the lines has this key");
            // Without a position there is no board on which to test the move, so this is the
            // record's one fault.
            continue;
        }
        board b;
        std::string error;
        set_fen(b, found->second.fen, error);
        const move m = book_move(b, e.code);
        move_list legal;
        b.generate(legal, true, false);
        // Legality is tested first, so a move that is both illegal and unplayed is reported once,
        // as illegal.
        if (std::find(legal.begin(), legal.end(), m) == legal.end())
            faults.push_back(where + ": not legal in " + found->second.fen);
        else if (found->second.codes.count(e.code) == 0)
            faults.push_back(where + ": no line plays it in " + found->second.fen);
    }
    return faults;
}

std::vector<std::string> record_faults(const opening_book& book)
{
    std::vector<std::string> faults;
    const std::vector<book_entry>& records = book.all();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const book_entry& e = records[i];
        const int from = e.code >> 6 & 63;
        const int to = e.code & 63;
        // The first match wins. Code 0 also has equal squares, so it must come first to get its
        // own message. The promotion test keeps the top bit as well, so values from 5 to 15 are
        // caught.
        const char* fault = e.code == 0              ? "a null move"
                            : from == to             ? "a move from a square to itself"
                            : (e.code >> 12) > QUEEN ? "a promotion beyond a queen"
                            : e.weight == 0          ? "a weight of 0"
                                                     : nullptr;
        if (fault != nullptr)
            faults.push_back("record " + std::to_string(i + 1) + " (key " + key_text(e.key) +
                             ", move " + code_text(e.code) + "): " + fault);
    }
    return faults;
}

book_spread spread_of(const opening_book& book)
{
    book_spread spread;
    board b;
    b.set_board();
    std::uint64_t walked = 0;
    // Starts with certainty at ply 0. When complete comes back false, the other figures cover just
    // the part walked.
    walk(book, b, 1.0, 0, spread, walked);
    return spread;
}
