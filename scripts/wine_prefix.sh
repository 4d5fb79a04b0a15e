#!/usr/bin/env bash
# A Wine prefix for one test run or demo: made in a fresh temporary folder, its path
# kept in FILE for the users, and killed and removed at the end. ~/.wine is never used.
# Usage: wine_prefix.sh create FILE WINE64 WINESERVER
#        wine_prefix.sh remove FILE WINESERVER
# Callers run it under scripts/without_aslr.sh, as every Wine start of this project is.
set -euo pipefail
action=$1 file=$2
# Wine's errors only, so that a failed start says why.
export WINEDEBUG=-all,err+all

case $action in
  create)
    wine64=$3 wineserver=$4
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/launcher-wine.XXXXXX")
    echo "$prefix" >"$file"
    export WINEPREFIX=$prefix
    # What Wine says goes to a log, shown when a step fails: a new prefix brings many
    # errors that do no harm. A file, not the test's output, which Wine's background
    # processes would hold open.
    log=$(mktemp "${TMPDIR:-/tmp}/launcher-wineboot.XXXXXX")
    trap 'rm -f "$log"' EXIT
    fail() { cat "$log" >&2; echo "$*" >&2; exit 1; }
    step() { "$@" </dev/null >>"$log" 2>&1 || fail "failed: $*"; }
    # No Mono or Gecko: the tests need neither, and asking for them only costs time.
    step env WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64" wineboot -i
    step "$wineserver" -w
    # One server for the whole run, so each case does not pay for starting it again.
    step "$wineserver" -p
    # Bring up Wine's background processes now, away from the cases.
    step "$wine64" cmd /c exit
    [[ -f $prefix/system.reg ]] || fail "wineboot made no prefix in $prefix"
    echo "Wine prefix ready: $prefix"
    ;;
  remove)
    wineserver=$3
    [[ -f $file ]] || { echo "no prefix recorded in $file"; exit 0; }
    prefix=$(<"$file")
    # Only ever a folder this script made.
    [[ $prefix == */launcher-wine.* && -d $prefix ]] || { echo "not a test prefix: $prefix" >&2; exit 1; }
    WINEPREFIX=$prefix "$wineserver" -k || true
    WINEPREFIX=$prefix "$wineserver" -w || true
    rm -rf "$prefix" "$file"
    echo "Wine prefix removed: $prefix"
    ;;
  *)
    echo "usage: $0 create|remove FILE ..." >&2
    exit 2
    ;;
esac
