#!/usr/bin/env bash
# Sums up one ctest run for scripts/test.sh: the output of every test that
# failed, a line for every test that was skipped with the reason it gave,
# and last one line "NAME: N passed, N failed, N skipped".
# Usage: scripts/test-summary.sh NAME CTEST-CONSOLE-LOG BUILD-DIR
# CTEST-CONSOLE-LOG is what `ctest --output-on-failure` printed; the skipped
# tests' own output is read from BUILD-DIR/Testing/Temporary/LastTest.log,
# since ctest prints it only for failures.
set -euo pipefail
name=$1 console=$2 build=$3
details="$build/Testing/Temporary/LastTest.log"
[[ -f "$details" ]] || details=/dev/null

# A result line: "12/649 Test #34: Suite.Name ....   Passed    0.01 sec",
# "***Failed", "***Skipped", "***Timeout", "***Exception: SegFault", ...
# A failed test's output follows its result line, up to the next test's
# "Start" or result line, or ctest's own summary.
awk -v name="$name" '
  function flush() { showing = 0 }
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    flush()
    test = $0
    sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", test)
    sub(/ .*/, "", test)
    if ($0 ~ /\*\*\*Skipped/ || $0 ~ / Skipped +[0-9.]+ sec$/) {
      print "skipped\t" test > "/dev/stderr"
    } else if ($0 ~ / Passed +[0-9.]+ sec$/ && $0 !~ /\*\*\*/) {
      passed++
    } else {
      failed++
      status = $0
      sub(/.*\*\*\*/, "", status)
      sub(/ +[0-9.]+ sec$/, "", status)
      print "FAILED " name " " test " (" status "):"
      showing = 1
    }
    next
  }
  /^ *Start +[0-9]+: / { flush(); next }
  /^[0-9]+% tests passed/ || /^The following tests/ || /^Total Test time/ { flush(); next }
  showing && $0 != "" { print "  " $0; next }
  END {
    flush()
    printf "%d %d\n", passed, failed > "/dev/stderr"
  }
' "$console" 2>"$console.sorted"

skipped=0
while IFS=$'\t' read -r kind test; do
  [[ "$kind" == skipped ]] || continue
  skipped=$((skipped + 1))
  # The test's own output in the details: a GoogleTest skip gives its
  # reason on the line after "file:line: Skipped"; anything else, its last
  # line of output.
  reason=$(awk -v test="$test" '
    $0 ~ ("^[0-9]+/[0-9]+ Testing: " test "$") { mine = 1; next }
    mine && /^<end of output>$/ { exit }
    mine && /^Output:$/ { reading = 1; getline; next }
    mine && reading {
      if (after_skip && $0 != "") { gtest = $0; after_skip = 0 }
      if ($0 ~ /:[0-9]+: Skipped$/) after_skip = 1
      if ($0 != "" && $0 !~ /^\[ *SKIPPED *\]/) last = $0
    }
    END { print (gtest != "" ? gtest : (last != "" ? last : "no reason given")) }
  ' "$details")
  echo "skipped $name $test: $reason"
done <"$console.sorted"

read -r passed failed < <(tail -n 1 "$console.sorted")
rm -f "$console.sorted"
if [[ $((passed + failed + skipped)) -eq 0 ]]; then
  echo "FAILED $name: no test ran"
  failed=1
fi
echo "$name: $passed passed, $failed failed, $skipped skipped"
