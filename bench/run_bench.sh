#!/usr/bin/env bash
# Times whole sorting runs (filing, closing steps and alphabetising) of
# generated collections, the straightforward lookups at smaller sizes, and
# `cp -r` of the same inputs as the I/O floor; prints a table with the growth
# exponent and peak memory.
#
#   bench/run_bench.sh [build-dir] [work-dir]
#
# build-dir holds tessera and tessera_reference (configure it with
# -DCMAKE_BUILD_TYPE=Release); work-dir (default /tmp/tessera-bench) is
# emptied and filled with collections.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build-perf}" && pwd)
work=${2:-/tmp/tessera-bench}
indexed_sizes=(25000 50000 100000 200000)
reference_sizes=(5000 10000 20000)
repeats=${REPEATS:-3}

[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package 'time')" >&2; exit 1; }
[[ -x $build/tessera && -x $build/tessera_reference ]] || {
  echo "build tessera and tessera_reference in $build first" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"

now() { date +%s.%N; }

# run_timed DIR RSSFILE CMD... : runs CMD in DIR, prints the wall time in seconds.
run_timed() {
  local dir=$1 rss=$2; shift 2
  local t0 t1
  t0=$(now)
  (cd "$dir" && /usr/bin/time -f %M -o "$rss" "$@" >/dev/null 2>&1) || true
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}

min() { printf '%s\n' "$@" | sort -g | head -1; }

# time_tessera BINARY INPUT-DIR : best wall time of a fresh run over every
# input file, and its peak RSS in KB, as "seconds kb".
time_tessera() {
  local bin=$1 inputs=$2 best=() rss=0 i
  for ((i = 0; i < repeats; i++)); do
    local run="$work/run"
    rm -rf "$run" && mkdir -p "$run" && ln -s "$inputs" "$run/in"
    local files=()
    mapfile -d '' files < <(cd "$run" && find -L in -type f \( -name '*.frm' -o -name '*.par' \) -print0 | sort -z)
    best+=("$(run_timed "$run" "$work/rss" "$bin" "${files[@]}")")
    local r
    r=$(tail -1 "$work/rss")
    ((r > rss)) && rss=$r
  done
  rm -rf "$work/run"
  echo "$(min "${best[@]}") $rss"
}

time_cp() {
  local inputs=$1 best=() i
  for ((i = 0; i < repeats; i++)); do
    rm -rf "$work/copy"
    best+=("$(run_timed "$work" "$work/rss" cp -r "$inputs" "$work/copy")")
  done
  rm -rf "$work/copy"
  min "${best[@]}"
}

declare -A T RSS CP
for n in "${reference_sizes[@]}" "${indexed_sizes[@]}"; do
  python3 "$here/gen_collection.py" --entries "$n" --seed 7 --out "$work/g$n"
done

for n in "${indexed_sizes[@]}"; do
  read -r t r < <(time_tessera "$build/tessera" "$work/g$n")
  T[i$n]=$t RSS[i$n]=$r CP[$n]=$(time_cp "$work/g$n")
  echo "indexed $n entries: ${T[i$n]} s, ${RSS[i$n]} KB; cp -r ${CP[$n]} s" >&2
done
for n in "${reference_sizes[@]}"; do
  repeats_saved=$repeats; repeats=1
  read -r t r < <(time_tessera "$build/tessera_reference" "$work/g$n")
  read -r ti ri < <(time_tessera "$build/tessera" "$work/g$n")
  repeats=$repeats_saved
  T[r$n]=$t RSS[r$n]=$r T[i$n]=$ti RSS[i$n]=$ri CP[$n]=$(time_cp "$work/g$n")
  echo "reference $n entries: ${T[r$n]} s (indexed $ti s)" >&2
done

corpus="$root/../shared/corpus"
if [[ -d $corpus ]]; then
  corpus=$(cd "$corpus" && pwd)
  read -r tc rc < <(time_tessera "$build/tessera" "$corpus")
  cpc=$(time_cp "$corpus")
fi

{
  echo "| run | entries | wall s | peak RSS MB | RSS limit MB | cp -r s | run / cp -r |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for n in "${reference_sizes[@]}"; do
    awk -v n="$n" -v t="${T[r$n]}" -v r="${RSS[r$n]}" -v c="${CP[$n]}" 'BEGIN {
      printf "| straightforward | %d | %.3f | %.1f | %.1f | %.4f | %.1f |\n", n, t, r/1024, 50 + 64*n/1048576, c, t/c }'
  done
  for n in "${reference_sizes[@]}" "${indexed_sizes[@]}"; do
    awk -v n="$n" -v t="${T[i$n]}" -v r="${RSS[i$n]}" -v c="${CP[$n]}" 'BEGIN {
      printf "| indexed | %d | %.3f | %.1f | %.1f | %.4f | %.1f |\n", n, t, r/1024, 50 + 64*n/1048576, c, t/c }'
  done
  if [[ -n ${tc:-} ]]; then
    awk -v t="$tc" -v r="$rc" -v c="$cpc" 'BEGIN {
      printf "| indexed, ../shared/corpus | - | %.3f | %.1f | - | %.4f | %.1f |\n", t, r/1024, c, t/c }'
  fi
  echo
  awk -v a="${T[i25000]}" -v b="${T[i200000]}" 'BEGIN {
    printf "Growth exponent of the indexed run, 25k to 200k: %.2f (target <= 1.1)\n", log(b/a)/log(8) }'
  awk -v a="${T[r5000]}" -v b="${T[r20000]}" -v i="${T[i50000]}" 'BEGIN {
    e = log(b/a)/log(4); x = b * (50000/20000)^e
    printf "Straightforward exponent, 5k to 20k: %.2f; extrapolated to 50k: %.1f s; indexed at 50k: %.3f s; speed-up %.0fx (target >= 100x)\n", e, x, i, x/i }'
} | tee "$work/table.md"
