#!/usr/bin/env bash
# tessera on a machine with nothing but cmake, make and a C++ compiler: the
# project is configured as if libpng and asmjit were not installed (CMake is
# told not to find them) and without the tests, in build-minimal. CMake must
# say that it leaves tessera-gallery out and build tessera, which must run;
# an installation must hold tessera's files and nothing of the gallery.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
jobs=$(nproc 2>/dev/null || echo 4)

rm -rf build-minimal
configure=$(cmake -S . -B build-minimal -DTESSERA_TESTS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_asmjit=ON 2>&1) || {
  echo "$configure" >&2
  echo "minimal: the configure without libpng failed" >&2
  exit 1
}
if ! grep -q "libpng not found (Debian: libpng-dev): tessera-gallery and its tests are not built, tessera is" <<<"$configure"; then
  echo "$configure" >&2
  echo "minimal: the configure without libpng does not say that it leaves tessera-gallery out" >&2
  exit 1
fi
cmake --build build-minimal -j "$jobs" >/dev/null
if [ -e build-minimal/tessera-gallery ]; then
  echo "minimal: tessera-gallery was built without libpng" >&2
  exit 1
fi
version=$(build-minimal/tessera --version)
if [ "$version" != "tessera 3.2" ]; then
  echo "minimal: tessera --version said \"$version\"" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp samples/* "$scratch/"
tessera="$(pwd)/build-minimal/tessera"
(cd "$scratch" && "$tessera" ./*.frm ./*.par >/dev/null 2>&1)
[ -s "$scratch/_m.frm" ] || { echo "minimal: tessera filed nothing" >&2; exit 1; }

cmake --install build-minimal --prefix "$scratch/prefix" >/dev/null
installed=$(cd "$scratch/prefix" && find . -type f | sed 's|^\./||' | sort)
expected=$(printf '%s\n' bin/tessera share/doc/tessera/changelog.gz share/doc/tessera/copyright \
  share/doc/tessera/tessera.doc share/man/man1/tessera.1.gz)
if [ "$installed" != "$expected" ]; then
  echo "minimal: the installation without libpng holds:" >&2
  echo "$installed" >&2
  exit 1
fi
echo "minimal: tessera builds, runs and installs without libpng and asmjit"
