// SPDX-License-Identifier: GPL-3.0-or-later
// Properties over seeded random games: the kept hashes and rotated bitboards
// match a recomputation, the hash, status and evaluation foretold for a move
// are the ones make gives, make and unmake restore everything, the legal list
// is the pseudo-legal list filtered by make, check and unmake, agrees with the
// plain rules model move for move and has the length the legal count gives,
// every status code agrees with a direct reading of its rule, and the hash
// tells positions apart as the laws do.
#include <gtest/gtest.h>
#include <random>

#include "board.h"
#include "reference_rules.h"
#include "table.h"

namespace
{

struct snapshot {
    state position;
    bitboard rotation[4][3];
    std::uint64_t hash, pawn_hash;
    int length;

    explicit snapshot(const board& b)
        : position(b.get_state()), hash(b.get_hash()), pawn_hash(b.get_pawn_hash()),
          length(b.history_length())
    {
        for (int a = 0; a < 4; ++a)
            for (int slot = 0; slot < 3; ++slot)
                rotation[a][slot] = b.get_rotation(a, slot);
    }
    bool operator==(const snapshot& o) const
    {
        for (int a = 0; a < 4; ++a)
            for (int slot = 0; slot < 3; ++slot)
                if (rotation[a][slot] != o.rotation[a][slot])
                    return false;
        return position == o.position && hash == o.hash && pawn_hash == o.pawn_hash &&
               length == o.length;
    }
};

// What each ply did, for reading the fifty-move rule directly.
struct ply {
    bool pawn_moved, captured;
};

// Puts another key into the pawn table's slot of this one.
void evict_pawns(std::uint64_t key)
{
    const std::uint64_t entries = pawn_table.get_entries();
    pawn_table.store(key >= entries ? key - entries : key + entries, 0);
}

std::vector<move> as_vector(const move_list& list)
{
    return {list.begin(), list.end()};
}

// No mate can come about: kings alone, with one knight, or with bishops of
// either side all on squares of one colour.
bool insufficient_by_census(const state& s)
{
    int knights = 0, heavy = 0, bishops_on[2] = {};
    for (int sq = 0; sq < 64; ++sq) {
        reference::piece_at p = reference::at(s, sq & 7, sq >> 3);
        if (p.shape == PAWN || p.shape == ROOK || p.shape == QUEEN)
            ++heavy;
        if (p.shape == KNIGHT)
            ++knights;
        if (p.shape == BISHOP)
            ++bishops_on[((sq & 7) + (sq >> 3)) % 2];
    }
    if (heavy)
        return false;
    if (knights)
        return knights == 1 && bishops_on[0] + bishops_on[1] == 0;
    return bishops_on[0] == 0 || bishops_on[1] == 0;
}

// At least 100 plies, and none of the last 100 moved a pawn or captured.
bool fifty_by_plies(const std::vector<ply>& plies)
{
    const int n = static_cast<int>(plies.size());
    if (n < 100)
        return false;
    for (int k = n - 100; k < n; ++k)
        if (plies[k].pawn_moved || plies[k].captured)
            return false;
    return true;
}

int expected_status(const state& s, const std::vector<state>& history,
                    const std::vector<ply>& plies, bool no_moves, bool mate_test)
{
    if (!s.piece[WHITE][KING] || !s.piece[BLACK][KING])
        return KING_MISSING;
    if (mate_test && no_moves)
        return reference::in_check(s, s.whose) ? CHECKMATE : STALEMATE;
    if (insufficient_by_census(s))
        return INSUFFICIENT;
    if (std::count(history.begin(), history.end(), reference::as_the_laws_count(s)) >= 3)
        return THREEFOLD;
    // A mate goes before the fifty-move rule, with the mate test or without.
    if (fifty_by_plies(plies))
        return no_moves && reference::in_check(s, s.whose) ? CHECKMATE : FIFTY_MOVE;
    return IN_PROGRESS;
}

// Checks every property in the board's current position.
void check_position(board& b, const std::vector<state>& history, const std::vector<ply>& plies,
                    std::vector<move>& legal)
{
    ASSERT_TRUE(b.is_consistent());
    const state s = b.get_state();
    const snapshot before(b);

    move_list legal_list, pseudo_list;
    b.generate(legal_list, true, false);
    b.generate(pseudo_list, false, false);
    ASSERT_TRUE(snapshot(b) == before);
    std::vector<move> filtered;
    for (move m : pseudo_list) {
        b.make(m);
        if (!b.check(b.get_state().piece[s.whose][KING], s.whose ^ 1))
            filtered.push_back(m);
        b.unmake();
    }
    legal = as_vector(legal_list);
    ASSERT_EQ(reference::text(legal), reference::text(filtered));
    ASSERT_EQ(b.count_legal(), legal_list.size());
    ASSERT_EQ(reference::text(legal), reference::text(reference::legal(s)));

    for (move m : pseudo_list) {
        const std::uint64_t predicted = b.hash_after(m);
        // The pawn structure after the move is scored from scratch, once
        // foretold and once made: its slot holds another key each time.
        b.make(m);
        const std::uint64_t pawns_after = b.get_pawn_hash();
        b.unmake();
        evict_pawns(pawns_after);
        int evaluation = 0;
        const int status = b.status_after(m, &evaluation);
        evict_pawns(pawns_after);
        b.make(m);
        ASSERT_EQ(b.get_hash(), predicted) << reference::text(m);
        ASSERT_EQ(b.get_status(false), status) << reference::text(m);
        if (status == IN_PROGRESS) {
            ASSERT_EQ(b.evaluate(), evaluation) << reference::text(m);
        }
        ASSERT_TRUE(b.is_consistent()) << reference::text(m);
        ASSERT_TRUE(b.get_state() == reference::play(s, m)) << reference::text(m);
        ASSERT_EQ(b.history_length(), before.length + 1);
        b.unmake();
        ASSERT_TRUE(snapshot(b) == before) << reference::text(m);
    }

    const std::uint64_t after_pass = b.hash_after(move{});
    b.make(move{});
    ASSERT_EQ(b.get_hash(), after_pass);
    b.unmake();

    ASSERT_EQ(b.mate(), legal.empty() ? (reference::in_check(s, s.whose) ? CHECKMATE : STALEMATE)
                                      : IN_PROGRESS);
    ASSERT_EQ(b.insufficient(), insufficient_by_census(s));
    ASSERT_EQ(b.three(),
              std::count(history.begin(), history.end(), reference::as_the_laws_count(s)) >= 3);
    ASSERT_EQ(b.fifty(), fifty_by_plies(plies));
    ASSERT_EQ(b.get_status(true), expected_status(s, history, plies, legal.empty(), true));
    ASSERT_EQ(b.get_status(false), expected_status(s, history, plies, legal.empty(), false));
    ASSERT_TRUE(snapshot(b) == before);
}

} // namespace

