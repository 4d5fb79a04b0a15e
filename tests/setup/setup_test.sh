#!/usr/bin/env bash
# scripts/setup.sh's decisions on a fake machine: its package database, apt, the kernel's
# answer to a 32-bit program, binfmt_misc and the apt sources are stand-ins kept in a
# scratch folder, so nothing on this machine is read or changed.
# Usage: setup_test.sh SETUP_SH
set -uo pipefail
setup=$1
failures=0 passed=0

base_packages="cmake ninja-build g++ clang-format g++-mingw-w64-i686 g++-mingw-w64-x86-64
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 libgtest-dev unicode-data wine wine64
  clang libclang-rt-14-dev"

# Runs setup.sh's main with MODE in a fake machine described by the FAKE_* variables:
#   FAKE_NATIVE=1     the kernel runs 32-bit x86 programs itself
#   FAKE_ROOT, FAKE_SUDO, FAKE_BACKPORTS (reachable)   each 1 or 0
#   FAKE_INSTALLED    "package=version ..." besides the base packages
#   FAKE_ENTRY        version of the qemu behind an i386 binfmt entry, if any
#   FAKE_ENTRY_STATE  enabled (the default) or disabled
#   FAKE_SOURCES      deb822 or one-line: how the apt sources are written
# and leaves in $machine: calls (apt and sudo), out, err, status, binfmt/, apt/.
fake_run() {
  local mode=$1
  machine=$(mktemp -d "${TMPDIR:-/tmp}/setup-test.XXXXXX")
  mkdir -p "$machine/apt/sources.list.d" "$machine/binfmt"
  echo 'VERSION_CODENAME=bookworm' >"$machine/os-release"
  : >"$machine/calls"
  for package in $base_packages ${FAKE_INSTALLED:-}; do
    [[ $package == *=* ]] || package+="=1"
    echo "${package%%=*} ${package#*=}" >>"$machine/installed"
  done
  if [[ ${FAKE_SOURCES:-deb822} == deb822 ]]; then
    cat >"$machine/apt/sources.list.d/debian.sources" <<'EOF'
Types: deb
# a comment line inside the stanza
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.invalid/debian-security
Suites: bookworm-security
Components: main
EOF
  else
    cat >"$machine/apt/sources.list" <<'EOF'
# deb http://old.invalid/debian bookworm-backports main
deb-src http://src.invalid/debian bookworm main
deb [arch=amd64 signed-by=/etc/keys/debian.gpg] http://mirror.invalid/debian bookworm main contrib
deb http://mirror.invalid/debian-security bookworm-security main
EOF
  fi
  : >"$machine/binfmt/register"
  echo enabled >"$machine/binfmt/status"
  if [[ -n ${FAKE_ENTRY:-} ]]; then
    printf '%s\ninterpreter /usr/bin/qemu-i386-static\nflags: F\noffset 0\nmagic %s\nmask %s\n' \
      "${FAKE_ENTRY_STATE:-enabled}" 7f454c4601010100000000000000000002000300 fffffffffffefe00fffffffffffffffffeffffff \
      >"$machine/binfmt/qemu-i386"
    echo "$FAKE_ENTRY" >"$machine/entry-version"
  fi

  (
    export SETUP_APT_DIR=$machine/apt SETUP_BINFMT_DIR=$machine/binfmt SETUP_OS_RELEASE=$machine/os-release
    # shellcheck source=/dev/null
    source "$setup"
    installed_version() { awk -v p="$1" '$1 == p { v = $2 } END { if (v != "") print v }' "$machine/installed"; }
    kernel_runs_i386() { [[ ${FAKE_NATIVE:-0} == 1 ]]; }
    installed_qemu_version() { installed_version qemu-user-static | sed 's/^1://; s/[+~].*//'; }
    i386_emulator_version() {
      # The kernel: a registration written takes effect, a removed entry is gone.
      if grep -q ":/usr/bin/qemu-i386-static:F$" "$machine/binfmt/register"; then
        installed_qemu_version
      elif [[ -f $machine/binfmt/qemu-i386 && $(head -n1 "$machine/binfmt/qemu-i386") == enabled ]]; then
        cat "$machine/entry-version"
      else
        return 1
      fi
    }
    is_root() { [[ ${FAKE_ROOT:-1} == 1 ]]; }
    have_sudo() { [[ ${FAKE_SUDO:-0} == 1 ]]; }
    again_as_root() { echo "sudo setup.sh $*" >>"$machine/calls"; exit 0; }
    add_i386_architecture() { echo "add i386" >>"$machine/calls"; }
    mount_binfmt() { :; }
    remove_binfmt_entry() { mv "$1" "$1.removed"; }
    apt_get() {
      echo "apt-get $*" >>"$machine/calls"
      local word
      [[ $1 == install ]] || return 0
      for word in "$@"; do
        case $word in
          -*) ;;
          */bookworm-backports) echo "${word%/*} 1:10.0.2+ds-2+deb13u1~bpo12+1" >>"$machine/installed" ;;
          qemu-*) echo "$word 1:7.2+dfsg-7+deb12u18" >>"$machine/installed" ;;
          install) ;;
          *) echo "$word 1" >>"$machine/installed" ;;
        esac
      done
    }
    apt_cache() {
      if [[ ${FAKE_BACKPORTS:-1} == 1 ]] && grep -rqs bookworm-backports "$machine/apt"; then
        case $1 in
          madison) echo " qemu-user-static | 1:10.0.2+ds-2+deb13u1~bpo12+1 | http://mirror.invalid/debian bookworm-backports/main amd64 Packages" ;;
          show) echo "Depends: qemu-user (>= 1:10.0.2), qemu-user-binfmt (>= 1:10.0.2)" ;;
        esac
      fi
    }
    main "$mode"
  ) >"$machine/out" 2>"$machine/err"
  echo $? >"$machine/status"
}

