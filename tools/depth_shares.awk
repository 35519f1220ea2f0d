# SPDX-License-Identifier: GPL-3.0-or-later
# How often each engine of ours reached its depth cap in the games of a cutechess-cli PGN, from
# the comment cutechess-cli writes after each move ("+0.25/8 0.45s": the score, the depth and
# the time the move took; "book" for a move of the openings; after a ", " it may go on with
# the way the game ended). tarnwick-dN's cap is depth N. A move without a depth (a book move,
# one without a comment, one written with depth 0) is left out; one below the cap with a mate
# score is counted apart, since a search that found a mate ends before its cap.
#
#   awk -v control=LABEL -f depth_shares.awk GAMES.pgn...
#
# For each engine of ours and range of the game's move numbers (all, 1-10, 11-20, 21-40, 41+;
# a game from a set position counts on from its FEN's move number), one tab-separated line of
# the control label, the engine, its cap, the range, its moves with a depth, those at the cap,
# those below it with a mate score, and the least time its clock had left after any of those
# moves in milliseconds (-1 when the PGN's TimeControl tag is not one of "40/20", "40/20+0.1",
# "5+0.05" or "5"). Every game counts, also one cut short: its moves were played at the control
# all the same.

function tag(line) { sub(/^\[[A-Za-z]+ "/, "", line); sub(/"\]\r?$/, "", line); return line }

# The control of the TimeControl tag, in milliseconds: moves per period (0 for the whole game),
# the time of a period and the increment; tc_base is -1 when the tag is none of these.
function read_control(text,    part) {
    tc_moves = 0; tc_base = -1; tc_increment = 0
    if (match(text, /^[0-9]+\//)) {
        tc_moves = substr(text, 1, RLENGTH - 1) + 0
        text = substr(text, RLENGTH + 1)
    }
    if (text !~ /^[0-9]+(\.[0-9]+)?(\+[0-9]+(\.[0-9]+)?)?$/) return
    split(text, part, "+")
    tc_base = part[1] * 1000
    tc_increment = (2 in part) ? part[2] * 1000 : 0
}

function range_of(number) {
    if (number <= 10) return "1-10"
    if (number <= 20) return "11-20"
    if (number <= 40) return "21-40"
    return "41+"
}

function count(key, range, depth, cap, mate) {
    moves[key, range]++
    if (depth >= cap) at_cap[key, range]++
    else if (mate) mates[key, range]++
}

function lowest(key, range, after) {
    if (!((key, range) in low) || after < low[key, range]) low[key, range] = after
}

# One move of the mover's, with its comment (empty when it has none) and its move number. The
# clock of the mover runs for every move it timed, ours and the peers' alike. A move of the
# openings takes no time and gets no increment, but cutechess-cli counts it among the moves of
# the period all the same.
function tally(mover, comment, number,    book, cap, depth, key, used, after, range, mate) {
    book = comment ~ /^book/
    used = book ? 0 : \
        match(comment, / [0-9]+(\.[0-9]+)?s/) ? substr(comment, RSTART + 1, RLENGTH - 2) * 1000 : -1
    if (used >= 0 && tc_base >= 0) {
        after = left[mover] - used
        left[mover] = after + (book ? 0 : tc_increment)
        if (tc_moves > 0 && ++timed[mover] % tc_moves == 0) left[mover] += tc_base
    }
    if (mover !~ /^tarnwick-d[0-9]+$/) return
    depth = match(comment, /\/[0-9]+/) ? substr(comment, RSTART + 1, RLENGTH - 1) + 0 : 0
    if (depth == 0) return
    cap = substr(mover, 11) + 0
    key = mover SUBSEP cap
    range = range_of(number)
    mate = comment ~ /^[+-]M[0-9]+\//
    count(key, "all", depth, cap, mate)
    count(key, range, depth, cap, mate)
    if (used >= 0 && tc_base >= 0) {
        lowest(key, "all", after)
        lowest(key, range, after)
    }
}

# The moves of one game, in turn from the side to move at its start; cutechess-cli never parts
# a move from its comment, but a comment may hold spaces.
function flush(    text, token, ply, pending, mover, number, end_at) {
    left[white] = left[black] = tc_base
    timed[white] = timed[black] = 0
    text = movetext; ply = 0; pending = 0
    while (1) {
        sub(/^[ \t\r\n]+/, "", text)
        if (text == "") break
        if (substr(text, 1, 1) == "{") {
            end_at = index(text, "}")
            if (end_at == 0) end_at = length(text) + 1
            if (pending) tally(mover, substr(text, 2, end_at - 2), number)
            pending = 0
            text = substr(text, end_at + 1)
            continue
        }
        token = text; sub(/[ \t\r\n{].*/, "", token)
        text = substr(text, length(token) + 1)
        if (token ~ /^[0-9]+\.+$/ || token ~ /^(1-0|0-1|1\/2-1\/2|\*)$/) continue
        if (pending) tally(mover, "", number)
        mover = ((ply % 2 == 0) == (first != "b")) ? white : black
        number = start + int((first == "b" ? ply + 1 : ply) / 2)
        pending = 1; ply++
    }
    if (pending) tally(mover, "", number)
    movetext = ""; first = "w"; start = 1; tc_base = -1
}

BEGIN { first = "w"; start = 1; tc_base = -1; split("all 1-10 11-20 21-40 41+", ranges, " ") }
FNR == 1 || /^\[Event / { flush() }
/^\[White / { white = tag($0) }
/^\[Black / { black = tag($0) }
/^\[TimeControl / { read_control(tag($0)) }
/^\[FEN / { split(tag($0), fen, " "); first = fen[2]; start = (6 in fen) && fen[6] > 0 ? fen[6] + 0 : 1 }
/^\[/ { next }
{ movetext = movetext " " $0 }
END {
    flush()
    for (pair in moves) {
        split(pair, part, SUBSEP)
        if (part[3] != "all") continue
        for (i = 1; i <= 5; i++) {
            key = part[1] SUBSEP part[2]
            r = ranges[i]
            printf "%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\n", control, part[1], part[2], r, moves[key, r], \
                at_cap[key, r], mates[key, r], ((key, r) in low) ? low[key, r] : -1
        }
    }
}
