#!/usr/bin/env bash
# The reference network side by side with ns-3: for each flow count, the engine (-discard, the
# whole process: load, run, results) and the peer (its timed run) alternate on one CPU, three
# times each, and the medians and their ratio are printed. Usage:
#   bench/compare_ns3.sh [F ...]          default: 16 64 256, T=10 s, S=4 H=16 B=100 P=1 ms
# CPU=1 pins to another CPU; T=1 shortens the runs; PEER_NS3 names the peer's run script.
set -euo pipefail
cd "$(dirname "$0")/.."
flows=("$@")
((${#flows[@]})) || flows=(16 64 256)
T=${T:-10}
cpu=${CPU:-0}
peer=${PEER_NS3:-../shared/peer-ns3/run}
[ -x "$peer" ] || { echo "no peer at $peer"; exit 1; }
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target simulator >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%6s %14s %14s %8s %12s\n' F engine_s ns3_s ratio engine_MiB
for F in "${flows[@]}"; do
  tools/reference_network.py --F "$F" --T "$T" >"$work/ref.orvo"
  engine=() ns3=() memory=()
  for round in 1 2 3; do
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/rss" taskset -c "$cpu" build/release/src/cli/simulator -discard -t "$T" \
      -db "$work/ref.db" "$work/ref.orvo" >/dev/null
    end=$(date +%s.%N)
    engine+=("$(echo "$end - $start" | bc -l)")
    memory+=("$(($(cat "$work/rss") / 1024))")
    rm -f "$work/ref.db"
    ns3+=("$(CPU=$cpu "$peer" --F="$F" --T="$T" | awk '$1 == "wall_run_s" {print $2}')")
  done
  e=$(median "${engine[@]}")
  n=$(median "${ns3[@]}")
  printf '%6s %14.3f %14.3f %8.2f %12s\n' "$F" "$e" "$n" "$(echo "$n / $e" | bc -l)" "$(median "${memory[@]}")"
done
echo "ratio = ns-3 wall time / engine wall time (above 1: the engine is faster)"
