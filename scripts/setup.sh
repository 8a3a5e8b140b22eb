#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# it only asks apt for what is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  clang-format-14
  qt6-base-dev
  libssl-dev
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  fonts-dejavu-core
  xvfb xauth
  util-linux
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Wait for another install that holds the package manager's lock instead
  # of failing at once.
  apt_cmd=($sudo_cmd apt-get -o DPkg::Lock::Timeout=600)
  "${apt_cmd[@]}" update -q
  "${apt_cmd[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi
