#!/usr/bin/env bash
# scripts/without_aslr.sh: the command it runs has address randomization off, gets its
# arguments and exit status through unchanged, and a kernel that refuses the setting (a
# stand-in setarch here) is named once, however deeply the helper is nested.
# Usage: without_aslr_test.sh WITHOUT_ASLR_SH
set -uo pipefail
helper=$1
failures=0 passed=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/without-aslr-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The checks need a start with randomization on, whatever ran this test.
if ((0x$(</proc/self/personality) & 0x0040000)); then
  exec python3 -c 'import ctypes, os, sys; ctypes.CDLL(None).personality(0); os.execvp("bash", ["bash"] + sys.argv[1:])' "$0" "$@"
fi

check() {
  local what=$1
  shift
  if eval "$*"; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    echo "FAIL $what"
    echo "     stdout: $(paste -sd'|' "$scratch/out")"
    echo "     stderr: $(paste -sd'|' "$scratch/err")"
  fi
}
run() { status=0; "$@" >"$scratch/out" 2>"$scratch/err" || status=$?; }
flag_set() { ((0x$(<"$scratch/out") & 0x0040000)); }

mkdir "$scratch/refusing"
cat >"$scratch/refusing/setarch" <<'FAKE'
#!/bin/sh
echo "setarch: failed to set personality to $1: Operation not permitted" >&2
exit 1
FAKE
chmod +x "$scratch/refusing/setarch"
refusing_path=$scratch/refusing:$PATH

if setarch "$(uname -m)" -R true 2>/dev/null; then
  run bash "$helper" bash -c 'cat /proc/self/personality; echo "$LAUNCHER_ASLR" >&2'
  check "the command runs with ADDR_NO_RANDOMIZE, quietly, and is told so" \
    'flag_set && [[ $(<"$scratch/err") == off ]]'

  # Once the setting is in effect, a nested call does not ask the kernel again.
  run setarch "$(uname -m)" -R env PATH="$refusing_path" bash "$helper" cat /proc/self/personality
  check "a call under randomization already off leaves it so and says nothing" \
    'flag_set && [[ ! -s $scratch/err ]]'
else
  run bash "$helper" cat /proc/self/personality
  check "this kernel refuses the setting: said, and the command still runs" \
    '! flag_set && grep -q "^without_aslr: address randomization stays on" "$scratch/err"'
fi

run bash "$helper" bash -c 'printf "%s|" "$@"; exit 7' - "two words" "" '$HOME'
check "arguments and exit status pass through unchanged" \
  '[[ $status == 7 && $(<"$scratch/out") == "two words||\$HOME|" ]]'

run env PATH="$refusing_path" bash "$helper" bash "$helper" bash -c 'echo "$LAUNCHER_ASLR"; exit 3'
check "a refusal is said once, with the kernel's reason, and the command runs" \
  '[[ $status == 3 && $(<"$scratch/out") == refused && $(wc -l <"$scratch/err") == 1 ]] &&
   grep -q "^without_aslr: address randomization stays on.*Operation not permitted" "$scratch/err"'

run bash "$helper"
check "no command is a usage error" '[[ $status == 2 ]] && grep -q usage "$scratch/err"'

echo "without_aslr: $passed passed, $failures failed"
((failures == 0))
