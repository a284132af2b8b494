#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those missing),
# then configures build/ and builds what a user runs there: zel and its GUI module. The
# tests and benchmarks are built by test.sh. Under CI (CI set) warnings are errors and the
# debug information is line tables only, as test.sh configures it.
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake ninja-build pkg-config
  libx11-dev libxrandr-dev libxrender-dev libcairo2-dev libpango1.0-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev
  libcurl4-openssl-dev libssl-dev libgtest-dev
  xvfb xauth fonts-dejavu-core python3 unicode-data imagemagick xclip xdotool openbox
  x11-utils  # xprop: the X server tests wait for the window manager to name itself
  x11-xserver-utils  # xrandr: the X server tests add monitors
  clang libclang-rt-dev)  # the lexer fuzzer; clang only recommends its fuzzing runtime

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -G Ninja -B build -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CI:+-DZEL_WERROR=ON -DZEL_LINE_TABLES=ON}
cmake --build build --target zel zel-gui
