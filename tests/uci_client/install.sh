#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the client-library test's npm packages (node-uci and chess.js) from
# the lock file with "npm ci", where they are missing and npm is there, so that
# the test command runs that test on a fresh clone:
#
#   tests/uci_client/install.sh
#
# Exits 0 when the packages are there or npm is not (the test then skips
# itself and says why), 1 when npm is there and "npm ci" fails: a machine that
# could run the test has not, and that is a failure, not a skip.
here=$(cd "$(dirname "$0")" && pwd)
if [[ -d $here/node_modules/node-uci && -d $here/node_modules/chess.js ]]; then
    echo "uci client packages: installed already"
elif ! command -v npm >/dev/null; then
    echo "uci client packages: no npm here; the client-library test will be skipped"
elif ! (cd "$here" && npm ci --no-audit --no-fund); then
    echo "uci client packages: npm ci failed in $here (the registry, the network or the lock file)"
    exit 1
fi
exit 0
