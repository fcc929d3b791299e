#!/usr/bin/env bash
# The whole test suite: a plain build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (without the browser test of the report, which the plain build
# runs), and the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
configure_and_build() {  # build-dir, cmake arguments..., [--targets target...]
  local dir=$1
  shift
  local args=() targets=()
  while (($#)); do
    if [ "$1" = --targets ]; then shift; targets=("$@"); break; fi
    args+=("$1")
    shift
  done
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}" >/dev/null
  if ((${#targets[@]})); then
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}

echo "== plain build"
configure_and_build build/release
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build/asan -DNETSIM_SANITIZE=address,undefined
# The Slurm batch test runs the plain build only: a cluster for a checked simulator adds nothing.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE 'jvm|browser|slurm'

echo "== ThreadSanitizer (threaded tests)"
# Only the test programs with threads of their own (label "threaded") are built here.
configure_and_build build/tsan -DNETSIM_SANITIZE=thread --targets test_common test_kernel test_db test_host test_cli
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threaded -LE jvm

echo "== Fuzzing (short runs; a longer one by hand: fuzz_capture -max_total_time=600 <corpus>)"
# clang's libFuzzer builds only the fuzz targets, one per reader of outside input; each runs
# briefly from a fresh corpus, the topology and capture readers seeded with the examples.
configure_and_build build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNETSIM_FUZZ=ON \
  -DNETSIM_BENCHMARKS=OFF --targets fuzz_topology_element fuzz_capture fuzz_ptp fuzz_delay_measurement fuzz_results_merge
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/topology" "$corpus/capture" "$corpus/ptp" "$corpus/delay" "$corpus/merge"
cp examples/*.orvo "$corpus/topology/"
find examples -name '*.pcap' -o -name '*.hea' | xargs -r cp -t "$corpus/capture/"
build/fuzz/tests/simulator/xml/fuzz_topology_element -max_total_time=30 -print_final_stats=1 "$corpus/topology"
build/fuzz/tests/simulator/capture/fuzz_capture -max_total_time=30 -print_final_stats=1 "$corpus/capture"
build/fuzz/tests/simulator/timesync/fuzz_ptp -max_total_time=15 -print_final_stats=1 "$corpus/ptp"
build/fuzz/tests/simulator/nr/fuzz_delay_measurement -max_total_time=15 -print_final_stats=1 "$corpus/delay"
build/fuzz/tests/db/fuzz_results_merge -max_total_time=15 -print_final_stats=1 "$corpus/merge"

echo "All test builds passed."
