# Sourced by the end-to-end tests of the real qvex: checks the tools, starts
# Xvfb (on a display it picks itself) with openbox, so keyboard focus works,
# and offers what every run needs.
#
#   . x_session.sh QVEX SOURCE_DIR OUT_DIR NAME
#
# Sets qvex, src, out and work ($out/NAME, fresh, with a copy of the peaks
# example in $work/run; $out/NAME.classic when QVEX_TEST_VIEW=CLASSIC), exports
# DISPLAY and XDG_CONFIG_HOME ($work/config, holding a copy of the view settings
# of the XDG_CONFIG_HOME given, so the user's own configuration is never read
# or written), and defines fail, start_qvex and
# wait_window. Everything started is killed when the script exits. A missing
# Xvfb skips the test (77); any other missing tool fails it.
qvex=$1
src=$2
out=$3
work=$out/$4
[ "${QVEX_TEST_VIEW:-}" = CLASSIC ] && work=$work.classic

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (scripts/install-deps.sh check installs it)"
  exit 77
fi
for tool in openbox xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (scripts/install-deps.sh check)"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/run"
cp "$src"/examples/peaks/* "$work/run/"
mkdir -p "$work/config/quorvex"
if [ -n "${XDG_CONFIG_HOME:-}" ] && [ -f "$XDG_CONFIG_HOME/quorvex/view.ini" ]; then
  cp "$XDG_CONFIG_HOME/quorvex/view.ini" "$work/config/quorvex/"
fi
export XDG_CONFIG_HOME=$work/config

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

# Starts qvex in $work/run with the environment given as arguments
# (e.g. LC_ALL=de_DE.UTF-8); its output goes to $work/qvex.log.
start_qvex() {
  (cd "$work/run" && exec env "$@" "$qvex") >"$work/qvex.log" 2>&1 &
  qvex_pid=$!
  pids+=($qvex_pid)
}

# Waits for a window whose name matches $1 (for $2 tenths of a second, 200 by
# default) while qvex runs; prints its id.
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
