#!/bin/bash
# Fits the files named in files.txt with qvex-fit, split over a Slurm job array.
#   sbatch --array=0-15 slurm-array.sh      (16 tasks; one chunk of files each)
# Then, when every task has ended:
#   ./join-tables.sh $(ls tables/part-*.tsv | sort -V) > all.tsv
#SBATCH --job-name=qvex-series
#SBATCH --cpus-per-task=4
#SBATCH --time=01:00:00
#SBATCH --output=logs/qvex-%A_%a.log
set -euo pipefail

LIST=${LIST:-files.txt}             # one data file name a line
STATE=${STATE:-qvex.ini}            # the workspace every file is fitted with
VARY=${VARY:-all}                   # the parameters to vary
TASKS=${SLURM_ARRAY_TASK_COUNT:?run this with sbatch --array}
TASK=${SLURM_ARRAY_TASK_ID:?run this with sbatch --array}

mkdir -p tables logs
# Chunk TASK of TASKS consecutive chunks, so that the joined tables keep the
# order of the list.
# (awk counts a last line without a line end, which wc -l leaves out)
TOTAL=$(awk 'END { print NR }' "$LIST")
SIZE=$(( (TOTAL + TASKS - 1) / TASKS ))
awk -v from=$(( TASK * SIZE + 1 )) -v to=$(( (TASK + 1) * SIZE )) \
    'NR >= from && NR <= to' "$LIST" > "tables/part-$TASK.list"
qvex-fit --quiet --vary "$VARY" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    --data-list "tables/part-$TASK.list" --table "tables/part-$TASK.tsv" "$STATE" || true
# A file that failed has its row in the table; the task itself ends well.
