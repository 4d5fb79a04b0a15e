#!/usr/bin/env bash
# Shows the launcher at work under Wine: builds it, makes an application folder with a
# sample engine (the end-to-end tests' engine, which records what it receives) and an
# app.nw, opens the shipped 32-bit launcher.exe there and tells what the engine got.
# Uses a Wine prefix of its own in a temporary folder and removes it at the end.
# Usage: scripts/demo.sh [--no-setup]
set -euo pipefail
# All of it under address randomization off, as every Wine start here is.
[[ -n ${LAUNCHER_ASLR:-} ]] || exec bash "$(dirname "$0")/without_aslr.sh" bash "$0" "$@"
cd "$(dirname "$0")/.."
root=$PWD

if [[ "${1:-}" != "--no-setup" ]]; then
  bash scripts/setup.sh --all
fi

echo "== Building the launcher (32-bit, shipped) and the sample engine (64-bit)"
for preset in windows-x86 windows-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done
launcher=$root/build/windows-x86/launcher.exe
engine=$root/build/windows-x64/tests/wine/engine/engine.exe

work=$(mktemp -d "${TMPDIR:-/tmp}/launcher-demo.XXXXXX")
wineserver=$(command -v wineserver)
cleanup() {
  bash "$root/scripts/wine_prefix.sh" remove "$work/prefix.path" "$wineserver" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Making a Wine prefix (about half a minute)"
bash "$root/scripts/wine_prefix.sh" create "$work/prefix.path" /usr/lib/wine/wine64 "$wineserver" </dev/null >/dev/null
WINEPREFIX=$(<"$work/prefix.path")
export WINEPREFIX WINEDEBUG=-all

app="$work/My Application"
mkdir -p "$app"
cp "$launcher" "$engine" "$app/"
echo '{"name": "demo"}' >"$app/app.nw"
echo "== Application folder: $app"
ls -1 "$app" | sed 's/^/     /'

how=$(bash "$root/scripts/i386_support.sh" describe) || how=unknown
case $how in
  native) how="the kernel runs its 32-bit code itself" ;;
  qemu*) how="its 32-bit code runs through $how" ;;
  *) how="nothing found here that runs 32-bit code: see scripts/setup.sh --wine" ;;
esac
echo "== Opening launcher.exe in that folder ($how)"
status=0
(cd "$app" && wine launcher.exe </dev/null >/dev/null 2>&1) || status=$?
# The engine was started without waiting; it ends on its own once it has written its report.
for _ in $(seq 600); do
  [[ -e "$app/engine-report.json.ended" ]] && break
  sleep 1
done

python3 - "$app/engine-report.json" "$status" <<'EOF'
import json, sys
path, status = sys.argv[1], sys.argv[2]
try:
    with open(path) as f:
        report = json.load(f)
except FileNotFoundError:
    print("   the engine did not run (launcher exit status %s)" % status)
    sys.exit(1)
kinds = {1: "a disk file", 2: "a character device", 3: "a pipe"}
def stream(s, name, reads):
    if not s["present"]:
        return "%s: none" % name
    what = kinds.get(s["file_type"], "type %d" % s["file_type"])
    if s["file_type"] == 2 and not s["console"]:
        ok = s.get("read_ok") and s.get("read_bytes") == 0 if reads else s.get("write_ok")
        behaves = ("reads end of file at once" if reads else "takes writes") if ok else "misbehaves"
        what += " that " + behaves + (" (the null device)" if ok else "")
    return "%s: handle %d, %s" % (name, s["handle"], what)
print("== What the engine received")
print("   command line:      %s" % report["command_line"])
print("   working directory: %s" % report["cwd"])
for s, name, reads in zip(report["std"], ("standard input", "standard output", "standard error"),
                          (True, False, False)):
    print("   %-18s %s" % (name + ":", stream(s, name, reads).split(": ", 1)[1]))
extra = [h for h in report["inheritable_handles"] if h not in [s["handle"] for s in report["std"]]]
print("   other inherited handles: %s" % (extra or "none"))
hidden = sum(e.startswith("=") for e in report["environment"])
print("   environment:       %d entries inherited%s" % (
    len(report["environment"]), " (%d of them named with a leading \"=\")" % hidden if hidden else ""))
print("== launcher.exe exit status: %s" % status)
EOF
