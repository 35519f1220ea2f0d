// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's games and the positions taken from them: openings, sharp
// middlegames full of captures, endings with passed pawns, and mates in two and
// three for either colour.
#include "bench_positions.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Stores whole games as text and turns a table entry into a position by replaying its game from
// the start. set_bench_position splits the text at spaces, checks the numbering and hands each
// move to play_legal, which leaves an accepted move on the board. The table entry says after which
// move to stop, so one game can serve several positions. The parser expects a number such as "9."
// to be its own token, with a space before the move, and knows no comments, results or "9..."
// continuations.
const char* const ruy_lopez = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 "
                              "7. Bb3 d6 8. c3 O-O 9. h3";

const char* const najdorf = "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 6. Bg5 e6 7. f4";

const char* const kings_indian = "1. d4 Nf6 2. c4 g6 3. Nc3 Bg7 4. e4 d6 5. Nf3 O-O 6. Be2 e5 "
                                 "7. O-O Nc6 8. d5 Ne7";

// Morphy against the Duke of Brunswick and Count Isouard, Paris 1858.
const char* const opera_game =
    "1. e4 e5 2. Nf3 d6 3. d4 Bg4 4. dxe5 Bxf3 5. Qxf3 dxe5 6. Bc4 Nf6 7. Qb3 Qe7 8. Nc3 c6 "
    "9. Bg5 b5 10. Nxb5 cxb5 11. Bxb5+ Nbd7 12. O-O-O Rd8 13. Rxd7 Rxd7 14. Rd1 Qe6 "
    "15. Bxd7+ Nxd7 16. Qb8+ Nxb8 17. Rd8#";

// Anderssen against Kieseritzky, London 1851.
const char* const immortal_game =
    "1. e4 e5 2. f4 exf4 3. Bc4 Qh4+ 4. Kf1 b5 5. Bxb5 Nf6 6. Nf3 Qh6 7. d3 Nh5 8. Nh4 Qg5 "
    "9. Nf5 c6 10. g4 Nf6 11. Rg1 cxb5 12. h4 Qg6 13. h5 Qg5 14. Qf3 Ng8 15. Bxf4 Qf6 "
    "16. Nc3 Bc5 17. Nd5 Qxb2 18. Bd6 Bxg1 19. e5 Qxa1+ 20. Ke2 Na6 21. Nxg7+ Kd8 "
    "22. Qf6+ Nxf6 23. Be7#";

// Anderssen against Dufresne, Berlin 1852.
const char* const evergreen_game =
    "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. b4 Bxb4 5. c3 Ba5 6. d4 exd4 7. O-O d3 8. Qb3 Qf6 "
    "9. e5 Qg6 10. Re1 Nge7 11. Ba3 b5 12. Qxb5 Rb8 13. Qa4 Bb6 14. Nbd2 Bb7 15. Ne4 Qf5 "
    "16. Bxd3 Qh5 17. Nf6+ gxf6 18. exf6 Rg8 19. Rad1 Qxf3 20. Rxe7+ Nxe7 21. Qxd7+ Kxd7 "
    "22. Bf5+ Ke8 23. Bd7+ Kf8 24. Bxe7#";

// Legall de Kermeur against Saint Brie, Paris 1750.
const char* const legall_game =
    "1. e4 e5 2. Nf3 d6 3. Bc4 Bg4 4. Nc3 g6 5. Nxe5 Bxd1 6. Bxf7+ Ke7 7. Nd5#";

// Reti against Tartakower, Vienna 1910.
const char* const reti_tartakower =
    "1. e4 c6 2. d4 d5 3. Nc3 dxe4 4. Nxe4 Nf6 5. Qd3 e5 6. dxe5 Qa5+ 7. Bd2 Qxe5 "
    "8. O-O-O Nxe4 9. Qd8+ Kxd8 10. Bg5+ Kc7 11. Bd8#";

// Edward Lasker against Thomas, London 1912.
const char* const lasker_thomas =
    "1. d4 e6 2. Nf3 f5 3. Nc3 Nf6 4. Bg5 Be7 5. Bxf6 Bxf6 6. e4 fxe4 7. Nxe4 b6 8. Ne5 O-O "
    "9. Bd3 Bb7 10. Qh5 Qe7 11. Qxh7+ Kxh7 12. Nxf6+ Kh6 13. Neg4+ Kg5 14. h4+ Kf4 "
    "15. g3+ Kf3 16. Be2+ Kg2 17. Rh2+ Kg1 18. Kd2#";

