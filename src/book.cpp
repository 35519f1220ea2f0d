// SPDX-License-Identifier: GPL-3.0-or-later
// The polyglot book: its key, its move codes, reading and writing its file and
// drawing a position's move from it.
#include "book.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "book_keys.h"
#include "program_path.h"
#include "random.h"

#ifndef TARNWICK_BOOK_NAME
#define TARNWICK_BOOK_NAME "openings.bin"
#endif
#ifndef TARNWICK_BOOK_INSTALLED
// Adjacent string literals join here, so a build that overrides only the name also changes the
// installed path; the name must therefore be a quoted literal.
#define TARNWICK_BOOK_INSTALLED "/usr/share/games/tarnwick/" TARNWICK_BOOK_NAME
#endif

namespace
{

// The format's kinds run black pawn, white pawn, black knight, ..., the
// engine's shapes pawn to king in the same order.
int piece_kind(int colour, int shape)
{
    return 2 * shape + (colour == WHITE ? 1 : 0);
}

// The side that has just moved advanced a pawn two squares on this file, and a
// pawn of the side to move stands beside it.
bool en_passant_keyed(const state& s, int file)
{
    // A negative file means no double advance was just made, and it must be ruled out before the
    // file goes into square().
    if (file < 0)
        return false;
    const int mover = s.whose;
    const int rank = relative_rank(mover, EN_PASSANT_FROM_RANK);
    // The edge files have one neighbour only; without these guards a file of -1 or 8 would yield a
    // square that is not beside the pawn.
    const bitboard beside =
        (file > 0 ? bit(square(file - 1, rank)) : 0) | (file < 7 ? bit(square(file + 1, rank)) : 0);
    // Pins and checks are not considered here, unlike in board::hashed_passant_of, so this key can
    // hold a file that the engine's own hash leaves out.
    return (s.piece[mover ^ 1][PAWN] & bit(square(file, rank))) != 0 &&
           (s.piece[mover][PAWN] & beside) != 0;
}

std::uint64_t read_big_endian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Fills from the last byte back to the first, so the lowest eight bits land at the end; bits
// beyond count bytes are dropped.
void write_big_endian(unsigned char* bytes, std::uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<unsigned char>(value & 0xFF);
}

// A king on its home square moving two files along its rank, or onto its own
// rook's corner: castling, in the engine's way or the format's.
bool is_castling(const board& b, int from, int to)
{
    const int colour = b.get_whose();
    const int home = relative_rank(colour, 0);
    // Only the start square, the destination rank and the piece are tested, so a single step such
    // as e1f1 passes too. Callers must narrow the result by destination file.
    return from == square(4, home) && to / 8 == home && b.shape_at(colour, from) == KING;
}

} // namespace

// XORs one table entry for each piece, each castling right still held, a capturable en-passant
// file and White's turn. It is computed from scratch and is separate from the hash that make and
// unmake maintain.
std::uint64_t book_key(const board& b)
{
    const state& s = b.get_state();
    std::uint64_t key = 0;
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int shape = PAWN; shape <= KING; ++shape)
            for (bitboard rest = s.piece[colour][shape]; rest != 0; rest &= rest - 1)
                key ^= book_random[64 * piece_kind(colour, shape) + std::countr_zero(rest)];
    // [colour][side 0 queen's, 1 king's] to the format's order of the rights.
    constexpr int castle_offset[2][2] = {{1, 0}, {3, 2}};
    // A castle status of 0 means the right is still intact; any other value adds nothing to the
    // key.
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int side = 0; side < 2; ++side)
            if (s.castle[colour][side] == 0)
                key ^= book_random[BOOK_RANDOM_CASTLE + castle_offset[colour][side]];
    if (en_passant_keyed(s, s.en_passant))
        key ^= book_random[BOOK_RANDOM_EN_PASSANT + s.en_passant];
    if (s.whose == WHITE)
        key ^= book_random[BOOK_RANDOM_TURN];
    return key;
}

