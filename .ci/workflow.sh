#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a CMake workflow preset that has a test step, from the source folder,
# and fails when that step's ctest did not run to its end:
#
#   .ci/workflow.sh PRESET BUILD_DIR
#
# cmake --workflow (3.25) exits 0 when the ctest of its test step is killed by
# a signal (a SIGKILL from outside, as the OOM killer sends, included). ctest
# ends its log, BUILD_DIR/Testing/Temporary/LastTest.log, with "End testing:"
# once it has run every test, whether they passed or not; a workflow counts
# only with that line written by this run.
set -euo pipefail
preset=$1
log=$2/Testing/Temporary/LastTest.log
rm -f "$log"
cmake --workflow --preset "$preset"
if ! grep -q '^End testing:' "$log" 2>/dev/null; then
    echo "workflow $preset: its tests did not run to their end (ctest killed?)" >&2
    exit 1
fi
