#!/usr/bin/env bash
# Fuzzes the command loop for SECONDS (default 600) with clang's libFuzzer under
# ASan and UBSan: builds the fuzz preset, starts from the seed transcripts in
# tests/fuzz/corpus, keeps the inputs it learns from in build/fuzz/corpus (so
# that a later run goes on from there) and writes an input that fails to
# build/fuzz/findings. Prints how many inputs ran; exits non-zero on a finding.
#
#     tools/fuzz.sh 3600
#     build/fuzz/tests/fuzz/command_loop_fuzz build/fuzz/findings/crash-...   # replays one
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}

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
"$fuzzer" "$corpus" tests/fuzz/corpus -dict=tests/fuzz/commands.dict -max_len=8192 \
    -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
if ((status != 0)); then
    # The finding: the judge's message and session, or the sanitizer's report.
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)' "$log" | tail -n 120
    echo "fuzz: FAILED after ${runs:-?} inputs; the input is in $findings (log: $log)"
    exit 1
fi
echo "fuzz: ${runs:-?} inputs in $seconds s, no finding (corpus $(ls "$corpus" | wc -l) inputs)"
