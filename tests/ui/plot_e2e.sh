#!/usr/bin/env bash
# The plot in the real qvex under Xvfb with openbox, used with the mouse as a
# user does: on a copy of the peaks example, mark every parameter and fit; hold
# button 1 over the plot and read the values in the title; drag a box with
# button 2 over the middle peak, Fit, Exclude Region, and fit around it; Box
# Zoom into the box drawn again and Undo Zoom. Screenshots stay in the work folder under the build folder.
#
#   plot_e2e.sh QVEX SOURCE_DIR OUT_DIR
set -u
. "$(dirname "$0")/x_session.sh" "$@" plot_e2e

start_qvex


main_id=$(wait_window '^Qvex demo v1\.1\.0') || fail "the main window did not open"
xdotool windowsize --sync "$main_id" 900 600 2>/dev/null
xdotool windowactivate --sync "$main_id" 2>/dev/null
sleep 0.5

# Marks every parameter and fits; waits for "fit done" and dismisses it.
mark_and_fit() {
  xdotool windowactivate --sync "$main_id" 2>/dev/null
  xdotool key alt+p
  sleep 0.3
  xdotool key m
  sleep 0.5
  xdotool key ctrl+a
  sleep 0.2
  xdotool key Return
  sleep 0.5
  xdotool windowactivate --sync "$main_id" 2>/dev/null
  xdotool key alt+i
  sleep 0.3
  xdotool key f
  local box
  box=$(wait_window '^Message$' 1200) || fail "no message after the fit"
  sleep 0.3
  xdotool windowactivate --sync "$box" 2>/dev/null
  xdotool key Return
  sleep 0.7
  xdotool windowactivate --sync "$main_id" 2>/dev/null
  sleep 0.3
}

mark_and_fit
import -window root "$work/plot_e2e_fit.png" || fail "no screenshot"

# Positions inside the window's client area, relative to the frame.
xdotool mousemove --window "$main_id" 450 300
sleep 0.2
xdotool mousedown 1
sleep 0.3
xdotool mousemove --window "$main_id" 460 310
sleep 0.3
title=$(xdotool getwindowname "$main_id")
xdotool mouseup 1
echo "title with button 1 held: '$title'"
case "$title" in
  "Qvex demo"*) fail "holding button 1 left the title as it was" ;;
  [-0-9]*) ;;
  *) fail "the readout is not numbers: '$title'" ;;
esac
[ "$(echo "$title" | wc -w)" -eq 4 ] || fail "the readout after a fit has not four numbers: '$title'"

# The box over the middle of the plot (the third of the five peaks), then Exclude Region.
xdotool mousemove --window "$main_id" 370 60
xdotool mousedown 3
for x in 400 440 480 520; do xdotool mousemove --window "$main_id" $x 560; sleep 0.1; done
xdotool mouseup 3
sleep 0.3
import -window root "$work/plot_e2e_box.png"
xdotool key alt+i
sleep 0.3
xdotool key e
sleep 0.5
grep -q . "$work/run/qvex.ini" || fail "the state file is gone"
mark_and_fit
import -window root "$work/plot_e2e_excluded_fit.png" || fail "no screenshot"

# Box Zoom into a new box, then Undo Zoom (Scale menu: Alt+s).
xdotool mousemove --window "$main_id" 100 100
xdotool mousedown 3
xdotool mousemove --window "$main_id" 300 400
sleep 0.1
xdotool mouseup 3
sleep 0.3
xdotool key alt+s
sleep 0.3
xdotool key b
sleep 0.7
import -window root "$work/plot_e2e_zoomed.png"
xdotool key alt+s
sleep 0.3
xdotool key u
sleep 0.7

xdotool key F3
for _ in $(seq 200); do kill -0 "$qvex_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$qvex_pid" 2>/dev/null && fail "qvex did not end after F3"
wait "$qvex_pid"
status=$?
[ "$status" -eq 0 ] || fail "qvex ended with status $status"
grep -q '^exclude zone 0 ' "$work/run/qvex.ini" || fail "the exclude region was not kept in the state"
echo "regions written back:"
grep 'zone' "$work/run/qvex.ini"
echo "screenshots: $work/plot_e2e_fit.png $work/plot_e2e_box.png $work/plot_e2e_excluded_fit.png $work/plot_e2e_zoomed.png"
echo "PASS"
