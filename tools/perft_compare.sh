#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times tarnwick-perft against stockfish's "go perft" on the same positions, one
# after the other in one run, and prints the time ratios.
#   tools/perft_compare.sh [PATH-TO-tarnwick-perft] [PATH-TO-stockfish]
set -euo pipefail
ours=${1:-build/release/tarnwick-perft}
peer=${2:-/usr/games/stockfish}
[ -x "$ours" ] || { echo "no tarnwick-perft at $ours" >&2; exit 2; }
[ -x "$peer" ] || { echo "no stockfish at $peer" >&2; exit 2; }

now() { date +%s.%N; }

compare() { # NAME DEPTH FEN
    local name=$1 depth=$2 fen=$3 t0 t1 t2 ours_count peer_count
    t0=$(now)
    ours_count=$("$ours" "$depth" "$fen" | tail -n 1)
    t1=$(now)
    peer_count=$(printf 'position fen %s\ngo perft %s\nquit\n' "$fen" "$depth" | "$peer" |
        sed -n 's/^Nodes searched: //p')
    t2=$(now)
    awk -v n="$name" -v d="$depth" -v a="$ours_count" -v b="$peer_count" \
        -v t0="$t0" -v t1="$t1" -v t2="$t2" \
        'BEGIN { o = t1 - t0; p = t2 - t1; printf "%-10s perft %d: tarnwick %s in %.2f s, stockfish %s in %.2f s, ratio %.2f%s\n",
                 n, d, a, o, b, p, o / p, (a == b ? "" : "  COUNTS DIFFER") }'
}

compare initial 6 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
compare kiwipete 5 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
