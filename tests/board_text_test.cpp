// SPDX-License-Identifier: GPL-3.0-or-later
// Moves written in algebraic notation.
#include <gtest/gtest.h>

#include "board.h"
#include "fen.h"
#include "layout.h"

namespace
{

// The move the text plays, by the position it leads to; "" when rejected.
std::string played(const std::string& fen, const char* text)
{
    board b = from_fen(fen);
    board before = b;
    if (!b.make(text)) {
        EXPECT_EQ(b.get_state(), before.get_state()) << text;
        EXPECT_EQ(b.get_hash(), before.get_hash()) << text;
        EXPECT_EQ(b.history_length(), 0) << text;
        return "";
    }
    move_list list;
    before.generate(list, false, false);
    for (move m : list) {
        before.make(m);
        if (before.get_state() == b.get_state())
            return move_to_text(m);
        before.unmake();
    }
    return "unlisted";
}

constexpr const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

} // namespace

TEST(MoveText, ShortLongAndCastlingForms)
{
    struct row {
        const char* fen;
        const char* text;
        const char* move; // "" for rejected text
    };
    const row rows[] = {
        {start, "Nf3", "g1f3"},
        {start, "e4", "e2e4"},
        {start, "e2e4", "e2e4"},
        {start, "Pe2e4", "e2e4"},
        {start, "Ng1f3", "g1f3"},
        {start, "Nf3+!?", "g1f3"}, // trailing marks ignored
        {start, "Nf6", ""},
        {start, "Zf3", ""},
        {start, "e2e", ""},
        {start, "0-0", ""},
        {start, "", ""},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", "b1d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nfd2", "f3d2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "R1a3", "a1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "R5a3", "a5a3"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "xd5", "e4d5"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "fxd5", ""},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", "e7e8q"},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=N", "e7e8n"},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8=R", "e7e8r"},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=K", ""},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O+", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8"},
    };
    for (const row& r : rows)
        EXPECT_EQ(played(r.fen, r.text), r.move) << r.fen << " " << r.text;
}

TEST(MoveText, PinnedPieceMayBeChosenAndCompleteOriginIsNotChecked)
{
    // The knight on e2 is pinned; the pseudo-legal list still resolves to it.
    EXPECT_EQ(played("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "Nc3"), "e2c3");
    // A complete origin is played without looking at the piece letter.
    EXPECT_EQ(played(start, "Qg1f3"), "g1f3");
}

TEST(MoveText, CastlingWordsAreTakenAsTheyStand)
{
    // "O-O" is played without any test, even where the king may not castle.
    board b = from_fen("4k3/8/8/8/8/8/8/4K2R w - - 0 1");
    EXPECT_TRUE(b.make("O-O"));
    EXPECT_EQ(b.get_state().piece[WHITE][KING], bit(square(6, 0)));
    EXPECT_EQ(b.get_state().piece[WHITE][ROOK], bit(square(5, 0)));
}
