#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real xboard, headless under Xvfb, loads a position from a file (-lpf) and
# starts in Analysis mode with our engine. Passes when xboard's debug log shows
# the engine given the position with "setboard" and "analyze", a thinking line
# for every depth from 1 to the build's cap and none past it, each with a first
# move that is legal in the position, and, some seconds after the cap, no move,
# no refusal and no error from the engine; and when xboard showed no error (it
# prints the text of an error popup on its standard error).
#
#   xboard_analysis.sh FEN ENGINE CAP PERFT [RUNNER...]
# CAP is the build's depth cap (5 for tarnwick-d5). PERFT is tarnwick-perft,
# which names the legal moves of the position. RUNNER is a command that starts
# the programs, such as wine for Windows builds.
# Exits 77 (skipped) when xboard or Xvfb is not installed.
set -uo pipefail

if (($# < 4)); then
    sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
fen=$1
engine=$(realpath "$2")
cap=$3
perft=$(realpath "$4")
shift 4
runner=("$@")
xboard=$(command -v xboard || echo /usr/games/xboard)
for program in "$xboard" "$(command -v xvfb-run)"; do
    if [ ! -x "$program" ]; then
        echo "skipped: $program is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# The legal moves of the position, in the engine's notation.
"${runner[@]}" "$perft" --divide 1 "$fen" | tr -d '\r' | cut -d' ' -f1 > "$work/legal"
if [ ! -s "$work/legal" ]; then
    echo "FAILED: tarnwick-perft names no legal move of $fen"
    exit 1
fi

# The wrapper records the engine's process id and exit status.
cat > "$work/engine.sh" <<EOF
#!/bin/sh
echo \$\$ >> "$work/pids"
$(printf '%q ' "${runner[@]}" "$engine")
echo \$? >> "$work/exits"
EOF
chmod +x "$work/engine.sh"
echo "$fen" > "$work/start.fen"
: > "$work/settings"
log="$work/xboard.debug"

xvfb-run -a -s "-screen 0 800x600x16" \
    "$xboard" -settingsFile "$work/settings" -saveSettingsOnExit false \
    -fcp "$work/engine.sh" -fd "$work" -lpf "$work/start.fen" -lpi 1 -mode Analysis \
    -popupExitMessage false -debugMode true -nameOfDebugFile "$log" \
    > "$work/xboard.out" 2>&1 &
started=$!

# The engine's thinking lines as xboard logged them, without the log's prefix.
thinking() {
    sed -n 's/^[0-9]* <first : \([0-9][0-9]* -\{0,1\}[0-9][0-9]* [0-9][0-9]* [0-9][0-9]*\( [a-h][1-8][a-h][1-8][nbrq]\{0,1\}\)*\)$/\1/p' \
        "$log" 2>/dev/null
}

# Until the line of the cap, then a few seconds more, in which nothing more
# may come: the engine waits there.
deadline=$(( $(date +%s) + 120 ))
while [ "$(date +%s)" -lt "$deadline" ] && kill -0 "$started" 2>/dev/null &&
    ! thinking | grep -q "^$cap "; do
    sleep 0.5
done
sleep 3
# What xboard has shown so far: once its X server is ended it reports that too.
cp "$work/xboard.out" "$work/shown"

descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        descendants "$child"
        echo "$child"
    done
}
# xboard and its X server go first. The engine is left to see the end of its
# input and exit by itself, as it must, before whatever is left is killed:
# killed with the others, it would exit with the signal's status.
engine_processes() {
    [ -s "$work/pids" ] || return 0
    for pid in $(cat "$work/pids"); do
        echo "$pid"
        descendants "$pid"
    done
}
if kill -0 "$started" 2>/dev/null; then
    mapfile -t left < <(descendants "$started" | grep -vxFf <(engine_processes; echo none))
    kill "$started" "${left[@]}" 2>/dev/null
    wait "$started" 2>/dev/null
fi
for _ in $(seq 50); do
    alive=""
    for pid in $(engine_processes); do
        kill -0 "$pid" 2>/dev/null && alive=1
    done
    [ -z "$alive" ] && break
    sleep 0.1
done
if [ -s "$work/pids" ]; then
    for pid in $(cat "$work/pids"); do
        pkill -P "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
    done
fi

echo "--- the engine's thinking lines"
thinking
failed=""
placement_and_side=$(echo "$fen" | cut -d' ' -f1-2)
if ! grep -qF ">first : setboard $placement_and_side " "$log" 2>/dev/null; then
    failed="xboard did not send the position with setboard"
elif ! grep -q '>first : analyze$' "$log"; then
    failed="xboard did not send analyze"
elif [ "$(thinking | cut -d' ' -f1 | tr '\n' ' ')" != "$(seq -s ' ' 1 "$cap") " ]; then
    failed="the depths written are not 1 to $cap: $(thinking | cut -d' ' -f1 | tr '\n' ' ')"
elif bad=$(thinking | cut -d' ' -f5 | grep -vxFf "$work/legal") && [ -n "$bad" ]; then
    failed="a thinking line starts with a move that is not legal in the position: $bad"
elif grep -E '<first : *(move |Illegal move|tellusererror|Error)' "$log" |
    grep -qv 'Error (unknown command): random$'; then
    # xboard sends "random" to every engine at a new game; it is not offered.
    failed="the engine wrote $(grep -E '<first : *(move |Illegal move|tellusererror|Error)' "$log" |
        grep -v 'Error (unknown command): random$' | head -1)"
elif grep -q '^xboard' "$work/shown"; then
    failed="xboard showed an error: $(grep -m1 '^xboard' "$work/shown")"
elif grep -qv '^0$' "$work/exits" 2>/dev/null; then
    failed="the engine exited with status $(grep -m1 -v '^0$' "$work/exits")"
fi

if [ -n "$failed" ]; then
    echo "FAILED: $failed"
    echo "--- xboard output"
    tail -20 "$work/xboard.out"
    echo "--- end of xboard's debug log"
    tail -40 "$log" 2>/dev/null
    exit 1
fi
echo "passed: xboard analysed $fen to depth $cap"
