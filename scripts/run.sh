#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the engine benchmark
# (the standalone program takes its place once it exists).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
exec build/bench/engine/engine_bench
