#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The helper scripts as a new user meets them: each prints its usage for --help
# and -h and exits 0, without building or running anything (the tools that
# would do either are stand-ins that record being called), bench_compare.sh
# works out its time-to-depth ratios from stand-in benches, and wine-run.sh
# hands wine an absolute prefix when given a relative one. CI's workflow step
# (.ci/workflow.sh) fails when a workflow's ctest is killed, as cmake itself
# does not, and passes and fails with the tests otherwise.
#
#   scripts_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The real programs, for the workflows run below.
real_path=$PATH

# Stand-ins for every program the scripts start: each notes its name and
# arguments, and wine also its prefix.
mkdir "$work/bin"
for program in cmake ctest ninja stockfish wineserver; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/called"\n' "$program" "$work" >"$work/bin/$program"
done
# shellcheck disable=SC2016 # $WINEPREFIX is the stand-in's to expand
printf '#!/bin/sh\necho "wine $WINEPREFIX" >> "%s/called"\n' "$work" >"$work/bin/wine"
chmod +x "$work/bin"/*
export PATH="$work/bin:$PATH"

for script in tools/fuzz.sh tools/perft_compare.sh tools/bench_compare.sh tools/ladder.sh \
    tools/gauntlet.sh; do
    for option in --help -h; do
        rm -f "$work/called"
        output=$("$source_dir/$script" "$option" 2>"$work/stderr")
        status=$?
        if [ "$status" -ne 0 ]; then
            echo "FAILED: $script $option exits $status"
            failed=1
        fi
        if ! grep -qF -- "$script [" <<<"$output"; then
            echo "FAILED: $script $option prints no usage line \"$script [...]\""
            failed=1
        fi
        if [ -s "$work/stderr" ] || [ -e "$work/called" ]; then
            echo "FAILED: $script $option does more than print its usage:"
            cat "$work/stderr" "$work/called" 2>/dev/null
            failed=1
        fi
    done
done

# A bad number is refused before anything is built or run.
rm -f "$work/called"
for call in "fuzz.sh x" "fuzz.sh 0" "fuzz.sh 60 x" "fuzz.sh 60 2 3" \
    "perft_compare.sh -n" "perft_compare.sh -n 0" "bench_compare.sh -n x" \
    "bench_compare.sh --depth 0 a b" "bench_compare.sh --cpu x" "bench_compare.sh --depth 4 a" \
    "bench_compare.sh --positions 3 a b" "bench_compare.sh --frobnicate" "ladder.sh --pools 1+1" \
    "ladder.sh --time 0" "ladder.sh --elos 500,x" "ladder.sh --frobnicate" "release_check.sh" \
    "release_check.sh frobnicate" "release_check.sh sum --frobnicate" \
    "release_check.sh gauntlet --time 0" "ladder.sh --concurrency" "gauntlet.sh --games 0" \
    "gauntlet.sh --matches st1,nope" "gauntlet.sh --seed"; do
    # shellcheck disable=SC2086 # the arguments are split on purpose
    "$source_dir"/tools/$call >/dev/null 2>&1
    status=$?
    if [ "$status" -ne 2 ] || [ -e "$work/called" ]; then
        echo "FAILED: tools/$call exits $status (expected 2, before running anything)"
        failed=1
    fi
done

# The ladder's pool of asked Elos: 300 games at least for each, each against the two fixed depths
# whose Elos bracket it in the engine's depth table (0 379 785 1021 1280 1404 1581 1705) among
# others.
elo_pool=$("$source_dir/tools/ladder.sh" --list --pools elo)
for row in "500 depth2 depth3" "800 depth3 depth4" "1100 depth4 depth5" "1400 depth5 depth6"; do
    read -r asked below above <<<"$row"
    games=$(awk -v p="elo$asked" '$3 == p { n += 10 } END { print n + 0 }' <<<"$elo_pool")
    if ((games < 300)) || ! grep -q " elo$asked $below " <<<"$elo_pool" ||
        ! grep -q " elo$asked $above " <<<"$elo_pool"; then
        echo "FAILED: ladder.sh --list --pools elo gives elo$asked $games games, or not both" \
            "$below and $above"
        failed=1
    fi
done

# bench_compare.sh's time to depth, with two stand-in benches of four positions:
# "ours" takes p / 10 s on position p but 9 s on every third run (the median
# leaves that out), and prints a line per depth; "other" takes 1 s and prints
# only the position's line, as benches did before the per-depth lines. Neither
# reaches the depth on position 3 (a mate found sooner), which is left out. The
# ratios are 0.1, 0.2 and 0.4: median 0.2, 90th percentile (nearest rank) 0.4.
stand_in_bench() { # NAME PER-DEPTH-LINES SECONDS-EXPRESSION NODES-PER-DEPTH
    cat >"$work/$1" <<EOF
#!/bin/sh
[ "\$1" = --list ] && { printf ' 1  one\n 2  two\n 3  three, a mate\n 4  four\n'; exit 0; }
d=\$2 p=\$4
echo "$1 \$p" >>"$work/bench-calls"
calls=\$(grep -c "^$1 " "$work/bench-calls")
reached=\$d
[ "\$p" != 3 ] || reached=\$((d - 1))
t=\$(awk -v p="\$p" -v n="\$calls" 'BEGIN { printf "%.3f", $3 }')
i=1
while [ "$2" = 1 ] && [ \$i -le \$reached ]; do
    printf '%2d  to depth %d  nodes %d  time %s s\n' "\$p" \$i \$((i * $4 * p)) "\$t"
    i=\$((i + 1))
done
printf '%2d  name  depth %d  nodes %d  time %s s  best e2e4  score 0\n' "\$p" \$reached \$((reached * $4 * p)) "\$t"
printf 'total nodes 1\nnodes per second 1\n'
EOF
    chmod +x "$work/$1"
}
stand_in_bench ours 1 'n % 3 == 0 ? 9 : p / 10' 100
stand_in_bench other 0 '1' 50
output=$("$source_dir/tools/bench_compare.sh" --depth 4 -n 3 --positions 1-3,4 "$work/ours" "$work/other" 2>&1)
status=$?
expected_lines=(
    "position 1, one: 0.100 s (400 nodes) against 1.000 s (200 nodes), time ratio 0.100, nodes ratio 2.000"
    "position 3, three, a mate: left out, a build ends before depth 4 (a mate found)"
    "position 4, four: 0.400 s (1600 nodes) against 1.000 s (800 nodes), time ratio 0.400, nodes ratio 2.000"
)
for line in "${expected_lines[@]}"; do
    grep -qxF -- "$line" <<<"$output" || {
        echo "FAILED: bench_compare.sh --depth prints no line: $line"
        failed=1
    }
done
last="median ratio 0.200, 90th percentile 0.400 (time to depth 4 over 3 positions, 1 left out; 3 runs)"
if [ "$status" -ne 0 ] || [ "$(tail -n 1 <<<"$output")" != "$last" ]; then
    echo "FAILED: bench_compare.sh --depth exits $status, wanted its last line: $last"
    echo "$output" | sed 's/^/    /'
    failed=1
fi
# The two take turns, the one to go first changing from run to run.
order=$(head -n 4 "$work/bench-calls" | tr '\n' ' ')
if [ "$order" != "other 1 ours 1 ours 1 other 1 " ]; then
    echo "FAILED: bench_compare.sh --depth runs the benches in the order $order"
    failed=1
fi
if "$source_dir/tools/bench_compare.sh" --depth 4 --positions 5 "$work/ours" "$work/other" \
    >/dev/null 2>&1; then
    echo "FAILED: bench_compare.sh --depth takes a position that the benches do not have"
    failed=1
fi

# wine-run.sh with a relative prefix, as the README gives it, and an absolute one.
mkdir "$work/tree"
for prefix in build/wine "$work/tree/abs/wine"; do
    rm -f "$work/called"
    (cd "$work/tree" && "$source_dir/cmake/wine-run.sh" "$prefix" program.exe) || {
        echo "FAILED: wine-run.sh $prefix exits $?"
        failed=1
    }
    case $prefix in
    /*) expected=$prefix ;;
    *) expected=$work/tree/$prefix ;;
    esac
    got=$(sed -n 's/^wine //p' "$work/called" | sort -u)
    if [ "$got" != "$expected" ] || [ ! -d "$expected" ]; then
        echo "FAILED: wine-run.sh $prefix runs wine in the prefix '$got' (expected $expected)"
        failed=1
    fi
done

# A workflow of one test each, with real cmake and ctest: a test that passes,
# one that fails, and one that kills the ctest running it, as the OOM killer
# would kill a ctest from outside.
for outcome in passes fails kills; do
    project=$work/workflow-$outcome
    mkdir -p "$project"
    case $outcome in
    passes) command="true" ;;
    fails) command="false" ;;
    kills) command="kill -KILL \$PPID" ;;
    esac
    cat >"$project/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(workflow NONE)
enable_testing()
add_test(NAME one COMMAND sh -c "$command")
END
    cat >"$project/CMakePresets.json" <<'END'
{
    "version": 6,
    "configurePresets": [{"name": "p", "generator": "Ninja", "binaryDir": "${sourceDir}/build"}],
    "buildPresets": [{"name": "p", "configurePreset": "p"}],
    "testPresets": [{"name": "p", "configurePreset": "p"}],
    "workflowPresets": [{"name": "p", "steps": [{"type": "configure", "name": "p"},
        {"type": "build", "name": "p"}, {"type": "test", "name": "p"}]}]
}
END
    (cd "$project" && PATH=$real_path "$source_dir/.ci/workflow.sh" p build) >"$work/workflow.log" 2>&1
    status=$?
    if [ "$outcome" = passes ] && [ "$status" -ne 0 ] ||
        [ "$outcome" != passes ] && [ "$status" -eq 0 ]; then
        echo "FAILED: .ci/workflow.sh exits $status when the test $outcome:"
        cat "$work/workflow.log"
        failed=1
    fi
done

[ "$failed" -eq 0 ] && echo "scripts: usage, argument checks and wine prefixes as expected"
exit "$failed"
