#!/usr/bin/env bash
# Checks the built launcher.exe: the expected PE format and machine, the graphical
# subsystem, imports from KERNEL32.dll and msvcrt.dll only, no resources, no symbols,
# no test-only switch.
# Usage: check_launcher_exe.sh OBJDUMP FILE FORMAT   (FORMAT: pei-i386 or pei-x86-64)
set -euo pipefail
objdump=$1 file=$2 format=$3
headers=$("$objdump" -p "$file")
fail() { echo "$file: $*" >&2; exit 1; }

grep -q "file format $format\$" <<<"$headers" || fail "not $format: $(grep -m1 'file format' <<<"$headers")"
case $format in
  pei-i386) machine=014c ;;
  pei-x86-64) machine=8664 ;;
  *) fail "unknown format $format" ;;
esac
# objdump prints the COFF machine field as "architecture" flags; read it from the header bytes.
pe_offset=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
actual=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$file" | tr -d ' ')
[[ $actual == "$machine" ]] || fail "machine $actual, expected $machine"

grep -qE '^Subsystem[[:space:]]+00000002' <<<"$headers" || fail "subsystem is not 2 (Windows GUI)"

dlls=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | sort | paste -sd' ')
[[ $dlls == "KERNEL32.dll msvcrt.dll" ]] || fail "imports $dlls"

grep -qE 'Entry 2 0+ 0+ Resource Directory' <<<"$headers" || fail "has a resource directory"
# Whole outputs in strings: grep -q on a pipe could end the writer early, and pipefail then hides a match.
if grep -q '\.rsrc' <<<"$("$objdump" -h "$file")"; then fail "has a .rsrc section"; fi

if grep -q '^\[' <<<"$("$objdump" -t "$file")"; then fail "is not stripped"; fi
# Fault injection exists in test builds only.
if grep -q LAUNCHER_FAULT "$file"; then fail "holds the test-only fault switch"; fi
echo "$file: $format, machine $machine, subsystem 2, imports $dlls, no resources, stripped, $(stat -c %s "$file") bytes"
