// SPDX-License-Identifier: GPL-3.0-or-later
// One chess position with everything needed to walk forward and back through a
// game from it: piece bitboards, four rotated occupancy bitboards for table-driven
// sliders, both Zobrist hashes and the undo histories. Also the rules (attacks,
// move generation, game status), perft, move text and the static evaluation.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <type_traits>
#include <vector>

using bitboard = std::uint64_t; // square (x, y) is bit x + 8y

constexpr int WHITE = 0;
constexpr int BLACK = 1;

constexpr int PAWN = 0;
constexpr int KNIGHT = 1;
constexpr int BISHOP = 2;
constexpr int ROOK = 3;
constexpr int QUEEN = 4;
constexpr int KING = 5;

constexpr int square(int x, int y)
{
    return x + 8 * y;
}
constexpr bitboard bit(int sq)
{
    return bitboard{1} << sq;
}

// Ranks counted from a colour's own side, its back rank 0, and the squares of
// a rank as the board counts them.
constexpr int relative_rank(int colour, int rank)
{
    return colour == WHITE ? rank : 7 - rank;
}
constexpr bitboard rank_squares(int rank)
{
    return bitboard{0xFF} << 8 * rank;
}
// The squares of each colour: b1 and a2 are light, a1 and b2 dark.
constexpr bitboard LIGHT_SQUARES = 0x55AA55AA55AA55AAull;
constexpr bitboard DARK_SQUARES = ~LIGHT_SQUARES;

// The ranks of a pawn's life, from its side: where it starts, where it stands
// to take en passant and where such a capture lands.
constexpr int PAWN_START_RANK = 1;
constexpr int EN_PASSANT_FROM_RANK = 4;
constexpr int EN_PASSANT_TO_RANK = 5;

// The four rotated layouts of the occupancy, by angle: each lays the lines of
// one direction out as runs of bits. The rank layout is the board's own order.
constexpr int ANGLE_A8H1 = 0; // the diagonals of constant x + y
constexpr int ANGLE_RANK = 1;
constexpr int ANGLE_A1H8 = 2; // the diagonals of constant x - y
constexpr int ANGLE_FILE = 3;
// The slots of a layout: WHITE's pieces, BLACK's, and this one for both.
constexpr int BOTH_COLOURS = 2;

// Scores, in the evaluation's points, for the side they are given to.
constexpr int SCORE_INFINITE = 32767; // beyond every score: the edges of a whole window
// The side to move has lost its king, which only a pseudo-legal move can
// bring about: beyond every other score.
constexpr int SCORE_KING_CAPTURED = 12220;
constexpr int SCORE_MATE = 12140; // a mate at distance p scores SCORE_MATE - p
constexpr int SCORE_DRAW = 100;
// A score beyond this is a mate (or a king capture) within this many plies.
constexpr int MATE_FOUND_PLIES = 16;
constexpr int SCORE_MATE_FOUND = SCORE_MATE - MATE_FOUND_PLIES - 1;

// Game status codes, as board::get_status returns them.
constexpr int IN_PROGRESS = 0;
constexpr int STALEMATE = 1;
constexpr int INSUFFICIENT = 2;
constexpr int THREEFOLD = 3;
constexpr int FIFTY_MOVE = 4;
constexpr int CHECKMATE = 5;
constexpr int KING_MISSING = 6;
// Only after a pseudo-legal move: the side that just moved left its king
// attacked, so the side to move takes it. Told apart from the draws, which
// would otherwise score such a move as a draw rather than as illegal.
constexpr int KING_EXPOSED = 7;
// How many status codes there are: each is below this.
constexpr int STATUS_CODES = 8;

// A move in one 32-bit word: the squares and the promotion in bits 0 to 14, a
// signed score in bits 16 to 31. Two moves are the same move when bits 0 to 14
// are; the score travels along but is never compared. Trivially constructible on
// purpose (move lists are not cleared on creation): write move{} for the null move.
struct move {
    std::uint32_t x1 : 3;
    std::uint32_t y1 : 3;
    std::uint32_t x2 : 3;
    std::uint32_t y2 : 3;
    std::uint32_t promo : 3;
    std::uint32_t spare : 1; // 0, no part of the move; named so the whole word can be read
    std::int32_t value : 16;