# check WHAT COMMAND...: the command, run in the machine's folder, must succeed.
check() {
  local what=$1
  shift
  if (cd "$machine" && eval "$*"); then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    echo "FAIL $scenario: $what"
    echo "     calls: $(paste -sd'|' "$machine/calls")"
    echo "     out: $(paste -sd'|' "$machine/out") err: $(paste -sd'|' "$machine/err")"
  fi
}
done_with() { rm -rf "$machine"; }

scenario="kernel runs 32-bit code: no emulator, binfmt_misc untouched"
FAKE_NATIVE=1 FAKE_ENTRY=7.2.22 fake_run --all
check "installs only wine32" 'grep -qx "apt-get install -y -qq --no-install-recommends wine32:i386" calls'
check "installs no qemu" '! grep -q qemu calls'
check "adds no backports source" '[[ ! -e apt/sources.list.d/launcher-backports.sources ]]'
check "registers nothing" '[[ ! -s binfmt/register ]]'
check "leaves the existing entry" 'head -n1 binfmt/qemu-i386 | grep -qx enabled'
check "says so" 'grep -q "runs 32-bit x86 programs itself" out && grep -q "still hands them to an emulator" out'
check "succeeds" '[[ $(<status) == 0 ]]'
done_with
FAKE_NATIVE=1 FAKE_INSTALLED="wine32:i386" FAKE_ROOT=0 fake_run --all
check "all in place: nothing to do, no root asked for" '[[ ! -s calls && ! -s out && $(<status) == 0 ]]'
done_with

scenario="fresh emulated machine, backports reachable"
FAKE_INSTALLED="wine32:i386" fake_run --all
check "adds the backports suite on the configured mirror with its keyring" \
  'diff <(printf "Types: deb\nURIs: http://mirror.invalid/debian\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n") apt/sources.list.d/launcher-backports.sources'
check "installs qemu-user-static and its qemu dependencies from backports, nothing else" \
  'grep -qx "apt-get install -y -qq --no-install-recommends qemu-user-static/bookworm-backports qemu-user/bookworm-backports qemu-user-binfmt/bookworm-backports" calls && [[ $(grep -c "apt-get install" calls) == 1 ]]'
check "registers that qemu for i386" \
  'grep -qx ":qemu-i386:M::.x7fELF.x01.x01.x01.x00.*:/usr/bin/qemu-i386-static:F" binfmt/register'
check "says which" 'grep -q "registered qemu 10.0.2" out'
check "succeeds" '[[ $(<status) == 0 ]]'
done_with