TEST(Properties, RandomGames)
{
    int seen[STATUS_CODES] = {};
    for (unsigned game = 0; game < 36; ++game) {
        std::mt19937 random(1000 + game);
        // A third of the games prefer captures, so that material runs out; a
        // third prefer quiet piece moves and often step straight back, so that
        // positions repeat and the fifty-move count runs out.
        const int style = game % 3;
        board b;
        // The positions of the game as the laws tell them apart.
        std::vector<state> history{b.get_state()};
        std::vector<ply> plies;
        std::vector<snapshot> path{snapshot(b)};
        std::vector<move> played;
        for (int n = 0; n < 400; ++n) {
            std::vector<move> legal;
            check_position(b, history, plies, legal);
            if (testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "game " << game << " ply " << n;
                return;
            }
            ++seen[b.get_status(true)];
            if (legal.empty())
                break;

            const state s = b.get_state();
            std::vector<move> quiet, captures, back;
            for (move m : legal) {
                bool empty = reference::at(s, m.x2, m.y2).colour == -1;
                if (!empty)
                    captures.push_back(m);
                if (empty && reference::at(s, m.x1, m.y1).shape != PAWN)
                    quiet.push_back(m);
                if (played.size() >= 2) {
                    move last = played[played.size() - 2];
                    if (m == make_move(last.x2, last.y2, last.x1, last.y1))
                        back.push_back(m);
                }
            }
            const std::vector<move>* pool = &legal;
            if (style == 1 && !captures.empty() && random() % 4)
                pool = &captures;
            if (style == 2 && !quiet.empty() && random() % 8)
                pool = &quiet;
            if (style == 2 && !back.empty() && random() % 2)
                pool = &back;
            move m = (*pool)[random() % pool->size()];
            played.push_back(m);

            reference::piece_at mover = reference::at(s, m.x1, m.y1);
            reference::piece_at victim = reference::at(s, m.x2, m.y2);
            bool passant = mover.shape == PAWN && m.x1 != m.x2 && victim.colour == -1;
            plies.push_back({mover.shape == PAWN, victim.colour != -1 || passant});
            b.make(m);
            history.push_back(reference::as_the_laws_count(b.get_state()));
            path.emplace_back(b);
            // The hash tells the positions of the game apart as the laws do.
            for (std::size_t i = 0; i + 1 < history.size(); ++i)
                ASSERT_EQ(history[i] == history.back(), path[i].hash == path.back().hash)
                    << "game " << game << ", plies " << i << " and " << n + 1;
        }
        // Unmaking the whole game walks back through every position.
        for (int i = static_cast<int>(path.size()) - 1; i >= 0; --i) {
            ASSERT_TRUE(snapshot(b) == path[i]) << "game " << game << " back at ply " << i;
            b.unmake();
        }
    }
    // The games reached every kind of ending the rules know.
    for (int code : {IN_PROGRESS, STALEMATE, INSUFFICIENT, THREEFOLD, FIFTY_MOVE, CHECKMATE})
        EXPECT_GT(seen[code], 0) << "status " << code;
    std::printf("statuses seen: %d %d %d %d %d %d %d\n", seen[0], seen[1], seen[2], seen[3],
                seen[4], seen[5], seen[6]);
}
