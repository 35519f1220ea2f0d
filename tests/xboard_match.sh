#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays a short match through the real xboard, headless under Xvfb: our engine
# against hoichess, alternating colours, pondering on. Passes when every game
# ended by the rules or by adjudication, with no illegal move, no time forfeit
# and no engine that died or exited with a failure.
#
#   xboard_match.sh [--fen FEN] ENGINE [GAMES [RUNNER...]]
# With --fen every game starts from that position, loaded by xboard as a
# position file (-lpf), which xboard sends to the engine with "setboard".
# ENGINE is a path (it has a slash) or a command name. A path runs through a
# wrapper that records each engine run's exit status; RUNNER is a command that
# starts the engine there, such as wine for a Windows build. A command name goes
# to xboard as it is, so that xboard itself finds the engine on the PATH, as it
# does for an installed one; an engine that dies then shows as xboard's error
# in the game's result.
# Exits 77 (skipped) when xboard, Xvfb or hoichess is not installed.
set -uo pipefail

fen=""
if [ "${1:-}" = --fen ]; then
    fen=$2
    shift 2
fi
case "$1" in
*/*) engine=$(realpath "$1") by_name="" ;;
*) engine=$1 by_name=yes ;;
esac
games=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
start=$(printf '%q ' "$@" "$engine")
xboard=$(command -v xboard || echo /usr/games/xboard)
hoichess=$(command -v hoichess || echo /usr/games/hoichess)
for program in "$xboard" "$hoichess" "$(command -v xvfb-run)"; do
    if [ ! -x "$program" ]; then
        echo "skipped: $program is not installed"
        exit 77
    fi
done

if [ -n "$by_name" ] && ! command -v "$engine" >/dev/null; then
    echo "FAILED: no command $engine on the PATH"
    exit 1
fi

work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# The wrapper records each engine run's process id and exit status (a crash
# shows as 128 plus the signal), because xboard does not notice an engine that
# dies.
cat > "$work/engine.sh" <<EOF
#!/bin/sh
echo \$\$ >> "$work/pids"
$start
echo \$? >> "$work/exits"
EOF
chmod +x "$work/engine.sh"
first="$work/engine.sh"
[ -n "$by_name" ] && first=$engine
: > "$work/settings"
position=()
if [ -n "$fen" ]; then
    echo "$fen" > "$work/start.fen"
    position=(-lpf "$work/start.fen" -lpi 1)
fi

xvfb-run -a -s "-screen 0 800x600x16" \
    "$xboard" -noGUI -settingsFile "$work/settings" -saveSettingsOnExit false \
    -fcp "$first" -fd "$work" -scp "$hoichess" -sd "$work" \
    -matchGames "$games" -tc 0:20 -mps 40 -ponderNextMove true \
    -autoCallFlag true -popupExitMessage false -matchPause 1000 \
    -adjudicateDrawMoves 60 -saveGameFile "$work/games.pgn" \
    -debugMode true -nameOfDebugFile "$work/xboard.debug" "${position[@]}" \
    > "$work/xboard.out" 2>&1 &
runner=$!

# Bounded: a game of 60 moves at 40 moves in 20 seconds takes at most about a
# minute, so this many minutes is far more than a sound match needs.
deadline=$(( $(date +%s) + 120 * games + 60 ))
failed=""
while kill -0 "$runner" 2>/dev/null; do
    if [ -s "$work/exits" ] && grep -qv '^0$' "$work/exits"; then
        failed="engine exited with status $(grep -v '^0$' "$work/exits" | head -1)"
        break
    fi
    if [ "$(date +%s)" -gt "$deadline" ]; then
        failed="match did not end in time"
        break
    fi
    sleep 1
done

# The processes below the runner, children first, by their ids.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        descendants "$child"
        echo "$child"
    done
}

if kill -0 "$runner" 2>/dev/null; then
    mapfile -t left < <(descendants "$runner")
    kill "$runner" "${left[@]}" 2>/dev/null
    wait "$runner" 2>/dev/null
fi
# End what this run started and left behind: the engines, by their ids.
if [ -s "$work/pids" ]; then
    for pid in $(cat "$work/pids"); do
        pkill -P "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
    done
fi

pgn="$work/games.pgn"
echo "--- games"
grep -E '^\[(White|Black|Result) ' "$pgn" 2>/dev/null
grep -oE '\{[^}]*\} *(1-0|0-1|1/2-1/2|\*)$' "$pgn" 2>/dev/null

if [ -z "$failed" ]; then
    played=$(grep -c '^\[Result ' "$pgn" 2>/dev/null || echo 0)
    if [ "$played" -ne "$games" ]; then
        failed="$played of $games games saved"
    elif grep -q '^\[Result "\*"\]' "$pgn"; then
        failed="a game has no result"
    elif grep -qiE '\{[^}]*(illegal|forfeit|on time|disconnect|exit|crash|resign|error)[^}]*\}' "$pgn"; then
        failed="a game ended by $(grep -oiE '\{[^}]*(illegal|forfeit|on time|disconnect|exit|crash|resign|error)[^}]*\}' "$pgn" | head -1)"
    elif grep -qv '^0$' "$work/exits" 2>/dev/null; then
        failed="engine exited with a failure"
    elif [ -n "$fen" ] &&
        [ "$(grep -cF "[FEN \"$(echo "$fen" | cut -d' ' -f1-4) " "$pgn")" -ne "$games" ]; then
        # xboard writes its own move counters.
        failed="not every game started from $fen"
    elif grep -qE '<(first |second): *(Illegal move|tellusererror)' "$work/xboard.debug"; then
        failed="an engine refused a move or a position: $(grep -m1 -E '<(first |second): *(Illegal move|tellusererror)' "$work/xboard.debug")"
    fi
fi

if [ -n "$failed" ]; then
    echo "FAILED: $failed"
    echo "--- xboard output"
    tail -20 "$work/xboard.out"
    echo "--- end of xboard's debug log"
    tail -40 "$work/xboard.debug" 2>/dev/null
    exit 1
fi
echo "passed: $games games"