// Donald Byrne against Fischer, New York 1956.
const char* const byrne_fischer =
    "1. Nf3 Nf6 2. c4 g6 3. Nc3 Bg7 4. d4 O-O 5. Bf4 d5 6. Qb3 dxc4 7. Qxc4 c6 8. e4 Nbd7 "
    "9. Rd1 Nb6 10. Qc5 Bg4 11. Bg5 Na4 12. Qa3 Nxc3 13. bxc3 Nxe4 14. Bxe7 Qb6 15. Bc4 Nxc3 "
    "16. Bc5 Rfe8+ 17. Kf1 Be6 18. Bxb6 Bxc4+ 19. Kg1 Ne2+ 20. Kf1 Nxd4+ 21. Kg1 Ne2+ "
    "22. Kf1 Nc3+ 23. Kg1 axb6 24. Qb4 Ra4 25. Qxb6 Nxd1 26. h3 Rxa2 27. Kh2 Nxf2 28. Re1 Rxe1 "
    "29. Qd8+ Bf8 30. Nxe1 Bd5 31. Nf3 Ne4 32. Qb8 b5 33. h4 h5 34. Ne5 Kg7 35. Kg1 Bc5+ "
    "36. Kf1 Ng3+ 37. Ke1 Bb4+ 38. Kd1 Bb3+ 39. Kc1 Ne2+ 40. Kb1 Nc3+ 41. Kc1 Rc2#";

// Fischer against Spassky, Reykjavik 1972, game 6.
const char* const fischer_spassky =
    "1. c4 e6 2. Nf3 d5 3. d4 Nf6 4. Nc3 Be7 5. Bg5 O-O 6. e3 h6 7. Bh4 b6 8. cxd5 Nxd5 "
    "9. Bxe7 Qxe7 10. Nxd5 exd5 11. Rc1 Be6 12. Qa4 c5 13. Qa3 Rc8 14. Bb5 a6 15. dxc5 bxc5 "
    "16. O-O Ra7 17. Be2 Nd7 18. Nd4 Qf8 19. Nxe6 fxe6 20. e4 d4 21. f4 Qe7 22. e5 Rb8 "
    "23. Bc4 Kh8 24. Qh3 Nf8 25. b3 a5 26. f5 exf5 27. Rxf5 Nh7 28. Rcf1 Qd8 29. Qg3 Re7 "
    "30. h4 Rbb7 31. e6 Rbc7 32. Qe5 Qe8 33. a4 Qd8 34. R1f2 Qe8 35. R2f3 Qd8 36. Bd3 Qe8 "
    "37. Qe4 Nf6 38. Rxf6 gxf6 39. Rxf6 Kg8 40. Bc4 Kh8 41. Qf4";

// Kasparov against Topalov, Wijk aan Zee 1999.
const char* const kasparov_topalov =
    "1. e4 d6 2. d4 Nf6 3. Nc3 g6 4. Be3 Bg7 5. Qd2 c6 6. f3 b5 7. Nge2 Nbd7 8. Bh6 Bxh6 "
    "9. Qxh6 Bb7 10. a3 e5 11. O-O-O Qe7 12. Kb1 a6 13. Nc1 O-O-O 14. Nb3 exd4 15. Rxd4 c5 "
    "16. Rd1 Nb6 17. g3 Kb8 18. Na5 Ba8 19. Bh3 d5 20. Qf4+ Ka7 21. Rhe1 d4 22. Nd5 Nbxd5 "
    "23. exd5 Qd6 24. Rxd4 cxd4 25. Re7+ Kb6 26. Qxd4+ Kxa5 27. b4+ Ka4 28. Qc3 Qxd5 "
    "29. Ra7 Bb7 30. Rxb7 Qc4 31. Qxf6 Kxa3 32. Qxa6+ Kxb4 33. c3+ Kxc3 34. Qa1+ Kd2 "
    "35. Qb2+ Kd1 36. Bf1 Rd2 37. Rd7 Rxd7 38. Bxc4 bxc4 39. Qxh8 Rd3 40. Qa8 c3 "
    "41. Qa4+ Ke1 42. f4 f5 43. Kc1 Rd2 44. Qa7";

// Deep Blue against Kasparov, New York 1997, game 6.
const char* const deep_blue_kasparov =
    "1. e4 c6 2. d4 d5 3. Nc3 dxe4 4. Nxe4 Nd7 5. Ng5 Ngf6 6. Bd3 e6 7. N1f3 h6 8. Nxe6 Qe7 "
    "9. O-O fxe6 10. Bg6+ Kd8 11. Bf4 b5 12. a4 Bb7 13. Re1 Nd5 14. Bg3 Kc8 15. axb5 cxb5 "
    "16. Qd3 Bc6 17. Bf5 exf5 18. Rxe7 Bxe7 19. c4";

} // namespace

