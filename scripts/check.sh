#!/usr/bin/env bash
# make check: the plain tests, the ASan+UBSan tests and the ThreadSanitizer
# repeats, each a make target whose output goes to a log in LOG_DIR. A step
# that passes prints one line; a step that fails prints its whole log. The
# last line is the count over all steps, "N passed, M failed" (skipped tests
# are neither), and the exit status is 1 when anything failed.
#
#   scripts/check.sh MAKE LOG_DIR
# (run by make check, whose variables, JOBS and CMAKE_ARGS, reach the steps
# through the environment make exports)
set -u
make_cmd=$1
log_dir=$2
mkdir -p "$log_dir"

total_passed=0
total_failed=0
any_failed=0

# ctest's summary: "100% tests passed, 2 tests failed out of 870", and the
# "(Skipped)" lines of the tests that did not run.
count_ctest() {
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  [ -n "$line" ] || return 1
  local failed total skipped
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/')
  total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\((Skipped|Not Run|Disabled)\)$' "$1")
  echo "$((total - failed - skipped)) $failed $skipped"
}

# GoogleTest's summaries of every repeat: "[  PASSED  ] 12 tests.",
# "[  FAILED  ] 2 tests, listed below:", "[  SKIPPED ] 1 test.".
count_gtest() {
  local passed failed skipped
  passed=$(grep -E '^\[  PASSED  \] [0-9]+ tests?\.' "$1" | awk '{ s += $4 } END { print s + 0 }')
  failed=$(grep -E '^\[  FAILED  \] [0-9]+ tests?[.,]' "$1" | awk '{ s += $4 } END { print s + 0 }')
  skipped=$(grep -E '^\[  SKIPPED \] [0-9]+ tests?[.,]' "$1" | awk '{ s += $4 } END { print s + 0 }')
  echo "$passed $failed $skipped"
}

# step NAME TARGET COUNTER
step() {
  local name=$1 target=$2 counter=$3 log=$log_dir/check-$2.log status counts
  echo "== $name (make $target)"
  "$make_cmd" --no-print-directory "$target" >"$log" 2>&1
  status=$?
  counts=$($counter "$log") || counts=""
  read -r passed failed skipped <<<"${counts:-0 0 0}"
  # a failed build, or a program that died before its summary, is one failure
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  if [ "$status" -ne 0 ]; then
    any_failed=1
    cat "$log"
    echo "== $name FAILED (exit status $status): $passed passed, $failed failed; log $log"
  else
    echo "   $passed passed, $failed failed, $skipped skipped; log $log"
  fi
}

step "tests" test count_ctest
step "tests under ASan and UBSan" asan-check count_ctest
step "threaded tests under ThreadSanitizer, repeated" tsan-check count_gtest

echo "$total_passed passed, $total_failed failed"
[ "$any_failed" -eq 0 ] && [ "$total_failed" -eq 0 ]
