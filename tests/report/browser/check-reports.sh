#!/usr/bin/env bash
# The browser test: reports of the example network (through the runner's -report) and of a
# database that fills every results table, opened in headless Chromium by check-report.cjs.
#   check-reports.sh <simulator> <netsim-report> <report_every_table> <project directory> <output directory>
set -euo pipefail
simulator=$1 report=$2 every_table=$3 project=$4 out=$5
rm -rf "$out"
mkdir -p "$out"
"$simulator" -t 0.1 -db "$out/example-network.db" -report "$out/example-network.html" \
  "$project/examples/vehicle-network.orvo" >"$out/simulator.log"
"$every_table" "$out/every-table.db"
"$report" "$out/every-table.db" -o "$out/every-table.html" >"$out/report.log"
NODE_PATH="$project/src/report/web/node_modules" \
  node "$project/tests/report/browser/check-report.cjs" --out "$out" "$out/example-network.html" "$out/every-table.html"
