// SPDX-License-Identifier: GPL-3.0-or-later
// Opening books in the polyglot format, the one GUIs, Debian's gnuchess-book
// and PyChess read: 16-byte records sorted by the position's key (key u64,
// move u16, weight u16, learn u32, each highest byte first). A book is read
// whole into memory once and searched by halving; the engine plays one of a
// position's moves drawn in proportion to the weights, legal moves only (a key
// can be another position's too).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board.h"

// The position's key as the format computes it: the pieces, the castling
// rights still held, the en-passant file only when a pawn of the side to move
// stands beside the pawn that has just advanced two squares, and White to move.
std::uint64_t book_key(const board& b);

// A move's code in the format: to-square in bits 0 to 5, from-square in bits 6
// to 11 (file + 8 * rank each), the promotion (knight 1 to queen 4) in bits 12
// to 14; castling is written as the king taking its own rook (e1h1, e8a8).
std::uint16_t book_code(const board& b, move m);
// The engine's move for a code in this position: castling back as the king's
// two-square step; the move is not checked for legality.
move book_move(const board& b, std::uint16_t code);

struct book_entry {
    std::uint64_t key;
    std::uint16_t code;
    std::uint16_t weight;
    std::uint32_t learn;

    friend bool operator==(const book_entry&, const book_entry&) = default;
};
constexpr std::size_t BOOK_RECORD_BYTES = 16;

// A legal move of a position with the weight the book gives it.
struct book_choice {
    move played;
    int weight;
};

class opening_book
{
  public:
    // Reads the whole file: whole records in key order, else false with the
    // reason in error and the book left empty.
    bool load(const std::string& path, std::string& error);
    // Writes the records, sorted, to the file; false when it cannot be written.
    static bool save(const std::string& path, std::vector<book_entry> records);
    void clear() { records.clear(); }
    bool empty() const { return records.empty(); }
    const std::vector<book_entry>& all() const { return records; }

    // The records of a key, in the book's order.
    std::span<const book_entry> find(std::uint64_t key) const;
    // The position's legal moves in the book with their weights, the book's
    // order kept; a record whose move is not legal here, or weighs nothing, is
    // passed over.
    std::vector<book_choice> choices(board& b) const;
    // One of the position's moves, drawn in proportion to their weights from
    // the engine's generator; null when the book has none.
    move draw(board& b) const;
    // The heaviest of them (the first among equals), null when none: the move
    // the book expects.
    move expected(board& b) const;

  private:
    std::vector<book_entry> records;
};

// What the OwnBook and BookFile options hold, for either protocol: whether the
// book is played and which file it is. The default file is the book that comes
// with the engine, looked for where the build and the install put it; a
// default file that is missing is no fault, a file the user names that cannot
// be read is said once.
class book_setting
{
  public:
    // The book that comes with the engine: the first of these that exists,
    // else the first of them. Beside the program (the build tree, the Windows
    // folder), then in the data folder of the install the program is in
    // (PROGRAM_DIR/../share/games/tarnwick), then where the build installs it.
    static std::string default_file();
    static std::vector<std::string> default_places();

    void set_enabled(bool on) { enabled = on; }
    bool is_enabled() const { return enabled; }
    // Names the file (the default's name, or an empty one, is the default) and
    // reads it; the reason when it cannot be read, else an empty text. The
    // default is silent: its reason is always empty.
    std::string set_file(const std::string& path);
    const std::string& file() const;

    // The book's move for the position, drawn, and the move the book expects
    // after it (null when none); both null when the book is off or has no
    // move. The default file is read at the first call.
    move draw(board& b, move* expected_reply);

  private:
    void load_default();

    bool enabled = true;
    bool loaded = false;
    std::string path; // empty: the default
    opening_book book;
};
