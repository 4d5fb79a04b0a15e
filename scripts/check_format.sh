#!/usr/bin/env bash
# Fails when a C++ source differs from the layout that .clang-format declares, and says
# which command mends it.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  mapfile -t files < <(find launcher tests bench -name '*.cpp' -o -name '*.h' | sort)
fi

drifting=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || drifting+=("$file")
done
if ((${#drifting[@]})); then
  echo "format: ${#drifting[@]} of ${#files[@]} files differ from .clang-format: ${drifting[*]}" >&2
  echo "format: mend with: clang-format -i ${drifting[*]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files match .clang-format"
