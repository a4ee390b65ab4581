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
# One clang-format for all files: it names each place that differs.
if report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
  echo "${#files[@]} files formatted"
  exit 0
fi
mapfile -t bad < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$report" |
                   cut -d: -f1 | sort -u)
if [ ${#bad[@]} -eq 0 ]; then
  echo "$report" >&2 # clang-format failed for another reason
  exit 1
fi
for f in "${bad[@]}"; do
  echo "not formatted: $f"
  clang-format "$f" | diff -u "$f" - | head -20 || true
done
echo "Run clang-format -i on the files above." >&2
exit 1
