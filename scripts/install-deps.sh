#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
#   scripts/install-deps.sh          what building and running need (make run, make install)
#   scripts/install-deps.sh check    and the test tools as well (make test, make check)
# Quick and quiet when everything is present. Not root: prints the command instead.
set -eu

packages=(
  build-essential   # g++ 12, make
  cmake             # 3.25
  ninja-build       # the build tool
  qt6-base-dev      # Qt 6 Widgets, for the window
)
if [ "${1:-}" = "check" ]; then
  packages+=(
    libgtest-dev        # GoogleTest
    libgmock-dev        # GoogleMock
    libbenchmark-dev    # Google Benchmark
    clang               # libFuzzer targets
    libclang-rt-14-dev  # clang's sanitizer and fuzzer runtime
    xvfb                # the window's end-to-end test runs on a virtual display
    openbox             # a window manager there, so keyboard focus works
    xdotool             # drives the window as a user would
    imagemagick         # screenshots of that display
    gnuplot-nox         # runs the script qvex-fit --gnuplot writes
    desktop-file-utils  # desktop-file-validate, for the desktop entry
    appstream           # appstreamcli validate, for the metainfo
    shared-mime-info    # update-mime-database, for the state file type
    groff-base          # renders the manual pages in their test
  )
elif [ -n "${1:-}" ]; then
  echo "usage: $0 [check]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=sudo
  else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with:  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
