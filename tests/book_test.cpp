// SPDX-License-Identifier: GPL-3.0-or-later
// The opening book: its keys against the format's published ones and against
// books that polyglot itself writes, the draw by weight, damaged files, the
// options and when the book is used in both protocols, the book maker and the
// book that comes with the engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "book.h"
#include "book_make.h"
#include "driver.h"
#include "fen.h"
#include "lines.h"
#include "random.h"

namespace fs = std::filesystem;

namespace
{

// A folder of the test's own for its files, removed at the end.
struct scratch {
    fs::path dir;
    scratch()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("tarnwick-book-" + std::string(test->name()) + "-" + std::to_string(now_ms()) + "-" +
               std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    ~scratch()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

board from_moves(const std::vector<std::string>& moves)
{
    board b;
    b.set_board();
    for (const std::string& text : moves) {
        move m;
        EXPECT_TRUE(read_move_text(text, m)) << text;
        b.make(m);
    }
    return b;
}

// Short games that bring castling on both sides, en passant with and without
// a pawn to take, and promotions to a queen and to a knight: every one a draw,
// so that polyglot weighs each move by the games that play it.
const char* const small_games = R"([Event "kings side"]
[Result "1/2-1/2"]

1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O 1/2-1/2

[Event "queens side"]
[Result "1/2-1/2"]

1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. O-O-O O-O-O 6. e3 e6 1/2-1/2

[Event "en passant"]
[Result "1/2-1/2"]

1. e4 Nf6 2. e5 d5 3. exd6 exd6 4. d4 c5 5. d5 b5 1/2-1/2

[Event "queen"]
[Result "1/2-1/2"]

1. a4 b5 2. axb5 a6 3. bxa6 Bb7 4. axb7 Nc6 5. bxa8=Q Nd4 6. Qxd8+ Kxd8 1/2-1/2

[Event "knight"]
[Result "1/2-1/2"]

1. h4 g5 2. hxg5 h6 3. gxh6 Bg7 4. hxg7 Nf6 5. gxh8=N e6 1/2-1/2

[Event "kings side again"]
[Result "1/2-1/2"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 1/2-1/2
)";

// For each position of the lines, the moves they play there, by key.
std::map<std::uint64_t, std::multiset<std::uint32_t>>
played_by_key(const std::vector<opening_line>& lines)
{
    std::map<std::uint64_t, std::multiset<std::uint32_t>> played;
    for (const opening_line& line : lines) {
        board b;
        b.set_board();
        for (move m : line.moves) {
            played[book_key(b)].insert(m.bits());
            b.make(m);
        }
    }
    return played;
}

// Polyglot is a program of the build system, which a Windows build cannot run.
std::string polyglot_program()
{
#ifdef _WIN32
    return "";
#endif
    for (const char* place : {"/usr/games/polyglot", "/usr/bin/polyglot"})
        if (fs::exists(place))
            return place;
    return "";
}

// A book that polyglot make-book writes of the small games, or an empty text
// where polyglot is not installed.
std::string polyglot_book(const scratch& files)
{
    const std::string polyglot = polyglot_program();
    if (polyglot.empty())
        return "";
    const std::string pgn = files.write("games.pgn", small_games);
    const std::string bin = (files.dir / "polyglot.bin").string();
    const std::string command = polyglot + " make-book -pgn " + pgn + " -bin " + bin +
                                " -min-game 1 > " + (files.dir / "log").string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return bin;
}

std::vector<opening_line> small_lines()
{
    std::vector<opening_line> lines;
    std::string error;
    EXPECT_TRUE(read_opening_lines(small_games, lines, error)) << error;
    return lines;
}

} // namespace

// The format's published keys, of positions reached by moves and of the same
// positions read from FEN: a double push with no pawn beside it (no en-passant
// key), with one beside it, and castling rights lost by king and rook moves.
TEST(BookKey, EqualsTheFormatsPublishedExamples)
{
    const struct {
        std::vector<std::string> moves;
        const char* fen;
        std::uint64_t key;
    } rows[] = {
        {{}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cull},
        {{"e2e4"},
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         0x823c9b50fd114196ull},
        {{"e2e4", "d7d5"},
         "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
         0x0756b94461c50fb0ull},
        {{"e2e4", "d7d5", "e4e5"},
         "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
         0x662fafb965db29d4ull},
        {{"e2e4", "d7d5", "e4e5", "f7f5"},
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
         0x22a48b5a8e47ff78ull},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"},
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3",
         0x652a607ca3f242c1ull},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"},
         "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
         0x00fdd303c946bdd9ull},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"},
         "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
         0x3c8123ea7b067637ull},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"},
         "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
         0x5c3f9b829b279560ull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fen);
        EXPECT_EQ(book_key(from_moves(row.moves)), row.key);
        board b;
        std::string error;
        ASSERT_TRUE(set_fen(b, row.fen, error)) << error;
        EXPECT_EQ(book_key(b), row.key);
    }
}

