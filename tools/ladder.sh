#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The rating run: plays the four engines tarnwick-d5..d8 and the fixed depths 1 to 8 against
# anchors of known strength (stockfish with UCI_LimitStrength at several UCI_Elo), against the
# peers and against each other in cutechess-cli, then fits Elo on the anchors' scale with
# tarnwick-rating. The games are played in chunks of ten (five openings with both colours), each
# its own cutechess-cli in a directory of its own; a chunk that has finished is never played
# again, so a run that is stopped (or runs out of time) goes on where it was when started again.
# Several runs may share a directory at once, each with its own concurrency: a run plays only the
# chunks that no other run still going has taken.
#
#   tools/ladder.sh [--pools NAMES] [--time SECONDS] [--concurrency C] [--engines DIR]
#                   [--out DIR] [--cutechess PATH] [--elos LIST]
#   tools/ladder.sh --fit [--out DIR] [--engines DIR]
#   tools/ladder.sh --summary [--out DIR]
#   tools/ladder.sh --list [--pools NAMES] [--elos LIST]
#
#   --pools NAMES    plays only these pools, a comma-separated list of 5+0.05, 50+0.5, depth and
#                    elo (default: all four, in that order)
#   --time SECONDS   starts no chunk after this many seconds; the chunks being played then
#                    finish (without it the run plays every chunk)
#   --concurrency C  chunks at once, one game each (default: the cores less one, at least 1)
#   --engines DIR    where tarnwick-d5..d8 are, and tarnwick-rating unless it is only in
#                    build/release (default: build/release)
#   --out DIR        where the chunks are kept (default: build/ladder); nothing there is removed
#                    but a chunk left unfinished, which is played again from its start
#   --elos LIST      the UCI_Elo values that the elo pool plays, comma-separated (default
#                    500,800,1100,1400); --fit rates every asked Elo played in DIR
#   --cutechess PATH the cutechess-cli to use (default: cutechess-cli on the PATH, else the one
#                    that ../shared/peers/build-cutechess.sh builds)
#   --fit            plays nothing: fits the games of every finished chunk and prints the table
#   --summary        plays nothing: prints the games and fault counts of the finished chunks, one
#                    line per control, protocol and engine of ours, tab-separated: games, those
#                    against another engine of ours, time forfeits, illegal moves, illegal PVs,
#                    false claims, crashes/stalls (the control says whether the book was on)
#   --list           plays nothing: prints the chunks of the schedule
#
# The pools: at tc=0/5+0.05 and at tc=0/50+0.5 (ten times longer) for the four builds; and
# "depth", in which tarnwick-d8 searches to a fixed depth N (st=30 depth=N: every move reaches
# its depth, and cutechess-cli still ends a game whose engine stalls) as tarnwick-depthN; and
# "elo", in which tarnwick-d8 plays with UCI_LimitStrength at UCI_Elo E (st=30 with the depth
# cap its strength draws for each move, so that no clock enters) as tarnwick-eloE, against the
# fixed depths around E and the anchors it can score against; it is fitted together with the
# depth pool's games, whose fixed depths are the same players. Each pool's anchors and peers play
# at its control (at 5+0.05 in the depth and elo pools). A fixed depth
# below the anchors' reach is chained to them through the depths above it. A build in one pool
# and the same build in another are two players; an anchor is the same player in every pool.
# The chunks alternate between the PGN and the EPD openings (the PGN ones only with fairymax,
# which has no setboard) and, two by two, between our engines speaking xboard and UCI. A game
# is adjudicated when both engines' scores agree it is lost by 8 pawns for 4 moves, or drawn
# within 0.1 pawn for 10 moves from move 40; the longest lasts 200 moves.
#
# Each chunk's label (its control and protocol) says whether our engines play from their own
# book: "book on" when they play a book move in the starting position, "book off" when they
# have the option OwnBook but do not, "no book" without the option.
#
# Exit status: 0 when every chunk played or judged has no fault of ours, 1 otherwise, 2 on a usage
# or setup error, when a chunk played did not finish or --summary finds no finished game, 77
# (skipped) without cutechess-cli or stockfish.
set -uo pipefail
# Read as one block before any of it runs, so that editing the file during a run of hours does
# not change what the run does.
{

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")

usage() {
    sed -n '/^#   tools\/ladder.sh \[--pools/,/^#   --list/p' "$0" | sed 's/^# \{0,1\}//'
}

tool=ladder
# shellcheck source=tools/match_common.sh
source "$here/match_common.sh"
pools="5+0.05,50+0.5,depth,elo"
asked_elos="500,800,1100,1400"
budget=""
concurrency=$(cores_less_one)
engines="$repo/build/release"
out="$repo/build/ladder"
cutechess=""
mode=play
read_options "--pools=pools --time=budget --concurrency=concurrency --engines=engines --out=out
    --cutechess=cutechess --elos=asked_elos" "--fit=mode:fit --summary=mode:summary
    --list=mode:list" "$@"
check_positive "$budget" "$concurrency" ${asked_elos//,/ }
for pool in ${pools//,/ }; do
    case $pool in
    5+0.05 | 50+0.5 | depth | elo) ;;
    *)
        echo "ladder: no pool named $pool (the pools: 5+0.05, 50+0.5, depth, elo)" >&2
        exit 2
        ;;
    esac
done

builds="d5 d6 d7 d8"
anchor_elos="1350 1500 1700 1900"
# The Elo of each fixed depth from depth 2 up, as the engine's own table has them, the table the
# strength limit draws its depths by: the elo pool's schedule picks its opponents by it.
depth_elos=""
if [[ ",$pools," == *",elo,"* && ($mode == play || $mode == list) ]]; then
    depth_elos=$(sed -n 's/^constexpr int depth_elo\[\] = {\(.*\)};$/\1/p' \
        "$repo/src/uci_strength.h" 2>/dev/null | tr -d ' ' | cut -d, -f2- | tr ',' ' ')
    if ! [[ $depth_elos =~ ^[0-9]+( [0-9]+){6}$ ]]; then
        echo "ladder: no table of the depths' Elos in $repo/src/uci_strength.h" >&2
        exit 2
    fi
fi

# --- the schedule
# One line per pairing: pool, the two players and the games (a multiple of ten). Players are
# d5..d8 (the builds), depth1..depth8, elo500.. (the asked Elos), sf1350..sf1900 (the anchors)
# and the peers by name.
schedule() {
    local pool a b i j
    for pool in ${pools//,/ }; do
        case $pool in
        5+0.05 | 50+0.5)
            # Each build against the anchors it can score against, and each pair of builds (a
            # game between two builds counts for both: at the longer control, where games take
            # ten times as long, the pairs of builds carry more of the games).
            for a in $builds; do
                if [ "$pool" = 5+0.05 ]; then
                    for b in sf1350 sf1500 sf1700; do
                        echo "$pool $a $b 60"
                    done
                else
                    for b in sf1350 sf1500; do
                        echo "$pool $a $b 80"
                    done
                fi
            done
            for a in $builds; do
                for b in $builds; do
                    [[ $a < $b ]] && echo "$pool $a $b $([ "$pool" = 5+0.05 ] && echo 40 || echo 70)"
                done
            done
            if [ "$pool" = 5+0.05 ]; then
                # The peers, on the anchors' scale and beside the strongest build.
                for a in fairymax hoichess gnuchess phalanx; do
                    for b in sf1350 sf1500 sf1700 sf1900; do
                        echo "$pool $a $b 20"
                    done
                    echo "$pool $a d8 20"
                done
            fi
            ;;
        depth)
            # Each depth against the next two, and the deeper ones against the anchors. The
            # shallow depths, far below the anchors, have only this chain: more games, which
            # take them no time.
            for ((i = 1; i <= 8; i++)); do
                for ((j = i + 1; j <= i + 2 && j <= 8; j++)); do
                    if ((j <= 5)); then
                        echo "$pool depth$i depth$j $((j == i + 1 ? 200 : 100))"
                    else
                        echo "$pool depth$i depth$j $((j == i + 1 ? 40 : 20))"
                    fi
                done
            done
            for ((i = 4; i <= 8; i++)); do
                echo "$pool depth$i sf1350 40"
                ((i < 6)) || echo "$pool depth$i sf1500 20"
            done
            ;;
        elo)
            # 300 games at least for each asked Elo: against the deepest fixed depth whose Elo
            # in the depth table is at most it and the next two, and the anchors from about 250
            # Elo below them.
            for a in ${asked_elos//,/ }; do
                local below=1 elo opponents=() n
                for elo in $depth_elos; do
                    ((a >= elo)) && below=$((below + 1))
                done
                for ((n = below; n <= below + 2 && n <= 8; n++)); do
                    opponents+=("depth$n")
                done
                ((a < 1100)) || opponents+=(sf1350)
                ((a < 1250)) || opponents+=(sf1500)
                n=${#opponents[@]}
                for b in "${opponents[@]}"; do
                    echo "$pool elo$a $b $(((300 + 10 * n - 1) / (10 * n) * 10))"
                done
            done
            ;;
        esac
    done
}

# The chunks: pool, chunk name (its directory under the pool), the two players, the openings and
# the protocol of our engines. Within a pool, the first chunk of every pairing comes before the
# second of any, so that a run cut short has played every pairing alike.
chunks() {
    local pool a b games n openings proto
    schedule | while read -r pool a b games; do
        for ((n = 0; n < games / 10; n++)); do
            openings=pgn
            ((n % 2 == 0)) || [[ " $a $b " == *" fairymax "* ]] || openings=epd
            proto=xboard
            ((n / 2 % 2 == 0)) || proto=uci
            printf '%s %s %s-%s-%02d %s %s %s %s\n' "$n" "$pool" "$a" "$b" "$n" "$a" "$b" \
                "$openings" "$proto"
        done
    done | sort -s -k2,2 -k1,1n | cut -d' ' -f2-
}

if [ "$mode" = list ]; then
    chunks
    exit 0
fi

# The name of a player in the PGN.
player_name() {
    case $1 in
    d[0-9] | depth[0-9] | elo[0-9]*) echo "tarnwick-$1" ;;
    sf*) echo "stockfish-${1#sf}" ;;
    *) echo "$1" ;;
    esac
}

