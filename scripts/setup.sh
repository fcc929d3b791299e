#!/usr/bin/env bash
# Installs what the build and the tests need, only what is missing: the Debian packages, and
# the report's front-end packages from npm (pinned in src/report/web/package-lock.json).
set -euo pipefail
cd "$(dirname "$0")/.."

# chromium: the browser test of the report opens it headless. slurm-wlm and munge: the Slurm
# batch test starts a one-node cluster of its own.
packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libpugixml-dev
          openjdk-17-jdk-headless chromium slurm-wlm munge clang libclang-rt-14-dev)
# A Node.js that is already there (with its own npm) is kept.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# The charting library that every report carries, and the browser driver of the report's
# test; again when the lock file is newer than what was installed.
web=src/report/web
if [ ! -f "$web/node_modules/.package-lock.json" ] || [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  echo "Installing the report's front-end packages (npm ci in $web)"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