// Castling is written as the king taking its own rook and read back as the
// king's two-square step; other king moves and promotions keep their squares.
TEST(BookKey, MoveCodesWriteCastlingAsTheKingTakingItsRook)
{
    const struct {
        const char* fen;
        const char* engine_move;
        std::uint16_t code;
    } rows[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 4 << 6 | 7},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", 4 << 6 | 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", (4 + 56) << 6 | 63},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", (4 + 56) << 6 | 56},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", 4 << 6 | 5},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 4 << 12 | 48 << 6 | 56},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", 1 << 12 | 48 << 6 | 56},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.fen) + " " + row.engine_move);
        board b;
        std::string error;
        ASSERT_TRUE(set_fen(b, row.fen, error)) << error;
        move m;
        ASSERT_TRUE(read_move_text(row.engine_move, m));
        EXPECT_EQ(book_code(b, m), row.code);
        EXPECT_EQ(move_to_text(book_move(b, row.code)), row.engine_move);
    }
}

// A book that polyglot writes holds, under the keys of the positions of its
// games, exactly the moves they play there, each weighed by the games that
// play it: castling both ways, en passant keyed and not, promotions.
TEST(BookReader, ReadsWhatPolyglotMakeBookWrites)
{
    scratch files;
    const std::string bin = polyglot_book(files);
    if (bin.empty())
        GTEST_SKIP() << "polyglot is not installed";
    opening_book book;
    std::string error;
    ASSERT_TRUE(book.load(bin, error)) << error;
    EXPECT_FALSE(book.find(0x463b96181691fc9cull).empty());
    const std::vector<opening_line> lines = small_lines();
    const auto played = played_by_key(lines);
    std::size_t positions = 0;
    for (const opening_line& line : lines) {
        board b;
        b.set_board();
        for (move m : line.moves) {
            SCOPED_TRACE(line.name + ": " + write_fen(b));
            const auto& here = played.at(book_key(b));
            std::multiset<std::uint32_t> in_book;
            for (const book_choice& c : book.choices(b))
                for (int i = 0; i < c.weight; ++i)
                    in_book.insert(c.played.bits());
            EXPECT_EQ(in_book, here);
            ++positions;
            b.make(m);
        }
    }
    EXPECT_EQ(book.all().size(), book_records(lines).size());
    EXPECT_GT(positions, 40u);
}

// The moves drawn from a position come in proportion to their weights, with
// the engine's generator seeded; a move of weight 0 and a move that is not
// legal in the position (another position's under the same key) never come.
TEST(BookReader, DrawsInProportionToTheWeights)
{
    scratch files;
    board b;
    b.set_board();
    const std::uint64_t key = book_key(b);
    auto code = [&b](const char* text) {
        move m;
        read_move_text(text, m);
        return book_code(b, m);
    };
    const std::vector<book_entry> records = {
        {key, code("e2e4"), 6, 0}, {key, code("d2d4"), 3, 0}, {key, code("c2c4"), 1, 0},
        {key, code("g1f3"), 0, 0}, {key, code("e2e5"), 9, 0}, {key + 1, code("a2a3"), 5, 0},
    };
    const std::string path = (files.dir / "drawn.bin").string();
    ASSERT_TRUE(opening_book::save(path, records));
    opening_book book;
    std::string error;
    ASSERT_TRUE(book.load(path, error)) << error;
    EXPECT_EQ(move_to_text(book.expected(b)), "e2e4");

    seed_random(20270104);
    std::map<std::string, int> drawn;
    constexpr int draws = 20000;
    for (int i = 0; i < draws; ++i)
        ++drawn[move_to_text(book.draw(b))];
    EXPECT_EQ(drawn.size(), 3u);
    for (auto [text, share] : {std::pair{"e2e4", 0.6}, {"d2d4", 0.3}, {"c2c4", 0.1}})
        EXPECT_NEAR(drawn[text] / static_cast<double>(draws), share, 0.02) << text;
}

