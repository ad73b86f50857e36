#!/usr/bin/env bash
# Many data files through qvex-fit: separate processes against one run, in turn
# and in worker processes. Prints the three times and the two ratios.
#   bench/series_bench.sh [BUILD_DIR] [FILES] [POINTS] [JOBS]
# Defaults: build, 1000 files of 10^4 points, jobs = the number of processors.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
files=${2:-1000}
points=${3:-10000}
jobs=${4:-$(nproc)}
fit="$build/bin/qvex-fit"
[ -x "$fit" ] || { echo "no $fit: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# decay1 (P2 exp(-(x - P1) / P3)) with a decay constant that changes from file to
# file and a little deterministic noise.
awk -v files="$files" -v points="$points" 'BEGIN {
  for (f = 0; f < files; ++f) {
    name = sprintf("d%04d.dat", f); print name > "list.txt"
    a = 10 - f % 7 * 0.3; c = 2 + f % 11 * 0.1; seed = f * 7919 + 1
    for (i = 0; i < points; ++i) {
      seed = (seed * 1103515245 + 12345) % 2147483648
      x = i * 10 / points
      printf "%.6g %.6g\n", x, a * exp(-x / c) + (seed / 2147483648 - 0.5) * 0.02 > name
    }
    close(name)
  }
}'
cat > qvex.ini <<'STATE'
custom dll file name  decay1.so
residual type  0
fit tolerance  1e-8
parameter 1  0
increment 1  0.1
parameter 2  8
increment 2  1
parameter 3  1.5
increment 3  0.5
STATE

now() { date +%s.%N; }
t0=$(now)
while read -r f; do "$fit" --quiet --vary 2,3 --data "$f" > /dev/null || true; done < list.txt
t1=$(now)
"$fit" --quiet --vary 2,3 --jobs 1 --data-list list.txt > in_turn.tsv || true
t2=$(now)
"$fit" --quiet --vary 2,3 --jobs "$jobs" --data-list list.txt > parallel.tsv || true
t3=$(now)
cmp -s in_turn.tsv parallel.tsv || { echo "the tables of --jobs 1 and --jobs $jobs differ" >&2; exit 1; }

awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v files="$files" -v points="$points" -v jobs="$jobs" 'BEGIN {
  separate = b - a; one = c - b; parallel = d - c
  printf "%d files of %d points, decay1 (varying P2 and P3)\n", files, points
  printf "  separate processes   %8.2f s\n", separate
  printf "  --jobs 1             %8.2f s   %.2fx faster than separate processes (target >= 1.5)\n", one, separate / one
  printf "  --jobs %-4d          %8.2f s   %.2fx faster than --jobs 1 (target >= %.1f = 0.7 x %d)\n", jobs, parallel, one / parallel, 0.7 * jobs, jobs
}'