// Move number and side name the last move played, so the other side is to move: the entry with 9
// and BLACK for the opera game stops after 9... b5, with White to play. The label is not parsed
// here, so it has to be kept in step with the two fields by hand. An entry may not point past the
// end of its game text.
const bench_position bench_positions[] = {
    {"Ruy Lopez, closed, 9. h3", ruy_lopez, 9, WHITE},
    {"Sicilian, Najdorf, 7. f4", najdorf, 7, WHITE},
    {"King's Indian, 8... Ne7", kings_indian, 8, BLACK},
    {"Opera game, 9... b5", opera_game, 9, BLACK},
    {"Opera game, 14... Qe6", opera_game, 14, BLACK},
    {"Opera game, 15... Nxd7, mate in 2", opera_game, 15, BLACK},
    {"Immortal game, 11... cxb5", immortal_game, 11, BLACK},
    {"Immortal game, 17... Qxb2", immortal_game, 17, BLACK},
    {"Immortal game, 20... Na6, mate in 3", immortal_game, 20, BLACK},
    {"Evergreen game, 16... Qh5", evergreen_game, 16, BLACK},
    {"Evergreen game, 19... Qxf3", evergreen_game, 19, BLACK},
    {"Legall, 5... Bxd1, mate in 2", legall_game, 5, BLACK},
    {"Reti-Tartakower, 8... Nxe4, mate in 3", reti_tartakower, 8, BLACK},
    {"Lasker-Thomas, 10... Qe7", lasker_thomas, 10, BLACK},
    {"Lasker-Thomas, 15... Kf3, mate in 2", lasker_thomas, 15, BLACK},
    {"Byrne-Fischer, 11. Bg5", byrne_fischer, 11, WHITE},
    {"Byrne-Fischer, 17. Kf1", byrne_fischer, 17, WHITE},
    {"Byrne-Fischer, 25. Qxb6", byrne_fischer, 25, WHITE},
    {"Byrne-Fischer, 33... h5", byrne_fischer, 33, BLACK},
    {"Byrne-Fischer, 39. Kc1, mate in 3", byrne_fischer, 39, WHITE},
    {"Fischer-Spassky, 20... d4", fischer_spassky, 20, BLACK},
    {"Fischer-Spassky, 37... Nf6", fischer_spassky, 37, BLACK},
    {"Kasparov-Topalov, 23... Qd6", kasparov_topalov, 23, BLACK},
    {"Kasparov-Topalov, 31... Kxa3", kasparov_topalov, 31, BLACK},
    {"Kasparov-Topalov, 39... Rd3", kasparov_topalov, 39, BLACK},
    {"Kasparov-Topalov, 44. Qa7", kasparov_topalov, 44, WHITE},
    {"Deep Blue-Kasparov, 8... Qe7", deep_blue_kasparov, 8, BLACK},
    {"Deep Blue-Kasparov, 16... Bc6", deep_blue_kasparov, 16, BLACK},
};

// Counted here because the header declares the array without a bound, so sizeof cannot be applied
// to it in other sources. Adding a table row updates the count.
const int bench_position_count = sizeof bench_positions / sizeof bench_positions[0];

namespace
{

// Plays a move text only if it names a legal move: the text is tried, and the
// position it leads to must be the one some legal move leads to.
bool play_legal(board& b, const char* text)
{
    if (!b.make(text))
        return false;
    // The hash stands for the position the text led to. It must be read before the unmake, which
    // restores the position whose legal moves are generated next.
    const std::uint64_t reached = b.get_hash();
    b.unmake();
    move_list list;
    b.generate(list, true, false);
    for (move m : list) {
        b.make(m);
        // Returns with the matching move still made: this is how the caller's board advances by
        // one move.
        if (b.get_hash() == reached)
            return true;
        // Takes the candidate back so that the next one starts from the same position. When none
        // matches, the board ends up as it was before the text was tried.
        b.unmake();
    }
    return false;
}

} // namespace

// Tracks the last move number and whose move was last read, and accepts a token only if it fits
// that state. On failure the board is not reset: it keeps the moves played so far, so callers
// should use it only after true.
bool set_bench_position(board& b, const bench_position& p, std::string& error)
{
    b.set_board();
    int number = 0;
    // Starts as if Black had just completed move 0, so that "1." passes the same check as every
    // later number.
    int side = BLACK;
    for (const char* t = p.game; *t;) {
        while (*t == ' ')
            ++t;
        const std::size_t length = std::strcspn(t, " ");
        const std::string token(t, length);
        t += length;
        // Reached when spaces end the text. Leaving here also keeps token.back() below from being
        // called on an empty string, which is undefined.
        if (token.empty())
            break;
        if (token.back() == '.') {
            // A number must be one higher than the last and follow a Black move. After "2. Nf3",
            // both "3." and "2..." are therefore rejected.
            if (std::atoi(token.c_str()) != number + 1 || side != BLACK) {
                error = "move number out of order: " + token;
                return false;
            }
            ++number;
            // -1 means a number was read and White's move is due; it must differ from both WHITE
            // and BLACK.
            side = -1;
            continue;
        }
        // After "1.", e4 turns -1 into WHITE and e5 turns WHITE into BLACK; another move without a
        // new number gives -2, the error. A game that opens with a move instead of "1." also ends
        // there, reported as a third move after 0.
        side = side == -1 ? WHITE : side == WHITE ? BLACK : -2;
        if (side == -2) {
            error = "third move after " + std::to_string(number) + ".: " + token;
            return false;
        }
        if (!play_legal(b, token.c_str())) {
            error = "not a legal move: " + std::to_string(number) + ". " + token;
            return false;
        }
        // Tested after the move is played, so the position includes it. The rest of the game is
        // not read, and mistakes there go unnoticed for this entry.
        if (number == p.move_number && side == p.side)
            return true;
    }
    // Also reached when the number exists but the side's move does not: asking for Black's move 17
    // in the opera game fails here, since its text ends with 17. Rd8#.
    error = "the game ends before move " + std::to_string(p.move_number);
    return false;
}
