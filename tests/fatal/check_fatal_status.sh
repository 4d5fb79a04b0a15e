#!/usr/bin/env bash
# Runs the fault-injecting launcher under Wine and checks the exit status and the
# report on the standard error handle for each injected fault.
# Usage: check_fatal_status.sh WINE LAUNCHER_FAULTS_EXE PREFIX_FILE
#   PREFIX_FILE holds the path of the Wine prefix that the test run made.
set -uo pipefail
wine=$1 exe=$(realpath "$2")
WINEPREFIX=$(<"$3") || exit 1
export WINEPREFIX

# Say which build runs, and for a 32-bit one how its code runs here.
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$exe" | tr -d ' ')
case $machine in
  014c)
    how=$(bash "$(dirname "$0")/../../scripts/i386_support.sh" describe 2>/dev/null)
    [[ $how == native ]] && how=natively || how="through ${how:-unknown}"
    echo "fatal status: $exe (PE32, 32-bit x86; its code runs $how)" ;;
  8664) echo "fatal status: $exe (PE32+, x86-64)" ;;
  *) echo "fatal status: $exe (PE machine 0x$machine)" ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/launcher.exe"
cd "$work" || exit 1

# Wine's errors stay on: they share standard error with the launcher's report, which is
# what remains once their lines are taken out, and they are shown when a case fails.
export WINEDEBUG=-all,err+all
wine_line='^([0-9a-f]{4}:)?(err|fixme|warn|trace):'

status=0
# fault | exit status | standard error
while IFS='|' read -r fault expected_status expected_report; do
  LAUNCHER_FAULT=$fault "$wine" launcher.exe 2>stderr.txt
  actual_status=$?
  actual_report=$(tr -d '\r' <stderr.txt | grep -Ev "$wine_line")
  if [[ $actual_status != "$expected_status" || $actual_report != "$expected_report" ]]; then
    echo "FAIL fault '$fault': status $actual_status, stderr '$actual_report';" \
         "expected $expected_status, '$expected_report'"
    grep -E "$wine_line" stderr.txt | sed 's/^/     Wine: /'
    status=1
  else
    echo "ok   fault '$fault': status $actual_status, stderr '$actual_report'"
  fi
done <<'CASES'
|0|
0|2|launcher: fatal: out of memory
2|2|launcher: fatal: out of memory
0!|3|
CASES
exit $status
