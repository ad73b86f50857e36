#!/usr/bin/env bash
# make run's example, as make run starts it (scripts/run-example.sh): without
# a display the batch fit, with one the window, closed with F3. Both run in a
# copy under the build folder and leave the example in the source tree as it
# was (its files, and what git says of them).
#
#   run_example_e2e.sh QVEX SOURCE_DIR OUT_DIR
set -u
qvex_bin=$1
src_dir=$2
build=$(cd "$(dirname "$qvex_bin")/.." && pwd)
example=$src_dir/examples/peaks

tree_state() {
  (cd "$example" && find . -type f | sort | xargs sha256sum)
  if git -C "$src_dir" rev-parse >/dev/null 2>&1; then git -C "$src_dir" status --porcelain -- examples; fi
}
# the examples ship no window settings: a first start opens the window as a
# first start does
for cfg in "$src_dir"/examples/*/qvex.cfg; do
  [ -e "$cfg" ] && { echo "FAIL: $cfg is shipped"; exit 1; }
done
before=$(tree_state)
unchanged() {
  [ "$(tree_state)" = "$before" ] || { echo "FAIL: $1 changed examples/peaks:"; diff <(echo "$before") <(tree_state); exit 1; }
}

out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$src_dir/scripts/run-example.sh" "$build" "$example" 2>&1)
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the batch run ended with $status: $out"; exit 1; }
echo "$out" | grep -q "^Fitting a copy of peaks in $build/run/peaks" || { echo "FAIL: batch run said: $out"; exit 1; }
[ -f "$build/run/peaks/qvex.ini" ] || { echo "FAIL: no copy in $build/run/peaks"; exit 1; }
unchanged "the batch run"
echo "the batch run fitted a copy:"
echo "$out" | head -5

. "$(dirname "$0")/x_session.sh" "$@" run_example
("$src_dir/scripts/run-example.sh" "$build" "$example") >"$work/qvex.log" 2>&1 &
qvex_pid=$!
pids+=($qvex_pid)
main_id=$(wait_window '^Qvex demo v1\.1\.0') || fail "the window did not open"
xdotool windowactivate --sync "$main_id" 2>/dev/null
sleep 0.5
xdotool windowmove --sync "$main_id" 20 20 2>/dev/null  # a moved window writes qvex.cfg
sleep 0.5
xdotool key F3
for _ in $(seq 100); do kill -0 "$qvex_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$qvex_pid" 2>/dev/null && fail "qvex did not end after F3"
wait "$qvex_pid" || fail "the window run ended with $?"
grep -q "^Opening qvex on a copy of peaks in $build/run/peaks" "$work/qvex.log" || fail "not run in the copy"
[ -f "$build/run/peaks/qvex.cfg" ] || fail "the copy has no qvex.cfg: the window did not write there"
unchanged "the window run"
echo "PASS"
