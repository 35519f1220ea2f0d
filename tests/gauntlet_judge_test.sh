#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Judges small hand-made cutechess-cli records with tools/gauntlet.sh --judge: each kind of
# fault of ours is counted once and fails the run; the peers' faults and the games that the
# time budget cut short do not; a game left without a result in a match that was not stopped
# is a crash of the engine cutechess-cli gave up on. Each engine of ours' share of moves at its
# depth cap comes from the depths in the PGN's move comments.
#
#   gauntlet_judge_test.sh PATH-TO-gauntlet.sh
set -uo pipefail

gauntlet=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# game DIR PHASE NUMBER WHITE BLACK RESULT PLIES DESCRIPTION [WARNING]: one finished game, in
# the PGN (in the order of the game numbers, as cutechess-cli writes it) and in the log, with a
# warning of cutechess-cli while it was played. With FEN set, the game is from that position;
# with MOVES set, those are its moves (else 1. e4).
FEN=""
MOVES=""
game() {
    local dir=$1 phase=$2 number=$3 white=$4 black=$5 result=$6 plies=$7 desc=$8 setup=""
    [ -z "$FEN" ] || setup="[FEN \"$FEN\"]"$'\n''[SetUp "1"]'$'\n'
    printf '[Event "?"]\n[Round "1"]\n[White "%s"]\n[Black "%s"]\n[Result "%s"]\n%s[PlyCount "%s"]\n\n%s %s\n\n' \
        "$white" "$black" "$result" "$setup" "$plies" "${MOVES:-1. e4}" "$result" >>"$dir/phase-$phase.pgn"
    printf 'Started game %s of 64 (%s vs %s)\n' "$number" "$white" "$black" >>"$dir/phase-$phase.log"
    printf '%s >%s(1): usermove e2e4\n%s <%s(1): move e7e5\n' "$number" "$white" "$number" "$black" \
        >>"$dir/phase-$phase.log"
    [ -z "${9:-}" ] || echo "Warning: $9" >>"$dir/phase-$phase.log"
    printf 'Finished game %s (%s vs %s): %s {%s}\n' "$number" "$white" "$black" "$result" "$desc" \
        >>"$dir/phase-$phase.log"
}