    // The squares and the promotion, without the score: at run time the low
    // bits of the word itself, the fields being laid out from bit 0 up.
    constexpr std::uint32_t bits() const
    {
        if (std::is_constant_evaluated())
            return x1 | y1 << 3 | x2 << 6 | y2 << 9 | promo << 12;
        return std::bit_cast<std::uint32_t>(*this) & 0x7FFF;
    }
    // The two squares alone, from-square in bits 0 to 5, to-square in bits 6 to 11.
    std::uint32_t squares() const { return std::bit_cast<std::uint32_t>(*this) & 0xFFF; }
    constexpr bool is_null() const { return bits() == 0; }
    friend constexpr bool operator==(move a, move b) { return a.bits() == b.bits(); }
};
static_assert(sizeof(move) == 4);

constexpr move make_move(int x1, int y1, int x2, int y2, int promo = 0)
{
    return move{static_cast<std::uint32_t>(x1),
                static_cast<std::uint32_t>(y1),
                static_cast<std::uint32_t>(x2),
                static_cast<std::uint32_t>(y2),
                static_cast<std::uint32_t>(promo),
                0,
                0};
}

// The moves of one position in generation order: records go to the front or the
// back, so the generators' coarse order (captures first) costs nothing. A fixed
// buffer that never allocates: a position has far fewer than half its capacity
// of pseudo-legal moves, so either end can take them all.
class move_list
{
  public:
    static constexpr int half = 256;

    move_list() = default;
    move_list(const move_list&) = delete;
    move_list& operator=(const move_list&) = delete;

    void push_front(move m)
    {
        assert(head > 0);
        data[--head] = m;
    }
    void push_back(move m)
    {
        assert(tail < 2 * half);
        data[tail++] = m;
    }
    void clear() { head = tail = half; }
    bool empty() const { return head == tail; }
    int size() const { return tail - head; }
    // How many records were put at the front of a list built from empty: they
    // come first, from index 0.
    int front_size() const { return half - head; }
    move& operator[](int i) { return data[head + i]; }
    move operator[](int i) const { return data[head + i]; }
    move* begin() { return data + head; }
    move* end() { return data + tail; }
    const move* begin() const { return data + head; }
    const move* end() const { return data + tail; }

  private:
    move data[2 * half];
    int head = half;
    int tail = half;
};

// The position proper, copied as a whole onto the undo history by every make.
struct state {
    bitboard piece[2][6]; // [colour][shape]
    int castle[2][2];     // [colour][side 0 queen's, 1 king's]: 0 may castle, 1 may not, 2 castled
    int en_passant;       // file of the last move's two-square pawn advance, or -1
    unsigned char whose;  // colour to move

    friend bool operator==(const state&, const state&) = default;
};

// Shared tables, filled once by the first board built.
extern bitboard squares_king[8][8];    // [file][rank]: squares a king there attacks
extern bitboard squares_knight[8][8];  // [file][rank]: squares a knight there attacks
extern bool precomputed;               // set once the tables and keys above are filled
extern const int (&coord)[8][8][8][2]; // [half * 4 + angle][x][y]: rotated position as (x', y')

// Zobrist keys, drawn once per process by the first board.
extern std::uint64_t key_piece[2][6][8][8]; // [colour][shape][file][rank]
extern std::uint64_t key_castle[2][2][3];   // [colour][side][castling status]
extern std::uint64_t key_en_passant[8];     // [file]
extern std::uint64_t key_no_en_passant;
extern std::uint64_t key_whose; // present in the hash while White is to move
// The piece keys again, indexed by square: what make and the move deltas read.
extern std::uint64_t key_square[2][6][64]; // [colour][shape][square]

// What a move does to the position before it, worked out once from that
// position: make applies it, hash_after and status_after read the position
// after the move from it. Worked out ahead, it can be handed to make.
struct move_delta {
    int from, to;
    int moved, taken;                   // shapes on the two squares, -1 for none
    int promo;                          // the shape a moving pawn becomes, 0 for none
    int victim;                         // the square of a pawn taken en passant, -1 for none
    int rook_from, rook_to;             // the rook's part of castling, -1 for none
    int castle[2][2];                   // the castling statuses after the move
    int en_passant;                     // the en-passant file after the move
    int hashed_passant;                 // the en-passant file the hashes hold after it
    int material[2];                    // the material sums after the move
    std::uint64_t hash_keys, pawn_keys; // what the move changes in the two hashes
    bool irreversible;                  // no position before the move can occur again
    bool resets_clock; // a capture or a pawn move: the fifty-move count starts again
};

class board
{
  public:
    board();
    ~board();
    board(const board& other);
    board& operator=(const board& other);

