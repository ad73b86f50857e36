#!/usr/bin/env bash
# The real qvex under Xvfb with openbox, driven by the keyboard as a user does:
# start it on a copy of the peaks example, mark the parameters (Param, Mark,
# all lines), Alt+i then f to fit, dismiss "fit done", F3 to quit; the state
# file then holds the fitted values, written in the "C" numeric locale although
# the program runs under a German locale. Screenshots stay in the work folder under the build folder.
#
#   window_e2e.sh QVEX SOURCE_DIR OUT_DIR
set -u
. "$(dirname "$0")/x_session.sh" "$@" e2e
cp "$work/run/qvex.ini" "$work/original.ini"

# A German locale writes 0,5 for a half: the program must not.
locale_name=C.UTF-8
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then locale_name=de_DE.UTF-8; fi
echo "running qvex under LC_ALL=$locale_name on $DISPLAY"

start_qvex LC_ALL=$locale_name

# The name of the active window once it is no longer `$1`.
active_other_than() {
  local id=
  for _ in $(seq 50); do
    id=$(xdotool getactivewindow 2>/dev/null)
    [ -n "$id" ] && [ "$id" != "$1" ] && { xdotool getwindowname "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

main_id=$(wait_window '^Qvex demo v1\.1\.0') || fail "the main window did not open"
xdotool windowactivate --sync "$main_id" 2>/dev/null
sleep 0.5

# Param, Mark: every line selected, OK.
xdotool key alt+p
sleep 0.3
xdotool key m
name=$(active_other_than "$main_id") || fail "Param, Mark opened no window"
[ "$name" = "Message" ] && fail "Param, Mark showed a message instead of the parameter list"
xdotool key ctrl+a
sleep 0.2
xdotool key Return
sleep 0.5
xdotool windowactivate --sync "$main_id" 2>/dev/null

# Fit: Alt+i, f; the fit runs on its worker and ends in a message.
xdotool key alt+i
sleep 0.3
xdotool key f
box=$(wait_window '^Message$' 1200) || fail "no message after the fit"
sleep 0.5
import -window root "$work/qvex_e2e_fit_done.png" || fail "no screenshot"
xdotool windowactivate --sync "$box" 2>/dev/null
xdotool key Return
sleep 0.5
import -window root "$work/qvex_e2e_after_fit.png"

# F3 quits; the state is written back.
xdotool windowactivate --sync "$main_id" 2>/dev/null
xdotool key F3
for _ in $(seq 200); do kill -0 "$qvex_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$qvex_pid" 2>/dev/null; then fail "qvex did not end after F3"; fi
wait "$qvex_pid"
status=$?
[ "$status" -eq 0 ] || fail "qvex ended with status $status"

state=$work/run/qvex.ini
# the parameter values of a state file, one per line
values() { awk '/^parameter [0-9]+ /{ print $2, $3 }' "$1"; }
grep -q '^fit tolerance  1\.000000e-10$' "$state" || fail "the tolerance is not written in the C locale"
grep -q '^parameter 1  ' "$state" || fail "the state lost its parameters"
if grep -q '^parameter [0-9]*  [-0-9.e+]*,' "$state"; then fail "a parameter has a decimal comma"; fi
if diff <(values "$work/original.ini") <(values "$state") >/dev/null; then
  fail "the state file does not hold fitted values"
fi
echo "fitted values written back:"
grep '^parameter ' "$state"
echo "screenshots: $work/qvex_e2e_fit_done.png $work/qvex_e2e_after_fit.png"
echo "PASS"