# expect NAME DIR STATUS LAST-LINE [PATTERN...]: the judgement of DIR exits with STATUS, ends
# with LAST-LINE and has a line matching each PATTERN.
expect() {
    local name=$1 dir=$2 status=$3 last=$4 output got pattern
    shift 4
    output=$("$gauntlet" --judge "$dir")
    got=$?
    local ok=1
    [ "$got" = "$status" ] || ok=0
    [ "$(tail -n 1 <<<"$output")" = "$last" ] || ok=0
    for pattern in "$@"; do
        grep -qE -- "$pattern" <<<"$output" || {
            echo "$name: no line matches: $pattern"
            ok=0
        }
    done
    if ((ok)); then
        echo "passed: $name"
    else
        echo "FAILED: $name (exit status $got, expected $status; wanted last line: $last)"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

# Every kind of fault, ours and the peers'. A draw by timeout is the fault of the side to move
# at the end: White after an even number of plies.
faults=$work/faults
mkdir -p "$faults"
game "$faults" 40-10 1 tarnwick-d5 fairymax 0-1 60 "White loses on time"
game "$faults" 40-10 2 fairymax tarnwick-d6 1-0 31 "Black makes an illegal move: e8g8"
game "$faults" 40-10 3 tarnwick-d7 hoichess 0-1 70 "Black wins by adjudication: Invalid result claim" \
    "tarnwick-d7 forfeits by invalid result claim: 1/2-1/2 {Fifty move rule}"
game "$faults" 40-10 4 hoichess tarnwick-d8 1-0 45 "Black disconnects"
# Moves out of turn, in the two ways cutechess-cli words them.
echo "Warning: Unexpected move from tarnwick-d7" >>"$faults/phase-40-10.log"
echo "Warning: fairymax tried to make a move on the opponent's turn" >>"$faults/phase-40-10.log"
game "$faults" 40-10 5 tarnwick-d5 gnuchess 1/2-1/2 81 "Draw by timeout"
game "$faults" 40-10 6 tarnwick-d6 gnuchess 1/2-1/2 90 "Draw by timeout"
game "$faults" 40-10 7 tarnwick-d7 stockfish 1-0 52 "Black's connection stalls"
game "$faults" 40-10 8 stockfish tarnwick-d8 0-1 12 "White makes an illegal move: a1a1"
# The warning in game 3 is not about this game.
game "$faults" 40-10 9 tarnwick-d7 fairymax 0-1 80 "White loses on time"
game "$faults" st1 1 tarnwick-d8 fairymax 1-0 40 "Black loses on time"
game "$faults" st1 2 fairymax tarnwick-d5 1/2-1/2 130 "Draw by fifty moves rule"
game "$faults" st1 3 tarnwick-d6 hoichess 0-1 20 "Black wins by adjudication: White claims illegal g1f3"
# From a position with Black to move, an even number of plies leaves Black to move.
FEN="8/5k2/8/8/8/8/3K4/4R3 b - - 0 60" game "$faults" epd 1 hoichess tarnwick-d6 1/2-1/2 40 "Draw by timeout"
# The run of tarnwick-d8 that crashed in game 4 (counted once), and a run of tarnwick-d5 that
# cutechess-cli had to kill after its games (counted as a stall).
cat >"$faults/engines.log" <<'EOF'
start 100 101 tarnwick-d5
start 102 103 tarnwick-d8
end 102 tarnwick-d8 139
start 104 105 tarnwick-d6
end 104 tarnwick-d6 0
EOF
expect "every fault counted once" "$faults" 1 \
    "games 13, score 3-4-6, time forfeits 4, illegal moves 3, illegal PVs 0, false claims 1, crashes/stalls 2" \
    "^tarnwick-d5 .*time forfeits 1, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 1, 1 runs" \
    "^tarnwick-d6 .*time forfeits 2, illegal moves 2, illegal PVs 0, false claims 0, crashes/stalls 0," \
    "^tc=0/10\+0.1 from EPD +1 games$" \
    "^tarnwick-d7 .*time forfeits 1, illegal moves 1, illegal PVs 0, false claims 1, crashes/stalls 0," \
    "^tarnwick-d8 .*score 2-0-1, time forfeits 0, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 1," \
    "^fairymax .*time forfeits 1, illegal moves 1, illegal PVs 0, false claims 0, crashes/stalls 0" \
    "^gnuchess .*score 0-2-0, time forfeits 1," \
    "^stockfish .*illegal moves 1, illegal PVs 0, false claims 0, crashes/stalls 1" \
    "game 3, .*Invalid result claim\}$" \
    "^    cutechess-cli: tarnwick-d7 forfeits by invalid result claim: 1/2-1/2 \{Fifty move rule\}" \
    "^FAULT of ours tarnwick-d5: 1 more run"
# The warning in game 3 named tarnwick-d7, but it is no note of its later game 9.
judgement=$("$gauntlet" --judge "$faults")
if grep -A1 "game 9," <<<"$judgement" | grep -q "cutechess-cli:"; then
    echo "FAILED: a warning of an earlier game noted with game 9"
    failures=$((failures + 1))
fi

# The warnings of cutechess-cli about a UCI engine that end no game: an illegal move of the
# principal variation (followed by the variation up to it, with traffic of another game in
# between) and an illegal ponder move are illegal PVs; a bestmove when none was asked for, with
# the name quoted as cutechess-cli writes it there, and one while pondering are moves out of
# turn, counted as illegal moves. A peer's illegal PV is its own. A quoted name is noted with
# the game it was given in.
uci=$work/uci
mkdir -p "$uci"
game "$uci" uci 1 tarnwick-d5 stockfish 1-0 41 "White mates"
cat >>"$uci/phase-uci.log" <<'EOF'
Warning: Illegal PV move e7d6 from tarnwick-d5 (3)
2210 <stockfish(4): info depth 1 score cp 20 pv e2e4
Warning: PV: Qa6 e7d6
Warning: Illegal ponder move from tarnwick-d6: e1g1
Warning: Illegal PV move a1a1 from stockfish (4)
Warning: PV:  a1a1
Warning: Premature bestmove while pondering from tarnwick-d8
EOF
game "$uci" uci 2 tarnwick-d7 hoichess 0-1 60 "White loses on time" 'Unexpected move from "tarnwick-d7"'
printf '%s\n' "start 300 301 tarnwick-d5" "end 300 tarnwick-d5 0" >"$uci/engines.log"
expect "a UCI engine's warnings are faults" "$uci" 1 \
    "games 2, score 1-0-1, time forfeits 1, illegal moves 2, illegal PVs 2, false claims 0, crashes/stalls 0" \
    "^tarnwick-d5 .*illegal moves 0, illegal PVs 1," "^tarnwick-d6 .*illegal moves 0, illegal PVs 1," \
    "^tarnwick-d7 .*time forfeits 1, illegal moves 1, illegal PVs 0," \
    "^tarnwick-d8 .*illegal moves 1, illegal PVs 0," "^stockfish .*illegal moves 0, illegal PVs 1," \
    "^FAULT of ours tarnwick-d5: tc=0/10\+0.1 UCI ponder, cutechess-cli: Illegal PV move e7d6 from tarnwick-d5 \(3\); PV: Qa6 e7d6$" \
    "^FAULT of ours tarnwick-d6: .*Illegal ponder move from tarnwick-d6: e1g1$" \
    "^FAULT of ours tarnwick-d7: .*Unexpected move from \"tarnwick-d7\"$" \
    "^FAULT of ours tarnwick-d8: .*Premature bestmove while pondering from tarnwick-d8$" \
    "^peer fault stockfish: .*Illegal PV move a1a1 from stockfish \(4\); PV:  a1a1$" \
    "^    cutechess-cli: Unexpected move from \"tarnwick-d7\"$"

# An illegal PV alone fails the run.
pv_only=$work/pv-only
mkdir -p "$pv_only"
game "$pv_only" uci 1 tarnwick-d5 stockfish 1-0 41 "White mates" "Illegal PV move e7d6 from tarnwick-d5 (3)"
: >"$pv_only/engines.log"
expect "an illegal PV alone fails" "$pv_only" 1 \
    "games 1, score 1-0-0, time forfeits 0, illegal moves 0, illegal PVs 1, false claims 0, crashes/stalls 0"

# Only the peers at fault, and two games that the time budget stopped: a pass.
clean=$work/clean
mkdir -p "$clean"
game "$clean" 10+0.1 1 tarnwick-d5 fairymax 1-0 33 "Black loses on time"
game "$clean" 10+0.1 2 fairymax tarnwick-d5 0-1 57 "White mates"
game "$clean" 10+0.1 3 tarnwick-d6 stockfish 1/2-1/2 101 "Draw by 3-fold repetition"
game "$clean" 10+0.1 4 stockfish tarnwick-d6 "*" 20 "No result"
game "$clean" 10+0.1-ponder 1 tarnwick-d7 hoichess "*" 8 "No result"
FEN="8/5k2/8/8/8/8/3K4/4R3 b - - 0 60" game "$clean" epd 1 tarnwick-d5 hoichess 1/2-1/2 40 "Draw by timeout"
printf '%s\n' "tc=0/10+0.1" "tc=0/10+0.1 ponder" >"$clean/stopped"
printf '%s\n' "start 200 201 tarnwick-d5" "end 200 tarnwick-d5 0" >"$clean/engines.log"
expect "the peers' faults are not ours" "$clean" 0 \
    "games 4, score 2-2-0, time forfeits 0, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 0" \
    "^tc=0/10\+0.1 +3 games, 1 more unfinished when the time budget ran out" \
    "^fairymax .*time forfeits 1," "^hoichess .*time forfeits 1,"

# The same games, but no time budget stopped the match: the games without a result were given
# up, on the engine of ours that cutechess-cli last named, or else on ours in the game.
rm "$clean/stopped"
echo "Terminating process of engine tarnwick-d6(7)" >>"$clean/phase-10+0.1.log"
game "$clean" 10+0.1 5 tarnwick-d6 hoichess "*" 14 "No result"
expect "games given up are crashes" "$clean" 1 \
    "games 4, score 2-2-0, time forfeits 0, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 3" \
    "^tarnwick-d6 .*crashes/stalls 2," "^tarnwick-d7 .*crashes/stalls 1,"

# The share of moves at the depth cap, from the comments cutechess-cli writes after each move:
# the moves without a depth (the book's, one without a comment, one at depth 0) are left out, a
# peer's moves (fairymax reports mates at depth 28) are not counted, and a mate found sooner is
# counted apart, also with the end of the game after it. In the game from a position with Black
# to move, tarnwick-d8 plays the first move and every second one after it, from move 60 on.
depths=$work/depths
mkdir -p "$depths"
MOVES='1. e4 {book} e5 {book} 2. Nf3 {+0.25/8 0.45s} Nc6 {+0.10/9 0.30s}
3. Bb5 {+0.20/7 0.50s} a6 {-0.30/5 0.20s} 4. Ba4 {0.00/8 1.2s} Nf6 {+M5/28 0.10s}
5. O-O {+M3/5 0.010s} Nxe4 {-M2/3 0.10s} 6. Re1 {+M1/2 0s, White mates}' \
    game "$depths" 40-20 1 tarnwick-d8 fairymax 1-0 12 "White mates"
FEN="8/5k2/8/8/8/8/3K4/4R3 b - - 0 60" MOVES='1... Kg7 {+0.50/8 0.30s} 2. Re7+ {+3.00/10 0.10s}
Kf6 {-2.40/6 0.20s} 3. Rb7 {+3.10/10 0.10s} Ke5 {-2.50/8 0.20s} 4. Rb5+ {+3.10/10 0.1s}' \
    game "$depths" 40-20 2 fairymax tarnwick-d8 1/2-1/2 7 "Draw by adjudication"
MOVES='1. d4 {book} d5 {book} 2. c4 {+0.10/5 0.10s} e6 {+0.10/7 0.10s} 3. Nc3 dxc4 {-0.20/6 0.1s}
4. e3 {-0.20/4 0.05s} a6 {-0.1/6 0.1s} 5. Nf3 {0.00/0 0s} b5 {-0.1/6 0.1s}' \
    game "$depths" 5+0.05 1 tarnwick-d5 hoichess 0-1 8 "Black wins by adjudication"
: >"$depths/engines.log"
expect "the share of moves at the cap" "$depths" 0 \
    "games 3, score 1-1-1, time forfeits 0, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 0" \
    "^tarnwick-d8  at its cap \(depth 8\) on  50.0% of its moves at tc=40/20: 4 of 8, moves without a depth \(book\) left out; 2 more ended sooner on a mate score$" \
    "^tarnwick-d8  at its cap by move number at tc=40/20: 1-10 40.0% \(2 of 5\), 11-20 -, 21-40 -, 41\+ 66.7% \(2 of 3\)$" \
    "^tarnwick-d5  at its cap \(depth 5\) on  50.0% of its moves at tc=0/5\+0.05: 1 of 2, moves without a depth \(book\) left out; 0 more ended sooner on a mate score$"
if "$gauntlet" --judge "$depths" | grep -E "^(tarnwick-d[67] |fairymax|hoichess).* at its cap" ||
    "$gauntlet" --judge "$depths" | grep -E "^tarnwick-d8 .* at tc=0/5|^tarnwick-d5 .* at tc=40/20"; then
    echo "FAILED: a share at the cap for an engine or a match without its moves"
    failures=$((failures + 1))
fi

# The least time left after a move, on the clock of the PGN's TimeControl: two moves in a
# second and 0.1 s a move; the opponent's moves do not run our clock, and a move from the book
# takes no time and gets no increment but is one of the period's two, so that the second period
# begins after Nf3 (counted from the timed moves alone, it would begin after Bb5, and the least
# time left would be 0.2 s after Bb5). Without the tag there is no reading.
clock_pgn=$work/clock.pgn
printf '[Event "?"]\n[White "tarnwick-d7"]\n[Black "hoichess"]\n[TimeControl "2/1+0.1"]\n\n%s\n\n' \
    '1. e4 {book} e5 {+0.1/9 0.95s} 2. Nf3 {+0.1/7 0.4s} Nc6 {+0.1/9 0.9s} 3. Bb5 {+0.1/7 0.5s}
a6 {+0.1/9 0.1s} 4. Ba4 {+0.1/6 0.9s} 1-0' >"$clock_pgn"
printf '[White "tarnwick-d7"]\n[Black "hoichess"]\n\n1. e4 {+0.1/7 0.4s} 1-0\n' >"$clock_pgn.untimed"
got=$(awk -v control=c -f "$(dirname "$gauntlet")/depth_shares.awk" "$clock_pgn" "$clock_pgn.untimed" |
    grep -P '\tall\t')
want=$(printf 'c\ttarnwick-d7\t7\tall\t4\t3\t0\t400')
if [ "$got" = "$want" ]; then
    echo "passed: the least time left"
else
    echo "FAILED: the least time left: got '$got', wanted '$want'"
    failures=$((failures + 1))
fi

# A run of other matches names them and the engines beside its games: its engines of ours are
# judged as ours, whatever their names, and the others as peers.
ladder=$work/ladder
mkdir -p "$ladder"
printf 'ladder\tst=30 depth=N uci\n' >"$ladder/matches.tsv"
echo "tarnwick-depth3" >"$ladder/ours"
echo "stockfish-1350" >"$ladder/peers"
game "$ladder" ladder 1 tarnwick-depth3 stockfish-1350 0-1 40 "White loses on time"
game "$ladder" ladder 2 stockfish-1350 tarnwick-depth3 1-0 61 "Black wins by adjudication"
game "$ladder" ladder 3 tarnwick-depth3 stockfish-1350 1-0 33 "Black makes an illegal move: e1e1"
: >"$ladder/engines.log"
expect "a run that names its matches and engines" "$ladder" 1 \
    "games 3, score 1-0-2, time forfeits 1, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 0" \
    "^st=30 depth=N uci +3 games$" \
    "^tarnwick-depth3 games +3, score 1-0-2, time forfeits 1, illegal moves 0," \
    "^stockfish-1350 games +3, score 2-0-1, time forfeits 0, illegal moves 1," \
    "^FAULT of ours tarnwick-depth3: st=30 depth=N uci game 1,"

# No game at all is no pass.
empty=$work/empty
mkdir -p "$empty"
: >"$empty/engines.log"
expect "no game" "$empty" 2 \
    "games 0, score 0-0-0, time forfeits 0, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 0"

if ((failures)); then
    echo "$failures judgement(s) wrong"
    exit 1
fi
echo "all judgements right"