    // Bit utilities over bitboards.
    // Without the processor's population count (portable builds) the library
    // would make a call; the same sum of bit fields is done here inline.
    static int count(unsigned long long b)
    {
#ifdef __POPCNT__
        return std::popcount(b);
#else
        b = b - ((b >> 1) & 0x5555555555555555ull);
        b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
        b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        return static_cast<int>((b * 0x0101010101010101ull) >> 56);
#endif
    }
    static int find_32(unsigned int b)
    {
        return b ? std::countr_zero(b) + 1 : 0;
    }
    static int find_64(long long b)
    {
        auto u = static_cast<unsigned long long>(b);
        return u ? std::countr_zero(u) + 1 : 0;
    }

    // Layout.
    void set_board();
    void init_state();
    void init_rotation();
    void init_hash();
    // Lays out an arbitrary position (the position-text reader's entry point):
    // current becomes s, the rotated bitboards and both hashes are recomputed and
    // every history is emptied. The game goes on from there with halfmove_clock
    // plies already played without a capture or a pawn move.
    void set_position(const state& s, int halfmove_clock = 0);
    unsigned long long rotate(unsigned long long b, int half, int angle) const;

    int get_whose() const
    {
        return current.whose;
    }
    const state& get_state() const
    {
        return current;
    }
    // The shape of a colour's piece on a square, or -1 for none.
    int shape_at(int colour, int sq) const
    {
        const int piece = on_square[sq];
        return piece >= 0 && piece >> 3 == colour ? piece & 7 : -1;
    }
    bitboard get_rotation(int angle, int slot) const
    {
        return rotation[angle][slot];
    }
    std::uint64_t get_hash() const
    {
        return hash;
    }
    std::uint64_t get_pawn_hash() const
    {
        return pawn_hash;
    }
    // Moves made since the position was laid out and not yet unmade.
    int history_length() const
    {
        return static_cast<int>(saved.size());
    }
    // Plies since the last capture or pawn move, those before the layout included.
    int get_halfmove_clock() const
    {
        return halfmove_clock;
    }

    void lock();
    // Takes the lock only when no other thread holds it; false then.
    bool try_lock();
    void unlock();

    // Hashing. The keys are drawn from the seed when the first board is built.
    static void seed_keys(std::uint64_t seed);
    std::uint64_t randomize() const;
    void precomp_key() const;

    // Making and unmaking moves. unmake with nothing to take back does nothing.
    void make(move m);
    // What make(m) would do in this position; made later with its delta.
    move_delta delta(move m) const;
    void make(const move_delta& d);
    // The position hash that make(m) would give, without making the move.
    std::uint64_t hash_after(move m) const;
    // The status that get_status(false) would give after make(m), most often
    // without making the move; while that is IN_PROGRESS, also what evaluate()
    // would give then (else the evaluation is left alone).
    int status_after(move m, int* evaluation);
    void unmake();
    // Plays a move written in algebraic notation (Nf3, exd5, e8=Q, O-O, e2e4).
    // Returns false, with the board unchanged, when the text names no move.
    bool make(const char* text);

    // Attacks.
    bool check(unsigned long long squares, bool attacker) const;
    bool check() const;

    // Move generation.
    void generate_knight(move_list& list, bool captures_only) const;
    void generate_bishop(move_list& list, bool captures_only) const;
    void generate_rook(move_list& list, bool captures_only) const;
    void generate_queen(move_list& list, bool captures_only) const;
    void generate_king(move_list& list, bool captures_only) const;
    void generate_pawn(move_list& list, bool captures_only) const;
    void generate(move_list& list, bool legal_only, bool captures_only);
    // The pseudo-legal moves that generate puts at the back of its list (the
    // quiet ones), added at the back of this list in that same order: after
    // generate with captures_only, the list is the one generate makes in one go.
    void generate_quiet(move_list& list) const;
    // Whether generate, legal_only and captures_only false, lists m in this
    // position: a move of a piece of the side to move by that piece's rules,
    // a pawn reaching the last rank promoting and no other move. A move read
    // from elsewhere (the table's, whose key another position may share) is
    // safe to make once this holds.
    bool is_pseudo_legal(move m) const;
    // The length of the legal list, counted without building it.
    int count_legal();

    // Game status. Without the mate test, a mate is still found where the
    // fifty-move rule would otherwise end the game.
    int get_status(bool mate_test);
    int mate();
    bool insufficient() const;
    bool three() const;
    bool fifty() const;
    // Whether the side that just moved left its own king attacked.
    bool king_exposed() const;
    // The fifty-move rule on a count of plies without a capture or a pawn move.
    static constexpr bool fifty_reached(int halfmove_clock)
    {
        return halfmove_clock >= 100;
    }

    // Leaf count of the legal move tree to the given depth.
    std::uint64_t perft(int depth);

    // Static evaluation, from the view of the side that just moved.
    int evaluate() const;
    int evaluate_material() const;
    int evaluate_king() const;
    int evaluate_pawn() const;

