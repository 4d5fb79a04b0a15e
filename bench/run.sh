#!/usr/bin/env bash
# Times how long each of these takes, under wine64, from its start until it has exited,
# each starting the same engine.exe that exits at once:
#   A  launcher.exe (the x86_64 build)
#   B  floor.exe: one CreateProcessW with fixed values, the least a launcher can do
#   C  a batch file with cmd's start, run as Explorer runs one: cmd.exe /c "launch.bat",
#      in a new console
# and prints the figures with the shipped (i686) sizes and imports. It judges nothing.
#
#   bash bench/run.sh
#
# Environment:
#   BENCH_ROUNDS      timed rounds of A B C (default 50)
#   BENCH_WARMUP      untimed rounds before them (default 5)
#   BENCH_WINEPREFIX  an existing 64-bit prefix to use instead of a new temporary one
#                     (saves making one); nothing else should run in it meanwhile
#   BENCH_NO_SETUP=1  skip scripts/setup.sh
#   BENCH_RAW=1       also print each timed start
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# All of it under address randomization off, as every Wine start here is.
[[ -n ${LAUNCHER_ASLR:-} ]] || exec bash "$root/scripts/without_aslr.sh" bash "$0" "$@"
rounds=${BENCH_ROUNDS:-50}
warm_up=${BENCH_WARMUP:-5}
wine64=/usr/lib/wine/wine64

work=$(mktemp -d /tmp/launcher-bench.XXXXXX)
prefix=
own_prefix=0
started_server=0
folder=

cleanup() {
  if ((started_server)); then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  fi
  [[ -n $folder ]] && rm -rf "$folder"
  ((own_prefix)) && rm -rf "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT

# Shows a step's output only when it fails, so that standard output holds the figures alone.
quietly() {
  if ! "$@" >"$work/step.log" 2>&1; then
    cat "$work/step.log" >&2
    echo "bench: failed: $*" >&2
    exit 1
  fi
}

[[ ${BENCH_NO_SETUP:-} == 1 ]] || quietly bash "$root/scripts/setup.sh" --all

cd "$root"
quietly cmake --preset windows-x64
quietly cmake --build --preset windows-x64 --target launcher bench_engine bench_floor bench_timer
quietly cmake --preset windows-x86
quietly cmake --build --preset windows-x86 --target launcher bench_floor

export WINEDEBUG=-all
# No display: the run is the same on a desktop and on a headless machine.
unset DISPLAY WAYLAND_DISPLAY
if [[ -n ${BENCH_WINEPREFIX:-} ]]; then
  prefix=$BENCH_WINEPREFIX
  [[ -d $prefix/drive_c ]] || { echo "bench: $prefix is no Wine prefix" >&2; exit 1; }
else
  prefix=$work/prefix
  own_prefix=1
  # Without the .NET and HTML engine installers, which would only ask for a download.
  quietly env WINEPREFIX="$prefix" WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64" wineboot -i
  # Its server would linger for a few seconds without being persistent: let it end first.
  WINEPREFIX=$prefix wineserver -w
fi
export WINEPREFIX=$prefix

# One server for the whole run, so no start pays for bringing one up. Status 2: one is
# already running for this prefix, which is left as it is.
server_status=0
WINEPREFIX=$prefix wineserver -p || server_status=$?
case $server_status in
  0) started_server=1 ;;
  2) ;;
  *) echo "bench: wineserver -p failed: $server_status" >&2; exit 1 ;;
esac

# All subjects side by side with the engine, as in a shipped application folder.
name=launcher-bench-$$
folder=$prefix/drive_c/$name
mkdir -p "$folder"
cp build/windows-x64/launcher.exe build/windows-x64/bench/{floor,engine,timer}.exe "$folder/"
printf '@start "" engine.exe app.nw\r\n' >"$folder/launch.bat"
: >"$folder/app.nw"

win_folder="C:\\$name"
"$wine64" "$folder/timer.exe" "$win_folder" "$rounds" "$warm_up" \
  "A=\"$win_folder\\launcher.exe\"" \
  "B=\"$win_folder\\floor.exe\"" \
  "C=C:\\windows\\system32\\cmd.exe /c \"$win_folder\\launch.bat\"" \
  >"$work/samples.txt"

x86=build/windows-x86
imports=$(i686-w64-mingw32-objdump -p "$x86/launcher.exe" | awk '/DLL Name:/ { printf "%s%s", sep, $3; sep = " " }')
[[ ${BENCH_RAW:-} == 1 ]] && cat "$work/samples.txt"

python3 - "$work/samples.txt" <<EOF
import statistics, sys
from collections import Counter, defaultdict

times = defaultdict(dict)       # subject -> round -> ms
processes = defaultdict(Counter)
exits = defaultdict(Counter)
for line in open(sys.argv[1]):
    word, rnd, subject, us, exit_code, count = line.split()
    times[subject][int(rnd)] = float(us) / 1000
    processes[subject][count] += 1
    exits[subject][exit_code] += 1

def tally(counter):
    return ", ".join(f"{value} ({n}x)" for value, n in counter.most_common())

def ratio(top, bottom):
    rounds = sorted(set(times[top]) & set(times[bottom]))
    return statistics.median(times[top][r] / times[bottom][r] for r in rounds)

labels = {"A": "launcher.exe", "B": "floor.exe", "C": 'cmd.exe /c "launch.bat"'}
print("bench: $("$wine64" --version) (wine64), x86_64 builds, $rounds rounds A B C after $warm_up warm-up rounds, $(nproc) cores")
print("bench: C runs launch.bat, one line: @start \"\" engine.exe app.nw; processes per start count the subject and all it started")
for subject in "ABC":
    ms = list(times[subject].values())
    print(f"{subject} {labels[subject]}: min {min(ms):.2f} ms, median {statistics.median(ms):.2f} ms, "
          f"max {max(ms):.2f} ms; processes per start {tally(processes[subject])}; "
          f"exit status {tally(exits[subject])}")
print(f"A/B median of per-round ratios: {ratio('A', 'B'):.3f}")
print(f"A/C median of per-round ratios: {ratio('A', 'C'):.3f}")
difference = statistics.median(times["A"][r] - times["B"][r] for r in times["A"] if r in times["B"])
print(f"A-B median of per-round differences: {difference:.2f} ms")
EOF

for exe in "$x86/launcher.exe" "$x86/bench/floor.exe"; do
  echo "size $exe: $(stat -c %s "$exe") bytes"
done
echo "imports of $x86/launcher.exe: $imports"
