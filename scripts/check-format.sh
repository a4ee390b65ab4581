#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it with the project's
# .clang-format; prints the files and the first lines that differ.
#   scripts/check-format.sh [files]    default: every .cpp and .h of src, tests and bench
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(find src tests bench \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
fi
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" 2>/dev/null; then
    bad+=("$f")
  fi
done
if [ ${#bad[@]} -gt 0 ]; then
  for f in "${bad[@]}"; do
    echo "not formatted: $f"
    clang-format "$f" | diff -u "$f" - | head -20 || true
  done
  echo "Run clang-format -i on the files above." >&2
  exit 1
fi
echo "${#files[@]} files formatted"
