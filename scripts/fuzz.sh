#!/usr/bin/env bash
# Runs the fuzzers side by side, each on one core (niced) for MINUTES (default 10).
#   bash scripts/fuzz.sh [MINUTES] [TARGET...]      e.g. bash scripts/fuzz.sh 10 mo_reader_fuzz
# Inputs found grow build-san/fuzz/<target>/corpus (the committed seeds in
# fuzz/corpus/<target> are only read); crashes, leaks and hangs are written to
# build-san/fuzz/<target>/ as crash-*, leak-*, timeout-*, oom-*. Exits non-zero
# when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
shift || true
bash scripts/setup.sh
bash scripts/build-san.sh >/dev/null
source scripts/sanitizers.env
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build-san/bin/*_fuzz; do targets+=("$(basename "$f")"); done
fi
pids=()
for t in "${targets[@]}"; do
  out=build-san/fuzz/$t
  mkdir -p "$out/corpus"
  nice -n 10 "build-san/bin/$t" -max_total_time=$((minutes * 60)) -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/" "$out/corpus" "fuzz/corpus/$t" >"$out/log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done
found=0
for t in "${targets[@]}"; do
  out=build-san/fuzz/$t
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$out/log" | tail -1 || true)
  n=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  found=$((found + n))
  printf '%-26s %12s runs  %-10s corpus %5s  findings %d\n' "$t" "$runs" "$cov" \
    "$(find "$out/corpus" -type f | wc -l)" "$n"
done
[ "$found" -eq 0 ]
