#!/usr/bin/env bash
# Rewrites the whole-run summaries of tests/regression/data from fresh runs, for a change that
# is meant to alter results; review the diff before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target simulator run_summary >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
summarize() {  # name, topology, seconds; the examples find their capture files beside them
  ORVO_CAPTURE_PATH="$PWD/examples" build/release/src/cli/simulator -t "$3" -s 1 -db "$work/$1.db" "$2" >/dev/null
  build/release/tests/regression/run_summary "$work/$1.db" >"tests/regression/data/$1.summary"
  echo "tests/regression/data/$1.summary"
}
summarize vehicle-network examples/vehicle-network.orvo 1.0
summarize stream-policing examples/stream-policing.orvo 1.0
summarize frer-redundant-paths examples/frer-redundant-paths.orvo 1.0
summarize camera-replay examples/camera-replay.orvo 1.0
summarize gptp-network examples/gptp-network.orvo 1.0
summarize link-failure examples/link-failure.orvo 1.0
summarize packet-counters examples/packet-counters.orvo 1.0
summarize reference-f16 tests/regression/data/reference-f16.orvo 1.0
summarize camera-to-cloud examples/camera-to-cloud.orvo 1.0
