#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one engine for cutechess-cli and records the run, so that a crash or a hang at quitting
# between games (which no game result shows) is still counted:
#
#   engine_record.sh DIR NAME PROGRAM [ARGUMENTS...]
#
# appends "start WRAPPER ENGINE NAME" and, when the engine ends, "end WRAPPER NAME STATUS" to
# DIR/engines.log (process ids), and the engine's standard error to DIR/NAME.stderr. A run that
# cutechess-cli had to kill has no end line. The engine runs in the background to make its
# process id known, with this script's input passed on through descriptor 3 (a background
# command's own input would be /dev/null).
dir=$1
name=$2
shift 2
exec 3<&0
"$@" 0<&3 3<&- 2>>"$dir/$name.stderr" &
echo "start $$ $! $name" >>"$dir/engines.log"
wait $!
status=$?
echo "end $$ $name $status" >>"$dir/engines.log"
exit $status
