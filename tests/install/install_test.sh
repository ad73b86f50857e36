#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks it as a packager and a
# user would: the tree, stripped programs, the programs run from elsewhere
# (also after the prefix was moved), the desktop files through their
# validators, the MIME type, the manual pages and the bash completion.
#   install_test.sh BUILD_DIR PLUGIN_DIR DATA_DIR PLUGINS_FROM_BIN DATA_FROM_BIN WITH_WINDOW SOURCE_DIR
# PLUGIN_DIR and DATA_DIR are the install folders relative to the prefix; the
# last two are where the programs look for them, relative to bin/.
set -u
build=$1 plugin_dir=$2 data_dir=$3 plugins_from_bin=$4 data_from_bin=$5 with_window=${6:-0}
source_dir=${7:-}
programs=(qvex-fit qvex-interp)
[ "$with_window" = 1 ] && programs+=(qvex)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (scripts/install-deps.sh check)" >&2; exit 1; }; }
need desktop-file-validate; need appstreamcli; need update-mime-database; need groff; need readelf

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --strip >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; exit 1; }

# --- the tree
expected=(
  "${programs[@]/#/bin/}"
  "$data_dir/qvexhelp.hlp"
  "$data_dir/examples/peaks/qvex.ini" "$data_dir/examples/peaks/peaks.dat"
  "$data_dir/examples/decay/README.md" "$data_dir/examples/decay/fitfunc.c"
  "$data_dir/examples/series/README.md"
  share/doc/quorvex/README.md share/doc/quorvex/user-guide.md share/doc/quorvex/LICENSE
  share/man/man1/qvex.1 share/man/man1/qvex-fit.1 share/man/man1/qvex-interp.1
  share/bash-completion/completions/qvex-fit share/bash-completion/completions/qvex-interp
  share/applications/org.quorvex.Quorvex.desktop
  share/metainfo/org.quorvex.Quorvex.metainfo.xml
  share/icons/hicolor/scalable/apps/org.quorvex.Quorvex.svg
  share/icons/hicolor/256x256/apps/org.quorvex.Quorvex.png
  share/mime/packages/org.quorvex.Quorvex.xml
)
for plugin in gaussian9 gaussian5 cauchy9 cauchy5 cauchy1 cubic quadrat decay1 mtpool gaasrho test; do
  expected+=("$plugin_dir/$plugin.so")