// Packs three bits per field: destination file, destination rank, origin file, origin rank,
// promotion. So e2e4 is 4 + 3*8 + 4*64 + 1*512 = 796. The board must be the position before the
// move, since castling is recognised by the king on its home square and is written as king to
// rook's corner: e1g1 gets file 7, giving 263.
std::uint16_t book_code(const board& b, move m)
{
    int to_file = m.x2;
    if (is_castling(b, square(m.x1, m.y1), square(m.x2, m.y2)) && (m.x2 == 6 || m.x2 == 2))
        to_file = m.x2 == 6 ? 7 : 0;
    return static_cast<std::uint16_t>(to_file | m.y2 << 3 | m.x1 << 6 | m.y1 << 9 | m.promo << 12);
}

move book_move(const board& b, std::uint16_t code)
{
    int to_file = code & 7;
    const int to_rank = code >> 3 & 7;
    const int from_file = code >> 6 & 7;
    const int from_rank = code >> 9 & 7;
    const int promo = code >> 12 & 7;
    // The engine's own rook on the corner confirms the format's castling, and the king's
    // destination becomes file 6 or 2. A code that already says e1g1 has neither corner file and
    // passes unchanged.
    if (is_castling(b, square(from_file, from_rank), square(to_file, to_rank)) &&
        (to_file == 7 || to_file == 0) &&
        b.shape_at(b.get_whose(), square(to_file, to_rank)) == ROOK)
        to_file = to_file == 7 ? 6 : 2;
    // Three bits can hold values above QUEEN, which name no promotion piece; they become 0.
    return make_move(from_file, from_rank, to_file, to_rank, promo <= QUEEN ? promo : 0);
}

bool opening_book::load(const std::string& path, std::string& error)
{
    // Cleared first, so any failure below leaves an empty book, not the previous one.
    records.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    if (in.bad()) {
        error = "cannot be read";
        return false;
    }
    if (bytes.empty() || bytes.size() % BOOK_RECORD_BYTES != 0) {
        error = bytes.empty() ? "is empty" : "is not whole 16-byte records";
        return false;
    }
    std::vector<book_entry> read(bytes.size() / BOOK_RECORD_BYTES);
    for (std::size_t i = 0; i < read.size(); ++i) {
        const unsigned char* r = bytes.data() + i * BOOK_RECORD_BYTES;
        read[i] = {read_big_endian(r, 8), static_cast<std::uint16_t>(read_big_endian(r + 8, 2)),
                   static_cast<std::uint16_t>(read_big_endian(r + 10, 2)),
                   static_cast<std::uint32_t>(read_big_endian(r + 12, 4))};
        // find searches by bisection and needs ascending keys. Equal keys are allowed, as one
        // position may have several moves.
        if (i > 0 && read[i].key < read[i - 1].key) {
            error = "is not sorted by key (record " + std::to_string(i + 1) + ")";
            return false;
        }
    }
    records = std::move(read);
    return true;
}

// Takes the records by value, so sorting leaves the caller's list alone. The stable sort keeps the
// given order among moves of one position. An empty list writes an empty file, which load refuses.
bool opening_book::save(const std::string& path, std::vector<book_entry> records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const book_entry& a, const book_entry& b) { return a.key < b.key; });
    std::vector<unsigned char> bytes(records.size() * BOOK_RECORD_BYTES);
    for (std::size_t i = 0; i < records.size(); ++i) {
        unsigned char* r = bytes.data() + i * BOOK_RECORD_BYTES;
        write_big_endian(r, records[i].key, 8);
        write_big_endian(r + 8, records[i].code, 2);
        write_big_endian(r + 10, records[i].weight, 2);
        write_big_endian(r + 12, records[i].learn, 4);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings buffered write errors into the result; a failed open also
    // ends up as false.
    return static_cast<bool>(out.flush());
}

// Two bisections bound the run of equal keys; an absent key gives an empty span. The span points
// into records, so it must not be used after another load.
std::span<const book_entry> opening_book::find(std::uint64_t key) const
{
    const auto first = std::partition_point(records.begin(), records.end(),
                                            [key](const book_entry& e) { return e.key < key; });
    const auto stop = std::partition_point(first, records.end(),
                                           [key](const book_entry& e) { return e.key == key; });
    return {first, stop};
}

