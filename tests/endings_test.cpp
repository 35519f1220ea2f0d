// SPDX-License-Identifier: GPL-3.0-or-later
// Won endings against a lone king played out by the search against itself at
// small fixed depths: the side with material mates before the fifty-move rule
// ends the game, and a game it cannot win still ends by the draw rules.
#include <gtest/gtest.h>

#include "layout.h"
#include "search.h"
#include "stop_flags.h"
#include "table.h"

namespace
{

struct game_end {
    int status; // as get_status(true) gives it where the game ended
    int loser;  // the side to move there
    int plies;
};

// Plays the game from the position laid out, each side searched to its own
// depth on the clockless search, until the rules end it or the plies run out.
class Ending : public stop_flags_cleared
{
  protected:
    game_end play_out(const char* pieces, int whose, const int (&depth)[2], int ply_limit)
    {
        state start = layout(pieces, whose);
        for (auto& sides : start.castle)
            sides[0] = sides[1] = 1; // no king stands where it could castle
        board game;
        game.set_position(start);
        for (int ply = 0;; ++ply) {
            const int status = game.get_status(true);
            if (status != IN_PROGRESS || ply == ply_limit)
                return {status, game.get_whose(), ply};
            s.get_board() = game;
            s.set_depth(depth[game.get_whose()]);
            s.iterate(STATUS_THINK);
            set_timeout_flag(false);
            set_depth_flag(false);
            const move m = s.get_best();
            EXPECT_FALSE(m.is_null()) << pieces << " at ply " << ply;
            if (m.is_null())
                return {IN_PROGRESS, game.get_whose(), ply};
            game.make(m);
        }
    }

    table t{1};
    history h;
    search s{&t, &h, nullptr, nullptr};
};

} // namespace

// The strong side searches at depth 5, the lone king defends at depth 2:
// deep enough to run for the centre and away from the other king. The games
// start with no ply counted toward the fifty-move rule, so a mate before it
// comes within 100 plies.
TEST_F(Ending, StrongSideMatesTheLoneKingWithinTheFiftyMoveRule)
{
    const struct {
        const char* pieces;
        int strong;
    } rows[] = {
        {"Ka1 Qc4 kf6", WHITE},
        {"Kh7 qb2 ke4", BLACK},
        {"Kd4 Rh1 ke6", WHITE},
        {"Kb8 ra1 kh1", BLACK},
        {"Kc3 Rb6 kd5", WHITE},
        {"Kb2 Qd1 Nb1 kf5", WHITE},
        // Two bishops and bishop and knight from the lone king on its edge:
        // the bishops mate in any corner, bishop and knight in h1 (the
        // bishop's colour), not in a1.
        {"Kf6 Be2 Bc3 kh7", WHITE},
        {"Kh1 kf3 bf4 be4", BLACK},
        {"Kf3 Bd3 Ne4 kg1", WHITE},
        {"Kh2 kf2 bf3 ng5", BLACK},
        // With pawns the side may queen one or mate without.
        {"Kc2 Ra1 Pa2 Pg3 ke5", WHITE},
        {"Kd2 Qh2 Pb3 kd5", WHITE},
        {"Kg3 kd6 pf6 pg7", BLACK},
        {"Kb1 Pg4 kd6", WHITE},
    };
    for (const auto& r : rows) {
        int depth[2];
        depth[r.strong] = 5;
        depth[r.strong ^ 1] = 2;
        const game_end end = play_out(r.pieces, r.strong, depth, 100);
        EXPECT_EQ(end.status, CHECKMATE) << r.pieces << " after " << end.plies << " plies";
        EXPECT_EQ(end.loser, r.strong ^ 1) << r.pieces;
    }
}

// Where no mate can be forced the search finds no way on, and the rules end
// the game: at once with too little material, else by repetition or fifty moves.
TEST_F(Ending, GameThatCannotBeWonEndsByTheDrawRules)
{
    const int depth[2] = {4, 2};
    EXPECT_EQ(play_out("Ke1 Bc1 ke8", WHITE, depth, 10).status, INSUFFICIENT);
    EXPECT_EQ(play_out("Ke1 Nb1 ke8", WHITE, depth, 10).status, INSUFFICIENT);
    const game_end end = play_out("Kc3 Nb1 Ng1 ke4", WHITE, depth, 300);
    EXPECT_TRUE(end.status == THREEFOLD || end.status == FIFTY_MOVE)
        << end.status << " after " << end.plies << " plies";
}
