#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the main build, a build
# with AddressSanitizer and UndefinedBehaviorSanitizer, a ThreadSanitizer build
# of the threaded tests, and the page's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
status=0

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" || status=1

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_SANITIZE=address,undefined \
      -DQUILLMERE_BENCH=OFF -DQUILLMERE_PAGE=OFF -DQUILLMERE_PLUGIN_FORMATS=Standalone
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit || status=1

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_SANITIZE=thread \
      -DQUILLMERE_BENCH=OFF -DQUILLMERE_PAGE=OFF -DQUILLMERE_PLUGIN_FORMATS=Standalone
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads || status=1

if [[ -f page/package.json ]]; then
    (cd page && QUILLMERE_PARAM_TABLE="$PWD/../build/param-table.json" npm test) || status=1
fi

exit $status
