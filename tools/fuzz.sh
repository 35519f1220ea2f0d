#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the command loop for SECONDS (default 600) in JOBS processes (default
# half the cores) with clang's libFuzzer under ASan and UBSan: builds the fuzz
# preset, starts from the seed transcripts in tests/fuzz/corpus, keeps the
# inputs it learns from in build/fuzz/corpus (so that a later run goes on from
# there) and writes an input that fails to build/fuzz/findings. Prints how many
# inputs ran; exits 1 on a finding, 2 for a bad argument.
#
#   tools/fuzz.sh [SECONDS [JOBS]]
#
#     tools/fuzz.sh 3600
#     build/fuzz/tests/fuzz/command_loop_fuzz build/fuzz/findings/crash-...   # replays one
set -euo pipefail
# The comment above is the usage.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
case ${1:-} in
-h | --help)
    usage
    exit 0
    ;;
esac
if (($# > 2)) || ! [[ ${1:-1} =~ ^[1-9][0-9]*$ && ${2:-1} =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz: SECONDS and JOBS are positive whole numbers" >&2
    usage >&2
    exit 2
fi
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}

mkdir -p build
cmake --workflow --preset fuzz >build/fuzz-build.log 2>&1 || {
    cat build/fuzz-build.log
    exit 1
}
fuzzer=build/fuzz/tests/fuzz/command_loop_fuzz
corpus=build/fuzz/corpus
findings=build/fuzz/findings
log=build/fuzz/fuzz.log
mkdir -p "$corpus" "$findings"

status=0
"$fuzzer" "$corpus" tests/fuzz/corpus -fork="$jobs" -dict=tests/fuzz/commands.dict \
    -max_len=8192 -max_total_time="$seconds" -timeout=60 -artifact_prefix="$findings/" \
    >"$log" 2>&1 || status=$?

# The fork mode's status lines start with the number of inputs run so far.
runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
if ((status != 0)); then
    # The finding: the judge's message and session, or the sanitizer's report.
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)' "$log" | tail -n 150
    echo "fuzz: FAILED after about ${runs:-0} inputs; the input is in $findings (log: $log)"
    exit 1
fi
echo "fuzz: ${runs:-0} inputs in $seconds s by $jobs processes, no finding" \
    "(corpus $(find "$corpus" -type f | wc -l) inputs)"
