#!/usr/bin/env bash
# Installs the Debian packages that the build (and, with --test, the tests;
# with --bench, the benchmarks and the programs they compare with) need and
# that this machine lacks. Installing needs root; otherwise it says which
# packages to install and fails.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# libxxhash-dev: the digest of the undo record, compiled in from its header.
packages=(cmake make g++ pkg-config libncurses-dev libxxhash-dev)
case "${1:-}" in
  --test)
    # dpkg-dev: dpkg-shlibdeps, which reads the Debian package's
    # dependencies from the binary (tests/packaging).
    packages+=(libgtest-dev tmux jq dpkg-dev)
    # python3's pty module types the line front end's runs line by line
    # (tests/frontend/line).
    packages+=(python3)
    # mtools, dosfstools and fdisk make, partition, read and check the disk
    # images that the image drives are tested on.
    packages+=(mtools dosfstools fdisk)
    # DOSBox boots the drives the installer wrote and reads them back
    # with DOS's own shell (tests/config/dosbox_*).
    packages+=(dosbox)
    # An xterm on a virtual X server, its screenshot (xwd) read by a
    # script of ours in Python, shows the colours as pixels
    # (tests/frontend/terminal/xterm_screenshot.sh); ncurses-term holds
    # the 16 colour and direct colour descriptions the colour tests use.
    packages+=(xterm xvfb x11-apps fonts-dejavu-core python3 ncurses-term)
    # qemu-utils: qemu-img makes the container images (qcow2, VHD, VHDX,
    # VMDK, VDI) that the drives are tested on and checks them after a
    # run, and qemu-nbd is the server the installer reads them through.
    packages+=(qemu-utils)
    # strace shows which host calls a run on write-protected drives makes
    # (tests/golden/write_protect_road.sh).
    packages+=(strace)
    # clang and its libFuzzer build the fuzz targets (fuzz/run): whichever
    # clang is installed and can, else the distribution's default one.
    "$here/find-clang.sh" >/dev/null || packages+=(clang libclang-rt-dev) ;;
  --bench) packages+=(python3 valgrind time dialog whiptail mtools dosfstools fdisk qemu-utils) ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "zuz-install: needs these packages, and this is not a Debian-like system: ${missing[*]}" >&2
  exit 1
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "zuz-install: these packages are missing: ${missing[*]}" >&2
  echo "zuz-install: install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]} ..." >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
