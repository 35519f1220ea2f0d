#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs two benchmarks alternately, several runs in one go, and compares them:
# shared machines give ratios that hold where absolute speeds do not.
#
# Nodes per second: tarnwick-bench against stockfish's "bench" (one thread).
# Given a second tarnwick-bench (another build), it runs that one in turn too,
# checks that its node total is the same and compares the two. Each run prints
# the speeds and the ratios; the last line is the median ratio against
# stockfish, the line before it the one against the other build.
#   tools/bench_compare.sh [-n RUNS] [--cpu CPU] [PATH-TO-tarnwick-bench]
#                          [PATH-TO-stockfish] [PATH-TO-OTHER-tarnwick-bench]
#
# Time to depth: two builds' tarnwick-bench, each position on its own, the two
# builds in turn (which one goes first alternates from run to run and from one
# position to the next). Each position prints the median time to the depth of
# each build over the runs, their ratio (the first build's over the other's)
# and that of their nodes; a position that neither build searches to the depth
# (a mate found sooner) is left out. The last line is the median and the 90th
# percentile (nearest rank) of the positions' time ratios.
#   tools/bench_compare.sh --depth D [-n RUNS] [--cpu CPU] [--positions LIST]
#                          PATH-TO-tarnwick-bench PATH-TO-OTHER-tarnwick-bench
#
#   -n RUNS          runs of each benchmark (of each position, for a time to
#                    depth); default 5
#   --cpu CPU        runs every benchmark pinned to this processor (taskset -c)
#   --depth D        compares the time to depth D
#   --positions LIST only these bench positions, as tarnwick-bench takes them
#                    ("3", "1,4,9", "2-7,12"); default all
set -euo pipefail
# The comment above is the usage.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
fail() { echo "bench_compare: $1" >&2; exit 2; }
runs=5
cpu=""
depth=""
positions=""
args=()
while (($#)); do
    case $1 in
    -h | --help)
        usage
        exit 0
        ;;
    -n | --cpu | --depth | --positions)
        (($# >= 2)) || fail "$1 needs a value"
        case $1 in
        -n) runs=$2 ;;
        --cpu) cpu=$2 ;;
        --depth) depth=$2 ;;
        --positions) positions=$2 ;;
        esac
        shift 2
        ;;
    -*) fail "unknown option $1" ;;
    *)
        args+=("$1")
        shift
        ;;
    esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || fail "-n takes a positive whole number"
