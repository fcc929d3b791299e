#!/usr/bin/env bash
# The reference network side by side with ns-3: for each flow count, the engine (-discard, the
# whole process: load, run, results) and the peer (its timed run) alternate on one CPU, three
# times each, and the medians, their ratio and the peak memory of both are printed. Usage:
#   bench/compare_ns3.sh [F ...]     default: 16 64 256 on the line, T=10 s, S=4 H=16 B=100 P=1 ms
#   bench/compare_ns3.sh --table     the README's scaling table, as markdown: the line at
#                                    F = 16, 64, 256, 1024 (T=10 s, 100 Mbit/s), binary trees of
#                                    S=7 H=28 and S=31 H=256 at 1000 Mbit/s with F=2048 (T=1 s)
# Environment: TOPO=tree, S, H, SPEED (Mbit/s) and T choose the network of the plain mode;
# RECORDED=1 lets the engine record every job instead of -discard; CPU=1 pins to another CPU;
# ROUNDS=1 times each side once; PEER_NS3 names the peer's run script.
set -euo pipefail
cd "$(dirname "$0")/.."
table=0
if [ "${1:-}" = "--table" ]; then
  table=1
  shift
fi
flows=("$@")
((${#flows[@]})) || flows=(16 64 256)
cpu=${CPU:-0}
rounds=${ROUNDS:-3}
peer=${PEER_NS3:-../shared/peer-ns3/run}
discard=(-discard)
[ "${RECORDED:-0}" = 1 ] && discard=()
[ -x "$peer" ] || { echo "no peer at $peer"; exit 1; }
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target simulator >/dev/null
# The peer builds itself on its first call; that build must not count as its memory.
"$peer" --list --T=0 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# measure TOPO S H F T SPEED: sets the medians engine_s, ns3_s, engine_mib, ns3_mib.
measure() {
  local topo=$1 S=$2 H=$3 F=$4 T=$5 speed=$6
  tools/reference_network.py --topo "$topo" --S "$S" --H "$H" --F "$F" --T "$T" --speed "$speed" >"$work/ref.orvo"
  local engine=() ns3=() engine_memory=() ns3_memory=() start end
  for ((round = 1; round <= rounds; ++round)); do
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/rss" taskset -c "$cpu" build/release/src/cli/simulator "${discard[@]}" -t "$T" \
      -db "$work/ref.db" "$work/ref.orvo" >/dev/null
    end=$(date +%s.%N)
    engine+=("$(echo "$end - $start" | bc -l)")
    engine_memory+=("$(($(cat "$work/rss") / 1024))")
    rm -f "$work/ref.db"
    CPU=$cpu /usr/bin/time -f '%M' -o "$work/rss" "$peer" --topo="$topo" --S="$S" --H="$H" --F="$F" --T="$T" \
      --speed="$speed" >"$work/peer.out"
    ns3+=("$(awk '$1 == "wall_run_s" {print $2}' "$work/peer.out")")
    ns3_memory+=("$(($(cat "$work/rss") / 1024))")
  done
  engine_s=$(median "${engine[@]}")
  ns3_s=$(median "${ns3[@]}")
  engine_mib=$(median "${engine_memory[@]}")
  ns3_mib=$(median "${ns3_memory[@]}")
}

if ((table)); then
  echo "| network | flows F | T (s) | engine (s) | ns-3 (s) | ns-3 / engine | engine peak memory | ns-3 peak memory |"
  echo "|---|---|---|---|---|---|---|---|"
  row() {
    measure "$@"
    printf '| %s | %s | %s | %.2f | %.2f | %.2f | %s MiB | %s MiB |\n' "$7" "$4" "$5" "$engine_s" "$ns3_s" \
      "$(echo "$ns3_s / $engine_s" | bc -l)" "$engine_mib" "$ns3_mib"
  }
  for F in 16 64 256 1024; do row line 4 16 "$F" 10 100 "line S=4 H=16, 100 Mbit/s"; done
  row tree 7 28 2048 1 1000 "tree S=7 H=28, 1 Gbit/s"
  row tree 31 256 2048 1 1000 "tree S=31 H=256, 1 Gbit/s"
  exit 0
fi

topo=${TOPO:-line}
S=${S:-4}
H=${H:-16}
T=${T:-10}
speed=${SPEED:-100}
recorded=""
((${#discard[@]})) || recorded=", every job recorded"
echo "$topo S=$S H=$H T=$T speed=$speed Mbit/s$recorded"
printf '%6s %12s %12s %8s %12s %12s\n' F engine_s ns3_s ratio engine_MiB ns3_MiB
for F in "${flows[@]}"; do
  measure "$topo" "$S" "$H" "$F" "$T" "$speed"
  printf '%6s %12.3f %12.3f %8.2f %12s %12s\n' "$F" "$engine_s" "$ns3_s" "$(echo "$ns3_s / $engine_s" | bc -l)" \
    "$engine_mib" "$ns3_mib"
done
echo "ratio = ns-3 wall time / engine wall time (above 1: the engine is faster)"