// A file that is not a book is refused with its reason, and leaves the book
// empty; reading never ends the program.
TEST(BookReader, RefusesDamagedFiles)
{
    scratch files;
    board b;
    b.set_board();
    std::vector<book_entry> sorted = {{1, 0x31c, 1, 0}, {2, 0x31c, 1, 0}};
    const std::string good = (files.dir / "good.bin").string();
    ASSERT_TRUE(opening_book::save(good, sorted));
    std::ifstream in(good, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string unsorted = bytes.substr(16) + bytes.substr(0, 16);
    const struct {
        std::string path;
        const char* reason;
    } rows[] = {
        {(files.dir / "missing.bin").string(), "cannot be opened"},
        {files.write("empty.bin", ""), "is empty"},
        {files.write("cut.bin", bytes.substr(0, 24)), "is not whole 16-byte records"},
        {files.write("unsorted.bin", unsorted), "is not sorted by key (record 2)"},
    };
    for (const auto& row : rows) {
        opening_book book;
        std::string error;
        EXPECT_FALSE(book.load(row.path, error)) << row.path;
        EXPECT_EQ(error, row.reason) << row.path;
        EXPECT_TRUE(book.empty());
    }
    opening_book book;
    std::string error;
    EXPECT_TRUE(book.load(good, error)) << error;
    EXPECT_EQ(book.all(), sorted);
}

// Algebraic moves as the openings file writes them, read among the legal
// moves: captures, disambiguation, promotions, castling, marks after the move;
// a move that is ambiguous or not legal names nothing.
TEST(BookMaker, ReadsAlgebraicMovesAmongTheLegalOnes)
{
    const struct {
        const char* fen;
        const char* san;
        const char* expected; // "" for none
    } rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nf3", "g1f3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e4!?", "e2e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e5", ""},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "exd5", "e4d5"},
        {"4k3/8/8/8/8/8/8/1N3NK1 w - - 0 1", "Nd2", ""},
        {"4k3/8/8/8/8/8/8/1N3NK1 w - - 0 1", "Nbd2", "b1d2"},
        {"4k3/8/8/8/8/8/8/1N3NK1 w - - 0 1", "Nfxd2", "f1d2"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "Rd1", "a1d1"},
        {"4k3/8/8/8/8/8/8/R2K3R w - - 0 1", "Rf1", "h1f1"},
        {"4k3/8/8/8/8/8/K7/R6R w - - 0 1", "Re1", ""},
        {"4k3/8/8/8/8/8/K7/R6R w - - 0 1", "Rhe1", "h1e1"},
        {"4k3/8/8/8/8/8/K7/R6R w - - 0 1", "Rae1+", "a1e1"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "O-O", "e1g1"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "0-0-0", "e1c1"},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "O-O", ""},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "Kg1", ""},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=Q+", "a7a8q"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "axb8=N", "a7b8n"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8", ""},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=K", ""},
    };
    for (const auto& row : rows) {
        board b;
        std::string error;
        ASSERT_TRUE(set_fen(b, row.fen, error)) << error;
        const move m = move_of_san(b, row.san);
        EXPECT_EQ(m.is_null() ? "" : move_to_text(m), row.expected) << row.fen << " " << row.san;
    }
}

