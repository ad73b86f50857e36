#!/usr/bin/env bash
# Runs a bundled example as `make run` does, in a fresh copy under the build
# folder, so the example in the source tree is never written: the window when
# a display is there (DISPLAY or WAYLAND_DISPLAY), else a batch fit.
#
#   scripts/run-example.sh BUILD_DIR EXAMPLE_DIR
set -eu
build=$(cd "$1" && pwd)
example=$(cd "$2" && pwd)
name=$(basename "$example")
run=$build/run/$name

rm -rf "$run"
mkdir -p "$build/run"
cp -R "$example" "$run"
cd "$run"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening qvex on a copy of $name in $run (F3 quits; the copy keeps the state, the next make run starts afresh)"
  exec "$build/bin/qvex"
fi
echo "Fitting a copy of $name in $run (qvex-fit --quiet; no display for the window):"
exec "$build/bin/qvex-fit" --quiet
