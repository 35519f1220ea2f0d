#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the .deb as a distribution and a user would: lintian finds no error,
# mandoc finds no fault in the man pages it ships, apt installs it, every
# plugin file names an engine on the PATH that answers and has its man page,
# xboard plays a match with the engine named by its command alone, and the
# package removes cleanly. Needs root (apt); the package is purged at the end.
#
#   package_install.sh DEB
set -uo pipefail

deb=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
if [ "$(id -u)" -ne 0 ]; then
    echo "FAILED: installing the package needs root"
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Where Debian's login shells find games, which root's PATH leaves out.
export PATH="$PATH:/usr/games"
plugins=/usr/share/games/plugins/xboard

work=$(mktemp -d)
installed=""
finish() {
    if [ -n "$installed" ]; then
        apt-get purge -y -q -o DPkg::Lock::Timeout=300 tarnwick >/dev/null
    fi
    rm -rf "$work"
}
trap finish EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

echo "--- lintian"
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges' "$work/lintian.log"
[ "$status" -eq 0 ] || fail "lintian reports errors"

echo "--- man pages"
dpkg-deb -x "$deb" "$work/tree"
pages=$(find "$work/tree/usr/share/man" -name '*.gz' -type f | sort)
[ -n "$pages" ] || fail "no man pages in the package"
for page in $pages; do
    mandoc -T lint -W warning "$page" || fail "mandoc: $(basename "$page")"
    echo "${page#"$work"/tree} clean"
done

echo "--- install"
if dpkg -s tarnwick >/dev/null 2>&1; then
    echo "tarnwick was installed already: purging it first"
    apt-get purge -y -q -o DPkg::Lock::Timeout=300 tarnwick >/dev/null
fi
installed=yes
(cd "$(dirname "$deb")" && apt-get install -y -q -o DPkg::Lock::Timeout=300 "./$(basename "$deb")") >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt-get install"; }
dpkg -L tarnwick | sort

engines=0
for plugin in "$plugins"/tarnwick-d*.eng; do
    [ -f "$plugin" ] || fail "no plugin files in $plugins"
    [ "$(sed -n 1p "$plugin")" = "plugin spec 0.0" ] || fail "$plugin: not a plugin file"
    engine=$(sed -n 2p "$plugin")
    path=$(command -v "$engine") || fail "$plugin names $engine, which is not on the PATH"
    [ "$path" = "/usr/games/$engine" ] || fail "$engine is $path, not the packaged one"
    reply=$(printf 'protover 2\nping 7\nquit\n' | timeout 20 "$engine")
    grep -qx 'pong 7' <<<"$reply" || fail "$engine does not answer ping"
    man -w "$engine" >/dev/null 2>&1 || fail "no man page for $engine"
    echo "$engine: on the PATH, answers, has its man page"
    engines=$((engines + 1))
done
[ "$engines" -eq 4 ] || fail "$engines plugin files, expected 4"
for tool in tarnwick-perft tarnwick-bench; do
    command -v "$tool" >/dev/null || fail "$tool is not on the PATH"
    man -w "$tool" >/dev/null 2>&1 || fail "no man page for $tool"
done
[ "$(tarnwick-perft 3)" = 8902 ] || fail "tarnwick-perft 3 does not count 8902"

echo "--- xboard match by name"
"$here/xboard_match.sh" tarnwick-d6 2 || fail "match by name"

echo "--- remove"
apt-get purge -y -q -o DPkg::Lock::Timeout=300 tarnwick >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt-get purge"; }
installed=""
for file in /usr/games/tarnwick-d6 "$plugins/tarnwick-d6.eng" /usr/share/doc/tarnwick; do
    [ ! -e "$file" ] || fail "$file is left after removal"
done
echo "package installed, played by name and removed"
