#!/usr/bin/env bash
# Installs what is missing (set-up asks for root only when there is something to
# install), builds every preset and runs every test, all as the user who runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --all

status=0
bash scripts/check_format.sh || status=1
# The Wine tests run with address randomization off; should the kernel refuse that, this
# says so here, once.
bash scripts/without_aslr.sh true
for preset in host host-asan fuzz windows-x86 windows-x64; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" || status=1
done
exit $status
