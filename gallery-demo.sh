#!/usr/bin/env bash
# Builds tessera and tessera-gallery (in build-demo/), files the bundled
# sample files (samples/) into a fresh collection in a scratch directory,
# builds the collection's gallery site there, with the views of the sample
# parameter sets, and opens it in the browser
# (xdg-open; without one it prints the page's path). The scratch directory
# is kept; its name is printed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/build-demo"

echo "== building tessera and tessera-gallery in $build"
cmake -S "$here" -B "$build" -DTESSERA_TESTS=OFF >/dev/null
if ! cmake --build "$build" --target help | grep -q "tessera-gallery$"; then
  echo "gallery-demo: tessera-gallery needs libpng (Debian: apt-get install libpng-dev)" >&2
  exit 1
fi
cmake --build "$build" -j4 --target tessera tessera-gallery >/dev/null

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tessera-gallery-demo-XXXXXX")"
mkdir "$scratch/collection"
cp "$here"/samples/* "$scratch"/
echo "== filing the samples into $scratch/collection"
(cd "$scratch/collection" && "$build/tessera" ../*.frm ../*.par >/dev/null 2>&1)
echo "== building the site"
"$build/tessera-gallery" site "$scratch/collection" --pars "$scratch" --out "$scratch/site"
index="$scratch/site/index.html"
if command -v xdg-open >/dev/null 2>&1 && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  xdg-open "$index" >/dev/null 2>&1 &
  echo "== opened $index"
else
  echo "== open $index in a browser"
fi