    // Every incrementally kept field equals its value computed from scratch.
    bool is_consistent() const;

    // [shape]: points of one piece; the two kings cancel while both stand, and
    // a king taken weighs a mate.
    static constexpr int weight_piece[6] = {80, 300, 320, 500, 1100, SCORE_MATE};

  private:
    move_delta work_out(move m) const;
    void place_pieces(int mover, const move_delta& d);
    // The rules and the evaluation over the parts of a position, for the
    // position on the board and for one after a move not made. The whole
    // position is read only where one side has a lone king, and is given
    // (laid out) only there.
    static bool insufficient_material(const state& s);
    // status_after for the quiet moves that share one evaluation, where no
    // draw rule can fire; false for the others.
    bool quiet_status_after(move m, int* evaluation) const;
    // A draw rule that fires after a move that leaves the mover's king
    // attacked gives way to the king's loss.
    int unless_exposed(int draw, const move_delta& d) const;
    // The fifty-move rule, which gives way to a mate of the side to move.
    int unless_mated();
    static int evaluate_parts(int whose, bool has_king, const int (&material)[2],
                              const int (&castle)[2][2], std::uint64_t pawn_hash,
                              const bitboard (&pawns)[2], const state* position);
    // The colour left with nothing but its king, or -1 while both have more:
    // every other piece weighs something, so the material sums tell.
    static int lone_king(const int (&material)[2])
    {
        return material[WHITE] == weight_piece[KING]   ? WHITE
               : material[BLACK] == weight_piece[KING] ? BLACK
                                                       : -1;
    }

    void precomp_king() const;
    void precomp_knight() const;
    // Whether position is among the latest `count` entries of hashes at least
    // `times` times: the repetition rule's walk back through the game.
    bool occurs(std::uint64_t position, int count, int times) const
    {
        const auto stop = hashes.rbegin() + count;
        for (auto h = hashes.rbegin(); h != stop; ++h)
            if (*h == position && --times == 0)
                return true;
        return false;
    }
    // Both hashes of current, computed from scratch, and the en-passant file
    // they hold.
    void compute_hashes(std::uint64_t& position, std::uint64_t& pawns, int& passant) const;
    // The en-passant file the hashes hold for a position laid out as s with
    // the occupancy of all its pieces in each rotated layout.
    static int hashed_passant_of(const state& s, const bitboard (&occupancy)[4]);
    // The same for the position after a move (a double step beside a pawn of
    // the other side, or a pass), from the position before it and its delta.
    int hashed_passant_after(const move_delta& d) const;
    // [square]: the piece there, as on_square holds it, from scratch.
    void compute_squares(std::int8_t (&pieces)[64]) const;
    // [colour]: the summed weights of that colour's pieces, from scratch.
    void compute_material(int (&shares)[2]) const;

    // What make keeps of the position before the move, for unmake to put back.
    struct saved_position {
        saved_position() {} // make fills every field: nothing is cleared first
        state position;
        bitboard rotation[4][3];
        std::int8_t on_square[64];
        std::uint64_t pawn_hash;
        int material[2];
        int reversible;
        int halfmove_clock;
        int hashed_passant;
    };

    std::vector<saved_position> saved;
    state current;
    bitboard rotation[4][3]; // [angle][slot WHITE, BLACK, BOTH_COLOURS]
    // [square]: the piece there as colour * 8 + shape, or -1 for none. The
    // bitboards hold the same; this answers "what stands here" in one read.
    std::int8_t on_square[64];
    // The evaluation after the quiet moves of quiet_status_after, for the
    // position of this hash: worked out at the first such move.
    struct quiet_score {
        std::uint64_t position = 0;
        int score = 0;
    };
    mutable quiet_score quiet_evaluation;
    // The position hash before each move made and not yet unmade, oldest first:
    // both the undo history of hash and the game history of the repetition rule.
    std::vector<std::uint64_t> hashes;
    std::uint64_t hash;
    std::uint64_t pawn_hash;
    int material[2]; // [colour]: summed weights of its pieces, kept by make
    // How many of the latest entries of hashes can still equal this position:
    // the moves since the last capture, pawn move or loss of a castling right,
    // so the repetition test stops where nothing can match.
    int reversible;
    // Plies since the last capture or pawn move: what the fifty-move rule counts.
    int halfmove_clock;
    // The en-passant file the hashes hold: the state's, while a pawn of the
    // side to move can take there legally, else -1. Positions are the same
    // when the same moves are possible, so a file that no capture can use
    // must not tell two of them apart for the repetition rule.
    int hashed_passant;
    void* mutex;
};
