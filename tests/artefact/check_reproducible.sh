#!/usr/bin/env bash
# Builds launcher.exe again from a copy of the sources in another folder and checks that
# the result is byte for byte the file under test: a packager rebuilding a commit must be
# able to match it.
# Usage: check_reproducible.sh SOURCE_DIR PRESET FILE
set -euo pipefail
source_dir=$1 preset=$2 file=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/launcher-rebuild.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/elsewhere/src
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && xargs -0 cp --parents -t "$copy")
else
  (cd "$source_dir" && tar --exclude=./build -cf - .) | (cd "$copy" && tar -xf -)
fi

(cd "$copy" && cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null &&
  cmake --build --preset "$preset" --target launcher >/dev/null)
rebuilt=$copy/build/$preset/launcher.exe
if ! cmp "$file" "$rebuilt"; then
  echo "$file: a build in $copy differs at $(cmp -l "$file" "$rebuilt" | wc -l) bytes" >&2
  exit 1
fi
echo "$file: rebuilt in another folder, byte for byte the same ($(stat -c %s "$file") bytes)"
