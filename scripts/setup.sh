#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine.
#
# With --wine (or --all) it also lets Wine run 32-bit programs. Where the kernel runs
# 32-bit x86 code itself, that needs nothing more: no emulator is installed and
# binfmt_misc is left alone. Where it cannot, qemu-user-static comes from Debian's
# backports suite (its qemu starts a 32-bit Wine process in well under a second, where
# Debian 12's own takes a minute or more) and is registered for i386 programs.
#
# Safe to run again: it changes only what is missing. It looks without root; when there
# is something to change it goes through sudo, or says which command to run as root.
#
# Usage: setup.sh [--wine | --all]
set -euo pipefail

# What set-up reads and changes; the set-up test points these at folders of its own.
: "${SETUP_APT_DIR:=/etc/apt}"
: "${SETUP_BINFMT_DIR:=/proc/sys/fs/binfmt_misc}"
: "${SETUP_OS_RELEASE:=/etc/os-release}"
scripts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The i386 ELF header that binfmt_misc matches, and the qemu that the entry points at.
readonly i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
readonly i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
readonly i386_magic_hex=7f454c4601010100000000000000000002000300
readonly qemu=/usr/bin/qemu-i386-static
readonly backports_file_name=launcher-backports.sources

say() { echo "setup: $*"; }

# --- what the machine has (each a function, so that the set-up test can stand in for it)

installed_version() { dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^install ok installed //p'; }
kernel_runs_i386() { bash "$scripts_dir/i386_support.sh" native; }
i386_emulator_version() { bash "$scripts_dir/i386_support.sh" emulator; }
installed_qemu_version() { "$qemu" --version 2>/dev/null | sed -n '1s/^qemu-i386[^ ]* version \([0-9][0-9.]*\).*/\1/p'; }
is_root() { ((EUID == 0)); }
have_sudo() { command -v sudo >/dev/null; }
again_as_root() { exec sudo bash "$scripts_dir/setup.sh" "$@"; }
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o Acquire::Retries=1 -o Acquire::http::Timeout=30 "$@"; }
apt_cache() { apt-cache "$@"; }
add_i386_architecture() { [[ $'\n'$(dpkg --print-foreign-architectures)$'\n' == *$'\n'i386$'\n'* ]] || dpkg --add-architecture i386; }
remove_binfmt_entry() { echo -1 >"$1"; }
mount_binfmt() { [[ -e $SETUP_BINFMT_DIR/register ]] || mount -t binfmt_misc binfmt_misc "$SETUP_BINFMT_DIR"; }

wants_wine() { [[ $1 == --wine || $1 == --all ]]; }

# shellcheck source=/dev/null
codename() { (. "$SETUP_OS_RELEASE" && echo "${VERSION_CODENAME:-}"); }

# The first source of this release's own suite, as "URI KEYRING" (KEYRING may be empty),
# from the one-line and the deb822 lists alike.
debian_mirror() {
  local found
  # Collected first: a reader that stops early would make the writers fail under pipefail.
  found=$(mirror_candidates "$1")
  [[ -n $found ]] && echo "${found%%$'\n'*}"
}

mirror_candidates() {
  local release=$1 list
  for list in "$SETUP_APT_DIR"/sources.list "$SETUP_APT_DIR"/sources.list.d/*.list; do
    [[ -f $list ]] || continue
    awk -v release="$release" '
      $1 == "deb" {
        keyring = ""; i = 2
        if ($i ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /^\[?signed-by=/) { keyring = $i; sub(/^\[?signed-by=/, "", keyring); sub(/\]$/, "", keyring) }
            if ($i ~ /\]$/) break
          }
          i++
        }
        if ($(i + 1) == release) { print $i, keyring; exit }
      }' "$list"
  done
  for list in "$SETUP_APT_DIR"/sources.list.d/*.sources; do
    [[ -f $list ]] || continue
    awk -v release="$release" '
      function emit() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " release " ") && enabled != "no") {
          split(uris, uri, " "); print uri[1], keyring; exit
        }
        types = uris = suites = keyring = enabled = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { emit(); next }
      /^[^[:space:]]/ {
        field = tolower($1); value = $0; sub(/^[^:]*:[[:space:]]*/, "", value)
        if (field == "types:") types = value
        else if (field == "uris:") uris = value
        else if (field == "suites:") suites = value
        else if (field == "enabled:") enabled = tolower(value)
        else if (field == "signed-by:" && value ~ /^\//) keyring = value
      }
      END { emit() }' "$list"
  done
}

