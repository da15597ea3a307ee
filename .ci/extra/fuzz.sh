#!/usr/bin/env bash
# Fuzzes the entry scanner, the formula text reader and the formula language
# (parser, compiler and machine) for a bounded time.
# Needs clang 15 or later with libFuzzer: std::source_location needs a
# compiler builtin that clang 14 lacks. On a fresh Debian 12 machine the
# packages clang-16 and libclang-rt-16-dev are needed; this script installs
# them with apt-get when they are missing.
#
# Builds every *_fuzz.cc target in build-fuzz with clang, then runs each for
# FUZZ_SECONDS (default 60). Seeds: the project's samples/, and the shared
# corpus of real files when it is there (read only; nothing is copied into
# the project). Findings are written to build-fuzz/findings/.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
seconds="${FUZZ_SECONDS:-60}"
jobs=$(nproc 2>/dev/null || echo 4)

find_clang() {
  for v in 19 18 17 16 15; do
    if command -v "clang++-$v" >/dev/null 2>&1 && command -v "clang-$v" >/dev/null 2>&1 &&
       [ -n "$(find /usr/lib/llvm-"$v"/lib/clang -name 'libclang_rt.fuzzer*.a' 2>/dev/null | head -1)" ]; then
      echo "$v"
      return
    fi
  done
}
version=$(find_clang)
if [ -z "$version" ] && command -v apt-get >/dev/null 2>&1; then
  echo "fuzz: installing clang-16 and libclang-rt-16-dev"
  sudo=()
  if [ "$(id -u)" != 0 ]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q </dev/null
  "${sudo[@]}" apt-get install -y -q --no-install-recommends clang-16 libclang-rt-16-dev </dev/null
  version=$(find_clang)
fi
if [ -z "$version" ]; then
  echo "fuzz: no clang 15 or later with libFuzzer (install clang-16 and libclang-rt-16-dev)" >&2
  exit 1
fi

CC="clang-$version" CXX="clang++-$version" cmake -S . -B build-fuzz -DTESSERA_FUZZ=ON -DTESSERA_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
mapfile -t targets < <(find src tests -name '*_fuzz.cc' -printf '%f\n' | sed 's/\.cc$//' | sort)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets"
  exit 0
fi
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"

seeds=()
[ -d samples ] && seeds+=(samples)
[ -d ../shared/corpus ] && seeds+=(../shared/corpus)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/findings
for t in "${targets[@]}"; do
  work="build-fuzz/corpus-$t"
  mkdir -p "$work"
  echo "fuzz: $t for ${seconds}s"
  # The first directory collects new inputs; the others only seed it. The
  # fuzzer's running commentary goes to a log; its last lines are shown.
  log="build-fuzz/$t.log"
  if ! "build-fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -artifact_prefix="build-fuzz/findings/$t-" -print_final_stats=1 \
    "$work" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $t found a fault (see $log and build-fuzz/findings/)" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "$log" || tail -n 3 "$log"
done
echo "fuzz: no findings"
