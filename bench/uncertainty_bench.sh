#!/usr/bin/env bash
# Uncertainties by simulation: how often the 95% covariance (CI), profile (PL)
# and bootstrap (BS) intervals of qvex-fit cover the true value over many data
# sets drawn from a known model with known sigma, and how long the profile and
# the bootstrap take.
#   bench/uncertainty_bench.sh [BUILD_DIR] [DATA_SETS] [JOBS]
# Defaults: build, 1000 data sets, jobs = the number of processors.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
sets=${2:-1000}
jobs=${3:-$(nproc)}
fit="$build/bin/qvex-fit"
[ -x "$fit" ] || { echo "no $fit: build first" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The true curve of a plug-in at the true parameters, through qvex-fit itself.
true_curve() {  # DIR PLUGIN XS PARAMS...
  local dir=$1 plugin=$2 xs=$3
  shift 3
  mkdir -p "$dir"
  python3 -c "import sys; [print(x, 1.0) for x in sys.argv[1:]]" $xs > "$dir/x.dat"
  {
    echo "data file name  x.dat"
    echo "custom dll file name  $plugin"
    local p=1
    for v in "$@"; do echo "parameter $p  $v"; p=$((p + 1)); done
  } > "$dir/true.ini"
  (cd "$dir" && "$fit" --quiet --evaluate --results-tsv curve.tsv true.ini > /dev/null)
}

# One case: data sets y = curve + N(0, sigma), each fitted from the true point
# with the fixed sigma (chi-fixed-sd), 200 bootstrap refits.
run_case() {  # NAME DIR SIGMA VARY TRUE_VALUES(comma) START_STATE_LINES
  local name=$1 dir=$2 sigma=$3 vary=$4 truth=$5 state=$6
  python3 - "$dir" "$sets" "$sigma" <<'PY'
import random, sys
d, n, sigma = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
rows = [l.split() for l in open(d + "/curve.tsv") if l[0] not in "#x"]
curve = [(float(r[0]), float(r[2])) for r in rows]
rng = random.Random(12345)
for k in range(n):
    with open("%s/d%04d.dat" % (d, k), "w") as f:
        for x, y in curve:
            f.write("%.17g %.17g\n" % (x, y + rng.gauss(0.0, sigma)))
PY
  for k in $(seq -f %04g 0 $((sets - 1))); do
    printf '%s\n' "data file name  d$k.dat" "$state" "standard deviation  $sigma" > "$dir/s$k.ini"
  done
  (cd "$dir" && seq -f %04g 0 $((sets - 1)) | xargs -P "$jobs" -I{} sh -c \
    "'$fit' --quiet --vary $vary --objective chi-fixed-sd --method lm --stats --profile \
      --bootstrap 200 --seed {} s{}.ini > r{}.txt 2>/dev/null || true")
  python3 - "$dir" "$sets" "$name" "$vary" "$truth" <<'PY'
import sys
d, n, name, vary, truth = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
params = [int(p) for p in vary.split(",")]
true = dict(zip(params, [float(t) for t in truth.split(",")]))
for p in params:
    hits = {"CI": 0, "PL": 0, "BS": 0}
    seen = {"CI": 0, "PL": 0, "BS": 0}
    for k in range(n):
        try:
            lines = open("%s/r%04d.txt" % (d, k)).read().split("\n")
        except OSError:
            continue
        for kind in hits:
            for l in lines:
                w = l.split()
                if len(w) == 3 and w[0] == "%s%d" % (kind, p):
                    lo, hi = float(w[1]), float(w[2])
                    seen[kind] += 1
                    hits[kind] += lo <= true[p] <= hi
    print("%-28s P%-2d " % (name, p) + "  ".join(
        "%s %5.1f%% (%d)" % (kind, 100.0 * hits[kind] / max(seen[kind], 1), seen[kind])
        for kind in ("CI", "PL", "BS")))
PY
}

echo "Coverage of the 95% intervals over $sets data sets (covered, data sets with the line)"
xs=$(python3 -c "print(' '.join('%g' % (i * 0.1) for i in range(101)))")
true_curve decay decay1.so "$xs" 0 10 2.5
run_case "decay, 101 points, sigma 0.05" decay 0.05 2,3 10,2.5 \
  "custom dll file name  decay1.so
parameter 1  0
parameter 2  10
increment 2  1
parameter 3  2.5
increment 3  0.5
lower limit 3  0.01"

xs=$(python3 -c "print(' '.join('%g' % (i * 0.1) for i in range(-50, 51)))")
true_curve peak gaussian5.so "$xs" 0 0 5 1 0 0 1 0 0 1 0 0 1 0 0 1
gauss_state="custom dll file name  gaussian5.so
parameter 1  0
increment 1  0.1
parameter 2  0
increment 2  0.1
parameter 3  5
increment 3  1
parameter 4  1
increment 4  0.2
lower limit 4  0.01"
for p in $(seq 5 16); do
  gauss_state+=$'\n'"parameter $p  $([ $((p % 3)) = 1 ] && echo 1 || echo 0)"
done
run_case "Gaussian peak, 101 points" peak 0.2 1,2,3,4 0,0,5,1 "$gauss_state"

# Strongly nonlinear: few points that end before the decay does, large noise.
true_curve steep decay1.so "0 0.25 0.5 0.75 1 1.25" 0 10 2.5
run_case "decay, 6 points to x = 1.25, sigma 1" steep 1.0 2,3 10,2.5 \
  "custom dll file name  decay1.so
parameter 1  0
parameter 2  10
increment 2  1
parameter 3  2.5
increment 3  0.5
lower limit 3  0.01"

echo
echo "Speed ($(nproc) processors)"
cp decay/d0000.dat one.dat
printf '%s\n' "data file name  one.dat" "custom dll file name  decay1.so" "residual type  3" \
  "standard deviation  0.05" "parameter 1  0" "parameter 2  10" "increment 2  1" "parameter 3  2.5" \
  "increment 3  0.5" > one.ini
for j in 1 "$jobs"; do
  start=$(date +%s.%N)
  "$fit" --quiet --vary 2,3 --method lm --bootstrap 1000 -j "$j" one.ini > /dev/null
  end=$(date +%s.%N)
  python3 -c "print('1000 bootstrap refits of the decay, --jobs %-3s %.3f s' % ('$j', $end - $start))"
done
python3 - <<'PY'
import math, random
rng = random.Random(7)
centres, amps, widths = [1.5, 3.2, 5.0, 6.6, 8.3], [4.0, 6.0, 5.0, 7.0, 3.0], [0.3, 0.4, 0.35, 0.5, 0.3]
with open("peaks.dat", "w") as f:
    for i in range(10000):
        x = i * 10.0 / 10000
        y = 0.5 + sum(a * math.exp(-((x - c) / w) ** 2) for c, a, w in zip(centres, amps, widths))
        f.write("%.9g %.9g\n" % (x, y + rng.gauss(0.0, 0.05)))
with open("peaks.ini", "w") as f:
    f.write("data file name  peaks.dat\ncustom dll file name  gaussian5.so\nresidual type  3\n"
            "standard deviation  0.05\nfit tolerance  1e-10\nparameter 1  0.5\nincrement 1  0.1\n")
    for k, (c, a, w) in enumerate(zip(centres, amps, widths)):
        for j, (v, inc) in enumerate(((c, 0.1), (a, 0.5), (w, 0.05))):
            p = 2 + 3 * k + j
            f.write("parameter %d  %g\nincrement %d  %g\n" % (p, v, p, inc))
PY
for j in 1 "$jobs"; do
  start=$(date +%s.%N)
  "$fit" --quiet --method lm --profile -j "$j" peaks.ini > peaks.out 2> peaks.err || true
  end=$(date +%s.%N)
  python3 -c "print('profile of 16 parameters, five Gaussians, 10^4 points, --jobs %-3s %.3f s (%d PL lines)' % ('$j', $end - $start, sum(1 for l in open('peaks.out') if l.startswith('PL'))))"
done
