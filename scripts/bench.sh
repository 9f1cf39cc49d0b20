#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all, ours beside the references.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DTALEX_BENCH=ON -DTALEX_TESTS=OFF -DTALEX_SHELL=OFF
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
