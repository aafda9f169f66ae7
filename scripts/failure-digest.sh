#!/usr/bin/env bash
# Prints, for every test the last ctest run failed, the lines its failures printed (gtest's
# "file:line: Failure" blocks and its FAILED lines; a crash's or a time limit's last lines where
# there are none), so that the end of a long log says what went wrong even where only its head
# and tail are kept.
set -uo pipefail
build="${1:?usage: failure-digest.sh <build dir>}"
failed="$build/Testing/Temporary/LastTestsFailed.log"
log="$build/Testing/Temporary/LastTest.log"
[ -s "$failed" ] && [ -f "$log" ] || exit 0

# The test's own part of the log: from its "Testing:" line to the next test's.
part() { awk -v name="$1" '$0 ~ "^[0-9]+/[0-9]+ Testing: " { on = ($3 == name); next } on' "$log"; }

echo "==== what the failed tests printed at their failures ===="
cut -d: -f2- "$failed" | while IFS= read -r name; do
  echo "---- $name"
  if part "$name" | grep -q -e ' Failure$' -e '^\[  FAILED  \]'; then
    part "$name" | awk '
      / Failure$/ { left = 14 }
      /^\[  FAILED  \]/ { print; next }
      left > 0 { print; if (--left == 0) print "  [...]" }' | head -n 120
  else
    part "$name" | tail -n 25
  fi
done