backports_configured() {
  local suite=$1
  grep -qsE "^[^#]*[[:space:]]$suite([[:space:]]|$)" "$SETUP_APT_DIR"/sources.list \
    "$SETUP_APT_DIR"/sources.list.d/*.list "$SETUP_APT_DIR"/sources.list.d/*.sources
}

# --- binfmt_misc

# The enabled entry that takes i386 ELF programs, if any.
i386_entry() {
  local entry
  for entry in "$SETUP_BINFMT_DIR"/*; do
    [[ -f $entry && ${entry##*/} != register && ${entry##*/} != status ]] || continue
    [[ $(head -n1 "$entry") == enabled ]] && grep -qx "magic $i386_magic_hex" "$entry" && { echo "$entry"; return; }
  done
  return 1
}

version_older() { [[ $1 != "$2" && $(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n1) == "$1" ]]; }

# What the i386 entry needs, given the qemu installed: register, keep, replace ENTRY
# VERSION, or leave ENTRY WHY.
binfmt_action() {
  local entry running wanted
  entry=$(i386_entry) || { echo register; return; }
  wanted=$(installed_qemu_version)
  if ! running=$(i386_emulator_version); then
    echo "leave $entry it runs no qemu"
  elif [[ $running == "$wanted" ]]; then
    echo keep
  elif version_older "$running" "$wanted"; then
    echo "replace $entry $running"
  else
    echo "leave $entry it runs qemu $running, newer than the $wanted installed"
  fi
}

register_i386() {
  # A disabled entry of that name would refuse the registration.
  if [[ -f $SETUP_BINFMT_DIR/qemu-i386 ]]; then
    remove_binfmt_entry "$SETUP_BINFMT_DIR/qemu-i386"
    say "removed the disabled qemu-i386 entry"
  fi
  printf '%s' ":qemu-i386:M::$i386_magic:$i386_mask:$qemu:F" >"$SETUP_BINFMT_DIR/register"
}

# --- the steps

# Set by plan: the packages to install, whether the i386 side needs work, and whether
# its qemu is Debian 12's own, which set-up replaces from backports whenever it can.
missing=()
i386_work=0
qemu_upgrade=0

plan() {
  local mode=$1 package
  local packages=(
    cmake ninja-build g++ clang-format
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    libgtest-dev unicode-data
  )
  wants_wine "$mode" && packages+=(wine wine64 wine32:i386)
  [[ $mode == --all ]] && packages+=(clang libclang-rt-14-dev)
  command -v python3 >/dev/null || packages+=(python3)
  missing=()
  for package in "${packages[@]}"; do
    [[ -n $(installed_version "$package") ]] || missing+=("$package")
  done

  i386_work=0 qemu_upgrade=0
  wants_wine "$mode" || return 0
  # Without wine32 there is no 32-bit program to ask the kernel with yet.
  if [[ " ${missing[*]} " == *" wine32:i386 "* ]]; then
    i386_work=1
  elif ! kernel_runs_i386; then
    [[ $(installed_version qemu-user-static) == *~bpo* ]] || qemu_upgrade=1
    if [[ -z $(installed_version qemu-user-static) || ! -e $SETUP_BINFMT_DIR/register ]]; then
      i386_work=1
    else
      case $(binfmt_action) in
        register | replace*) i386_work=1 ;;
      esac
    fi
  fi
}

