#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A cross-check of both front ends: polyglot, which turns a UCI engine into an
# xboard one, drives our engine in UCI mode in the xboard match of
# xboard_match.sh (the real xboard, headless, against hoichess). xboard judges
# polyglot's xboard side, polyglot reads every line of our UCI side.
#
#   polyglot_match.sh ENGINE [GAMES]
#
# Exits 77 (skipped) when polyglot, or what xboard_match.sh needs, is not installed.
set -uo pipefail
polyglot=$(command -v polyglot || echo /usr/games/polyglot)
if [ ! -x "$polyglot" ]; then
    echo "skipped: polyglot is not installed"
    exit 77
fi
# Polyglot starts the engine by the command after -ec; -noini keeps it from
# reading or writing a settings file of its own.
exec "$(dirname "$0")/xboard_match.sh" "$(realpath "$1")" "${2:-2}" "$polyglot" -noini -ec
