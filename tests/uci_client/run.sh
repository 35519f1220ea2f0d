#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The client-library test of the UCI front end against one engine build:
#
#   tests/uci_client/run.sh ENGINE
#
# Exits 77 (skipped) where Node.js or this folder's node_modules are missing;
# "npm ci" in this folder installs them from the lock file (the test command
# runs install.sh, which does, first).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null; then
    echo "uci client test: no node: skipped"
    exit 77
fi
if [[ ! -d $here/node_modules/node-uci || ! -d $here/node_modules/chess.js ]]; then
    echo "uci client test: no node_modules in $here (run npm ci there): skipped"
    exit 77
fi
exec node "$here/client_test.mjs" "$@"
