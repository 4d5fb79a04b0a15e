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
    # No Mono or Gecko: the tests need neither, and asking for them only costs time.
    WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64" wineboot -i
    "$wineserver" -w
    # One server for the whole run, so each case does not pay for starting it again.
    "$wineserver" -p </dev/null >/dev/null 2>&1
    # Bring up Wine's background processes now, away from the test's output, which they would hold open.
    "$wine64" cmd /c exit </dev/null >/dev/null 2>&1
    [[ -f $prefix/system.reg ]] || { echo "wineboot made no prefix in $prefix" >&2; exit 1; }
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
