#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the four engines tarnwick-d5..d8 against real peers in cutechess-cli and judges every
# game from the PGN and the log: one line per engine, each engine of ours' share of moves at
# its depth cap per match, then a last line
#   games N, score W-D-L, time forfeits F, illegal moves I, illegal PVs V, false claims C,
#   crashes/stalls S
# for our engines together. It exits 1 on any fault of ours; the peers' faults are reported
# but not held against us.
#
#   tools/gauntlet.sh [--games N] [--time SECONDS] [--concurrency C] [--engines DIR]
#                     [--out DIR] [--seed N] [--cutechess PATH] [--matches NAMES]
#   tools/gauntlet.sh --judge DIR
#   tools/gauntlet.sh --list
#
#   --games N        at least N games, in whole rounds: a round is 32 games in each of the
#                    four xboard matches from the PGN openings, 24 in the UCI match and 24 in
#                    the match from the EPD positions (every engine of ours against every peer
#                    of the match with both colours of one opening), 176 in all, so N is
#                    rounded up to a multiple of 176 (of the round of the matches played, and
#                    fewer when a peer is not installed; each match played on request adds 32)
#   --time SECONDS   a time budget: the match stops when it runs out, and the games still
#                    being played then are not counted (without --games it plays as many
#                    games as fit)
#   --concurrency C  games at once (default: half the cores, at least 1); each game runs two
#                    engines
#   --engines DIR    where the four engines are (default: build/release)
#   --out DIR        where the PGN, the cutechess-cli logs and the engines' records go
#                    (default: build/gauntlet); its earlier gauntlet files are replaced
#   --seed N         seed of the opening order (default: from the clock; printed)
#   --cutechess PATH the cutechess-cli to use (default: cutechess-cli on the PATH, else the
#                    one that ../shared/peers/build-cutechess.sh builds)
#   --matches NAMES  plays only these matches, named by a comma-separated list of st1, 40-10,
#                    10+0.1, 10+0.1-ponder, uci, epd, 40-20, 5+0.05, book-off, multipv,
#                    elo600 and elo1200 (default: the first six)
#   --judge DIR      plays nothing: judges again the games of an earlier run kept in DIR (also
#                    one of tools/ladder.sh, which names its matches and engines there)
#   --list           plays nothing: prints the matches, one a line of name, label, protocol
#                    of ours and whether it is played by default, tab-separated
#
# Matches, one cutechess-cli each: at tc=40/10, tc=0/10+0.1, st=1 and tc=0/10+0.1 with
# pondering from the openings of tools/gauntlet_openings.pgn, which cutechess-cli replays to
# both engines in force mode; at tc=0/10+0.1 with pondering from the same openings with our
# engines speaking UCI (proto=uci: cutechess-cli then checks every move, every principal
# variation and ponder move, and the clock, by UCI's rules, and ponders with the engines that
# declare Ponder, sending go ponder and ponderhit); and at tc=0/10+0.1 from the positions of
# tools/gauntlet_openings.epd, which cutechess-cli sets up with setboard (xboard) or position fen
# (UCI), half-move clock and move number included (its EPD reader takes them from the hmvc and
# fmvn opcodes). On request, two more from the PGN openings, at the controls people play, to
# see how often each engine reaches its depth cap there: tc=40/20 (about half a second a
# move) and tc=0/5+0.05; and four more at tc=0/5+0.05 from them that play our engines with
# other options: with OwnBook false (book-off), and speaking UCI with MultiPV 3 (multipv) and with
# UCI_LimitStrength at UCI_Elo 600 and 1200 (elo600, elo1200). Each match's label ends in
# whether our engines play from their own book there: "book on" when they play a book move
# in the starting position, "book off" when they do not or the match sets OwnBook false, "no
# book" when they have no such option. Under a time budget with at least as many games at once
# as there are matches, they all run side by side and share the concurrency, so that only the
# games in progress at the end are lost; otherwise they run one after another with all of it
# (under a budget, each for its share of it), which spends no concurrency on a match that has
# finished its games.
#
# The share at the cap: for each engine of ours (tarnwick-dN's cap is depth N) and match, of
# its moves with a depth (not those of the book), those whose search reached the cap, from the
# depth that cutechess-cli writes in the move's comment in the PGN ({+0.25/6 0.12s}: depth 6);
# a search that found a mate ends before its cap, and such moves are counted apart. A second
# line gives the share by the game's move numbers (1-10, 11-20, 21-40, 41+), so that the
# opening is seen on its own, and the least time the engine's clock had left after any move
# (tools/depth_shares.awk).
#
# Peers: Debian's fairymax and hoichess (xboard), gnuchess (UCI: the xboard front end of
# gnuchess 6.2.7 answers nothing until its input ends, so over pipes it stalls) and stockfish
# (UCI, at Skill Level 0 so that it does not always win). A peer that is not installed is
# left out. The UCI match plays fairymax, hoichess and stockfish. The games from EPD positions
# leave out fairymax: it has no setboard, so cutechess-cli would set the position up with edit,
# which carries no castling rights, en passant square or half-move clock, and its games would
# not be from the position at all.
#
# Exit status: 0 with no fault of ours, 1 with a fault of ours, 2 on a usage or setup error
# (or when no game finished), 77 (skipped) when neither a cutechess-cli nor the script that
# builds one is there, or no peer is installed.
set -uo pipefail
# The whole script is one block, read before any of it runs: editing the file or checking out
# another version during an hour-long match does not change what the running match does.
{

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")

usage() {
    sed -n '/^#   tools\/gauntlet.sh \[/,/^# Matches,/p' "$0" | sed '$d; s/^# \{0,1\}//'
}

tool=gauntlet
# shellcheck source=tools/match_common.sh
source "$here/match_common.sh"
games=""
budget=""
concurrency=""
engines="$repo/build/release"
out="$repo/build/gauntlet"
seed=""
cutechess=""
judge_only=""
only=""
list=""
read_options "--games=games --time=budget --concurrency=concurrency --engines=engines --out=out
    --seed=seed --cutechess=cutechess --judge=judge_only --matches=only" "--list=list:1" "$@"
check_positive "$games" "$budget" "$concurrency" "$seed"
[ -n "$games" ] || [ -n "$budget" ] || games=128
[ -n "$concurrency" ] || concurrency=$(($(nproc) / 2))
((concurrency >= 1)) || concurrency=1
[ -n "$seed" ] || seed=$(($(date +%s) % 1000000))

ours=(tarnwick-d5 tarnwick-d6 tarnwick-d7 tarnwick-d8)
# The matches, one cutechess-cli each: a name for its files, the label the judgement gives its
# games (to which the run adds whether our engines play from their own book), cutechess-cli's
# time control, the openings, the protocol our engines speak, the options they are given, and
# the peers. The longest games first: side by side, a match earlier in the list gets the extra
# share of an uneven concurrency. The matches played only on request come after the others, so
# that those keep their place, and with it the seed of their opening order and the engine they
# start with.
every_peer="fairymax hoichess gnuchess stockfish"
phase_names=(st1 40-10 10+0.1 10+0.1-ponder uci epd 40-20 5+0.05 book-off multipv elo600 elo1200)
phase_labels=("st=1" "tc=40/10" "tc=0/10+0.1" "tc=0/10+0.1 ponder" "tc=0/10+0.1 UCI ponder"
    "tc=0/10+0.1 from EPD" "tc=40/20" "tc=0/5+0.05" "tc=0/5+0.05 OwnBook false"
    "tc=0/5+0.05 UCI MultiPV 3" "tc=0/5+0.05 UCI Elo 600" "tc=0/5+0.05 UCI Elo 1200")
phase_controls=("st=1" "tc=40/10" "tc=0/10+0.1" "tc=0/10+0.1 ponder" "tc=0/10+0.1 ponder"
    "tc=0/10+0.1" "tc=40/20" "tc=0/5+0.05" "tc=0/5+0.05" "tc=0/5+0.05" "tc=0/5+0.05"
    "tc=0/5+0.05")
phase_openings=(pgn pgn pgn pgn pgn epd pgn pgn pgn pgn pgn pgn)
phase_protos=(xboard xboard xboard xboard uci xboard xboard xboard xboard uci uci uci)
phase_options=("" "" "" "" "" "" "" "" "option.OwnBook=false" "option.MultiPV=3"
    "option.UCI_LimitStrength=true option.UCI_Elo=600"
    "option.UCI_LimitStrength=true option.UCI_Elo=1200")
phase_peers=("$every_peer" "$every_peer" "$every_peer" "$every_peer" "fairymax hoichess stockfish"
    "hoichess gnuchess stockfish" "$every_peer" "$every_peer" "$every_peer" "$every_peer"
    "$every_peer" "$every_peer")
phase_by_default=(1 1 1 1 1 1 0 0 0 0 0 0)
phases=${#phase_names[@]}
if [ -n "$list" ]; then
    for ((i = 0; i < phases; i++)); do
        printf '%s\t%s\t%s\t%s\n' "${phase_names[i]}" "${phase_labels[i]}" "${phase_protos[i]}" \
            "$( ((phase_by_default[i])) && echo default || echo on request)"
    done
    exit 0
fi
if [ -n "$only" ]; then
    for name in ${only//,/ }; do
        if ! [[ " ${phase_names[*]} " == *" $name "* ]]; then
            echo "gauntlet: no match named $name (the matches: ${phase_names[*]})" >&2
            exit 2
        fi
    done
fi
hung=""
elapsed=""

# --- the judgement
# Writes depths.tsv: for each match, engine of ours that moved in it and range of move numbers,
# the line of tools/depth_shares.awk.
depth_shares() {
    : >"$out/depths.tsv"
    for ((i = 0; i < phases; i++)); do
        pgn="$out/phase-${phase_names[i]}.pgn"
        if [ ! -f "$out/phase-${phase_names[i]}.log" ] || [ ! -f "$pgn" ]; then
            continue
        fi
        awk -v control="${phase_labels[i]}" -f "$repo/tools/depth_shares.awk" "$pgn" >>"$out/depths.tsv"
    done
}

judge() {
    # One line per game: match, game number, White, Black, result, termination, plies,
    # description, the last warnings of cutechess-cli that name White and Black, and the side to
    # move at the start. The PGN gives the plies and the starting side (from the FEN tag of a
    # game from a set position; together they tell who flagged in a draw by timeout); the log
    # gives the description and the warnings. A move out of turn has a line of its own.
    : >"$out/games.tsv"
    for ((i = 0; i < phases; i++)); do
        pgn="$out/phase-${phase_names[i]}.pgn"
        log="$out/phase-${phase_names[i]}.log"
        [ -f "$log" ] || continue
        [ -f "$pgn" ] || pgn=/dev/null
        awk -v control="${phase_labels[i]}" '
            # Whether a warning names the engine: cutechess-cli writes a name before a space, a
            # "(" or a ":", at the end, or in quotes (the warnings it writes with qWarning() <<).
            function names(text, name) {
                return index(text, name " ") || index(text, name "(") || index(text, name ":") || \
                    index(text, "\"" name "\"") || \
                    substr(text, length(text) - length(name) + 1) == name
            }
            # The last warning since the game began that names the engine.
            function latest(name, since,    j) {
                for (j = warnings; j > since; j--)
                    if (names(last[j], name)) return last[j]
                return ""
            }
            # The engine a warning is about: the text left once the words before and after the
            # name are cut, without the quotes that cutechess-cli puts around some names.
            function named(text, before, after) {
                sub(before, "", text); sub(after, "", text); sub(/ +$/, "", text)
                if (text ~ /^".*"$/) text = substr(text, 2, length(text) - 2)
                return text
            }
            # A warning that is a fault of the engine it names, of a kind: one line of its own.
            # That of an illegal PV waits for the variation, which the next warning may give.
            function fault_warning(name, kind) {
                flush_pv()
                if (kind == "pv") { pv_name = name; pv_text = substr($0, 10); return }
                printf "%s\t-\t%s\t-\twarning\t%s\t-1\t%s\t\t\tw\n", control, name, kind, substr($0, 10)
            }
            function flush_pv() {
                if (pv_name != "")
                    printf "%s\t-\t%s\t-\twarning\tpv\t-1\t%s\t\t\tw\n", control, pv_name, pv_text
                pv_name = ""
            }
            function tag(line) { sub(/^\[[A-Za-z]+ "/, "", line); sub(/"\]\r?$/, "", line); return line }
            function flush() {
                if (white != "") {
                    n++; pw[n] = white; pb[n] = black; pr[n] = result; pt[n] = term; pp[n] = plies
                    ps[n] = first
                }
                white = black = result = term = ""; plies = -1; first = "w"
            }
            FILENAME == ARGV[1] {
                if ($0 ~ /^\[Event /) flush()
                else if ($0 ~ /^\[White /) white = tag($0)
                else if ($0 ~ /^\[Black /) black = tag($0)
                else if ($0 ~ /^\[Result /) result = tag($0)
                else if ($0 ~ /^\[Termination /) term = tag($0)
                else if ($0 ~ /^\[PlyCount /) plies = tag($0)
                else if ($0 ~ /^\[FEN /) { split(tag($0), fen, " "); first = fen[2] }
                next
            }
            FNR == 1 { flush() }  # the first line of the log: the last game of the PGN is complete
            # Lines of cutechess-cli itself, not the engines traffic (those start with a time).
            /^[0-9]+ [<>]/ { next }
            /^Started game [0-9]+ of / { began[$3] = warnings; next }
            /^Finished game [0-9]+ \(/ {
                line = $0
                sub(/^Finished game /, "", line)
                number = line; sub(/ .*/, "", number)
                sub(/^[0-9]+ \(/, "", line)
                split(line, parts, /\): /)
                players = parts[1]; rest = substr(line, length(players) + 4)
                w = players; sub(/ vs .*/, "", w); b = substr(players, length(w) + 5)
                r = rest; sub(/ .*/, "", r)
                desc = rest; sub(/^[^ ]+ \{/, "", desc); sub(/\}$/, "", desc)
                # cutechess-cli writes the PGN in the order of the game numbers.
                k = number + 0
                plies = (k in pp && pw[k] == w && pb[k] == b) ? pp[k] : -1
                term = (k in pt) ? pt[k] : ""
                side = (plies >= 0) ? ps[k] : "w"
                printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", control, number, w, b, r, term, \
                    plies, desc, latest(w, began[number]), latest(b, began[number]), side
                next
            }
            # A move out of turn ends no game, but is a fault all the same: counted as an
            # illegal move of the engine named. So is a bestmove of a UCI engine while it ponders,
            # before the GUI has sent stop or ponderhit.
            /^Warning: Unexpected move from / {
                fault_warning(named($0, "^Warning: Unexpected move from ", ""), "illegal")
            }
            /^Warning: .* tried to make a move on the opponent/ {
                fault_warning(named($0, "^Warning: ", " tried to make a move on the opponent.*"), "illegal")
            }
            /^Warning: Premature bestmove while pondering from / {
                fault_warning(named($0, "^Warning: Premature bestmove while pondering from ", ""), "illegal")
            }
            # A move in the principal variation of a UCI engine, or its ponder move, that is not
            # legal where it stands: the game goes on (cutechess-cli cuts the variation there),
            # but it is an illegal PV of the engine named. The variation up to the move comes in the
            # warning "PV: ..." that cutechess-cli writes next.
            /^Warning: Illegal PV move [^ ]* from / {
                fault_warning(named($0, "^Warning: Illegal PV move [^ ]* from ", " \\([0-9]+\\)$"), "pv")
            }
            /^Warning: Illegal ponder move from / {
                fault_warning(named($0, "^Warning: Illegal ponder move from ", ": [^:]*$"), "pv")
            }
            /^Warning: PV: / && pv_name != "" { pv_text = pv_text "; " substr($0, 10); flush_pv() }
            /^Warning:|forfeits|claims|Illegal|illegal|no response|not started|Could not|[Tt]erminating/ {
                warning = $0; sub(/^Warning: */, "", warning); last[++warnings] = warning
                next
            }
            END { flush_pv() }
        ' "$pgn" "$log" >>"$out/games.tsv"
    done
    depth_shares


    for name in "${ours[@]}"; do
        if [ -s "$out/$name.stderr" ]; then
            echo "note: $name wrote $(wc -l <"$out/$name.stderr") lines to its standard error," \
                "the first: $(head -n 1 "$out/$name.stderr")"
        fi
    done
    # The matches played, in their order.
    controls=""
    for ((i = 0; i < phases; i++)); do
        [ ! -f "$out/phase-${phase_names[i]}.log" ] || controls+="${phase_labels[i]}|"
    done
    awk -F'\t' -v ours="${ours[*]}" -v peers="${peer_names[*]}" -v controls="$controls" \
        -v engines_log="$out/engines.log" -v stopped_log="$out/stopped" -v hung="$hung" \
        -v depths_log="$out/depths.tsv" \
        -v elapsed="$elapsed" -v out="$out" '
        BEGIN {
            n_ours = split(ours, our_list, " "); n_peers = split(peers, peer_list, " ")
            for (i = 1; i <= n_ours; i++) is_ours[our_list[i]] = 1
            # Runs of our engines: one that ended with a status other than 0, or has no end
            # (killed by cutechess-cli, for instance for not quitting in time), is a crash or a stall.
            while ((getline line < engines_log) > 0) {
                split(line, f, " ")
                if (f[1] == "start") { run_name[f[2]] = f[4]; runs[f[4]]++ }
                else if (f[1] == "end") run_status[f[2]] = f[4]
            }
            for (p in run_name) {
                e = run_name[p]
                if (!(p in run_status)) note = "killed"
                else if (run_status[p] != 0) note = "status " run_status[p]
                else continue
                if (++bad_runs[e] <= 5) run_note[e] = run_note[e] " " p " " note
                else if (bad_runs[e] == 6) run_note[e] = run_note[e] " ..."
            }
            while ((getline line < stopped_log) > 0) budget_stopped[line] = 1
            while ((getline line < depths_log) > 0) {
                split(line, f, "\t")
                depth_cap[f[2]] = f[3]; depth_moves[f[2], f[1], f[4]] = f[5]
                depth_at_cap[f[2], f[1], f[4]] = f[6]; depth_mates[f[2], f[1], f[4]] = f[7]
                depth_least[f[2], f[1], f[4]] = f[8]
            }
        }
        # The kind of fault a game ended by, if any.
        function kind_of(desc) {
            if (desc ~ /loses on time|Draw by timeout/) return "time"
            if (desc ~ /illegal move|claims illegal/) return "illegal"
            if (desc ~ /[Ii]nvalid result claim/) return "claim"
            if (desc ~ /disconnect|stall|Result error|Could not/) return "crash"
            return ""
        }
        function blame(name, kind) {
            fault[name, kind]++
            if (is_ours[name]) our_fault[kind]++
        }
        {
            control = $1; number = $2; w = $3; b = $4; r = $5; term = $6; plies = $7; desc = $8
            if (r == "*" && control in budget_stopped) { unfinished[control]++; next }
            if (r == "warning") {
                blame(w, term)
                faults[++n_faults] = sprintf("%s %s: %s, cutechess-cli: %s", \
                    (is_ours[w] ? "FAULT of ours" : "peer fault"), w, control, desc)
                next
            }
            if (r == "*") {
                # A game left without a result in a match that was not stopped: cutechess-cli gave
                # up on an engine, the one its last warning names (ours when it names none).
                kind = "crash"
                culprit = ($9 != "" && $10 == "") ? w : ($10 != "" && $9 == "") ? b : (is_ours[w] ? w : b)
            } else {
                played[control]++; total++
                games[w]++; games[b]++
                if (r == "1-0") { win[w]++; loss[b]++; loser = b }
                else if (r == "0-1") { win[b]++; loss[w]++; loser = w }
                else { draw[w]++; draw[b]++; loser = "" }
                me = is_ours[w] ? w : is_ours[b] ? b : ""
                if (me != "") {
                    if (loser == "") our_d++
                    else if (loser == me) our_l++
                    else our_w++
                }
                kind = kind_of(desc)
                if (kind == "") next
                # The loser is to blame; in a draw by timeout, by disconnection or by a stalled
                # connection, the side to move at the end, as the plies in the PGN and the side
                # to move at the start tell.
                if (loser != "") culprit = loser
                else if (plies >= 0) culprit = ((plies % 2 == 0) == ($11 != "b")) ? w : b
                else culprit = is_ours[w] ? w : b
            }
            blame(culprit, kind)
            note = (culprit == w) ? $9 : $10
            faults[++n_faults] = sprintf("%s %s: %s game %s, %s vs %s, %s plies: %s {%s}%s", \
                (is_ours[culprit] ? "FAULT of ours" : "peer fault"), culprit, control, number, w, b, \
                (plies < 0 ? "?" : plies), r, desc, (note != "" ? "\n    cutechess-cli: " note : ""))
        }
        function fault_text(name) {
            return sprintf("time forfeits %d, illegal moves %d, illegal PVs %d, false claims %d, " \
                "crashes/stalls %d", \
                fault[name, "time"], fault[name, "illegal"], fault[name, "pv"], fault[name, "claim"], \
                fault[name, "crash"])
        }
        END {
            n_controls = split(controls, control_list, "|")
            for (i = 1; i <= n_controls; i++) {
                c = control_list[i]
                if (c != "") printf "%-40s %d games%s\n", c, played[c], (c in unfinished ? \
                    sprintf(", %d more unfinished when the time budget ran out", unfinished[c]) : "")
            }
            for (i = 1; i <= n_faults; i++) print faults[i]
            # A crash or a stall in a game also ends the run: count such an end only once.
            for (i = 1; i <= n_ours; i++) {
                e = our_list[i]
                extra = bad_runs[e] - fault[e, "crash"]
                if (extra > 0) {
                    for (j = 0; j < extra; j++) blame(e, "crash")
                    print "FAULT of ours " e ": " extra " more run(s) ended badly than its games show" \
                        " (the runs that did:" run_note[e] ")"
                }
            }
            for (i = 1; i <= n_ours; i++) {
                e = our_list[i]
                printf "%-12s games %4d, score %d-%d-%d, %s, %d runs\n", e, games[e], win[e], draw[e], \
                    loss[e], fault_text(e), runs[e]
            }
            for (i = 1; i <= n_peers; i++) {
                e = peer_list[i]
                printf "%-12s games %4d, score %d-%d-%d, %s\n", e, games[e], win[e], draw[e], loss[e], \
                    fault_text(e)
            }
            for (i = 1; i <= n_ours; i++) {
                e = our_list[i]
                for (j = 1; j <= n_controls; j++) {
                    c = control_list[j]
                    if (!((e, c, "all") in depth_moves) || depth_moves[e, c, "all"] == 0) continue
                    printf "%-12s at its cap (depth %d) on %5.1f%% of its moves at %s: %d of %d, " \
                        "moves without a depth (book) left out; %d more ended sooner on a mate " \
                        "score\n", e, depth_cap[e], \
                        100 * depth_at_cap[e, c, "all"] / depth_moves[e, c, "all"], c, \
                        depth_at_cap[e, c, "all"], depth_moves[e, c, "all"], depth_mates[e, c, "all"]
                    line = sprintf("%-12s at its cap by move number at %s:", e, c)
                    n_ranges = split("1-10 11-20 21-40 41+", range_list, " ")
                    for (k = 1; k <= n_ranges; k++) {
                        r = range_list[k]
                        line = line sprintf(" %s %s", r, depth_moves[e, c, r] == 0 ? "-" : \
                            sprintf("%.1f%% (%d of %d)", \
                                100 * depth_at_cap[e, c, r] / depth_moves[e, c, r], \
                                depth_at_cap[e, c, r], depth_moves[e, c, r]))
                        line = line (k < n_ranges ? "," : "")
                    }
                    least = depth_least[e, c, "all"]
                    print line (least < 0 ? "" : sprintf("; least time left %.3f s", least / 1000))
                }
            }
            if (hung != "") print "cutechess-cli did not stop when told and was killed:" hung
            if (elapsed != "") printf "gauntlet took %d s; PGN and logs in %s\n", elapsed, out
            printf "games %d, score %d-%d-%d, time forfeits %d, illegal moves %d, illegal PVs %d, " \
                "false claims %d, crashes/stalls %d\n", \
                total, our_w, our_d, our_l, our_fault["time"], our_fault["illegal"], our_fault["pv"], \
                our_fault["claim"], our_fault["crash"]
            if (our_fault["time"] + our_fault["illegal"] + our_fault["pv"] + our_fault["claim"] + \
                our_fault["crash"] > 0) exit 1
            if (total == 0 || hung != "") exit 2
        }
    ' "$out/games.tsv"
}

if [ -n "$judge_only" ]; then
    out=$judge_only
    if [ ! -f "$out/engines.log" ]; then
        echo "gauntlet: $out holds no gauntlet run" >&2
        exit 2
    fi
    peer_names=(fairymax hoichess gnuchess stockfish)
    # A run names the matches it played (a line of file name and label each, and the protocol
    # of ours in a run of the gauntlet), with the labels it gave them; another tool's run
    # (tools/ladder.sh) names its engines too, ours and the others, beside its games.
    if [ -f "$out/matches.tsv" ]; then
        phase_names=()
        phase_labels=()
        while IFS=$'\t' read -r name label _; do
            phase_names+=("$name")
            phase_labels+=("$label")
        done <"$out/matches.tsv"
        phases=${#phase_names[@]}
    fi
    [ ! -f "$out/ours" ] || read -ra ours <"$out/ours"
    [ ! -f "$out/peers" ] || read -ra peer_names <"$out/peers"
    judge
    exit
fi

# --- the programs
find_cutechess
for name in "${ours[@]}"; do
    if [ ! -x "$engines/$name" ]; then
        echo "gauntlet: no $engines/$name (build it first: cmake --workflow --preset test)" >&2
        exit 2
    fi
done
engines=$(cd "$engines" && pwd)

peer_names=()
declare -A peer_spec
add_peer() { # NAME PROGRAM cutechess-cli engine options...
    local name=$1 program=$2
    shift 2
    if [ -x "$program" ]; then
        peer_names+=("$name")
        peer_spec[$name]="name=$name|cmd=$program$(printf '|%s' "$@")"
    else
        echo "gauntlet: $name is not installed ($program), left out"
    fi
}
# The peers may overrun their time by 200 ms (at st=1 they all take a few milliseconds too
# many); ours get no such margin.
add_peer fairymax /usr/games/fairymax proto=xboard timemargin=200
add_peer hoichess /usr/games/hoichess proto=xboard timemargin=200
add_peer gnuchess /usr/games/gnuchess arg=--uci proto=uci option.Hash=16 timemargin=200
add_peer stockfish /usr/games/stockfish proto=uci option.Threads=1 option.Hash=16 \
    "option.Skill Level=0" timemargin=200
if ((${#peer_names[@]} == 0)); then
    echo "skipped: no peer installed (apt-get install fairymax hoichess gnuchess stockfish)"
    exit 77
fi

mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
rm -f "$out"/phase-*.pgn "$out"/phase-*.log "$out"/engines.log "$out"/tarnwick-d?.stderr \
    "$out"/games.tsv "$out"/stopped "$out"/matches.tsv

build_cutechess "$out"

# cutechess-cli starts each engine of ours through engine_record.sh, which records the run's
# process ids and its exit status in engines.log, so that a crash or a hang at quitting between
# games (which no game result shows) is still counted.
: >"$out/engines.log"

# --- the match
# The installed peers of each match, and the games of a round: each engine of ours against
# each of them with both colours. A match with no peer installed is not played.
declare -a match_peers
active=()
round_games=0
for ((i = 0; i < phases; i++)); do
    match_peers[i]=""
    for name in ${phase_peers[i]}; do
        [ -z "${peer_spec[$name]:-}" ] || match_peers[i]+="${match_peers[i]:+ }$name"
    done
    if [ -z "$only" ]; then
        ((phase_by_default[i])) || continue
    else
        [[ ",$only," == *",${phase_names[i]},"* ]] || continue
    fi
    if [ -n "${match_peers[i]}" ]; then
        active+=("$i")
        round_games=$((round_games + 2 * ${#ours[@]} * $(wc -w <<<"${match_peers[i]}")))
    fi
done
# Each match's label says whether our engines play from their own book in it; the run's matches
# and labels are kept beside its games for the judge and the release check.
book=$(own_book "$engines/${ours[0]}")
for i in "${active[@]}"; do
    # shellcheck disable=SC2086 # the options are split on purpose
    phase_labels[i]+=", $(book_with "$book" ${phase_options[i]})"
    printf '%s\t%s\t%s\n' "${phase_names[i]}" "${phase_labels[i]}" "${phase_protos[i]}"
done >"$out/matches.tsv" || exit 2
if [ -n "$games" ]; then
    rounds=$(((games + round_games - 1) / round_games))
else
    rounds=1000
fi

matches=${#active[@]}
if [ -n "$budget" ] && ((concurrency >= matches)); then
    side_by_side=1
    mode="the $matches matches side by side"
else
    side_by_side=0
    mode="the $matches matches one after another"
fi
((matches != 1)) || mode="one match"
echo "gauntlet: ${ours[*]} against ${peer_names[*]}"
echo "gauntlet: ${games:+$((rounds * round_games)) games, }${budget:+a budget of $budget s, }$concurrency at once, $mode, seed $seed"
echo "gauntlet: $cutechess; games and logs in $out"

# Starts the cutechess-cli of one match in the background.
declare -a pid deadline stopped killed
launch() { # PHASE CONCURRENCY DEADLINE
    local i=$1 args=() controls options j name peers
    read -ra controls <<<"${phase_controls[i]}"
    read -ra peers <<<"${match_peers[i]}"
    # cutechess-cli plays a gauntlet seed by seed, each against the peers in turn; each match
    # starts with another engine of ours and another peer, so that a match cut short by the
    # time budget still has them all.
    for ((j = 0; j < ${#ours[@]}; j++)); do
        name=${ours[(i + j) % ${#ours[@]}]}
        # shellcheck disable=SC2206 # the options are split on purpose
        args+=(-engine "name=$name" "cmd=$here/engine_record.sh" "arg=$out" "arg=$name"
            "arg=$engines/$name" "proto=${phase_protos[i]}" ${phase_options[i]})
    done
    for ((j = 0; j < ${#peers[@]}; j++)); do
        IFS='|' read -ra options <<<"${peer_spec[${peers[(i + j) % ${#peers[@]}]}]}"
        args+=(-engine "${options[@]}")
    done
    args+=(-each "${controls[@]}" "dir=$out"
        -tournament gauntlet -seeds "${#ours[@]}" -games 2 -rounds "$rounds" -repeat
        -concurrency "$2" -recover
        -openings "file=$here/gauntlet_openings.${phase_openings[i]}" "format=${phase_openings[i]}"
        order=random
        -srand $((seed + i)) -pgnout "$out/phase-${phase_names[i]}.pgn" -debug all)
    "$cutechess" "${args[@]}" >"$out/phase-${phase_names[i]}.log" 2>&1 </dev/null &
    pid[i]=$!
    deadline[i]=$3
    stopped[i]=0
    killed[i]=0
}

# Waits for every launched cutechess-cli; one whose deadline has passed is told to stop
# (SIGINT: it ends the games in progress without a result and quits the engines), and one that
# has not stopped a minute later is killed, with the engines it started.
supervise() {
    local running=1 i now status
    while ((running)); do
        running=0
        now=$(date +%s)
        for i in "${!pid[@]}"; do
            [ -n "${pid[i]}" ] || continue
            if ! kill -0 "${pid[i]}" 2>/dev/null; then
                wait "${pid[i]}"
                status=$?
                if ((status != 0 && stopped[i] == 0)); then
                    echo "gauntlet: cutechess-cli for ${phase_labels[i]} exited with status $status:"
                    grep -v '^[0-9]* [<>]' "$out/phase-${phase_names[i]}.log" | tail -n 5
                fi
                pid[i]=""
                continue
            fi
            running=1
            if ((stopped[i] == 0 && now >= deadline[i])); then
                kill -INT "${pid[i]}"
                stopped[i]=$now
                echo "${phase_labels[i]}" >>"$out/stopped"
            elif ((stopped[i] > 0 && killed[i] == 0 && now >= stopped[i] + 60)); then
                killed[i]=1
                hung+=" ${phase_labels[i]}"
                pkill -KILL -P "${pid[i]}"
                kill -KILL "${pid[i]}"
            fi
        done
        ((running)) && sleep 1
    done
}

start=$(date +%s)
if [ -n "$budget" ]; then
    end=$((start + budget))
else
    # No budget: a bound far above what sound games need (five minutes a game), so that a
    # match that hangs still ends.
    end=$((start + 600 + rounds * round_games * 300 / concurrency))
fi
if ((side_by_side)); then
    for ((k = 0; k < matches; k++)); do
        launch "${active[k]}" $((concurrency / matches + (k < concurrency % matches))) "$end"
    done
    supervise
else
    for ((k = 0; k < matches; k++)); do
        launch "${active[k]}" "$concurrency" $((start + (end - start) * (k + 1) / matches))
        supervise
    done
fi
elapsed=$(($(date +%s) - start))

# An engine of ours still running now was left behind by a cutechess-cli that was killed, or
# ignored the end of its input: end it, by its process id (its run counts as one that did not
# end well).
awk '$1 == "start" { print $3, $4 }' "$out/engines.log" | while read -r engine name; do
    if [ "$(readlink "/proc/$engine/exe" 2>/dev/null)" = "$engines/$name" ]; then
        echo "gauntlet: $name (process $engine) was still running, killed"
        echo "left $engine $name" >>"$out/engines.log"
        kill -KILL "$engine"
    fi
done

judge
exit
}