done
for f in "${expected[@]}"; do [ -f "$prefix/$f" ] || fail "not installed: $f"; done
[ -x "$prefix/$data_dir/examples/cluster/slurm-array.sh" ] || fail "example scripts lost their mode"
count=$(find "$prefix/$plugin_dir" -type f | wc -l)
[ "$count" -eq 11 ] || fail "$count files in $plugin_dir, expected the 11 plug-ins"
for f in "$prefix"/bin/* "$prefix/$plugin_dir"/*.so; do
  readelf -S "$f" | grep -q '\.symtab' && fail "not stripped: ${f#$prefix/}"
done
grep -q "Copyright (c) .* The Quorvex developers" "$prefix/share/doc/quorvex/LICENSE" ||
  fail "LICENSE lacks the copyright line"
identify_size=$(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/256x256/apps/org.quorvex.Quorvex.png" | tr -s ' ')
[ "$identify_size" = " 0 0 1 0 0 0 1 0" ] || fail "the PNG icon is not 256x256 ($identify_size)"

# the programs look where the files were installed
[ -f "$prefix/bin/$plugins_from_bin/decay1.so" ] || fail "bin/$plugins_from_bin holds no plug-ins"
[ -f "$prefix/bin/$data_from_bin/qvexhelp.hlp" ] || fail "bin/$data_from_bin holds no help file"

# --- a copied prefix still works: everything below runs from the moved tree
moved=$scratch/elsewhere/opt
mkdir -p "$(dirname "$moved")" && cp -a "$prefix" "$moved" && rm -rf "$prefix"
prefix=$moved

# --- the programs, run from a folder of their own
work=$scratch/work
mkdir -p "$work" && cp -r "$prefix/$data_dir/examples/decay" "$work/" && cd "$work/decay" || exit 1
for p in "${programs[@]}"; do
  "$prefix/bin/$p" --version | grep -q "^$p [0-9]" || fail "$p --version"
  "$prefix/bin/$p" --help | grep -q -- "--help" || fail "$p --help"
done
out=$("$prefix/bin/qvex-fit" --vary 2,3 --quiet 2>"$scratch/fit.err") ||
  { cat "$scratch/fit.err" >&2; fail "qvex-fit on the decay example"; }
echo "$out" | grep -q "^iterations [1-9]" || fail "qvex-fit did not iterate: $out"
echo "$out" | grep -Eq "^P2 (9\.9|10\.0)" || fail "qvex-fit did not fit the amplitude: $out"
"$prefix/bin/qvex-interp" --state interp.ini --fitfunc fitfunc.c >/dev/null 2>"$scratch/interp.err" ||
  { cat "$scratch/interp.err" >&2; fail "qvex-interp on the decay example"; }

# the installed window finds its help file in share/quorvex, run from elsewhere
if [ "$with_window" = 1 ] && command -v Xvfb >/dev/null; then
  # (a sanitizer build: Qt's own libraries leave what LeakSanitizer would report)
  LSAN_OPTIONS=suppressions=$source_dir/tests/ui/lsan_qt.supp:print_suppressions=0 \
    bash "$source_dir/tests/ui/help_e2e.sh" "$prefix/bin/qvex" "$source_dir" "$scratch/e2e" \
    >"$scratch/help.log" 2>&1 || { cat "$scratch/help.log" >&2; fail "Help in the installed window"; }
fi

# --- desktop files
desktop-file-validate "$prefix/share/applications/org.quorvex.Quorvex.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.quorvex.Quorvex.metainfo.xml" \
  >"$scratch/as.log" 2>&1 || { cat "$scratch/as.log" >&2; fail "appstreamcli validate"; }
grep -q 'release version="[0-9]' "$prefix/share/metainfo/org.quorvex.Quorvex.metainfo.xml" ||
  fail "metainfo without its release"
mime=$scratch/mime
mkdir -p "$mime/packages" && cp "$prefix/share/mime/packages/org.quorvex.Quorvex.xml" "$mime/packages/"
XDG_DATA_HOME=$scratch XDG_DATA_DIRS=$scratch update-mime-database "$mime" 2>"$scratch/mime.err" || { cat "$scratch/mime.err" >&2; fail "update-mime-database"; }
[ -s "$scratch/mime.err" ] && { cat "$scratch/mime.err" >&2; fail "update-mime-database warned"; }
grep -q "application/x-quorvex-state:\*\.qvex" "$mime/globs" || fail "no glob *.qvex"
grep -q "application/x-quorvex-state" "$mime/magic" || fail "no magic match for state files"

# --- manual pages: they render without a warning and hold their options
for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns on ${page##*/}: $warnings"
done
groff -man -Tascii "$prefix/share/man/man1/qvex-fit.1" 2>/dev/null | sed "s/.\x08//g" | grep -q -- "--objective" ||
  fail "qvex-fit(1) lacks --objective"

# --- bash completion
complete_words() {  # program, then the words of the command line typed so far
  local program=$1
  shift
  bash -c 'source "$1"; program=$2; shift 2; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1));
           fn=$(complete -p "$program" | sed "s/.*-F \([^ ]*\).*/\1/"); "$fn"; echo "${COMPREPLY[*]}"' \
    _ "$prefix/share/bash-completion/completions/$program" "$program" "$@"
}
[ "$(complete_words qvex-fit qvex-fit --obj)" = "--objective" ] || fail "completing --obj"
[ "$(complete_words qvex-fit qvex-fit --objective chi-s)" = "chi-sqrt-y chi-sd-column" ] ||
  fail "completing --objective chi-s: $(complete_words qvex-fit qvex-fit --objective chi-s)"
[ "$(complete_words qvex-fit qvex-fit --method s)" = "simplex simplex+lm" ] || fail "completing --method s"
[ "$(complete_words qvex-fit qvex-fit --results dec)" = "decay.dat" ] || fail "completing a file name"
[ "$(complete_words qvex-interp qvex-interp --st)" = "--state" ] || fail "completing --st"
# a number after --jobs, and after its short form, is not a file name
for jobs in --jobs -j; do
  [ "$(complete_words qvex-fit qvex-fit $jobs dec)" = "" ] || fail "completing after $jobs"
done
[ "$(complete_words qvex-fit qvex-fit --nu)" = "--null" ] || fail "completing --nu"
[ "$(complete_words qvex-fit "$prefix/bin/qvex-fit" --plugin-info gauss)" = "gaussian5.so gaussian9.so" ] ||
  fail "completing a plug-in name: $(complete_words qvex-fit "$prefix/bin/qvex-fit" --plugin-info gauss)"

[ "$failures" -eq 0 ] && echo "install tree checked: $prefix"
exit "$failures"
