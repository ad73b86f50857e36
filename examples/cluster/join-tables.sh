#!/bin/sh
# Joins qvex-fit tables: the header line of the first, then the rows of all of them.
#   ./join-tables.sh part-*.tsv > all.tsv
set -eu
[ $# -gt 0 ] || { echo "usage: $0 TABLE..." >&2; exit 2; }
head -n 1 "$1"
for t in "$@"; do tail -n +2 "$t"; done
