#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the DLL imports of Windows executables: a statically linked program
# needs nothing beyond KERNEL32.dll and the C run time msvcrt.dll, so it starts
# from any folder; an engine also imports the Win32 thread, synchronisation and
# waitable-timer functions its thread layer and alarm are built on.
#
#   imports.sh OBJDUMP ENGINE.exe [PROGRAM.exe...]
set -u
objdump=$1
shift
engine=$1
failed=0

# "DLL function" for every import of the program.
imports() {
    "$objdump" -p "$1" | awk '
        /DLL Name:/ { dll = $3; next }
        dll != "" && NF == 0 { dll = "" }
        dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print dll, $NF }'
}

for program in "$@"; do
    list=$(imports "$program") || exit 1
    if [ -z "$list" ]; then
        echo "FAILED: no imports read from $program"
        failed=1
        continue
    fi
    others=$(echo "$list" | awk '{ print $1 }' | sort -u | grep -vxiE 'KERNEL32.dll|msvcrt.dll')
    if [ -n "$others" ]; then
        echo "FAILED: $program imports from" $others
        failed=1
    fi
done

list=$(imports "$engine")
for function in CreateThread WaitForSingleObject TerminateThread ExitThread CreateMutexA \
    ReleaseMutex CloseHandle InitializeCriticalSection EnterCriticalSection \
    LeaveCriticalSection DeleteCriticalSection CreateSemaphoreA ReleaseSemaphore CreateEventA \
    SignalObjectAndWait CreateWaitableTimerA SetWaitableTimer; do
    if ! echo "$list" | grep -qix "KERNEL32.dll $function"; then
        echo "FAILED: $engine does not import $function from KERNEL32.dll"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "passed: only KERNEL32.dll and msvcrt.dll, with the Win32 objects"
exit "$failed"
