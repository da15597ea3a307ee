#!/usr/bin/env bash
# The documentation and the package: the man pages render without a groff
# warning; an installation holds exactly the files README.md's *Installing*
# lists; `cpack` makes a .deb in build-package/ that lintian passes without
# an error or a warning (compressed man pages with whatis entries, copyright
# file with the licence, changelog, the maintainer), that installs with
# dpkg, puts the programs, the man pages, the manual, the copyright file and
# the changelog in place, and runs them; then the package is removed again.
# (The manual's examples are checked by the DocExamples tests in e2e_tests.)
# Installs groff and lintian when they are missing (.ci/prerequisites --ci
# installs them for CI).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
jobs=$(nproc 2>/dev/null || echo 4)

sudo=()
if [ "$(id -u)" != 0 ]; then sudo=(sudo); fi

need=()
command -v groff >/dev/null 2>&1 || need+=(groff)
if command -v apt-get >/dev/null 2>&1 && ! command -v lintian >/dev/null 2>&1; then need+=(lintian); fi
if ((${#need[@]})); then
  echo "docs: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q </dev/null
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}" </dev/null
fi

echo "docs: man pages"
for page in doc/tessera.1 doc/tessera-gallery.1 doc/tessera-gallery-render.1; do
  warnings=$(groff -man -Tutf8 -ww "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "docs: groff warns about $page:" >&2
    echo "$warnings" >&2
    exit 1
  fi
done

echo "docs: package"
cmake -S . -B build-package -DTESSERA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-package -j "$jobs" --target tessera tessera-gallery >/dev/null
rm -f build-package/tessera_*.deb
(cd build-package && cpack -G DEB >/dev/null)
# The files an installation holds (cpack has built them all) are those
# README.md lists under *Installing*: the indented lines after "This
# installs, under the prefix".
listed=$(awk '/^This installs, under the prefix/ { on = 1; next }
              on && /^    [^ ]/ { print substr($0, 5); seen = 1; next }
              on && seen && !/^$/ { exit }' README.md | sort)
prefix=$(mktemp -d)
cmake --install build-package --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
rm -rf "$prefix"
if [ "$installed" != "$listed" ]; then
  echo "docs: README.md's *Installing* lists:" >&2
  echo "$listed" >&2
  echo "docs: an installation holds:" >&2
  echo "$installed" >&2
  exit 1
fi

deb=$(ls build-package/tessera_*.deb)
echo "docs: $deb"
dpkg-deb -f "$deb" Package Version Architecture Maintainer

# Debian's checks: an error or a warning fails the step; every tag found,
# the informational ones too, is shown.
if command -v lintian >/dev/null 2>&1; then
  echo "docs: lintian"
  status=0
  lintian --fail-on error,warning --display-info "$deb" >build-package/lintian.txt 2>&1 ||
    status=$?
  grep -v "running with root privileges" build-package/lintian.txt || true
  if [ "$status" != 0 ]; then
    echo "docs: lintian finds errors or warnings in $deb" >&2
    exit 1
  fi
else
  echo "docs: no lintian here; the package is not checked" >&2
fi

if ! command -v dpkg >/dev/null 2>&1; then
  echo "docs: no dpkg here; the package is not installed" >&2
  exit 0
fi

"${sudo[@]}" dpkg -i "$deb" >/dev/null
trap '"${sudo[@]}" dpkg -r tessera >/dev/null' EXIT

for f in /usr/bin/tessera /usr/bin/tessera-gallery /usr/share/doc/tessera/tessera.doc \
         /usr/share/doc/tessera/copyright /usr/share/doc/tessera/changelog.gz; do
  [ -f "$f" ] || { echo "docs: the package did not install $f" >&2; exit 1; }
done
for page in tessera tessera-gallery tessera-gallery-render; do
  if [ ! -f /usr/share/man/man1/$page.1.gz ]; then
    echo "docs: the package did not install the man page of $page" >&2
    exit 1
  fi
done
if ! grep -q "^License: Expat$" /usr/share/doc/tessera/copyright ||
   ! grep -q "Copyright (c) 2026 the TESSERA authors" /usr/share/doc/tessera/copyright; then
  echo "docs: /usr/share/doc/tessera/copyright does not state the licence" >&2
  exit 1
fi
version=$(/usr/bin/tessera --version </dev/null 2>/dev/null)
if [ "$version" != "tessera 3.2" ]; then
  echo "docs: the installed tessera --version said \"$version\"" >&2
  exit 1
fi

# The installed program without arguments: the banner and the usage text on
# standard error, nothing on standard output, exit code 0.
scratch=$(mktemp -d)
code=0
(cd "$scratch" && /usr/bin/tessera </dev/null >out.txt 2>err.txt) || code=$?
if [ "$code" != 0 ] || [ -s "$scratch/out.txt" ] ||
   ! grep -q "TESSERA version 3.2" "$scratch/err.txt" ||
   ! grep -q "^See tessera.doc for more information.$" "$scratch/err.txt"; then
  echo "docs: the installed tessera gave exit code $code and:" >&2
  cat "$scratch/out.txt" "$scratch/err.txt" >&2
  rm -rf "$scratch"
  exit 1
fi
# The installed tessera-gallery checks a formula file: its verdict on
# standard output, exit code 0.
printf 'Mandel { z = 0: z = z*z + pixel, |z| < 4 }\n' >"$scratch/m.frm"
code=0
(cd "$scratch" && /usr/bin/tessera-gallery check m.frm </dev/null >out.txt 2>err.txt) || code=$?
if [ "$code" != 0 ] || [ -s "$scratch/err.txt" ] || ! grep -qx "m.frm:1: Mandel: OK" "$scratch/out.txt"; then
  echo "docs: the installed tessera-gallery gave exit code $code and:" >&2
  cat "$scratch/out.txt" "$scratch/err.txt" >&2
  rm -rf "$scratch"
  exit 1
fi
rm -rf "$scratch"
echo "docs: the package installs and runs"
