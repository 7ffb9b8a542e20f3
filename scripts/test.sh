#!/usr/bin/env bash
# Installs what is missing, checks the format, builds and runs every test: the
# main build, a build with AddressSanitizer and UndefinedBehaviorSanitizer, a
# ThreadSanitizer build of the threaded tests, and the page's lint and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
status=0

bash scripts/check-format.sh || status=1

# The three trees are named in CMakePresets.json.
for preset in default asan tsan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" || status=1
done

if [[ -f page/package.json ]]; then
    (cd page && npm run lint && QUILLMERE_PARAM_TABLE="$PWD/../build/param-table.json" QUILLMERE_PAGE_PROTOCOL="$PWD/../build/page-protocol.json" npm test) || status=1
fi

exit $status
