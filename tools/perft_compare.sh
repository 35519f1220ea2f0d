#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times tarnwick-perft against stockfish's "go perft" on the same positions, the
# two alternately, several runs in one go: shared machines give ratios that hold
# where absolute times do not. Each run prints both times and their ratio; the
# last line is the median ratio of the position where tarnwick does worst, with
# the median of each position after it.
#   tools/perft_compare.sh [-n RUNS] [PATH-TO-tarnwick-perft] [PATH-TO-stockfish]
set -euo pipefail
# The comment above is the usage.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
runs=5
case ${1:-} in
-h | --help)
    usage
    exit 0
    ;;
-n)
    runs=${2:-}
    [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "perft_compare: -n takes a positive whole number" >&2; exit 2; }
    shift 2
    ;;
esac
ours=${1:-build/release/tarnwick-perft}
peer=${2:-/usr/games/stockfish}
[ -x "$ours" ] || { echo "no tarnwick-perft at $ours" >&2; exit 2; }
[ -x "$peer" ] || { echo "no stockfish at $peer" >&2; exit 2; }

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Prints "COUNT SECONDS" for one side's run.
run_ours() { # DEPTH FEN
    local t0 count
    t0=$(now)
    count=$("$ours" "$1" "$2" | tail -n 1)
    echo "$count $(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')"
}
run_peer() { # DEPTH FEN
    local t0 count
    t0=$(now)
    count=$(printf 'position fen %s\ngo perft %s\nquit\n' "$2" "$1" | "$peer" |
        sed -n 's/^Nodes searched: //p')
    echo "$count $(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')"
}

names=(initial kiwipete)
depths=(6 5)
fens=("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")
declare -A ratios
for ((run = 1; run <= runs; ++run)); do
    for i in "${!names[@]}"; do
        # Who goes first alternates from run to run.
        if ((run % 2)); then
            a=$(run_ours "${depths[i]}" "${fens[i]}")
            b=$(run_peer "${depths[i]}" "${fens[i]}")
        else
            b=$(run_peer "${depths[i]}" "${fens[i]}")
            a=$(run_ours "${depths[i]}" "${fens[i]}")
        fi
        read -r ours_count ours_time <<<"$a"
        read -r peer_count peer_time <<<"$b"
        ratio=$(awk -v o="$ours_time" -v p="$peer_time" 'BEGIN { printf "%.3f", o / p }')
        ratios[$i]+="$ratio "
        printf '%-9s perft %d run %d: tarnwick %s in %.2f s, stockfish %s in %.2f s, ratio %s%s\n' \
            "${names[i]}" "${depths[i]}" "$run" "$ours_count" "$ours_time" "$peer_count" \
            "$peer_time" "$ratio" "$([ "$ours_count" = "$peer_count" ] || echo '  COUNTS DIFFER')"
    done
done
worst=0
summary=""
for i in "${!names[@]}"; do
    m=$(tr ' ' '\n' <<<"${ratios[$i]}" | grep . | median)
    summary+="${summary:+, }${names[i]} $m"
    worst=$(awk -v a="$worst" -v b="$m" 'BEGIN { print (b > a ? b : a) }')
done
echo "median ratio $worst (time against stockfish's; $summary; $runs runs)"
