#!/usr/bin/env bash
# A smoke run of the benchmark: builds tessera and tessera_reference in
# build-bench (Release) and runs bench/run_bench.py --quick (small generated
# collections, one repeat each, in a scratch directory), so that the script
# and its table keep working. It checks no timing: the benchmark itself is
# run by hand (bench/README.md).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
jobs=$(nproc 2>/dev/null || echo 4)

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSERA_TESTS=OFF >/dev/null
cmake --build build-bench -j "$jobs" --target tessera tessera_reference >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
table=$(python3 bench/run_bench.py --build build-bench --quick --tmpfs "$scratch/a" \
        --disk "" 2>"$scratch/log") || { cat "$scratch/log" >&2; exit 1; }
echo "$table"
for row in "into an empty collection" "adding to a" "Growth exponent" "Straightforward path"; do
  if ! grep -q "$row" <<<"$table"; then
    echo "bench_smoke: the table has no \"$row\" line" >&2
    exit 1
  fi
done
echo "bench_smoke: the benchmark runs"
