#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The client-library test of the UCI front end against one engine build:
#
#   tests/uci_client/run.sh ENGINE
#
# Exits 77 (skipped) where Node.js is missing, or this folder's node_modules
# and npm to install them; "npm ci" in this folder installs them from the lock
# file (the test command runs install.sh, which does, first). Where npm is
# there and the packages are not, the test fails: their install did.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null; then
    echo "uci client test: no node: skipped"
    exit 77
fi
if [[ ! -d $here/node_modules/node-uci || ! -d $here/node_modules/chess.js ]]; then
    if command -v npm >/dev/null; then
        echo "uci client test: no node_modules in $here, though npm is here (run npm ci there)"
        exit 1
    fi
    echo "uci client test: no node_modules in $here and no npm to install them: skipped"
    exit 77
fi
exec node "$here/client_test.mjs" "$@"
