#!/usr/bin/env bash
# scripts/test-summary.sh on a small ctest project of its own: a test that
# passes, one that fails, one skipped by its exit code and one skipped as
# GoogleTest skips, each skip with its reason, and the summary line.
# Usage: test_summary_test.sh SOURCE-DIR CMAKE CTEST
set -euo pipefail
source_dir=$1 cmake=$2 ctest=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(summary_fixture NONE)
enable_testing()
add_test(NAME Good.One COMMAND sh -c "echo fine")
add_test(NAME Bad.One COMMAND sh -c "echo 'first line'; echo; echo 'it broke here'; exit 1")
add_test(NAME Skip.ByCode COMMAND sh -c "echo 'needs the moon (lunar-tools)'; exit 77")
set_tests_properties(Skip.ByCode PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Skip.AsGoogleTest COMMAND sh -c
  "printf '[ RUN      ] Skip.AsGoogleTest\\nx.cpp:3: Skipped\\nneeds rsvg-convert\\n\\n[  SKIPPED ] Skip.AsGoogleTest (0 ms)\\n'")
set_tests_properties(Skip.AsGoogleTest PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED")
CMAKE
"$cmake" -S "$work/project" -B "$work/build" >/dev/null
"$ctest" --test-dir "$work/build" --output-on-failure >"$work/console" 2>&1 || true
got=$("$source_dir/scripts/test-summary.sh" fixture "$work/console" "$work/build" | sort)
want=$(sort <<'TEXT'
FAILED fixture Bad.One (Failed):
  first line
  it broke here
skipped fixture Skip.ByCode: needs the moon (lunar-tools)
skipped fixture Skip.AsGoogleTest: needs rsvg-convert
fixture: 1 passed, 1 failed, 2 skipped
TEXT
)
if [[ "$got" != "$want" ]]; then
  echo "test-summary.sh printed:"
  echo "$got"
  echo "instead of:"
  echo "$want"
  exit 1
fi

# A run in which no test ran is a failure, not a success of nothing.
"$ctest" --test-dir "$work/build" -R NoSuchTest >"$work/none" 2>&1 || true
last=$("$source_dir/scripts/test-summary.sh" nothing "$work/none" "$work/build" | tail -n 1)
[[ "$last" == "nothing: 0 passed, 1 failed, 0 skipped" ]] || { echo "no tests: $last"; exit 1; }
echo "test-summary.sh sums up a run"
