#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the VST3 plug-in for
# this user (~/.vst3) and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF -DQUILLMERE_BENCH=OFF
cmake --build build-release -j "$(nproc)" --target Quillmere_VST3 Quillmere_Standalone

artefacts=build-release/processor/Quillmere_artefacts/Release
# Hosts trust their plug-in cache only while the module is older than it: an
# unchanged bundle is left alone, and a changed one keeps the build's time stamps.
mkdir -p "$HOME/.vst3"
installed="$HOME/.vst3/QUILLMERE.vst3"
if diff -rq "$artefacts/VST3/QUILLMERE.vst3" "$installed" >/dev/null 2>&1; then
    echo "Unchanged $installed"
else
    rm -rf "$installed"
    cp -rp "$artefacts/VST3/QUILLMERE.vst3" "$HOME/.vst3/"
    echo "Installed $installed"
fi
exec "$artefacts/Standalone/QUILLMERE"
