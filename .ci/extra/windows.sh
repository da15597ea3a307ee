#!/usr/bin/env bash
# The Windows build: cross-compiles tessera.exe with Debian's mingw-w64 and
# runs the end-to-end suite on it under wine (headless, WINEDEBUG=-all).
# The test programs themselves are Linux programs; TESSERA_E2E_EXE makes
# their harness start tessera.exe under wine.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
jobs=$(nproc 2>/dev/null || echo 4)

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine wine64)
command -v faketime >/dev/null || need+=(faketime)
command -v cmake >/dev/null || need+=(cmake)
if ((${#need[@]})); then
  echo "windows.sh: installing ${need[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi

echo "-- cross build"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTESSERA_TESTS=OFF
cmake --build build-win -j "$jobs" --target tessera
# The test helper that starts tessera.exe with a raw command line.
x86_64-w64-mingw32-g++-posix -municode -static -O2 -Wall -Wextra ${CXXFLAGS:-} \
  tests/wine/raw_launcher.cc -o build-win/raw_launcher.exe

echo "-- end-to-end tests (Linux programs) that run tessera.exe"
cmake -S . -B build-wine-e2e -DTESSERA_TESTS=ON
cmake --build build-wine-e2e -j "$jobs" --target e2e_tests

export TESSERA_E2E_EXE="$PWD/build-win/tessera.exe"
export WINEPREFIX="${WINEPREFIX:-/tmp/tessera-wine-$(id -u)}"
export WINEDEBUG=-all
# The harness keeps one wine process alive outside the frozen clock; end it
# and the wine server when the suite is done.
cleanup() {
  if [[ -f "$WINEPREFIX.keeper" ]]; then
    kill -- "-$(cat "$WINEPREFIX.keeper")" 2>/dev/null || true
    rm -f "$WINEPREFIX.keeper"
  fi
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
# Only the end-to-end program is built here; the others are listed as not built.
ctest --test-dir build-wine-e2e --output-on-failure -j "$jobs" --timeout 600 -E "_NOT_BUILT$"
