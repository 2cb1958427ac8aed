#!/usr/bin/env bash
# Tells how many GoogleTest cases the last CTest run skipped, and why.
# CTest counts programs, not cases: a program that skipped half its cases
# (no root, no loop device, no display) still reads "Passed" in its summary.
# Usage: scripts/skipped-cases.sh [BUILD_DIR]
set -euo pipefail
log="${1:-build}/Testing/Temporary/LastTest.log"
[ -r "$log" ] || { echo "No CTest log at $log"; exit 0; }
awk '
    / Test: /              { split($0, w, " Test: "); program = w[2] }
    /^\[ RUN      \] /     { reason = ""; inSkip = 0 }
    /: Skipped$/           { inSkip = 1; reason = ""; next }
    /^\[  SKIPPED \] [^ ]+ \(/ {
        if (reason == "") reason = "(no reason given)"
        key = reason
        count[key]++
        total++
        if (count[key] <= 3) example[key] = example[key] (count[key] > 1 ? ", " : "") program ": " $4
        inSkip = 0
        next
    }
    /^Google Test trace:$/ { inSkip = 0 }   # where in a table of cases, not why
    inSkip                 { reason = (reason == "" ? $0 : reason " " $0) }
    END {
        printf "GoogleTest cases skipped: %d\n", total
        n = 0
        for (key in count) keys[++n] = key
        for (i = 1; i <= n; i++)  # the most frequent reason first
            for (j = i + 1; j <= n; j++)
                if (count[keys[j]] > count[keys[i]]) { t = keys[i]; keys[i] = keys[j]; keys[j] = t }
        for (i = 1; i <= n; i++) {
            key = keys[i]
            printf "  %3d  %s\n       e.g. %s%s\n", count[key], key, example[key], (count[key] > 3 ? ", ..." : "")
        }
    }
' "$log"