// The openings file's text: tags (several on a line), move numbers, comments,
// variations and results passed over; a move that is not legal is named with
// its line. A move's weight is the sum of the lines that play it.
TEST(BookMaker, ReadsLinesAndWeighsTheirMoves)
{
    const char* text = R"(; a comment line
[Opening "Italian"] [Weight "3"]
1. e4 e5 {the open game} 2. Nf3 (2. f4 exf4) 2... Nc6 3. Bc4 $1 *

[Event "Spanish"]
1.e4 e5 2.Nf3 Nc6 3.Bb5 1-0
)";
    std::vector<opening_line> lines;
    std::string error;
    ASSERT_TRUE(read_opening_lines(text, lines, error)) << error;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "Italian");
    EXPECT_EQ(lines[0].weight, 3);
    EXPECT_EQ(lines[0].moves.size(), 5u);
    EXPECT_EQ(lines[1].name, "Spanish");
    EXPECT_EQ(lines[1].weight, 1);
    const std::vector<book_entry> records = book_records(lines);
    EXPECT_EQ(records.size(), 6u); // five shared or not, and Bb5 beside Bc4
    EXPECT_TRUE(
        std::is_sorted(records.begin(), records.end(),
                       [](const book_entry& x, const book_entry& y) { return x.key < y.key; }));
    board b;
    b.set_board();
    const auto first = std::find_if(records.begin(), records.end(),
                                    [&](const book_entry& e) { return e.key == book_key(b); });
    ASSERT_NE(first, records.end());
    EXPECT_EQ(first->weight, 4); // 1.e4 of both lines

    std::vector<opening_line> refused;
    EXPECT_FALSE(read_opening_lines("[Opening \"bad\"]\n1. e4 e5\n2. Ke3 *\n", refused, error));
    EXPECT_NE(error.find("line 3: Ke3 is not a legal move"), std::string::npos) << error;
    EXPECT_NE(error.find("(bad)"), std::string::npos) << error;
}

// The openings of the book that comes with the engines: at least 150 named
// lines of 8 to 16 plies, legal by the engine's rules (the reader plays them),
// and the book built from them passes the tool's check against them.
TEST(ShippedBook, HasItsLinesAndPassesItsCheck)
{
    const std::string pgn = std::string(TARNWICK_SOURCE_DIR) + "/tools/openings.pgn";
    std::vector<opening_line> lines;
    std::string error;
    ASSERT_TRUE(read_opening_file(pgn, lines, error)) << error;
    EXPECT_GE(lines.size(), 150u);
    std::set<std::string> names;
    for (const opening_line& line : lines) {
        EXPECT_FALSE(line.name.empty()) << "line at " << line.first_line_number;
        EXPECT_GE(line.moves.size(), 8u) << line.name;
        EXPECT_LE(line.moves.size(), 16u) << line.name;
        EXPECT_TRUE(names.insert(line.name).second) << "named twice: " << line.name;
    }
    engine_process tool(built_program("tarnwick-book"),
                        {"check", std::string(TARNWICK_BIN_DIR) + "/openings.bin", pgn});
    const std::string report = tool.read_to_end(60000);
    EXPECT_EQ(tool.wait_exit(), 0) << report;
    EXPECT_NE(report.find("\n0 faults\n"), std::string::npos) << report;
}

// The tool: make writes what check passes and probe lists, check finds a
// record that is no move of the lines, and a PGN with an illegal move makes
// no book.
TEST(BookTool, MakesProbesAndChecks)
{
    scratch files;
    const std::string pgn = files.write("lines.pgn", small_games);
    const std::string bin = (files.dir / "small.bin").string();
    auto run_tool = [](const std::vector<std::string>& args, std::string* out) {
        engine_process tool(built_program("tarnwick-book"), args);
        *out = tool.read_to_end(60000);
        return tool.wait_exit().value_or(-1);
    };
    std::string out;
    EXPECT_EQ(run_tool({"make", pgn, bin}, &out), 0) << out;
    EXPECT_EQ(out, "6 lines, 52 positions, 57 entries\n");
    EXPECT_EQ(run_tool({"check", bin, pgn}, &out), 0) << out;
    EXPECT_NE(out.find("0 faults"), std::string::npos) << out;
    EXPECT_EQ(
        run_tool({"probe", bin, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}, &out),
        0);
    EXPECT_EQ(out, "key 463b96181691fc9c\n"
                   "e2e4       3  50.0%\n"
                   "a2a4       1  16.7%\n"
                   "d2d4       1  16.7%\n"
                   "h2h4       1  16.7%\n");

    // Another book's record among this one's: check names it.
    opening_book book;
    std::string error;
    ASSERT_TRUE(book.load(bin, error)) << error;
    std::vector<book_entry> records = book.all();
    records.push_back({0x463b96181691fc9cull, 0x324 /* e2e5 */, 1, 0});
    records.push_back({0x1234, 0x31c /* e2e4 */, 1, 0});
    const std::string wrong = (files.dir / "wrong.bin").string();
    ASSERT_TRUE(opening_book::save(wrong, records));
    EXPECT_EQ(run_tool({"check", wrong, pgn}, &out), 1) << out;
    EXPECT_NE(out.find("no position of the lines has this key"), std::string::npos) << out;
    EXPECT_NE(out.find("move e2e5): not legal in"), std::string::npos) << out;
    EXPECT_NE(out.find("2 faults"), std::string::npos) << out;

    const std::string bad = files.write("bad.pgn", "1. e4 e5 2. Ke3 *\n");
    EXPECT_EQ(run_tool({"make", bad, (files.dir / "bad.bin").string()}, &out), 2);
    EXPECT_FALSE(fs::exists(files.dir / "bad.bin"));
}

