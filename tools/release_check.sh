#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release check: thousands of games of every engine of ours, in both protocols, from the PGN
# and the EPD openings, with and without pondering, judged for faults. It is played in runs, each
# of which leaves its counts in tools/release_runs/, committed; the check adds them all up.
#
#   tools/release_check.sh gauntlet [--time SECONDS] [--concurrency C] [--out DIR]
#                                   [--engines DIR] [--runs DIR]
#   tools/release_check.sh ladder [--out DIR] [--runs DIR]
#   tools/release_check.sh sum [--runs DIR]
#
#   gauntlet  plays every match of tools/gauntlet.sh, one after another, each for its share of
#             the time (default 3600 s in all), C games at once (default: the cores less
#             one), in DIR/MATCH (default build/release-check), and writes
#             tools/release_runs/gauntlet-DATE-COMMIT.tsv
#   ladder    counts the finished chunks of the rating run in DIR (default build/ladder; see
#             tools/ladder.sh) into tools/release_runs/ladder-COMMIT.tsv (the commit the run
#             noted), replacing the counts that an earlier call wrote of the same run
#   sum       adds up every file of tools/release_runs: its games and each fault count per
#             engine, protocol and control, then the totals (a game of two engines of ours
#             once); exit status 0 when there are at least 5,000 games and no fault, 1 otherwise
#   --runs DIR  where the files of counts are (default tools/release_runs)
#
# A file of counts has one line per engine of ours, protocol and control, after a line of
# column names: source, engine, protocol, control, games, those of them against another engine
# of ours (each such game is on two lines, and counts once in the sum), time forfeits, illegal
# moves, illegal PVs, false claims, crashes/stalls. The faults are those the gauntlet's judge
# counts.
set -uo pipefail
{

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
runs="$here/release_runs"
header=$'source\tengine\tprotocol\tcontrol\tgames\tagainst ours\ttime forfeits\tillegal moves\tillegal PVs\tfalse claims\tcrashes/stalls'

usage() {
    sed -n '/^#   tools\/release_check.sh gauntlet/,/^#   --runs/p' "$0" |
        sed 's/^# \{0,1\}//'
}

(($#)) || {
    usage >&2
    exit 2
}
action=$1
shift
case $action in
-h | --help)
    usage
    exit 0
    ;;
esac
tool=release_check
source "$here/match_common.sh"
budget=3600
concurrency=$(cores_less_one)
out=""
engines="$repo/build/release"
read_options "--time=budget --concurrency=concurrency --out=out --engines=engines --runs=runs" "" "$@"
check_positive "$budget" "$concurrency"
commit=$(git -C "$repo" rev-parse --short HEAD)

case $action in
gauntlet)
    [ -n "$out" ] || out="$repo/build/release-check"
    matches=(st1 40-10 10+0.1 10+0.1-ponder uci epd 40-20 5+0.05)
    labels=("st=1" "tc=40/10" "tc=0/10+0.1" "tc=0/10+0.1 ponder" "tc=0/10+0.1 ponder"
        "tc=0/10+0.1 EPD" "tc=40/20" "tc=0/5+0.05")
    file="$runs/gauntlet-$(date -u +%Y%m%d-%H%M)-$commit.tsv"
    mkdir -p "$runs" "$out" || exit 2
    rows=""
    status=0
    for ((i = 0; i < ${#matches[@]}; i++)); do
        name=${matches[i]}
        proto=xboard
        [ "$name" != uci ] || proto=uci
        bash "$here/gauntlet.sh" --matches "$name" --time $((budget / ${#matches[@]})) \
            --concurrency "$concurrency" --engines "$engines" --out "$out/$name" \
            >"$out/$name.txt" 2>&1
        case $? in
        0) ;;
        1) status=1 ;;
        77)
            cat "$out/$name.txt"
            exit 77
            ;;
        *)
            echo "release_check: the gauntlet's $name match did not run; its output:" >&2
            tail -n 5 "$out/$name.txt" >&2
            exit 2
            ;;
        esac
        tail -n 1 "$out/$name.txt"
        # In the gauntlet, every game is one of ours against a peer.
        rows+=$(awk -f "$here/judge_counts.awk" "$out/$name.txt" |
            awk -F'\t' -v OFS='\t' -v proto="$proto" -v control="${labels[i]}" \
                '{ print "gauntlet", $1, proto, control, $2, 0, $3, $4, $5, $6, $7 }')$'\n'
    done
    printf '%s\n%s' "$header" "$rows" >"$file"
    echo "release_check: counts in $file"
    exit $status
    ;;
ladder)
    [ -n "$out" ] || out="$repo/build/ladder"
    # The commit the run's engines were built from, as the run noted it.
    [ ! -f "$out/commit" ] || commit=$(cat "$out/commit")
    file="$runs/ladder-$commit.tsv"
    mkdir -p "$runs"
    {
        echo "$header"
        bash "$here/ladder.sh" --summary --out "$out" |
            awk -F'\t' -v OFS='\t' '{ print "ladder", $3, $2, $1, $4, $5, $6, $7, $8, $9, $10 }'
    } >"$file"
    echo "release_check: counts of $(tail -n +2 "$file" | awk -F'\t' '{ n += $5 - $6 / 2 } END { print n }') games in $file"
    exit 0
    ;;
sum)
    shopt -s nullglob
    files=("$runs"/*.tsv)
    if ((${#files[@]} == 0)); then
        echo "release_check: no counts in $runs"
        exit 1
    fi
    awk -F'\t' '
        FNR == 1 { next }
        {
            key = $2 "\t" $3 "\t" $4
            if (!(key in games)) order[++n] = key
            games[key] += $5; shared[key] += $6; total += $5 - $6 / 2
            for (i = 7; i <= 11; i++) { count[key, i] += $i; fault[i] += $i }
        }
        END {
            printf "%-16s %-7s %-24s %7s %7s %5s %5s %5s %5s %5s\n", "engine", "proto", "control", \
                "games", "v ours", "time", "moves", "PVs", "claim", "crash"
            for (k = 1; k <= n; k++) {
                split(order[k], part, "\t")
                printf "%-16s %-7s %-24s %7d %7d %5d %5d %5d %5d %5d\n", part[1], part[2], part[3], \
                    games[order[k]], shared[order[k]], count[order[k], 7], count[order[k], 8], \
                    count[order[k], 9], count[order[k], 10], count[order[k], 11]
            }
            printf "games %d, time forfeits %d, illegal moves %d, illegal PVs %d, false claims %d, " \
                "crashes/stalls %d\n", total, fault[7], fault[8], fault[9], fault[10], fault[11]
            exit (total >= 5000 && fault[7] + fault[8] + fault[9] + fault[10] + fault[11] == 0) ? 0 : 1
        }' "${files[@]}"
    ;;
*)
    usage >&2
    exit 2
    ;;
esac
}