std::vector<book_choice> opening_book::choices(board& b) const
{
    std::vector<book_choice> found;
    const std::span<const book_entry> entries = find(book_key(b));
    if (entries.empty())
        return found;
    move_list legal;
    b.generate(legal, true, false);
    for (const book_entry& e : entries) {
        const move m = book_move(b, e.code);
        // Checking against the legal list drops codes that do not fit this position, such as those
        // found through a key collision. Entries of weight 0 are never offered.
        if (e.weight > 0 && std::find(legal.begin(), legal.end(), m) != legal.end())
            found.push_back({m, e.weight});
    }
    return found;
}

move opening_book::draw(board& b) const
{
    const std::vector<book_choice> found = choices(b);
    std::uint64_t total = 0;
    for (const book_choice& c : found)
        total += static_cast<std::uint64_t>(c.weight);
    // No usable entry gives the null move, and random_below is not asked for a number below zero.
    if (total == 0)
        return move{};
    // Each move owns as many tickets as its weight: with weights 3 and 1, tickets 0 to 2 pick the
    // first and ticket 3 the second.
    std::uint64_t ticket = random_below(total);
    for (const book_choice& c : found) {
        if (ticket < static_cast<std::uint64_t>(c.weight))
            return c.played;
        ticket -= static_cast<std::uint64_t>(c.weight);
    }
    return move{};
}

move opening_book::expected(board& b) const
{
    const std::vector<book_choice> found = choices(b);
    // Among equal weights the first in file order wins, so the answer is repeatable, unlike draw.
    const auto heaviest = std::max_element(
        found.begin(), found.end(),
        [](const book_choice& x, const book_choice& y) { return x.weight < y.weight; });
    return heaviest == found.end() ? move{} : heaviest->played;
}

std::vector<std::string> book_setting::default_places()
{
    const std::string here = program_directory();
    std::vector<std::string> places;
    if (!here.empty()) {
        const std::filesystem::path folder(here);
        places.push_back((folder / TARNWICK_BOOK_NAME).string());
        places.push_back((folder / ".." / "share" / "games" / "tarnwick" / TARNWICK_BOOK_NAME)
                             .lexically_normal()
                             .string());
    }
    // Added unconditionally, so the list is never empty and default_file can take its front.
    places.push_back(TARNWICK_BOOK_INSTALLED);
    return places;
}

std::string book_setting::default_file()
{
    const std::vector<std::string> places = default_places();
    for (const std::string& place : places)
        if (std::ifstream(place, std::ios::binary))
            return place;
    // With no book found, the first place still serves as the file's name.
    return places.front();
}

const std::string& book_setting::file() const
{
    // The search runs once per process, at the first call.
    static const std::string the_default = default_file();
    return path.empty() ? the_default : path;
}

std::string book_setting::set_file(const std::string& name)
{
    // An empty path stands for the default, whether the default was named outright or name is
    // empty.
    path = name == default_file() ? std::string() : name;
    // Set before loading, so draw does not load again, even after a failure.
    loaded = true;
    std::string error;
    if (path.empty()) {
        load_default();
        return "";
    }
    if (!book.load(path, error))
        return "book " + path + " " + error + ": playing without it";
    return "";
}

void book_setting::load_default()
{
    std::string error;
    // The error is dropped: a missing default book just leaves no moves to draw.
    book.load(file(), error);
}

move book_setting::draw(board& b, move* expected_reply)
{
    *expected_reply = move{};
    if (!enabled)
        return move{};
    // The first enabled draw loads the default book if set_file has not run; a failed load is not
    // retried.
    if (!loaded) {
        loaded = true;
        load_default();
    }
    const move chosen = book.draw(b);
    if (chosen.is_null())
        return chosen;
    // The reply is looked up under the key of the position after the chosen move, so that move is
    // made on the caller's board and then taken back.
    b.make(chosen);
    *expected_reply = book.expected(b);
    b.unmake();
    return chosen;
}
