#!/usr/bin/env bash
# The Windows build: cross-compiles tessera.exe and tessera-gallery.exe with
# Debian's mingw-w64 (libpng and asmjit built for it from Debian's source
# packages by .ci/windows-deps, once per checkout, in build-win/deps), runs
# its own tests under wine (headless, WINEDEBUG=-all), then the end-to-end
# suites on it: tessera's, and the gallery's against the Linux build's
# (tests/gallery/windows_build_test.cc); last it makes the Windows zip.
# The end-to-end test programs are Linux programs; TESSERA_E2E_EXE makes
# their harness start tessera.exe under wine.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
jobs=$(nproc 2>/dev/null || echo 4)

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine wine64)
command -v faketime >/dev/null || need+=(faketime)
command -v cmake >/dev/null || need+=(cmake)
command -v groff >/dev/null || need+=(groff-base)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if ((${#need[@]})); then
  echo "windows.sh: installing ${need[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi

echo "-- libraries for Windows (built once per checkout)"
.ci/windows-deps build-win/deps

echo "-- cross build, with the Windows build's own tests"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTESSERA_TESTS=ON \
  -DTESSERA_WINDOWS_DEPS="$PWD/build-win/deps/prefix"
cmake --build build-win -j "$jobs"
for program in tessera tessera-gallery; do
  [ -f "build-win/$program.exe" ] || { echo "windows.sh: build-win/$program.exe was not built" >&2; exit 1; }
done
# The test helper that starts tessera.exe with a raw command line.
x86_64-w64-mingw32-g++-posix -municode -static -O2 -Wall -Wextra ${CXXFLAGS:-} \
  tests/wine/raw_launcher.cc -o build-win/raw_launcher.exe

echo "-- end-to-end tests (Linux programs) that run the Windows build"
cmake -S . -B build-wine-e2e -DTESSERA_TESTS=ON -DTESSERA_WINDOWS_BUILD="$PWD/build-win"
cmake --build build-wine-e2e -j "$jobs" --target e2e_tests windows_build_tests

export TESSERA_E2E_EXE="$PWD/build-win/tessera.exe"
# A wine prefix of this checkout's own, so that runs in other checkouts on
# the same machine neither share nor end its wine server.
export WINEPREFIX="$PWD/build-wine-e2e/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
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

echo "-- wine prefix"
# Made here once, before the tests start wine in parallel, and checked: a
# start that wine fails in the middle of making it leaves a prefix in which
# no program ever starts ("could not load kernel32.dll"), so a prefix that
# fails the check is made afresh. Address randomisation is off for wine, as
# in the harness (tests/support/wine.h says why). wineserver -w waits until
# wine is done with the prefix and its server has ended.
no_aslr=(setarch "$(uname -m)" -R)
for attempt in 1 2 3; do
  if "${no_aslr[@]}" wine cmd /c exit </dev/null >/dev/null 2>&1; then
    wineserver -w
    break
  fi
  echo "windows.sh: the wine prefix did not work (attempt $attempt); making it afresh"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  if ((attempt == 3)); then
    echo "windows.sh: no working wine prefix" >&2
    exit 1
  fi
done

echo "-- the Windows build's own tests, under wine"
"${no_aslr[@]}" ctest --test-dir build-win --output-on-failure --timeout 600

echo "-- end-to-end tests"
# Only the end-to-end programs are built here; the others are listed as not built.
ctest --test-dir build-wine-e2e --output-on-failure -j "$jobs" --timeout 600 -E "_NOT_BUILT$"

echo "-- the Windows zip"
rm -f build-win/tessera-*-windows-x86_64.zip
(cd build-win && cpack >/dev/null)
zip_file=$(ls build-win/tessera-*-windows-x86_64.zip)
listed=$(cmake -E tar tf "$zip_file" | grep -v '/$' | sort)
folder=$(basename "$zip_file" .zip)
expected=$(printf "$folder/%s\n" LICENSE.txt README.md tessera-gallery-render.1.txt \
  tessera-gallery.1.txt tessera-gallery.exe tessera.1.txt tessera.doc tessera.exe | sort)
if [ "$listed" != "$expected" ]; then
  echo "windows.sh: $zip_file holds:" >&2
  echo "$listed" >&2
  exit 1
fi
echo "windows.sh: $zip_file"