scenario="older qemu registered, one-line sources"
FAKE_INSTALLED="wine32:i386 qemu-user-static=1:7.2+dfsg-7+deb12u18" FAKE_ENTRY=7.2.22 FAKE_SOURCES=one-line fake_run --wine
check "takes the mirror and keyring of the release's own line" \
  'grep -qx "URIs: http://mirror.invalid/debian" apt/sources.list.d/launcher-backports.sources && grep -qx "Signed-By: /etc/keys/debian.gpg" apt/sources.list.d/launcher-backports.sources'
check "upgrades qemu from backports" 'grep -q "install .*qemu-user-static/bookworm-backports" calls'
check "removes the old entry and registers the new qemu" \
  '[[ ! -e binfmt/qemu-i386 && -e binfmt/qemu-i386.removed ]] && grep -q ":/usr/bin/qemu-i386-static:F$" binfmt/register'
check "says so" 'grep -q "replaced qemu-i386, which ran qemu 7.2.22, with qemu 10.0.2" out'
check "succeeds" '[[ $(<status) == 0 ]]'
done_with

scenario="backports cannot be reached"
FAKE_INSTALLED="wine32:i386" FAKE_BACKPORTS=0 fake_run --all
check "says so in one line" '[[ $(grep -c "cannot be reached" out) == 1 ]]'
check "takes its backports source away again" '[[ ! -e apt/sources.list.d/launcher-backports.sources ]]'
check "falls back to Debian 12's qemu" 'grep -qx "apt-get install -y -qq --no-install-recommends qemu-user-static" calls'
check "registers it" 'grep -q ":/usr/bin/qemu-i386-static:F$" binfmt/register'
check "succeeds" '[[ $(<status) == 0 ]]'
done_with

scenario="Debian 12's own qemu registered, as after a fallback"
FAKE_INSTALLED="wine32:i386 qemu-user-static=1:7.2+dfsg-7+deb12u18" FAKE_ENTRY=7.2 FAKE_ROOT=0 fake_run --all
check "a normal user goes on with a note, asking for no root" \
  '[[ $(<status) == 0 && ! -s calls && $(wc -l <out) == 1 ]] && grep -q "note: qemu 7.2 here is Debian 12.s own" out'
done_with
FAKE_INSTALLED="wine32:i386 qemu-user-static=1:7.2+dfsg-7+deb12u18" FAKE_ENTRY=7.2 fake_run --all
check "root tries backports again" \
  'grep -q "install .*qemu-user-static/bookworm-backports" calls && grep -q "replaced qemu-i386" out'
done_with

scenario="emulated machine already set up"
FAKE_INSTALLED="wine32:i386 qemu-user-static=1:10.0.2+ds-2+deb13u1~bpo12+1" FAKE_ENTRY=10.0.2 FAKE_ROOT=0 fake_run --all
check "does nothing and asks for no root" '[[ ! -s calls && ! -s out && ! -s err && $(<status) == 0 ]]'
done_with

scenario="a disabled qemu-i386 entry"
FAKE_INSTALLED="wine32:i386" FAKE_ENTRY=7.2.22 FAKE_ENTRY_STATE=disabled fake_run --all
check "makes way for the registration, and says so" \
  '[[ -e binfmt/qemu-i386.removed ]] && grep -q ":/usr/bin/qemu-i386-static:F$" binfmt/register && grep -q "removed the disabled qemu-i386 entry" out'
check "succeeds" '[[ $(<status) == 0 ]]'
done_with

scenario="an i386 handler that is no qemu"
FAKE_INSTALLED="wine32:i386" FAKE_ENTRY=not-qemu fake_run --all
check "is left as it is, and said so" \
  'head -n1 binfmt/qemu-i386 | grep -qx enabled && [[ ! -s binfmt/register ]] && grep -q "leaving qemu-i386 as it is" out'
done_with

scenario="normal user with something to install"
FAKE_ROOT=0 FAKE_SUDO=0 fake_run --all
check "stops with one line naming the command to run as root" \
  '[[ $(<status) == 1 && $(wc -l <err) == 1 ]] && grep -q "bash .*/setup.sh --all. as root" err && ! grep -q apt-get calls'
done_with
FAKE_ROOT=0 FAKE_SUDO=1 fake_run --wine
check "goes through sudo when there is one" '[[ $(<calls) == "sudo setup.sh --wine" ]]'
done_with

echo "setup: $passed passed, $failures failed"
((failures == 0))
