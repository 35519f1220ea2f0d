#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release check: ten thousand games or more of every engine of ours, in both protocols, from
# the PGN and the EPD openings, with and without pondering and their own book, judged for
# faults, all played by engines built from one tree of sources. It is played in runs, each of
# which leaves its counts in tools/release_runs/, committed; the check adds up those of one tree.
#
#   tools/release_check.sh gauntlet [--time SECONDS] [--concurrency C] [--out DIR]
#                                   [--engines DIR] [--runs DIR]
#   tools/release_check.sh ladder [--out DIR] [--runs DIR]
#   tools/release_check.sh sum [--runs DIR] [--tree TREE]
#   tools/release_check.sh tree
#
#   gauntlet  plays every match of tools/gauntlet.sh (tools/gauntlet.sh --list), one after
#             another, each for its share of the time (default 3600 s in all), C games at once
#             (default: the cores less one, at least 1), in DIR/MATCH (default
#             build/release-check), and writes tools/release_runs/gauntlet-DATE-COMMIT.tsv;
#             the engines (default build/release) are taken to be built from the checkout; a
#             match that plays no game or does not end as told ends the run (exit status 2)
#             with the counts of the matches before it written
#   ladder    counts the finished chunks of the rating run in DIR (default build/ladder; see
#             tools/ladder.sh) into tools/release_runs/ladder-COMMIT.tsv (the commit and tree
#             the run noted), replacing the counts that an earlier call wrote of the same run
#   sum       adds up the files of tools/release_runs of one tree (default: HEAD's), lists
#             those of other trees that it leaves out, and prints their games and each fault
#             count per engine, protocol and control, then the totals (a game of two engines of
#             ours once) as its last line; exit status 0 when there are at least 10,000 games
#             and no fault, 1 otherwise
#   tree      prints the tree of HEAD's build inputs (see tools/match_common.sh)
#   --runs DIR  where the files of counts are (default tools/release_runs)
#   --tree TREE the tree to add up, or the start of its hash
#
# A file of counts has one line per engine of ours, protocol and control, after a line of
# column names: source, engine, protocol, control (with whether the engines' own book was on),
# games, those of them against another engine of ours (each such game is on two lines, and
# counts once in the sum), time forfeits, illegal moves, illegal PVs, false claims,
# crashes/stalls, commit, tree. The faults are those the gauntlet's judge counts. The tree is
# the git tree of the files the engines and their book are built from (tools/match_common.sh
# lists them): a commit that changes none of them keeps it, and one that does starts the count
# again. A file without a tree column belongs to no tree.
set -uo pipefail
{

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
runs="$here/release_runs"
header=$'source\tengine\tprotocol\tcontrol\tgames\tagainst ours\ttime forfeits\tillegal moves\tillegal PVs\tfalse claims\tcrashes/stalls\tcommit\ttree'
usage() {
    sed -n '/^#   tools\/release_check.sh gauntlet/,/^#   --tree/p' "$0" |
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
# shellcheck source=tools/match_common.sh
source "$here/match_common.sh"
budget=3600
concurrency=$(cores_less_one)
out=""
engines="$repo/build/release"
tree=""
read_options "--time=budget --concurrency=concurrency --out=out --engines=engines --runs=runs
    --tree=tree" "" "$@"
check_positive "$budget" "$concurrency"
# write_counts FILE ROWS: writes a file of counts, its line of column names first, in one step
# (a file replaced is never left half written); exits 2 when it cannot.
write_counts() {
    if ! { mkdir -p "$(dirname "$1")" && printf '%s\n%s' "$header" "$2" >"$1.new" &&
        mv "$1.new" "$1"; }; then
        rm -f "$1.new"
        echo "release_check: cannot write $1" >&2
        exit 2
    fi
}

case $action in
gauntlet)
    [ -n "$out" ] || out="$repo/build/release-check"
    commit=$(git -C "$repo" rev-parse --short HEAD) || exit 2
    tree=$(build_tree) || exit 2
    if [[ $tree == *-modified ]]; then
        echo "release_check: the checkout's build inputs differ from HEAD's: these counts, of tree" \
            "$tree, add up with no commit's"
    fi
    mapfile -t matches < <(bash "$here/gauntlet.sh" --list)
    if ((${#matches[@]} == 0)); then
        echo "release_check: tools/gauntlet.sh --list names no match" >&2
        exit 2
    fi
    share=$((budget / ${#matches[@]}))
    ((share >= 1)) || share=1
    file="$runs/gauntlet-$(date -u +%Y%m%d-%H%M)-$commit.tsv"
    mkdir -p "$out" || exit 2
    rows=""
    status=0
    for line in "${matches[@]}"; do
        IFS=$'\t' read -r name _ proto _ <<<"$line"
        bash "$here/gauntlet.sh" --matches "$name" --time "$share" --concurrency "$concurrency" \
            --engines "$engines" --out "$out/$name" >"$out/$name.txt" 2>&1
        case $? in
        0) ;;
        1) status=1 ;;
        77)
            cat "$out/$name.txt"
            exit 77
            ;;
        *)
            # The matches played before it keep their counts.
            echo "release_check: the gauntlet's $name match did not run; its output:" >&2
            tail -n 5 "$out/$name.txt" >&2
            if [ -n "$rows" ]; then
                write_counts "$file" "$rows"
                echo "release_check: the counts of the matches before it in $file" >&2
            fi
            exit 2
            ;;
        esac
        tail -n 1 "$out/$name.txt"
        # The match's label as the run gave it, with whether the book was on. In the gauntlet,
        # every game is one of ours against a peer.
        control=$(cut -f 2 "$out/$name/matches.tsv")
        rows+=$(awk -f "$here/judge_counts.awk" "$out/$name.txt" |
            awk -F'\t' -v OFS='\t' -v proto="$proto" -v control="$control" -v commit="$commit" \
                -v tree="$tree" '
                { print "gauntlet", $1, proto, control, $2, 0, $3, $4, $5, $6, $7, commit, tree }')$'\n'
    done
    write_counts "$file" "$rows"
    echo "release_check: counts in $file"
    exit $status
    ;;
ladder)
    [ -n "$out" ] || out="$repo/build/ladder"
    if [ ! -f "$out/commit" ]; then
        echo "release_check: $out holds no ladder run" >&2
        exit 2
    fi
    # The commit and tree the run's engines were built from, as the run noted them (a run
    # started before runs noted the tree has the tree of its commit).
    commit=$(cat "$out/commit")
    if [ -f "$out/tree" ]; then
        tree=$(cat "$out/tree")
    else
        tree=$(build_tree "$commit") || exit 2
    fi
    summary=$(bash "$here/ladder.sh" --summary --out "$out") || exit 2
    rows=$(awk -F'\t' -v OFS='\t' -v commit="$commit" -v tree="$tree" '
        { print "ladder", $3, $2, $1, $4, $5, $6, $7, $8, $9, $10, commit, tree }' <<<"$summary")$'\n'
    file="$runs/ladder-$commit.tsv"
    write_counts "$file" "$rows"
    awk -F'\t' '{ n += $4 - $5 / 2; f += $6 + $7 + $8 + $9 + $10 }
        END { printf "release_check: counts of %d games, %d faults of ours, in %s\n", n, f, file
            exit f > 0 }' file="$file" <<<"$summary"
    ;;
sum)
    shopt -s nullglob
    files=("$runs"/*.tsv)
    if ((${#files[@]} == 0)); then
        echo "release_check: no counts in $runs" >&2
        exit 1
    fi
    # A tree given may be the start of a hash; HEAD's is the one of its commit.
    prefix=1
    if [ -z "$tree" ]; then
        tree=$(build_tree HEAD) || exit 2
        prefix=0
    fi
    awk -F'\t' -v want="$tree" -v prefix="$prefix" '
        function fail(text) { print "release_check: " text > "/dev/stderr"; failed = 1; exit 2 }
        # Whether a run of this tree is counted: the tree asked for, or one that starts with
        # what was asked, but never one of a modified checkout unless asked by its full name.
        function wanted(t) {
            return t == want || (prefix && index(t, want) == 1 && substr(t, length(want) + 1) !~ /-/)
        }
        FNR == 1 {
            split("", col)
            for (i = 1; i <= NF; i++) col[$i] = i
            n_needed = split("engine|protocol|control|games|against ours|time forfeits|" \
                "illegal moves|illegal PVs|false claims|crashes/stalls", needed, "|")
            for (i = 1; i <= n_needed; i++)
                if (!(needed[i] in col)) fail(FILENAME " has no column " needed[i])
            name = FILENAME; sub(/.*\//, "", name)
            files[++n_files] = name
            next
        }
        {
            t = ("tree" in col) ? $col["tree"] : ""
            tree_of[name] = t
            games_of[name] += $col["games"] - $col["against ours"] / 2
            if (!wanted(t)) next
            if (!(name in counted)) n_counted++
            counted[name] = 1
            key = $col["engine"] "\t" $col["protocol"] "\t" $col["control"]
            if (!(key in games)) order[++n] = key
            games[key] += $col["games"]; shared[key] += $col["against ours"]
            total += $col["games"] - $col["against ours"] / 2
            for (k = 1; k <= 5; k++) {
                c = $col[kinds[k]]
                count[key, k] += c; fault[k] += c
            }
        }
        BEGIN { split("time forfeits|illegal moves|illegal PVs|false claims|crashes/stalls", kinds, "|") }
        END {
            if (failed) exit 2
            printf "tree %s%s:", want, prefix ? "" : " (HEAD)"
            for (i = 1; i <= n_files; i++) if (files[i] in counted) printf " %s", files[i]
            print (n_counted ? "" : " no runs")
            for (i = 1; i <= n_files; i++) {
                f = files[i]
                if (!(f in counted))
                    printf "left out: %s (%s), %d games\n", f, \
                        (tree_of[f] == "" ? "no tree noted" : "tree " tree_of[f]), games_of[f]
            }
            printf "%-16s %-7s %-32s %7s %7s %5s %5s %5s %5s %5s\n", "engine", "proto", "control", \
                "games", "v ours", "time", "moves", "PVs", "claim", "crash"
            for (k = 1; k <= n; k++) {
                split(order[k], part, "\t")
                printf "%-16s %-7s %-32s %7d %7d %5d %5d %5d %5d %5d\n", part[1], part[2], part[3], \
                    games[order[k]], shared[order[k]], count[order[k], 1], count[order[k], 2], \
                    count[order[k], 3], count[order[k], 4], count[order[k], 5]
            }
            printf "games %d, time forfeits %d, illegal moves %d, illegal PVs %d, false claims %d, " \
                "crashes/stalls %d\n", total, fault[1], fault[2], fault[3], fault[4], fault[5]
            exit (total >= 10000 && fault[1] + fault[2] + fault[3] + fault[4] + fault[5] == 0) ? 0 : 1
        }' "${files[@]}"
    ;;
tree)
    build_tree
    ;;
*)
    usage >&2
    exit 2
    ;;
esac
}