# --- the fit and the summary
finished_chunks() { # prints the directories of the finished chunks
    [ -d "$out" ] || return 0
    find "$out" -mindepth 3 -maxdepth 3 -name done -printf '%h\n' | sort
}

if [ "$mode" = fit ]; then
    rating="$engines/tarnwick-rating"
    [ -x "$rating" ] || rating="$repo/build/release/tarnwick-rating"
    if [ ! -x "$rating" ]; then
        echo "ladder: no $rating (build it first: cmake --build --preset release)" >&2
        exit 2
    fi
    # Only the PGNs of finished chunks: a chunk under way or left unfinished is played again.
    fit_dir=$(mktemp -d)
    trap 'rm -rf "$fit_dir"' EXIT
    finished_chunks | while read -r chunk; do
        pool=$(basename "$(dirname "$chunk")")
        mkdir -p "$fit_dir/$pool"
        ln -s "$chunk/phase-ladder.pgn" "$fit_dir/$pool/$(basename "$chunk").pgn"
    done
    args=()
    for elo in $anchor_elos; do
        args+=(--anchor "stockfish-$elo=$elo")
    done
    # The elo pool's fixed depths are the depth pool's players: its fit has the depth pool's
    # games too.
    if [ -d "$fit_dir/elo" ] && [ -d "$fit_dir/depth" ]; then
        for pgn in "$fit_dir/depth"/*.pgn; do
            ln -s "$(readlink "$pgn")" "$fit_dir/elo/depth-$(basename "$pgn")"
        done
    fi
    for pool in 5+0.05 50+0.5 depth elo; do
        [ ! -d "$fit_dir/$pool" ] || args+=("$pool=$fit_dir/$pool")
    done
    "$rating" "${args[@]}"
    exit
fi

if [ "$mode" = summary ]; then
    # control, protocol, engine, games, those of them against another engine of ours (in a
    # chunk of two of ours, every game), time forfeits, illegal moves, illegal PVs, false claims,
    # crashes/stalls: the judge's line for each engine of ours in each chunk, added up.
    finished_chunks | while read -r chunk; do
        IFS=$'\t' read -r control proto <"$chunk/control"
        both=$(($(wc -w <"$chunk/ours") == 2))
        awk -f "$here/judge_counts.awk" "$chunk/judgement" |
            awk -F'\t' -v OFS='\t' -v control="$control" -v proto="$proto" -v both="$both" '
                { print control, proto, $1, $2, both ? $2 : 0, $3, $4, $5, $6, $7 }'
    done | awk -F'\t' -v OFS='\t' -v out="$out" '
        {
            key = $1 OFS $2 OFS $3
            if (!(key in seen)) order[++n] = key
            seen[key] = 1
            for (i = 4; i <= 10; i++) sum[key, i] += $i
        }
        END {
            for (k = 1; k <= n; k++) {
                line = order[k]
                for (i = 4; i <= 10; i++) line = line OFS sum[order[k], i]
                print line
                games += sum[order[k], 4]
            }
            if (games == 0) {
                print "ladder: no finished games in " out > "/dev/stderr"
                exit 2
            }
        }'
    exit
fi

# --- the programs
find_cutechess
if [ ! -x /usr/games/stockfish ]; then
    echo "skipped: no stockfish to anchor the ratings (apt-get install stockfish)"
    exit 77
fi
for name in $builds; do
    if [ ! -x "$engines/tarnwick-$name" ]; then
        echo "ladder: no $engines/tarnwick-$name (build it first: cmake --build --preset release)" >&2
        exit 2
    fi
done
engines=$(cd "$engines" && pwd)
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
# The commit of the run's first start, and the tree of the files its engines are built from,
# which name and key its counts in the release check: the engines should stay those of one
# commit while its chunks are played.
if [ ! -f "$out/commit" ]; then
    git -C "$repo" rev-parse --short HEAD >"$out/commit" || exit 2
fi
if [ ! -f "$out/tree" ]; then
    tree=$(build_tree) || exit 2
    echo "$tree" >"$out/tree" || exit 2
fi
# Whether the engines play from their own book, which each chunk's label says.
book=$(own_book "$engines/tarnwick-d8")
build_cutechess "$out"
for peer in fairymax hoichess gnuchess phalanx; do
    [ -x "/usr/games/$peer" ] || echo "ladder: $peer is not installed, its chunks are left out"
done

# The cutechess-cli arguments of a player in a chunk, one a line: PLAYER POOL PROTOCOL CHUNKDIR.
# Ours run through engine_record.sh, which records each run for the judge; the others may
# overrun their time by 200 ms, as in the gauntlet.
engine_args() {
    local player=$1 pool=$2 proto=$3 dir=$4 name control
    name=$(player_name "$player")
    case $pool in
    5+0.05 | depth | elo) control="tc=0/5+0.05" ;;
    50+0.5) control="tc=0/50+0.5" ;;
    esac
    case $player in
    d[0-9] | depth[0-9] | elo[0-9]*)
        local program="$engines/tarnwick-$player"
        if [[ $player == depth* ]]; then
            program="$engines/tarnwick-d8"
            control="st=30
depth=${player#depth}"
        elif [[ $player == elo* ]]; then
            program="$engines/tarnwick-d8"
            control="st=30
option.UCI_LimitStrength=true
option.UCI_Elo=${player#elo}"
        fi
        printf '%s\n' "name=$name" "cmd=$here/engine_record.sh" "arg=$dir" "arg=$name" \
            "arg=$program" "proto=$proto" "$control"
        ;;
    sf*)
        printf '%s\n' "name=$name" "cmd=/usr/games/stockfish" proto=uci option.Threads=1 \
            option.Hash=16 option.UCI_LimitStrength=true "option.UCI_Elo=${player#sf}" "$control" \
            timemargin=200
        ;;
    fairymax | hoichess) printf '%s\n' "name=$name" "cmd=/usr/games/$player" proto=xboard "$control" timemargin=200 ;;
    gnuchess)
        printf '%s\n' "name=$name" "cmd=/usr/games/gnuchess" arg=--uci proto=uci option.Hash=16 \
            "$control" timemargin=200
        ;;
    # No learning (it would change its play from game to game) and no book of its own.
    phalanx) printf '%s\n' "name=$name" "cmd=/usr/games/phalanx" arg=-l- arg=-b- proto=xboard "$control" timemargin=200 ;;
    esac
}

installed() { # PLAYER: whether it can be played
    case $1 in
    d[0-9] | depth[0-9] | elo[0-9]* | sf*) return 0 ;;
    *) [ -x "/usr/games/$1" ] ;;
    esac
}

# Plays one chunk: POOL CHUNK A B OPENINGS PROTOCOL. Exit status 0 when it finished without a
# fault of ours, 1 with one, 2 when it did not finish.
play_chunk() {
    local pool=$1 chunk=$2 a=$3 b=$4 openings=$5 proto=$6 dir args=() seed label ours=() others=()
    dir="$out/$pool/$chunk"
    rm -rf "$dir"
    mkdir -p "$dir"
    for player in "$a" "$b"; do
        mapfile -t spec < <(engine_args "$player" "$pool" "$proto" "$dir")
        args+=(-engine "${spec[@]}")
        case $player in
        d[0-9] | depth[0-9] | elo[0-9]*) ours+=("$(player_name "$player")") ;;
        *) others+=("$(player_name "$player")") ;;
        esac
    done
    # The opening order of a chunk is the same each time it is played.
    seed=$(cksum <<<"$pool/$chunk" | cut -d' ' -f1)
    case $pool in
    depth) label="st=30 depth=N" ;;
    elo) label="st=30 UCI_Elo=N" ;;
    *) label="tc=0/$pool" ;;
    esac
    printf 'ladder\t%s %s, %s\n' "$label" "$proto" "$book" >"$dir/matches.tsv"
    echo "${ours[*]}" >"$dir/ours"
    echo "${others[*]}" >"$dir/peers"
    printf '%s, %s\t%s\n' "$label" "$book" "$proto" >"$dir/control"
    : >"$dir/engines.log"
    # In the foreground, timeout stays in the run's process group, which a stopped run ends.
    timeout --foreground 3600 "$cutechess" "${args[@]}" -games 2 -rounds 5 -repeat -concurrency 1 -recover \
        -openings "file=$here/gauntlet_openings.$openings" "format=$openings" order=random \
        -srand $((seed % 1000000)) -resign movecount=4 score=800 twosided=true \
        -draw movenumber=40 movecount=10 score=10 -maxmoves 200 \
        -pgnout "$dir/phase-ladder.pgn" >"$dir/phase-ladder.log" 2>&1 </dev/null
    if (($? != 0)) || ! grep -q '^Finished match' "$dir/phase-ladder.log"; then
        return 2
    fi
    bash "$here/gauntlet.sh" --judge "$dir" >"$dir/judgement" 2>&1
    local status=$?
    touch "$dir/done"
    ((status != 1)) || return 1
    return 0
}

# Takes a chunk for this run, unless another run that is still going has taken it: several runs
# may share one directory (each with its own concurrency), and none plays a chunk that another is
# playing. A run that was killed leaves its locks behind, with its process id.
claim() { # CHUNKDIR
    local lock="$1.lock" holder
    mkdir -p "$(dirname "$1")"
    if ! mkdir "$lock" 2>/dev/null; then
        holder=$(cat "$lock/pid" 2>/dev/null)
        # An empty lock is one being taken at this moment.
        if [ -z "$holder" ] || kill -0 "$holder" 2>/dev/null; then
            return 1
        fi
        rm -rf "$lock"
        mkdir "$lock" 2>/dev/null || return 1
    fi
    echo $$ >"$lock/pid"
}

start=$(date +%s)
mapfile -t todo < <(chunks)
total=${#todo[@]}
played=0
skipped=0
faults=0
unfinished=0
echo "ladder: $total chunks in pools $pools, $concurrency at once; games in $out"
running=0
report() { # collects one finished chunk
    wait -n
    case $? in
    1) faults=$((faults + 1)) ;;
    2) unfinished=$((unfinished + 1)) ;;
    esac
    running=$((running - 1))
}
trap 'trap - INT TERM; echo "ladder: stopped; the chunks under way are played again next time"
    kill 0; exit 130' INT TERM
for line in "${todo[@]}"; do
    read -r pool chunk a b openings proto <<<"$line"
    if [ -f "$out/$pool/$chunk/done" ]; then
        skipped=$((skipped + 1))
        continue
    fi
    installed "$a" && installed "$b" || continue
    if [ -n "$budget" ] && (($(date +%s) - start >= budget)); then
        echo "ladder: the time budget has run out; start again to go on"
        break
    fi
    while ((running >= concurrency)); do report; done
    # Another run may have finished it meanwhile.
    [ ! -f "$out/$pool/$chunk/done" ] && claim "$out/$pool/$chunk" || continue
    {
        play_chunk "$pool" "$chunk" "$a" "$b" "$openings" "$proto"
        status=$?
        rm -rf "$out/$pool/$chunk.lock"
        exit $status
    } &
    running=$((running + 1))
    played=$((played + 1))
done
while ((running > 0)); do report; done
echo "ladder: $played chunks played ($unfinished unfinished, $faults with a fault of ours)," \
    "$skipped finished before or by another run; took $(($(date +%s) - start)) s"
if ((faults > 0)); then
    grep -l 'FAULT of ours' "$out"/*/*/judgement
    exit 1
fi
# A chunk that did not finish (cutechess-cli failed, or ran out of its hour) is played again
# next time, but this run did not do what it was asked.
((unfinished == 0)) || exit 2
exit 0
}
