#!/usr/bin/env bash
# The production-scale benchmarks one after another: the whole processes
# (burns against the device's own time on ledgers of up to a million
# records, start-up, ledger status and export), then the ledger's stations
# against pgbench and a burn through a link with a 20 ms round trip.
# Benchmarks, never tests: CI does not run them.
#   bench/run_all.sh [process_bench options]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/run_process_bench.sh" "$@"
source "$here/../scripts/lib.sh"
cd "$ORN_ROOT"
cmake --build --preset default --target ledger_bench
build/default/bin/ledger_bench 3
