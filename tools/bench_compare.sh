#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs tarnwick-bench and stockfish's "bench" (one thread) alternately, several
# runs in one go, and compares their nodes per second: shared machines give
# ratios that hold where absolute speeds do not. Given a second tarnwick-bench
# (another build), it runs that one in turn too, checks that its node total is
# the same and compares the two. Each run prints the speeds and the ratios; the
# last line is the median ratio against stockfish, the line before it the one
# against the other build.
#   tools/bench_compare.sh [-n RUNS] [PATH-TO-tarnwick-bench] [PATH-TO-stockfish]
#                          [PATH-TO-OTHER-tarnwick-bench]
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
    [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "bench_compare: -n takes a positive whole number" >&2; exit 2; }
    shift 2
    ;;
esac
ours=${1:-build/release/tarnwick-bench}
peer=${2:-/usr/games/stockfish}
other=${3:-}
[ -x "$ours" ] || { echo "no tarnwick-bench at $ours" >&2; exit 2; }
[ -x "$peer" ] || { echo "no stockfish at $peer" >&2; exit 2; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no tarnwick-bench at $other" >&2; exit 2; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Prints "TOTAL NPS" of one tarnwick-bench run.
run_bench() {
    "$1" | awk '/^total nodes / { total = $3 } /^nodes per second / { nps = $4 }
                END { print total, nps }'
}
# Prints stockfish's nodes per second ("bench" writes its summary to stderr).
run_peer() {
    printf 'bench\nquit\n' | "$peer" 2>&1 >/dev/null | sed -n 's/^Nodes\/second *: *//p'
}

peer_ratios=()
other_ratios=()
for ((run = 1; run <= runs; ++run)); do
    # Who goes first turns from run to run.
    for turn in 0 1 2; do
        case $(((turn + run) % 3)) in
        0) read -r total nps <<<"$(run_bench "$ours")" ;;
        1) peer_nps=$(run_peer) ;;
        2) [ -z "$other" ] || read -r other_total other_nps <<<"$(run_bench "$other")" ;;
        esac
    done
    peer_ratios+=("$(awk -v a="$nps" -v b="$peer_nps" 'BEGIN { printf "%.3f", a / b }')")
    line="run $run: tarnwick-bench $nps nodes/s ($total nodes), stockfish $peer_nps nodes/s, ratio ${peer_ratios[-1]}"
    if [ -n "$other" ]; then
        other_ratios+=("$(awk -v a="$nps" -v b="$other_nps" 'BEGIN { printf "%.3f", a / b }')")
        line+=", other build $other_nps nodes/s ($other_total nodes), ratio ${other_ratios[-1]}"
        [ "$total" = "$other_total" ] || line+="  TOTALS DIFFER"
    fi
    echo "$line"
done
if [ -n "$other" ]; then
    echo "median ratio $(printf '%s\n' "${other_ratios[@]}" | median) (nodes per second against $other; $runs runs)"
fi
echo "median ratio $(printf '%s\n' "${peer_ratios[@]}" | median) (nodes per second against stockfish's bench; $runs runs)"
