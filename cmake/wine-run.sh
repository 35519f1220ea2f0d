#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under wine, quietly, in the given prefix (created on
# first use). The first call starts a wine server that stays a minute after its
# last client and brings up wine's own service processes, detached from every
# caller's output: started by a test instead, they would keep the test runner's
# pipe open for as long as the server runs.
#
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
set -e
# wine takes only an absolute prefix.
case $1 in
/*) WINEPREFIX=$1 ;;
*) WINEPREFIX=$PWD/$1 ;;
esac
shift
export WINEPREFIX WINEDEBUG=-all
# The server starts only in an existing folder; wine fills it the first time.
mkdir -p "$WINEPREFIX"
# Under a lock that the server and its services must not inherit, or they
# would hold it for as long as they run.
(
    flock 9
    if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
