#!/usr/bin/env bash
# Builds and runs the whole-process benchmarks (bench/process_bench.cpp) and
# prints their ratios. A benchmark, never a test: CI does not run it.
#   bench/run_process_bench.sh                       rounds 5, ledgers of 0, 100,000, 1,000,000
#   bench/run_process_bench.sh --rounds 9 --sizes 0,1000,100000
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

orn_ensure_packages "${ORN_PACKAGES[@]}"
cd "$ORN_ROOT"
cmake --preset default >/dev/null
cmake --build --preset default --target process_bench bare_program libc_program orn62xx orn62xx-simd
exec build/default/bin/process_bench build/default/bin "$@"
