#!/usr/bin/env bash
# Throughput of a batch shared among worker processes against the same batch in one process:
# the reference network (tools/reference_network.py) at F flows for T seconds, R runs, once with
# -j J and once without, in turn, ROUNDS times each; prints the medians of the whole process's
# wall time and their ratio (the speed-up). Usage:
#   bench/batch_workers.sh                 default: F=16 T=10 R=8 J=2 ROUNDS=3
# Needs as many free cores as workers: quote figures taken on a quiet machine only.
set -euo pipefail
cd "$(dirname "$0")/.."
F=${F:-16} T=${T:-10} R=${R:-8} J=${J:-2} ROUNDS=${ROUNDS:-3}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target simulator >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools/reference_network.py --F "$F" --T "$T" >"$work/ref.orvo"

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
seconds() {  # command...: the wall time of one whole run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  rm -f "$work/batch.db"
  echo "$end - $start" | bc -l
}

single=() shared=()
for _ in $(seq "$ROUNDS"); do
  single+=("$(seconds build/release/src/cli/simulator -r "$R" -s 1 -t "$T" -db "$work/batch.db" "$work/ref.orvo")")
  shared+=("$(seconds build/release/src/cli/simulator -r "$R" -s 1 -t "$T" -j "$J" -db "$work/batch.db" \
    "$work/ref.orvo")")
done
s=$(median "${single[@]}")
p=$(median "${shared[@]}")
printf 'F=%s T=%s runs=%s: one process %.3f s, %s workers %.3f s, throughput ratio %.2f\n' \
  "$F" "$T" "$R" "$s" "$J" "$p" "$(echo "$s / $p" | bc -l)"
