#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release check's bookkeeping, in a scratch git checkout that holds copies of the tools
# beside a stand-in source tree: the tree that keys a run's counts (kept by a commit that
# changes no build input, changed by one that does), the sum of one tree's runs (the others
# listed and left out; passing only with 10,000 games and no fault), the ladder's summary and
# the check's ladder and gauntlet runs, which fail when they find no finished game, and the
# default number of games at once on a machine of one core, and the book's state that the labels
# give, from stand-in engines.
#
#   release_check_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# The scratch checkout: the tools under test, a source file and a README.
repo=$work/repo
mkdir -p "$repo/tools" "$repo/src"
cp "$source_dir"/tools/{release_check.sh,match_common.sh,ladder.sh,gauntlet.sh,judge_counts.awk} \
    "$repo/tools/"
echo 'int main() {}' >"$repo/src/main.cpp"
echo 'Tarnwick' >"$repo/README.md"
git_here() { git -C "$repo" -c user.name=test -c user.email=test@example.org "$@"; }
git_here init -q
commit_all() {
    git_here add -A && git_here commit -q -m "$1"
}
commit_all "first"
check=$repo/tools/release_check.sh

# The tree of the build inputs: here only src/, so the same as a tree of src/ alone.
tree1=$("$check" tree)
expected=$(printf '040000 tree %s\tsrc\n' "$(git_here rev-parse HEAD:src)" | git_here mktree)
[ "$tree1" = "$expected" ] || fail "release_check.sh tree prints $tree1, expected $expected"
echo 'Tarnwick, a chess engine' >"$repo/README.md"
commit_all "README only"
[ "$("$check" tree)" = "$tree1" ] || fail "a commit of the README alone changes the tree"
echo 'int main() { return 0; }' >"$repo/src/main.cpp"
[ "$("$check" tree)" = "$tree1-modified" ] ||
    fail "a checkout whose sources differ from HEAD's has the tree $("$check" tree)"
commit_all "source"
tree2=$("$check" tree)
[ -n "$tree2" ] && [ "$tree2" != "$tree1" ] || fail "a commit of src/ keeps the tree $tree1"

# counts FILE TREE ROWS...: a file of counts of that tree (none: the columns before trees).
header=$'source\tengine\tprotocol\tcontrol\tgames\tagainst ours\ttime forfeits\tillegal moves\tillegal PVs\tfalse claims\tcrashes/stalls'
runs=$work/runs
mkdir "$runs"
touch "$work/README"
counts() {
    local file=$1 tree=$2 row
    shift 2
    {
        if [ "$tree" = none ]; then echo "$header"; else printf '%s\tcommit\ttree\n' "$header"; fi
        for row in "$@"; do
            if [ "$tree" = none ]; then echo "$row"; else echo "$row abc1234 $tree"; fi
        done | tr ' ' '\t'
    } >"$runs/$file"
}
# sum_is NAME STATUS LAST-LINE [PATTERN...]: the sum of $runs (with $SUM_ARGS) exits with STATUS,
# ends with LAST-LINE and has a line matching each PATTERN.
SUM_ARGS=()
sum_is() {
    local name=$1 status=$2 last=$3 output got pattern ok=1
    shift 3
    output=$("$check" sum --runs "$runs" "${SUM_ARGS[@]}" 2>&1)
    got=$?
    [ "$got" = "$status" ] && [ "$(tail -n 1 <<<"$output")" = "$last" ] || ok=0
    for pattern in "$@"; do
        grep -qE -- "$pattern" <<<"$output" || ok=0
    done
    if ((!ok)); then
        fail "release_check.sh sum, $name: exit status $got (expected $status), last line wanted: $last"
        sed 's/^/    /' <<<"$output"
    fi
}
clean() { # the totals line of N games without a fault
    echo "games $1, time forfeits 0, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 0"
}

sum_is "no runs" 1 "release_check: no counts in $runs"
# HEAD's tree: 6,000 games in two files, a game of two engines of ours (on both their lines)
# counted once; the runs of the tree before and of no tree are listed and left out.
counts gauntlet-a.tsv "$tree2" "gauntlet tarnwick-d5 xboard st=1,_book_on 5000 0 0 0 0 0 0"
counts ladder-b.tsv "$tree2" "ladder tarnwick-d5 xboard st=1,_book_on 800 800 0 0 0 0 0" \
    "ladder tarnwick-d6 xboard st=1,_book_on 800 800 0 0 0 0 0" \
    "ladder tarnwick-d6 uci st=1,_book_on 200 0 0 0 0 0 0"
