#!/bin/sh
# Starts a test program as ctest asks (the test programs' launcher) and
# passes on its output and exit code. When the test was skipped, appends
# "Suite.Name: reason" (the text its GTEST_SKIP() gave) to the file named
# first, which skip_reasons.cmake shows after the run: ctest itself names a
# skipped test but not why.
#
#   note_skips.sh NOTES PROGRAM ARGUMENTS...
notes=$1
shift
output=$(mktemp) || exec "$@"
"$@" >"$output" 2>&1
code=$?
cat "$output"
awk -v notes="$notes" '
  /: Skipped$/ { reason = ""; reading = 1; next }
  reading && /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ {
    print $4 ": " (reason == "" ? "(no reason given)" : reason) >> notes
    reading = 0
    next
  }
  reading { reason = reason (reason == "" ? "" : " ") $0 }
' "$output"
rm -f "$output"
exit $code
