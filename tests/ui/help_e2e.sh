#!/usr/bin/env bash
# The Help command in the real qvex under Xvfb with openbox, driven by the
# keyboard: Alt+H opens "Select Help Item", Down selects the second topic, Tab
# and Enter open its first sub-topic in the Information window; Return closes
# it and F3 quits. Screenshots of the chooser and of the text stay in the
# build folder.
#
#   help_e2e.sh QVEX SOURCE_DIR OUT_DIR
set -u
. "$(dirname "$0")/x_session.sh" "$@" help-e2e

# The help file is found beside the program, not in the workspace folder.
start_qvex


main_id=$(wait_window '^Qvex demo v1\.1\.0') || fail "the main window did not open"
xdotool windowactivate --sync "$main_id" 2>/dev/null
sleep 0.5

xdotool key alt+h
chooser=$(wait_window '^Select Help Item$') || fail "Help opened no chooser"
xdotool windowactivate --sync "$chooser" 2>/dev/null
sleep 0.3
xdotool key Down        # the second topic: File menu
sleep 0.3
import -window root "$work/qvex_help_chooser.png" || fail "no screenshot"
xdotool key Tab Down Up Return   # its first sub-topic
info=$(wait_window '^Information$') || fail "choosing a sub-topic showed no Information window"
sleep 0.5
import -window root "$work/qvex_help_text.png" || fail "no screenshot"
xdotool windowactivate --sync "$info" 2>/dev/null
xdotool key Return
sleep 0.5
xdotool search --onlyvisible --name '^Information$' >/dev/null 2>&1 && fail "OK did not close the text"

xdotool windowactivate --sync "$main_id" 2>/dev/null
xdotool key F3
for _ in $(seq 200); do kill -0 "$qvex_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$qvex_pid" 2>/dev/null && fail "qvex did not end after F3"
wait "$qvex_pid" || fail "qvex ended with status $?"
echo "screenshots: $work/qvex_help_chooser.png $work/qvex_help_text.png"
echo "PASS"
