#!/usr/bin/env bash
# Times whole sorting runs against `cp -r` and prints the table of
# bench/README.md; see bench/run_bench.py for what it measures.
#
#   bench/run_bench.sh [build-dir] [options of run_bench.py]
#
# build-dir (default build-perf) holds tessera and tessera_reference,
# configured with -DCMAKE_BUILD_TYPE=Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-perf}
[[ $# -gt 0 ]] && shift
exec python3 "$here/run_bench.py" --build "$build" "$@"
