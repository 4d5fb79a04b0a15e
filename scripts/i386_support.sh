#!/usr/bin/env bash
# Tells how this machine runs 32-bit x86 Linux programs, Wine's 32-bit side among them.
# Uses the 32-bit dynamic loader that wine32 brings (libc6:i386) as the program to run.
#
# Usage: i386_support.sh native    exit 0 when the kernel runs 32-bit x86 code itself
#        i386_support.sh emulator  print the version of the qemu that binfmt_misc hands
#                                  32-bit programs to; exit 1 when none does
#        i386_support.sh describe  print "qemu VERSION" (emulated, whatever the kernel
#                                  could do), "native" or "none"
# Exit status 2: no 32-bit loader installed, so nothing can be told.
set -euo pipefail

loader=${I386_LOADER:-/lib/ld-linux.so.2}
[[ -e $loader ]] || { echo "i386_support: no 32-bit loader at $loader (is wine32 installed?)" >&2; exit 2; }

kernel_runs_i386() {
  # A copy of the loader with one padding byte of its ELF identification set. The kernel
  # ignores that byte; binfmt_misc's i386 entries match on it, so no registered emulator
  # can take the copy over: it runs only where the kernel runs it.
  local scratch status=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/i386-probe.XXXXXX")
  cp "$(readlink -f "$loader")" "$scratch/probe"
  printf '\001' | dd of="$scratch/probe" bs=1 seek=15 conv=notrunc status=none
  chmod +x "$scratch/probe"
  "$scratch/probe" --version >/dev/null 2>&1 || status=$?
  rm -rf "$scratch"
  return "$status"
}

emulator_version() {
  # qemu-user answers QEMU_VERSION with its version before it runs anything; a program
  # that the kernel runs itself just ignores the variable.
  local answer
  answer=$(QEMU_VERSION=1 "$loader" --version 2>/dev/null | head -n1) || true
  [[ $answer =~ ^qemu-i386(-static)?\ version\ ([0-9][0-9.]*) ]] || return 1
  echo "${BASH_REMATCH[2]}"
}

case ${1:-} in
  native) kernel_runs_i386 ;;
  emulator) emulator_version ;;
  describe)
    if version=$(emulator_version); then
      echo "qemu $version"
    elif kernel_runs_i386; then
      echo native
    else
      echo none
    fi
    ;;
  *)
    echo "usage: $0 native|emulator|describe" >&2
    exit 2
    ;;
esac
