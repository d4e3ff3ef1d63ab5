#!/usr/bin/env bash
# Configures and builds into build/: everything (program, tests, benchmarks), or only
# the targets named (scripts/build.sh qorvix xshot).
set -euo pipefail
cd "$(dirname "$0")/.."
# A compiler cache, where one is installed, serves a rebuild of the same sources in any
# checkout (paths are taken relative to the checkout).
if command -v ccache >/dev/null 2>&1 && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" ${1:+--target "$@"}
