#!/usr/bin/env bash
# Every C++ file of the project is as clang-format lays it out under the
# project's .clang-format; the differences are shown.
#
#   check_format.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null ||
  find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if clang-format --dry-run -Werror "${files[@]}" 2>/dev/null; then
  echo "${#files[@]} files as clang-format lays them out"
  exit 0
fi
for file in "${files[@]}"; do
  clang-format "$file" | diff -u --label "$file" --label "as clang-format lays it out" "$file" - || true
done
exit 1
