#!/usr/bin/env bash
# Builds incrementally and runs the whole test suite: once in the normal build, whose
# tests, benchmarks and tools it builds beside the program and module that setup.sh made,
# once more in build-asan/ under AddressSanitizer and UBSan. The release build (link-time
# optimisation, as tools/build-release.sh builds it, without its profile) is made in
# build-release/, the program and its GUI module alone, and runs the GUI tables and the
# language's tables, whose errors cross the module's frames and the evaluator's as that
# build lays them out. `./test.sh --quick` builds and runs the normal build only, for the
# edit loop. Under CI (CI set) warnings are errors and the debug
# information is line tables only (as setup.sh configures build/, so that it is not built
# again).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

# Configures a build tree the first time it is built, and on every run under CI.
configure() {
  local dir=$1
  shift
  if [ -n "${CI:-}" ]; then
    cmake -G Ninja -B "$dir" -S . "$@" -DZEL_WERROR=ON -DZEL_LINE_TABLES=ON
  elif [ ! -f "$dir/build.ninja" ]; then
    cmake -G Ninja -B "$dir" -S . "$@"
  fi
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if ! $quick; then
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON
  cmake --build build-asan
  configure build-release -DCMAKE_BUILD_TYPE=Release
  cmake --build build-release --target zel zel-gui
fi

status=0
if ! $quick; then
  (cd build-asan && ctest --output-on-failure -j "$jobs") || status=1
  (cd build-release && ctest --output-on-failure -j "$jobs" -R '^(gui|zel|zel-run)\.') || status=1
fi
(cd build && ctest --output-on-failure -j "$jobs") || status=1
exit $status