counts gauntlet-old.tsv "$tree1" "gauntlet tarnwick-d7 uci st=1 9000 0 0 0 0 0 0"
counts gauntlet-untreed.tsv none "gauntlet tarnwick-d8 uci st=1 7000 0 0 0 0 0 0"
sum_is "two trees and one of none, fewer than 10,000 games of HEAD's" 1 "$(clean 6000)" \
    "^tree $tree2 \(HEAD\): gauntlet-a.tsv ladder-b.tsv$" \
    "^left out: gauntlet-old.tsv \(tree $tree1\), 9000 games$" \
    "^left out: gauntlet-untreed.tsv \(no tree noted\), 7000 games$" \
    "^tarnwick-d5 +xboard +st=1,_book_on +5800 +800 +0 +0 +0 +0 +0$"
counts gauntlet-c.tsv "$tree2" "gauntlet tarnwick-d8 uci st=1 4000 0 0 0 0 0 0"
sum_is "10,000 games of HEAD's without a fault" 0 "$(clean 10000)"
counts gauntlet-d.tsv "$tree2" "gauntlet tarnwick-d7 uci st=1 10 0 0 0 1 0 0"
sum_is "a fault in one run" 1 \
    "games 10010, time forfeits 0, illegal moves 0, illegal PVs 1, false claims 0, crashes/stalls 0"
# Another tree by the start of its hash; a file that a modified checkout wrote is never HEAD's.
SUM_ARGS=(--tree "${tree1:0:8}")
sum_is "the tree before, by its start" 1 "$(clean 9000)" "^left out: gauntlet-a.tsv "
rm "$runs"/gauntlet-[acd].tsv "$runs/ladder-b.tsv"
counts gauntlet-m.tsv "$tree2-modified" "gauntlet tarnwick-d5 xboard st=1 12000 0 0 0 0 0 0"
SUM_ARGS=()
sum_is "the runs of a modified checkout" 1 "$(clean 0)" "^left out: gauntlet-m.tsv \(tree $tree2-modified\)"

# The ladder's summary and the check's count of it: a folder without finished chunks is a
# failure, not an empty success; a finished chunk is counted under the tree its run noted.
ladder=$work/ladder
mkdir -p "$ladder/5+0.05/d5-d6-00"
"$repo/tools/ladder.sh" --summary --out "$ladder" >/dev/null 2>&1 &&
    fail "ladder.sh --summary of a folder with no finished chunk exits 0"
"$repo/tools/ladder.sh" --summary --out "$work/nowhere" >/dev/null 2>&1 &&
    fail "ladder.sh --summary of a missing folder exits 0"
echo abc1234 >"$ladder/commit"
"$check" ladder --out "$ladder" --runs "$work/ladder-runs" >/dev/null 2>&1 &&
    fail "release_check.sh ladder of a run with no finished chunk exits 0"
[ ! -e "$work/ladder-runs" ] || fail "release_check.sh ladder of no finished chunk writes counts"
echo "$tree2" >"$ladder/tree"
chunk=$ladder/5+0.05/d5-d6-00
printf 'tc=0/5+0.05, book on\txboard\n' >"$chunk/control"
echo "tarnwick-d5 tarnwick-d6" >"$chunk/ours"
for engine in tarnwick-d5 tarnwick-d6; do
    echo "$engine  games   10, score 5-0-5, time forfeits 0, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 0, 10 runs"
done >"$chunk/judgement"
touch "$chunk/done"
"$check" ladder --out "$ladder" --runs "$runs" >/dev/null 2>&1 ||
    fail "release_check.sh ladder of a finished chunk exits $?"
SUM_ARGS=()
sum_is "with the ladder's chunk" 1 "$(clean 10)" "^tree $tree2 \(HEAD\): ladder-abc1234.tsv$" \
    "^tarnwick-d6 +xboard +tc=0/5\+0.05, book on +10 +10 "
# A folder of counts under a file cannot be made, not even by root.
"$check" ladder --out "$ladder" --runs "$work/README/runs" >/dev/null 2>&1 &&
    fail "release_check.sh ladder exits 0 when it cannot write its counts"

# One core: the default number of games at once is 1, and what the check's gauntlet run passes
# to the gauntlet, whose matches it takes from the gauntlet's own list. The stand-in gauntlet
# lists two matches and notes each call; the match "empty" finishes no game.
mkdir "$work/bin"
printf '#!/bin/sh\necho 1\n' >"$work/bin/nproc"
chmod +x "$work/bin/nproc"
cat >"$repo/tools/gauntlet.sh" <<EOF
#!/usr/bin/env bash
if [ "\$1" = --list ]; then
    printf 'one\tlabel one\txboard\tdefault\nuci-one\tlabel two\tuci\ton request\n'
    [ ! -f "$work/empty" ] || printf 'empty\tlabel three\txboard\ton request\n'
    exit 0