namespace
{

// An engine on a book of the test's own, in UCI.
struct uci_on_book {
    engine_process engine{engine_path(6)};

    explicit uci_on_book(const std::string& book, const std::vector<std::string>& options = {})
    {
        engine.send("uci");
        EXPECT_TRUE(engine.read_until([](const std::string& l) { return l == "uciok"; }));
        engine.send("setoption name BookFile value " + book);
        for (const std::string& option : options)
            engine.send("setoption name " + option);
    }
    // Every line up to the best move, that one last.
    std::vector<std::string> think(const std::string& position, const std::string& go)
    {
        engine.send("position " + position);
        engine.send(go);
        std::vector<std::string> lines;
        auto best = engine.read_until(
            [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }, 30000, &lines);
        EXPECT_TRUE(best.has_value()) << go;
        lines.push_back(best.value_or(""));
        return lines;
    }
};

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

std::string word_after(const std::string& line, const std::string& word)
{
    const std::size_t at = line.find(word + " ");
    if (at == std::string::npos)
        return "";
    const std::string rest = line.substr(at + word.size() + 1);
    return rest.substr(0, rest.find(' '));
}

bool is_choice(const opening_book& book, board& b, const std::string& text)
{
    for (const book_choice& c : book.choices(b))
        if (move_to_text(c.played) == text)
            return true;
    return false;
}

// A book of the small games, written by the engine's own maker.
std::string small_book(const scratch& files)
{
    const std::string path = (files.dir / "small.bin").string();
    EXPECT_TRUE(opening_book::save(path, book_records(small_lines())));
    return path;
}

} // namespace

// A book that polyglot writes is followed move for move, in both protocols,
// up to the end of its line: each move one of the position's in the book,
// announced as the book's and played without a search; then the engine
// searches.
TEST(BookPlay, FollowsAPolyglotBookInBothProtocols)
{
    scratch files;
    const std::string bin = polyglot_book(files);
    if (bin.empty())
        GTEST_SKIP() << "polyglot is not installed";
    opening_book book;
    std::string error;
    ASSERT_TRUE(book.load(bin, error)) << error;

    for (int game = 0; game < 3; ++game) {
        uci_on_book uci(bin);
        board b;
        b.set_board();
        std::string moves;
        for (int ply = 0;; ++ply) {
            ASSERT_LT(ply, 20);
            const std::vector<std::string> lines =
                uci.think("startpos moves" + moves, "go wtime 2000 btime 2000");
            const std::string best = word_after(lines.back(), "bestmove");
            if (book.choices(b).empty()) {
                EXPECT_FALSE(has_line_starting(lines, "info string book")) << moves;
                EXPECT_TRUE(has_line_starting(lines, "info depth ")) << moves;
                break;
            }
            EXPECT_EQ(lines.front(), "info string book " + best) << moves;
            EXPECT_TRUE(is_choice(book, b, best)) << best << " after" << moves;
            EXPECT_FALSE(has_line_starting(lines, "info depth ")) << moves;
            move m;
            ASSERT_TRUE(read_move_text(best, m));
            b.make(m);
            moves += " " + best;
        }
    }

    engine_process engine(engine_path(6));
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.read_until(is_features_done));
    for (const char* line : {"post", "easy", "sd 2", "new", "force"})
        engine.send(line);
    engine.send("option BookFile=" + bin);
    board b;
    b.set_board();
    for (int ply = 0;; ++ply) {
        ASSERT_LT(ply, 20);
        engine.send("go");
        std::vector<std::string> lines;
        auto reply = engine.read_until(
            [](const std::string& l) { return l.rfind("move ", 0) == 0; }, 30000, &lines);
        ASSERT_TRUE(reply.has_value());
        engine.send("force");
        const std::string played = reply->substr(5);
        if (book.choices(b).empty()) {
            EXPECT_FALSE(has_line_starting(lines, "0 0 0 0 "));
            EXPECT_TRUE(has_line_starting(lines, "1 "));
            break;
        }
        EXPECT_TRUE(is_choice(book, b, played)) << played << " in " << write_fen(b);
        EXPECT_EQ(lines.back(), "0 0 0 0 " + played);
        move m;
        ASSERT_TRUE(read_move_text(played, m));
        b.make(m);
    }
}

