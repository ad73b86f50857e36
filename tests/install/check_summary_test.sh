#!/usr/bin/env bash
# make check's report (scripts/check.sh), driven by a stand-in for make whose
# steps end as told: the counts of ctest and of GoogleTest's repeats add up in
# the last line, a passing step prints one line, a failing one its whole log,
# and any failure makes the exit status 1.
#
#   check_summary_test.sh SOURCE_DIR SCRATCH_DIR
set -u
check=$1/scripts/check.sh
scratch=$2/check_summary
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "FAIL: $*"; echo "--- output"; cat "$scratch/out"; exit 1; }

# make_stub TEST_EXIT ASAN_EXIT: writes $scratch/make
make_stub() {
  cat >"$scratch/make" <<STUB
#!/usr/bin/env bash
case "\$2" in
  test) for i in \$(seq 300); do echo "line \$i"; done
        echo "99% tests passed, $1 tests failed out of 40"
        echo "The following tests did not run:"
        echo "	 7 - Some.Test (Skipped)"
        exit $1 ;;
  asan-check) echo "ASAN-LOG"; [ "$2" -eq 0 ] && echo "100% tests passed, 0 tests failed out of 30"; exit $2 ;;
  tsan-check) for r in 1 2 3; do echo "[  PASSED  ] 4 tests."; echo "[  SKIPPED ] 1 test."; done ;;
esac
STUB
  chmod +x "$scratch/make"
}

make_stub 0 0
"$check" "$scratch/make" "$scratch/logs" >"$scratch/out" 2>&1 || fail "all passing, exit status $?"
[ "$(tail -1 "$scratch/out")" = "81 passed, 0 failed" ] || fail "the closing line"
[ "$(wc -l <"$scratch/out")" -lt 10 ] || fail "a passing run is not short"
grep -q "line 300" "$scratch/logs/check-test.log" || fail "the log is not kept"

make_stub 2 1
"$check" "$scratch/make" "$scratch/logs" >"$scratch/out" 2>&1 && fail "failures, exit status 0"
[ "$(tail -1 "$scratch/out")" = "49 passed, 3 failed" ] || fail "the closing line with failures"
grep -q "^line 300$" "$scratch/out" || fail "a failing step's output is not shown in full"
grep -q "^ASAN-LOG$" "$scratch/out" || fail "a failed build's output is not shown"
echo PASS