fi
echo "\$*" >>"$work/gauntlet-calls"
[ "\$2" != empty ] || exit 2
mkdir -p "\${10}"
printf '%s\t%s, book on\tx\n' "\$2" "\$2" >"\${10}/matches.tsv"
echo "tarnwick-d5  games    3, score 1-1-1, time forfeits 0, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 0, 3 runs"
echo "games 3, score 1-1-1, time forfeits 0, illegal moves 0, illegal PVs 0, false claims 0, crashes/stalls 0"
EOF
git_here add -A
git_here commit -q -m "stand-in gauntlet"
PATH="$work/bin:$PATH" "$check" gauntlet --time 20 --out "$work/check" --runs "$work/check-runs" \
    >"$work/check.log" 2>&1 || fail "release_check.sh gauntlet with the stand-in exits $?"
calls=$(cat "$work/gauntlet-calls" 2>/dev/null)
expected_calls="--matches one --time 10 --concurrency 1 --engines $repo/build/release --out $work/check/one
--matches uci-one --time 10 --concurrency 1 --engines $repo/build/release --out $work/check/uci-one"
[ "$calls" = "$expected_calls" ] || fail "release_check.sh gauntlet on one core calls: $calls"
written=$(tail -n +2 "$work/check-runs"/gauntlet-*.tsv 2>/dev/null | cut -f 2-5,12-)
expected_rows="tarnwick-d5	xboard	one, book on	3	$(git_here rev-parse --short HEAD)	$tree2
tarnwick-d5	uci	uci-one, book on	3	$(git_here rev-parse --short HEAD)	$tree2"
[ "$written" = "$expected_rows" ] || fail "release_check.sh gauntlet writes: $written"
touch "$work/empty"
PATH="$work/bin:$PATH" "$check" gauntlet --time 20 --out "$work/check" --runs "$work/check-empty" \
    >/dev/null 2>&1 && fail "release_check.sh gauntlet exits 0 with a match that finished no game"
# The matches played before it keep their counts.
written=$(tail -n +2 "$work/check-empty"/gauntlet-*.tsv 2>/dev/null | cut -f 2-5,12-)
[ "$written" = "$expected_rows" ] ||
    fail "release_check.sh gauntlet writes, when its last match fails: $written"
# The ladder on one core plays one chunk at a time. Its stand-in cutechess-cli fails at once, so
# that no chunk finishes, which fails the run.
if [ -x /usr/games/stockfish ]; then
    mkdir "$work/engines"
    for n in 5 6 7 8; do
        printf '#!/bin/sh\nexit 0\n' >"$work/engines/tarnwick-d$n"
    done
    printf '#!/bin/sh\nexit 1\n' >"$work/cutechess-cli"
    chmod +x "$work/engines"/* "$work/cutechess-cli"
    output=$(PATH="$work/bin:$PATH" "$repo/tools/ladder.sh" --pools depth --engines "$work/engines" \
        --cutechess "$work/cutechess-cli" --out "$work/ladder-run" 2>&1)
    status=$?
    grep -q "^ladder: [0-9]* chunks in pools depth, 1 at once" <<<"$output" && ((status == 2)) ||
        fail "ladder.sh on one core with no chunk finished exits $status: $(head -n 3 <<<"$output")"
    [ "$(cat "$work/ladder-run/tree" 2>/dev/null)" = "$tree2" ] ||
        fail "ladder.sh notes the tree $(cat "$work/ladder-run/tree" 2>/dev/null), not $tree2"
fi

# The book's state in the labels, from stand-in engines: one that plays a book move in the
# starting position, one that has the option but no book move, one without the option.
mkdir "$work/books"
stand_in_engine() { # NAME DECLARES-OWNBOOK BOOK-MOVE
    {
        printf '#!/bin/sh\nwhile read -r line; do case $line in\n'
        printf 'uci) %s echo uciok ;;\n' "$([ "$2" = 1 ] && echo 'echo "option name OwnBook type check default true";')"
        printf 'go*) %s echo "bestmove e2e4" ;;\n' "$([ "$3" = 1 ] && echo 'echo "info string book e2e4";')"
        printf 'quit) exit 0 ;;\nesac; done\n'
    } >"$work/books/$1"
    chmod +x "$work/books/$1"
}
stand_in_engine with-book 1 1
stand_in_engine book-missing 1 0
stand_in_engine without-option 0 0
for case in "with-book||book on" "with-book|option.OwnBook=false|book off" \
    "with-book|option.MultiPV=3|book on" "book-missing||book off" "without-option||no book" \
    "without-option|option.OwnBook=false|no book"; do
    IFS='|' read -r engine options expected <<<"$case"
    # shellcheck disable=SC2086 # the options are split on purpose
    got=$(tool=test repo=$repo bash -c 'source "$1"; book_with "$(own_book "$2")" $3' _ \
        "$repo/tools/match_common.sh" "$work/books/$engine" "$options")
    [ "$got" = "$expected" ] || fail "the book of $engine with '$options' is '$got', not '$expected'"
done

[ "$failed" -eq 0 ] && echo "release check: trees, sums and failures as expected"
exit "$failed"