[ -z "$cpu" ] || [[ $cpu =~ ^[0-9]+$ ]] || fail "--cpu takes a processor number"
[ -z "$depth" ] || [[ $depth =~ ^[1-9][0-9]*$ ]] || fail "--depth takes a positive whole number"
[ -n "$depth" ] || [ -z "$positions" ] || fail "--positions goes with --depth"
pin=()
if [ -n "$cpu" ]; then
    command -v taskset >/dev/null || fail "--cpu needs taskset (util-linux)"
    pin=(taskset -c "$cpu")
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# --- time to depth
# The positions of LIST (all when empty) in the order given, one number a line,
# checked against the COUNT positions there are.
expand_positions() { # LIST COUNT
    local item first last i
    if [ -z "$1" ]; then
        seq 1 "$2"
        return
    fi
    for item in ${1//,/ }; do
        [[ $item =~ ^([0-9]+)(-([0-9]+))?$ ]] || fail "bad positions '$item'"
        first=${BASH_REMATCH[1]}
        last=${BASH_REMATCH[3]:-$first}
        ((first >= 1 && last <= $2 && first <= last)) || fail "no positions $item (there are $2)"
        for ((i = first; i <= last; i++)); do echo "$i"; done
    done
}

# Sets seconds and nodes to one build's time and nodes of one position to the
# depth, both empty when the search ended before it. A bench that prints no
# line per depth (those before the per-depth figures) is read from the
# position's own line, when the depth it reached is the one asked for.
time_to_depth() { # BENCH POSITION
    local out
    out=$("${pin[@]}" "$1" --depth "$depth" --positions "$2") ||
        fail "$1 --depth $depth --positions $2 failed"
    read -r seconds nodes < <(awk -v d="$depth" -v p="$2" '
        $1 != p { next }
        $2 == "to" && $3 == "depth" { if ($4 == d) step = $8 " " $6; next }
        {
            for (i = 2; i + 5 <= NF; i++)
                if ($i == "depth" && $(i + 2) == "nodes" && $(i + 4) == "time" && $(i + 1) == d)
                    whole = $(i + 5) " " $(i + 3)
        }
        END { print (step != "" ? step : whole) }' <<<"$out")
}

compare_depth() {
    ((${#args[@]} == 2)) || fail "--depth compares two tarnwick-bench builds: give both"
    local ours=${args[0]} other=${args[1]}
    [ -x "$ours" ] || fail "no tarnwick-bench at $ours"
    [ -x "$other" ] || fail "no tarnwick-bench at $other"
    local names count
    names=$("$ours" --list)
    [ "$("$other" --list)" = "$names" ] || fail "the two builds have other bench positions"
    count=$(wc -l <<<"$names")
    local chosen
    chosen=$(expand_positions "$positions" "$count")

    echo "time to depth $depth: $ours over $other, $runs runs of each position${cpu:+, on processor $cpu}"
    local ratios=() left_out=0 index=0 p run turn seconds nodes ours_times other_times
    local ours_nodes other_nodes ours_median other_median name ratio
    for p in $chosen; do
        ours_times=() other_times=() ours_nodes="" other_nodes=""
        for ((run = 1; run <= runs; run++)); do
            for turn in 0 1; do
                if (((run + index + turn) % 2 == 0)); then
                    time_to_depth "$ours" "$p"
                    [ -z "$seconds" ] || { ours_times+=("$seconds"); ours_nodes=$nodes; }
                else
                    time_to_depth "$other" "$p"
                    [ -z "$seconds" ] || { other_times+=("$seconds"); other_nodes=$nodes; }
                fi
            done
        done
        index=$((index + 1))
        name=$(awk -v p="$p" '$1 == p { $1 = ""; sub(/^ +/, ""); print }' <<<"$names")
        if ((${#ours_times[@]} == 0 || ${#other_times[@]} == 0)); then
            echo "position $p, $name: left out, a build ends before depth $depth (a mate found)"
            left_out=$((left_out + 1))
            continue
        fi
        ours_median=$(printf '%s\n' "${ours_times[@]}" | median)
        other_median=$(printf '%s\n' "${other_times[@]}" | median)
        if awk -v b="$other_median" 'BEGIN { exit !(b > 0) }'; then
            ratio=$(awk -v a="$ours_median" -v b="$other_median" 'BEGIN { printf "%.3f", a / b }')
            ratios+=("$ratio")
        else
            ratio="none (the other build took no measurable time)"
        fi
        echo "position $p, $name: $ours_median s ($ours_nodes nodes) against $other_median s" \
            "($other_nodes nodes), time ratio $ratio, nodes ratio" \
            "$(awk -v a="$ours_nodes" -v b="$other_nodes" 'BEGIN { printf "%.3f", a / b }')"
    done
    ((${#ratios[@]})) || fail "no position has a time ratio at depth $depth"
    printf '%s\n' "${ratios[@]}" | sort -g | awk -v d="$depth" -v runs="$runs" -v left="$left_out" '
        { v[NR] = $1 }
        END {
            middle = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            rank = int(0.9 * NR); if (rank < 0.9 * NR) rank++
            printf "median ratio %.3f, 90th percentile %.3f (time to depth %d over %d positions, " \
                "%d left out; %d runs)\n", middle, v[rank], d, NR, left, runs
        }'
}

if [ -n "$depth" ]; then
    compare_depth
    exit
fi

# --- nodes per second
((${#args[@]} <= 3)) || fail "too many arguments"
ours=${args[0]:-build/release/tarnwick-bench}
peer=${args[1]:-/usr/games/stockfish}
other=${args[2]:-}
[ -x "$ours" ] || fail "no tarnwick-bench at $ours"
[ -x "$peer" ] || fail "no stockfish at $peer"
[ -z "$other" ] || [ -x "$other" ] || fail "no tarnwick-bench at $other"

# Prints "TOTAL NPS" of one tarnwick-bench run.
run_bench() {
    "${pin[@]}" "$1" | awk '/^total nodes / { total = $3 } /^nodes per second / { nps = $4 }
                            END { print total, nps }'
}
# Prints stockfish's nodes per second ("bench" writes its summary to stderr).
run_peer() {
    printf 'bench\nquit\n' | "${pin[@]}" "$peer" 2>&1 >/dev/null | sed -n 's/^Nodes\/second *: *//p'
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
