#!/usr/bin/env bash
# Installs what is missing, checks the format, builds and runs every test: the
# main build, a build with AddressSanitizer and UndefinedBehaviorSanitizer, a
# ThreadSanitizer build of the threaded tests, and the page's lint, build and
# tests. Every stage runs even when an earlier one failed; the time and the
# processor time each took are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
status=0
report=()
started=$SECONDS

# The processor time of every finished child of this script, in clock ticks.
ticks=$(getconf CLK_TCK)
cpu_ticks() {
    local fields
    read -r -a fields < /proc/$$/stat
    echo $((fields[15] + fields[16]))
}
minutes() { printf '%3d:%02d' $(($1 / 60)) $(($1 % 60)); }

# stage <name> <command...>: runs the command and notes its time, the
# processor time it took (more than the time when it kept several cores
# busy) and its result.
stage() {
    local name=$1 start=$SECONDS cpu_start result=ok
    cpu_start=$(cpu_ticks)
    shift
    echo "==> $name"
    "$@" || { result=FAILED; status=1; }
    report+=("$(printf '%-20s %s %s  %s' "$name" "$(minutes $((SECONDS - start)))" "$(minutes $((($(cpu_ticks) - cpu_start) / ticks)))" "$result")")
    [[ $result == ok ]]
}

free_gb() { df -Pk . | awk 'NR == 2 { print int($4 / 1048576) }'; }

print_report() {
    echo
    echo "stage                  time    cpu  result ($jobs cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(free_gb || true) GB free)"
    printf '%s\n' "${report[@]}"
    printf '%-20s %s %s\n' "total" "$(minutes $((SECONDS - started)))" "$(minutes $(($(cpu_ticks) / ticks)))"
}
trap print_report EXIT

# The three trees take about 6 GB and the compiler cache up to 2 GB more: a
# full disk otherwise shows only as a compiler's write error.
free_at_start=$(free_gb || true)
if [[ $free_at_start =~ ^[0-9]+$ ]] && ((free_at_start < 10)); then
    echo "warning: only $free_at_start GB free here; a full run writes about 8 GB" >&2
fi

# Nothing can be built without the packages.
stage installs bash scripts/deps.sh || exit 1

stage format bash scripts/check-format.sh || true

# The three trees are named in CMakePresets.json.
build_tree() { cmake --preset "$1" && cmake --build --preset "$1" -j "$jobs"; }
for preset in default asan tsan; do
    if stage "build $preset" build_tree "$preset"; then
        stage "tests $preset" ctest --preset "$preset" -j "$jobs" || true
    fi
done

# The page is built once for its tests: the build test checks it and the
# browser tests serve it.
if [[ -f page/package.json ]]; then
    page_out=$(mktemp -d)
    trap 'rm -rf "$page_out"; print_report' EXIT
    stage "page lint" bash -c 'cd page && npm run lint' || true
    if stage "page build" bash -c 'cd page && npm run build --silent -- --outDir "$1" --emptyOutDir' _ "$page_out"; then
        stage "page tests" env QUILLMERE_PAGE_DIST="$page_out" \
            QUILLMERE_PARAM_TABLE="$PWD/build/param-table.json" \
            QUILLMERE_PAGE_PROTOCOL="$PWD/build/page-protocol.json" \
            bash -c 'cd page && npm test' || true
    fi
fi

exit $status
