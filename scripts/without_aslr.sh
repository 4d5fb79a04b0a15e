#!/usr/bin/env bash
# Runs COMMAND with address-space randomization off. Every process it starts inherits the
# setting, so this is how the tests, the demo and the benchmarks start Wine.
#
# Why: Debian 12's wine64 has no preloader. Its loader is a program linked at 0x7d000000,
# and the kernel starts its heap at a random place up to 1 GiB above that; now and then
# the heap covers 0x7ffe0000, where Wine must map the shared user data page, and that Wine
# process dies ("failed to map the shared user data") before any Windows code runs.
# Without randomization the heap starts just above the loader, every time. Windows
# programs keep the layout that Wine gives them.
#
# Where the kernel refuses the setting, it says so once (calls nested under this one stay
# quiet) and runs COMMAND as it is. COMMAND finds LAUNCHER_ASLR set to "off" or
# "refused", by which a script can tell that it already runs under this.
#
# Usage: without_aslr.sh COMMAND [ARGUMENT...]
set -euo pipefail
readonly addr_no_randomize=0x0040000

(($# > 0)) || { echo "usage: $0 COMMAND [ARGUMENT...]" >&2; exit 2; }

[[ ${LAUNCHER_ASLR:-} == refused ]] && exec "$@"
export LAUNCHER_ASLR=off
personality=$(cat /proc/self/personality 2>/dev/null) || personality=0
((0x$personality & addr_no_randomize)) && exec "$@"
arch=$(uname -m)
refusal=$(setarch "$arch" -R true 2>&1) && exec setarch "$arch" -R "$@"
echo "without_aslr: address randomization stays on, the kernel refused to turn it off" \
  "(${refusal:-setarch failed}); a Wine process may now and then fail to start" >&2
export LAUNCHER_ASLR=refused
exec "$@"
