#!/usr/bin/env bash
# Times what running the shipped 32-bit launcher.exe costs on this machine under Wine:
# making a Wine prefix, then opening build/windows-x86/launcher.exe from a shell in a
# folder without an engine, several times. Prints the figures and how 32-bit code runs
# here (natively or through which qemu). It judges nothing.
#
#   bash bench/wine32.sh
#
# Environment:
#   BENCH_STARTS      launcher starts to time (default 5)
#   BENCH_NO_SETUP=1  skip scripts/setup.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# All of it under address randomization off, as every Wine start here is.
[[ -n ${LAUNCHER_ASLR:-} ]] || exec bash "$root/scripts/without_aslr.sh" bash "$0" "$@"
starts=${BENCH_STARTS:-5}
wine64=/usr/lib/wine/wine64
cd "$root"

[[ ${BENCH_NO_SETUP:-} == 1 ]] || bash scripts/setup.sh --wine >/dev/null
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 --target launcher >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/launcher-wine32.XXXXXX")
wineserver=$(command -v wineserver)
trap 'bash scripts/wine_prefix.sh remove "$work/prefix.path" "$wineserver" >/dev/null || true; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

begin=$(seconds)
bash scripts/wine_prefix.sh create "$work/prefix.path" "$wine64" "$wineserver" </dev/null >/dev/null 2>&1
echo "prefix creation: $(elapsed "$begin" "$(seconds)") s"
WINEPREFIX=$(<"$work/prefix.path")
export WINEPREFIX WINEDEBUG=-all

mkdir "$work/empty"
cp build/windows-x86/launcher.exe "$work/empty/"
times=()
for ((i = 1; i <= starts; i++)); do
  begin=$(seconds)
  status=0
  (cd "$work/empty" && wine launcher.exe </dev/null >/dev/null 2>&1) || status=$?
  times+=("$(elapsed "$begin" "$(seconds)")")
  ((status == 0)) || echo "start $i: exit status $status"
done
echo "32-bit launcher.exe starts, no engine found: ${times[*]} s"
echo "32-bit code here: $(bash scripts/i386_support.sh describe); $(wine --version)"
