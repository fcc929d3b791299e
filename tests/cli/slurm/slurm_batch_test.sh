#!/usr/bin/env bash
# The Slurm batch on a real one-node cluster started here: munged, slurmctld and slurmd with the
# configuration beside this script, all under a temporary directory and on free ports, so that
# nothing of the machine's own is used or changed. A small batch through scripts/slurm-batch.sh
# must give the database and the CSV files that the same batch gives in one process. The daemons
# are stopped however the test ends. Exit 77 (skipped) only where they cannot run at all: Slurm
# or munge not installed, or not root (slurmd must run as root).
#
#   slurm_batch_test.sh <simulator> <results_diff> <source directory>
set -euo pipefail
simulator=$1 results_diff=$2 source=$3
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
for tool in munged mungekey munge unmunge slurmctld slurmd sbatch sinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root"

work=$(mktemp -d /tmp/netsim-slurm-XXXXXX)
chmod 755 "$work"
stop_cluster() {
  local status=$?
  for daemon in slurmd slurmctld munge/munged; do
    [ -s "$work/$daemon.pid" ] && kill "$(cat "$work/$daemon.pid")" 2>/dev/null || true
  done
  # The daemons remove their pid files on their way out; give them a few seconds.
  for _ in $(seq 50); do
    pgrep -f -- "$work/slurm.conf" >/dev/null || [ -e "$work/munge/munged.pid" ] || break
    sleep 0.1
  done
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in slurmctld.log slurmd.log munge/munged.log parts/merge.log parts/part-1.log; do
      [ -f "$work/$log" ] && { echo "---- $log"; tail -n 30 "$work/$log"; }
    done
  fi
  rm -rf "$work"
}
trap stop_cluster EXIT

# Two free ports next to each other, from a range no service of the machine's uses.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for _ in $(seq 50); do
  port=$((20000 + RANDOM % 30000))
  port_in_use "$port" || port_in_use $((port + 1)) || break
done

mkdir -p "$work/munge" "$work/state" "$work/spool"
chmod 711 "$work/munge"
mungekey --create --keyfile="$work/munge/munge.key"
# --force: munged refuses root and a socket below /tmp unless forced.
munged --force --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
  --log-file="$work/munge/munged.log" --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/seed"
munge -S "$work/munge/socket" -n | unmunge -S "$work/munge/socket" >/dev/null

host=$(hostname -s)
sed -e "s|@DIR@|$work|g" -e "s|@HOST@|$host|g" -e "s|@CPUS@|$(nproc)|g" \
  -e "s|@CONTROLLER_PORT@|$port|g" -e "s|@NODE_PORT@|$((port + 1))|g" "$here/slurm.conf.in" >"$work/slurm.conf"
cp "$here/cgroup.conf" "$work/cgroup.conf"
export SLURM_CONF=$work/slurm.conf
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"
for _ in $(seq 120); do
  [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
  sleep 0.5
done
[ "$(sinfo -h -o %t)" = idle ] || { echo "the node did not come up: $(sinfo 2>&1)"; exit 1; }

topology=$source/examples/vehicle-network.orvo
SIMULATOR=$simulator "$source/scripts/slurm-batch.sh" "$topology" -r 3 -t 0.2 -s 19 -o "$work/cluster.db" \
  -latency "$work/cluster-latency.csv" -jitter "$work/cluster-jitter.csv" -parts "$work/parts" -wait
"$simulator" -r 3 -t 0.2 -s 19 -db "$work/single.db" -latency "$work/single-latency.csv" \
  -jitter "$work/single-jitter.csv" "$topology" >/dev/null

"$results_diff" "$work/single.db" "$work/cluster.db"
cmp "$work/single-latency.csv" "$work/cluster-latency.csv"
cmp "$work/single-jitter.csv" "$work/cluster-jitter.csv"
# The parts went after the merge; the logs and scripts stay.
[ -z "$(find "$work/parts" -name '*.db')" ] || { echo "parts left behind"; exit 1; }
echo "The cluster's batch equals the batch of one process."
