#!/usr/bin/env bash
# Checks scripts/i386_support.sh on a kernel that runs 32-bit x86 code itself, for
# machines whose own kernel cannot: boots a Debian 12 kernel under qemu-system-x86_64
# (software emulation) with a small initramfs holding the script, bash and the 32-bit
# loader, once as it is and once with ia32_emulation=0. Set-up must find "native" in the
# first boot and "none" in the second. Not part of the tests: it downloads a kernel.
#
# Needs root and: qemu-system-x86 busybox-static cpio zstd xz-utils, and libc6:i386 (wine32).
# Usage: tools/check_i386_probe_in_vm.sh [KERNEL_PACKAGE]
#   KERNEL_PACKAGE  default: the image that bookworm-backports' linux-image-amd64 names
#                   (its kernels know ia32_emulation=; bookworm's own 6.1 does not)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
probe=$root/scripts/i386_support.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/i386-vm.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

package=${1:-$(apt-cache show linux-image-amd64/bookworm-backports |
  sed -n 's/^Depends: \(linux-image-[^ ,]*\).*/\1/p' | head -n1)}
apt-get download "$package" >/dev/null 2>&1
dpkg-deb -x "$package"_*.deb kernel
vmlinuz=$(ls kernel/boot/vmlinuz-*)
release=${vmlinuz##*/vmlinuz-}
echo "kernel: $package ($release)"

# The initramfs: busybox for init, bash with the tools the probe uses, the probe and the
# 32-bit loader that it copies, and binfmt_misc (a module in Debian's kernels).
fs=$work/fs
mkdir -p "$fs"/{bin,lib,proc,sys,dev,tmp}
cp /bin/busybox "$fs/bin/"
for tool in sh mount cat insmod poweroff ls grep tr; do ln -s busybox "$fs/bin/$tool"; done
with_libraries() {
  cp -L --parents "$1" "$fs"
  ldd "$1" | grep -o '/[^ ]*' | while read -r library; do cp -L --parents "$library" "$fs"; done
}
with_libraries /bin/bash
for tool in readlink mktemp cp dd chmod rm head; do with_libraries "/usr/bin/$tool"; done
cp -L /lib/ld-linux.so.2 "$fs/lib/ld-linux.so.2"
cp "$probe" "$fs/i386_support.sh"
module=$(find "kernel/lib/modules/$release" -name 'binfmt_misc.ko*' | head -n1)
case $module in
  *.xz) xz -dc "$module" >"$fs/binfmt_misc.ko" ;;
  *.zst) zstd -qdc "$module" >"$fs/binfmt_misc.ko" ;;
  *) cp "$module" "$fs/binfmt_misc.ko" ;;
esac
mknod "$fs/dev/console" c 5 1
cat >"$fs/init" <<'EOF'
#!/bin/sh
export PATH=/usr/bin:/bin TMPDIR=/tmp
mount -t proc proc /proc
mount -t tmpfs tmpfs /tmp
insmod /binfmt_misc.ko
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
echo "@@ entries: $(ls /proc/sys/fs/binfmt_misc | grep -v -x -e register -e status | tr '\n' ' ')"
echo "@@ describe: $(bash /i386_support.sh describe)"
poweroff -f
EOF
chmod +x "$fs/init"
(cd "$fs" && find . -print0 | cpio --null -o -H newc --owner=0:0 --quiet | gzip) >initrd.gz

failures=0
for case in "native:" "none:ia32_emulation=0"; do
  expected=${case%%:*} option=${case#*:}
  timeout 300 qemu-system-x86_64 -m 1024 -smp 1 -kernel "$vmlinuz" -initrd initrd.gz -nographic \
    -no-reboot -append "console=ttyS0 panic=-1 quiet $option" </dev/null >console.log 2>&1 || true
  got=$(tr -d '\r' <console.log | sed -n 's/^@@ describe: //p')
  entries=$(tr -d '\r' <console.log | sed -n 's/^@@ entries: //p')
  echo "boot ${option:-as it is}: describe says '${got:-nothing}' (expected '$expected'); binfmt_misc entries: ${entries:-none}"
  [[ $got == "$expected" ]] || failures=$((failures + 1))
done
((failures == 0))
