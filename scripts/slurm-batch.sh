#!/usr/bin/env bash
# A batch of simulations on a Slurm cluster: a job array whose tasks each run their share of the
# runs (one run by default) into a part database of their own, and a job that waits for the
# whole array, merges the parts into one results database and writes the CSV files. The result
# equals what `simulator -r <runs> -s <seed>` writes on one machine.
#
#   scripts/slurm-batch.sh <topology.orvo> -r <runs> -o <results.db> [-t <seconds>] [-s <seed>]
#       [-jitter <csv>] [-latency <csv>] [-parts <dir>] [-runs-per-task <n>] [-keep-parts] [-wait]
#       [-- <sbatch options for both jobs>...]
#
# The parts directory (default: <results.db>.parts) holds the parts, the job scripts and the logs;
# it must be on a file system that every node shares, as must the simulator, the topology file
# and the outputs. Without -s a seed is drawn here, once, and printed, so that the batch can be
# repeated. The parts are removed after a successful merge unless -keep-parts. With -wait the
# script returns when the merge job has ended, with its status. SIMULATOR names the simulator
# (default: build/release/src/cli/simulator of this checkout).
set -euo pipefail

usage() {
  sed -n '7,9p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
fail() {
  echo "slurm-batch: $*" >&2
  exit 1
}
absolute() { realpath -m -- "$1"; }

[ $# -ge 1 ] || usage
topology=$1
shift
runs="" output="" seconds=1 seed="" jitter="" latency="" parts="" per_task=1 keep_parts=0 wait=0
sbatch_options=()
while [ $# -gt 0 ]; do
  case $1 in
    -r) runs=${2:?-r needs a value}; shift 2 ;;
    -o) output=${2:?-o needs a value}; shift 2 ;;
    -t) seconds=${2:?-t needs a value}; shift 2 ;;
    -s) seed=${2:?-s needs a value}; shift 2 ;;
    -jitter) jitter=${2:?-jitter needs a value}; shift 2 ;;
    -latency) latency=${2:?-latency needs a value}; shift 2 ;;
    -parts) parts=${2:?-parts needs a value}; shift 2 ;;
    -runs-per-task) per_task=${2:?-runs-per-task needs a value}; shift 2 ;;
    -keep-parts) keep_parts=1; shift ;;
    -wait) wait=1; shift ;;
    --) shift; sbatch_options=("$@"); break ;;
    *) usage ;;
  esac
done
[ -n "$runs" ] && [ -n "$output" ] || usage
[[ $runs =~ ^[1-9][0-9]*$ ]] || fail "-r must be a whole number of runs, at least 1"
[[ $per_task =~ ^[1-9][0-9]*$ ]] || fail "-runs-per-task must be a whole number, at least 1"
[ -f "$topology" ] || fail "the topology file [$topology] does not exist"

simulator=${SIMULATOR:-$(dirname "$0")/../build/release/src/cli/simulator}
[ -x "$simulator" ] || fail "no simulator at [$simulator]: build it or name it in SIMULATOR"
simulator=$(absolute "$simulator")
topology=$(absolute "$topology")
output=$(absolute "$output")
parts=$(absolute "${parts:-$output.parts}")
[ -z "$jitter" ] || jitter=$(absolute "$jitter")
[ -z "$latency" ] || latency=$(absolute "$latency")
if [ -z "$seed" ]; then
  # 0 would let every task draw its own seeds; the batch needs one for all of them.
  while [ -z "$seed" ] || [ "$seed" = 0 ]; do seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' '); done
  echo "slurm-batch: batch seed $seed"
fi
mkdir -p "$parts"
tasks=$(((runs + per_task - 1) / per_task))

# The job scripts are written out, so that what ran can be read afterwards.
{
  echo '#!/usr/bin/env bash'
  echo 'set -euo pipefail'
  printf 'first=$(((SLURM_ARRAY_TASK_ID - 1) * %d + 1))\n' "$per_task"
  printf 'last=$((first + %d - 1)); [ "$last" -le %d ] || last=%d\n' "$per_task" "$runs" "$runs"
  printf 'exec %q -r %q -s %q -t %q -part "$first-$last" -db %q/part-$SLURM_ARRAY_TASK_ID.db %q\n' \
    "$simulator" "$runs" "$seed" "$seconds" "$parts" "$topology"
} >"$parts/runs.sh"
{
  echo '#!/usr/bin/env bash'
  echo 'set -euo pipefail'
  printf 'parts=(); for ((task = 1; task <= %d; task++)); do parts+=(%q/part-$task.db); done\n' "$tasks" "$parts"
  printf '%q -merge "${parts[@]}" -db %q' "$simulator" "$output"
  [ -z "$jitter" ] || printf ' -jitter %q' "$jitter"
  [ -z "$latency" ] || printf ' -latency %q' "$latency"
  echo
  ((keep_parts)) || echo 'rm -f -- "${parts[@]}"'
} >"$parts/merge.sh"
chmod +x "$parts/runs.sh" "$parts/merge.sh"

array=$(sbatch --parsable --job-name=netsim-runs --array="1-$tasks" --output="$parts/part-%a.log" \
  "${sbatch_options[@]}" "$parts/runs.sh")
array=${array%%;*}
echo "slurm-batch: job array $array runs $runs run(s) in $tasks task(s) into $parts"
merge_options=(--parsable --job-name=netsim-merge --dependency="afterok:$array" --kill-on-invalid-dep=yes
               --output="$parts/merge.log")
if ((wait)); then
  status=0
  merge=$(sbatch "${merge_options[@]}" --wait "${sbatch_options[@]}" "$parts/merge.sh") || status=$?
  echo "slurm-batch: merge job ${merge%%;*} ended with status $status; its log: $parts/merge.log"
  exit "$status"
fi
merge=$(sbatch "${merge_options[@]}" "${sbatch_options[@]}" "$parts/merge.sh")
echo "slurm-batch: merge job ${merge%%;*} writes $output once the array has succeeded; its log: $parts/merge.log"
