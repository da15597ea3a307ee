#!/usr/bin/env bash
# Builds tessera and runs it on the bundled sample files in a scratch
# directory: a sorting run with the run log and the summary, then a second
# run over the same files, then the reconstruction of one sample. Shows the
# console output and every file the runs wrote. The scratch directory is kept;
# its name is printed at the end.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/build-demo"

# Nothing else: tessera needs no library but the C++ standard library.
for tool in cmake make c++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "demo: cmake, make and a C++20 compiler are needed (Debian: apt-get install cmake make g++)" >&2
    exit 1
  fi
done

echo "== building tessera in $build"
cmake -S "$here" -B "$build" -DTESSERA_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target tessera >/dev/null
tessera="$build/tessera"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tessera-demo-XXXXXX")"
cp "$here"/samples/* "$scratch"/
cd "$scratch"

run() {
  echo
  echo "== \$ tessera $*"
  # Both console streams go into one file, so standard error is no terminal
  # and the screen is not cleared. Each progress line begins with a return
  # and overwrites the one before on a terminal; here the last progress line
  # of each input file is shown.
  local code=0
  "$tessera" "$@" >console.txt 2>&1 || code=$?
  awk '{
    n = split($0, seg, "\r"); held = ""; heldname = ""
    if (n == 0) { print ""; next }
    for (i = 1; i <= n; i++) {
      if (seg[i] ~ /^Analyzing /) {
        name = seg[i]; sub(/^Analyzing +/, "", name); sub(/\. Total.*/, "", name)
        if (held != "" && name != heldname) print held
        held = seg[i]; heldname = name
      } else if (i == 1 || seg[i] != "") {
        if (held != "") { print held; held = "" }
        if (i > 1 || n == 1 || seg[i] != "") print seg[i]
      }
    }
    if (held != "") print held
  }' console.txt | LC_ALL=C sed $'s/\xfe/\xe2\x96\xa0/g'
  # (The alphabetiser's progress marks are byte 254, a small square in the
  # DOS character set; shown here as the same square in UTF-8.)
  rm -f console.txt
  echo "== exit code $code"
}

run classic.frm gathered.frm lakes.par orbits.frm /h /s
run classic.frm gathered.frm lakes.par orbits.frm
run classic.frm /r

echo
echo "== files in $scratch"
ls -l
for f in _*.frm tessera.log tessera.sum reconstr.frm; do
  [ -f "$f" ] || continue
  echo
  echo "== $f"
  tr -d '\r' < "$f"
done
echo
echo "== the samples and everything written are in $scratch"
