#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The man pages as configured for this build: mandoc finds no fault in them,
# and every command of the engine's command tables, xboard's and UCI's, is
# described both in tarnwick(6) and in the README's command tables.
#
#   man_pages.sh SOURCE_DIR PAGE_DIR
# Exits 77 (skipped) when mandoc is not installed.
set -uo pipefail

source_dir=$1
page_dir=$2
if ! command -v mandoc >/dev/null; then
    echo "skipped: mandoc is not installed"
    exit 77
fi

failed=0
for page in tarnwick.6 tarnwick-perft.1 tarnwick-bench.1 tarnwick-book.1; do
    if [ ! -f "$page_dir/$page" ]; then
        echo "FAILED: $page_dir/$page does not exist"
        failed=1
    elif ! mandoc -T lint -W style "$page_dir/$page"; then
        echo "FAILED: mandoc finds faults in $page"
        failed=1
    fi
done

# The names of the command table, and "quit", which the loop itself tries first.
commands=$(sed -n 's/^ *{"\([^"]*\)", &call<.*/\1/p' "$source_dir/src/xboard.cpp")
commands="quit $commands"
[ "$(wc -w <<<"$commands")" -gt 20 ] || {
    echo "FAILED: the command table of src/xboard.cpp was not found"
    exit 1
}
# The tags of the Commands list in the man page, and the README's table rows.
tags=$(awk '/^\.SS Commands/ { on = 1; next } /^\.S[HS]/ { on = 0 }
            on && tag { print; tag = 0 } on && /^\.TP/ { tag = 1 }' "$page_dir/tarnwick.6")
rows=$(grep '^| `' "$source_dir/README.md")
for name in $commands; do
    if ! grep -qwF -- "$name" <<<"$tags"; then
        echo "FAILED: tarnwick.6 does not describe the command $name"
        failed=1
    fi
    if ! grep -qF -- "\`$name" <<<"$rows"; then
        echo "FAILED: the README's command table has no row for $name"
        failed=1
    fi
done

# The same for the UCI command table, in the man page's UCI commands list.
uci_commands=$(sed -n 's/^ *{"\([^"]*\)", &uci::do_.*/\1/p' "$source_dir/src/uci.cpp")
uci_commands="quit $uci_commands"
[ "$(wc -w <<<"$uci_commands")" -gt 8 ] || {
    echo "FAILED: the command table of src/uci.cpp was not found"
    exit 1
}
uci_tags=$(awk '/^\.SS UCI commands/ { on = 1; next } /^\.S[HS]/ { on = 0 }
                on && tag { print; tag = 0 } on && /^\.TP/ { tag = 1 }' "$page_dir/tarnwick.6")
for name in $uci_commands; do
    if ! grep -qwF -- "$name" <<<"$uci_tags"; then
        echo "FAILED: tarnwick.6 does not describe the UCI command $name"
        failed=1
    fi
    if ! grep -qF -- "\`$name" <<<"$rows"; then
        echo "FAILED: the README's UCI command table has no row for $name"
        failed=1
    fi
done

[ "$failed" -eq 0 ] && echo "man pages clean; $(wc -w <<<"$commands") xboard and" \
    "$(wc -w <<<"$uci_commands") UCI commands described"
exit "$failed"