// The book plays a UCI move only on the clock of a game, with the reply the
// book expects after it as the ponder move; a search given only a depth,
// nodes, a mate or root moves, "go infinite" and "go ponder", MultiPV above 1,
// UCI_AnalyseMode and OwnBook false all ask for the engine's own search.
TEST(BookPlay, UciPlaysTheBookOnlyOnTheClockOfAGame)
{
    scratch files;
    const std::string bin = small_book(files);
    const struct {
        std::vector<std::string> options;
        const char* go;
        bool from_book;
    } rows[] = {
        {{}, "go wtime 1000 btime 1000", true},
        {{}, "go movetime 500", true},
        {{"OwnBook value false", "OwnBook value true"}, "go wtime 1000 btime 1000 winc 10", true},
        {{"MultiPV value 2", "MultiPV value 1"}, "go btime 10 wtime 1000", true},
        {{}, "go depth 2", false},
        {{}, "go nodes 2000", false},
        {{}, "go mate 1", false},
        {{}, "go wtime 1000 btime 1000 depth 3", false},
        {{}, "go wtime 1000 btime 1000 searchmoves e2e4 d2d4", false},
        {{}, "go infinite", false},
        {{}, "go ponder wtime 1000 btime 1000", false},
        {{"MultiPV value 2"}, "go wtime 1000 btime 1000", false},
        {{"UCI_AnalyseMode value true"}, "go wtime 1000 btime 1000", false},
        {{"OwnBook value false"}, "go wtime 1000 btime 1000", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.go);
        uci_on_book uci(bin, row.options);
        const std::string go = row.go;
        if (go == "go infinite" || go.rfind("go ponder", 0) == 0) {
            uci.engine.send("position startpos");
            uci.engine.send(go);
            std::vector<std::string> lines;
            ASSERT_TRUE(uci.engine.read_until(
                [](const std::string& l) { return l.rfind("info depth 2 ", 0) == 0; }, 30000,
                &lines));
            EXPECT_FALSE(has_line_starting(lines, "info string book"));
            uci.engine.send("stop");
            EXPECT_TRUE(uci.engine.read_until(
                [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }));
            continue;
        }
        const std::vector<std::string> lines = uci.think("startpos", go);
        const std::string best = word_after(lines.back(), "bestmove");
        EXPECT_EQ(has_line_starting(lines, "info string book " + best), row.from_book);
        EXPECT_EQ(has_line_starting(lines, "info depth "), !row.from_book);
        if (row.from_book) {
            // e2e4 is followed in two lines by e7e5, in one by g8f6.
            EXPECT_TRUE(best == "e2e4" || best == "d2d4" || best == "a2a4" || best == "h2h4");
            const std::string ponder = word_after(lines.back(), "ponder");
            const std::map<std::string, std::string> expected = {
                {"e2e4", "e7e5"}, {"d2d4", "d7d5"}, {"a2a4", "b7b5"}, {"h2h4", "g7g5"}};
            EXPECT_EQ(ponder, expected.at(best));
        }
    }
    // Out of the book the engine searches, and names no ponder move of the book.
    uci_on_book uci(bin);
    const std::vector<std::string> lines =
        uci.think("startpos moves g1f3", "go wtime 500 btime 500");
    EXPECT_FALSE(has_line_starting(lines, "info string book"));
    EXPECT_TRUE(has_line_starting(lines, "info depth "));
}

