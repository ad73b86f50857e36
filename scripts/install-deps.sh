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
  pybind11-dev      # the Python module (import quorvex); skipped when missing
  python3-dev       # Python's headers, for that module
  python3-numpy     # the module's arrays in and out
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
    locales             # the window test runs under a German locale
    python3-pytest      # the Python module's tests
    python3-matplotlib  # quorvex.plot, in those tests
    python3-distributed # the Dask example, in those tests
  )
elif [ -n "${1:-}" ]; then
  echo "usage: $0 [check]" >&2
  exit 2
fi

# The German locale the window's end-to-end test runs under (it writes 0,5 for
# a half, which the program must not do in its files); for the tests only.
ensure_locale() {
  [ "${1:-}" = "check" ] || return 0
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  command -v localedef >/dev/null 2>&1 || return 0  # comes with the locales package
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  ensure_locale "${1:-}"
  exit 0
fi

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
ensure_locale "${1:-}"
