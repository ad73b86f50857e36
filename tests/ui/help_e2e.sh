#!/usr/bin/env bash
# The Help command in the real qvex under Xvfb with openbox, driven by the
# keyboard: Alt+H opens "Select Help Item", Down selects the second topic, Tab
# and Enter open its first sub-topic in the Information window; Return closes
# it and F3 quits. Screenshots of the chooser and of the text stay in the
# build folder.
#
#   help_e2e.sh QVEX SOURCE_DIR OUT_DIR
set -u
qvex=$1
src=$2
out=$3

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (scripts/install-deps.sh check installs it)"
  exit 77
fi
for tool in openbox xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (scripts/install-deps.sh check)"; exit 1; }
done

work=$out/help-e2e
rm -rf "$work"
mkdir -p "$work/run"
cp "$src"/examples/peaks/* "$work/run/"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$work/qvex.log" ] && { echo "--- qvex output"; cat "$work/qvex.log"; }
  exit 1
}

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(tr -d '\n' <"$work/display")

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# The help file is found beside the program, not in the workspace folder.
(cd "$work/run" && exec "$qvex") >"$work/qvex.log" 2>&1 &
qvex_pid=$!
pids+=($qvex_pid)

wait_window() {
  local id=
  for _ in $(seq "${2:-200}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$qvex_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

main_id=$(wait_window '^Qvex demo v1\.1\.0') || fail "the main window did not open"
xdotool windowactivate --sync "$main_id" 2>/dev/null
sleep 0.5

xdotool key alt+h
chooser=$(wait_window '^Select Help Item$') || fail "Help opened no chooser"
xdotool windowactivate --sync "$chooser" 2>/dev/null
sleep 0.3
xdotool key Down        # the second topic: File menu
sleep 0.3
import -window root "$out/qvex_help_chooser.png" || fail "no screenshot"
xdotool key Tab Down Up Return   # its first sub-topic
info=$(wait_window '^Information$') || fail "choosing a sub-topic showed no Information window"
sleep 0.5
import -window root "$out/qvex_help_text.png" || fail "no screenshot"
xdotool windowactivate --sync "$info" 2>/dev/null
xdotool key Return
sleep 0.5
xdotool search --onlyvisible --name '^Information$' >/dev/null 2>&1 && fail "OK did not close the text"

xdotool windowactivate --sync "$main_id" 2>/dev/null
xdotool key F3
for _ in $(seq 200); do kill -0 "$qvex_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$qvex_pid" 2>/dev/null && fail "qvex did not end after F3"
wait "$qvex_pid" || fail "qvex ended with status $?"
echo "screenshots: $out/qvex_help_chooser.png $out/qvex_help_text.png"
echo "PASS"