// xboard plays the book for every move of a game, the thinking line of depth
// 0 first (when thinking lines are on) and the book's expected reply as the
// hint; analysis and OwnBook=0 search. Turned on again, the book plays again.
TEST(BookPlay, XboardPlaysTheBookInGamesNotInAnalysis)
{
    scratch files;
    const std::string bin = small_book(files);
    engine_process engine(engine_path(6));
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.read_until(is_features_done));
    // Pondering is on ("new"), and waits while the book has a reply.
    for (const char* line : {"sd 2", "new"})
        engine.send(line);
    engine.send("option BookFile=" + bin);
    auto next_move = [&engine](std::vector<std::string>* lines) {
        auto reply = engine.read_until(
            [](const std::string& l) { return l.rfind("move ", 0) == 0; }, 30000, lines);
        EXPECT_TRUE(reply.has_value());
        return reply.value_or("move ").substr(5);
    };
    // Silent, without post, and the hint the book's.
    engine.send("go");
    std::vector<std::string> lines;
    std::string played = next_move(&lines);
    EXPECT_TRUE(lines.empty() || lines == std::vector<std::string>{""}) << lines.front();
    EXPECT_TRUE(played == "e2e4" || played == "d2d4" || played == "a2a4" || played == "h2h4");
    engine.send("hint");
    const std::map<std::string, std::string> expected = {
        {"e2e4", "e7e5"}, {"d2d4", "d7d5"}, {"a2a4", "b7b5"}, {"h2h4", "g7g5"}};
    EXPECT_TRUE(engine.read_until(
        [&](const std::string& l) { return l == "Hint: " + expected.at(played); }, 10000));

    // With post: the line of depth 0 before the move.
    for (const char* line : {"new", "post", "go"})
        engine.send(line);
    lines.clear();
    played = next_move(&lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "0 0 0 0 " + played);

    // Analysis searches the book's position.
    for (const char* line : {"new", "force", "analyze"})
        engine.send(line);
    lines.clear();
    ASSERT_TRUE(engine.read_until([](const std::string& l) { return l.rfind("2 ", 0) == 0; }, 30000,
                                  &lines));
    EXPECT_FALSE(has_line_starting(lines, "0 0 0 0 "));
    engine.send("exit");

    // OwnBook=0 searches; OwnBook=1 plays the book again.
    for (const char* line : {"new", "option OwnBook=0", "go"})
        engine.send(line);
    lines.clear();
    next_move(&lines);
    EXPECT_TRUE(has_line_starting(lines, "1 "));
    EXPECT_FALSE(has_line_starting(lines, "0 0 0 0 "));
    for (const char* line : {"new", "option OwnBook=1", "go"})
        engine.send(line);
    lines.clear();
    played = next_move(&lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "0 0 0 0 " + played);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// A book the user names that cannot be read is said once, where it is set,
// and the engine plays on with its own search; the default book, found or
// not, is never a fault.
TEST(BookPlay, AnUnreadableBookIsSaidOnceAndTheEnginePlaysOn)
{
    scratch files;
    const std::string damaged = files.write("damaged.bin", std::string(20, 'x'));
    {
        uci_on_book uci(damaged);
        const std::vector<std::string> lines = uci.think("startpos", "go wtime 500 btime 500");
        EXPECT_EQ(lines.front(), "info string book " + damaged +
                                     " is not whole 16-byte records: playing without it");
        EXPECT_TRUE(has_line_starting(lines, "info depth "));
        const std::vector<std::string> again =
            uci.think("startpos moves e2e4", "go wtime 500 btime 500");
        EXPECT_FALSE(has_line_starting(again, "info string"));
    }
    {
        engine_process engine(engine_path(6));
        engine.send("xboard");
        engine.send("protover 2");
        ASSERT_TRUE(engine.read_until(is_features_done));
        for (const char* line : {"easy", "post", "sd 2", "new"})
            engine.send(line);
        engine.send("option BookFile=" + (files.dir / "missing.bin").string());
        engine.send("go");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.read_until([](const std::string& l) { return l.rfind("move ", 0) == 0; },
                                      30000, &lines));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("telluser", 0) == 0; }),
                  1);
        EXPECT_TRUE(has_line_starting(lines, "telluser book "));
        EXPECT_TRUE(has_line_starting(lines, "1 "));
    }
    book_setting setting;
    EXPECT_EQ(setting.set_file(""), "");
    EXPECT_EQ(setting.set_file(book_setting::default_file()), "");
    EXPECT_EQ(setting.file(), book_setting::default_file());
    EXPECT_NE(setting.set_file(damaged), "");
    EXPECT_EQ(setting.file(), damaged);
}