install_missing() {
  ((${#missing[@]})) || return 0
  [[ " ${missing[*]} " != *":i386 "* ]] || add_i386_architecture
  say "installing ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# qemu-user-static from the backports suite, with the qemu packages of that suite that it
# depends on; nothing else comes from there. Falls back to Debian 12's own.
install_qemu() {
  local release suite source mirror keyring added=0 depends=()
  [[ $(installed_version qemu-user-static) == *~bpo* ]] && return 0
  release=$(codename)
  suite=$release-backports
  source=$SETUP_APT_DIR/sources.list.d/$backports_file_name
  if ! backports_configured "$suite"; then
    if read -r mirror keyring < <(debian_mirror "$release"); then
      {
        echo "Types: deb"
        echo "URIs: $mirror"
        echo "Suites: $suite"
        echo "Components: main"
        [[ -z $keyring ]] || echo "Signed-By: $keyring"
      } >"$source"
      added=1
    fi
  fi
  # Its warnings about a suite out of reach would only repeat the line below.
  apt_get update -qq >/dev/null 2>&1 || true
  if [[ $(apt_cache madison qemu-user-static 2>/dev/null) == *" $suite/"* ]]; then
    mapfile -t depends < <(apt_cache show "qemu-user-static/$suite" 2>/dev/null |
      sed -n 's/^Depends: //p' | head -n1 | tr ',' '\n' | sed -n "s|^ *\(qemu-[^ ]*\).*|\1/$suite|p")
    say "installing qemu-user-static from $suite"
    apt_get install -y -qq --no-install-recommends "qemu-user-static/$suite" "${depends[@]}" >/dev/null
  else
    say "$suite cannot be reached: using Debian 12's qemu-user-static, which needs a minute or more for each 32-bit Wine process"
    if ((added)); then
      rm -f "$source"
      apt_get update -qq >/dev/null 2>&1 || true
    fi
    [[ -n $(installed_version qemu-user-static) ]] ||
      apt_get install -y -qq --no-install-recommends qemu-user-static >/dev/null
  fi
}

set_up_i386() {
  local action entry running why
  if kernel_runs_i386; then
    say "this kernel runs 32-bit x86 programs itself: no emulator installed, binfmt_misc left as it is"
    if entry=$(i386_entry 2>/dev/null); then
      say "note: $entry still hands them to an emulator; 'echo -1 > $entry' as root removes it"
    fi
    return 0
  fi
  install_qemu
  mount_binfmt
  action=$(binfmt_action)
  case $action in
    register)
      register_i386
      say "registered qemu $(installed_qemu_version) for i386 programs"
      ;;
    replace*)
      read -r _ entry running <<<"$action"
      remove_binfmt_entry "$entry"
      register_i386
      say "replaced ${entry##*/}, which ran qemu $running, with qemu $(installed_qemu_version)"
      ;;
    leave*)
      read -r _ entry why <<<"$action"
      say "leaving ${entry##*/} as it is: $why"
      ;;
  esac
  running=$(i386_emulator_version) || running=none
  if [[ $action != leave* && $running != "$(installed_qemu_version)" ]]; then
    say "i386 programs still run through: $running, not the qemu $(installed_qemu_version) installed" >&2
    return 1
  fi
}

main() {
  local mode=${1:-}
  plan "$mode"
  if ! is_root; then
    if ((${#missing[@]} || i386_work)); then
      if have_sudo; then
        again_as_root "$@"
      fi
      echo "setup: installing needs root: run 'bash $scripts_dir/setup.sh $mode' as root, then this again" >&2
      return 1
    fi
    # Debian 12's own qemu works, only slowly: no reason to stop a user who cannot change it.
    if ((qemu_upgrade)); then
      say "note: qemu $(installed_qemu_version) here is Debian 12's own, which needs a minute or more for each 32-bit Wine process; set-up run as root tries backports again"
    fi
    return 0
  fi
  ((${#missing[@]} || i386_work || qemu_upgrade)) || return 0
  install_missing
  if wants_wine "$mode"; then
    set_up_i386
  fi
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  main "$@"
fi
