#!/usr/bin/env bash
# The C and C++ files of the tree follow .clang-format: lists every file that
# clang-format would change. Skipped (77) where clang-format or git is missing.
set -u
root=$1
command -v clang-format >/dev/null 2>&1 || { echo "clang-format not found"; exit 77; }
command -v git >/dev/null 2>&1 || { echo "git not found"; exit 77; }
cd "$root" || exit 1
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout"; exit 77; }
status=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file (clang-format -i $file)"
    status=1
  fi
done < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
         grep -v -E '^(fuzz/corpus|tests/data|examples)/')
exit $status
