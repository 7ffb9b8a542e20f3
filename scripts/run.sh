#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the VST3 plug-in for
# this user (~/.vst3) and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF -DQUILLMERE_BENCH=OFF
cmake --build build-release -j "$(nproc)" --target Quillmere_VST3 Quillmere_Standalone

artefacts=build-release/processor/Quillmere_artefacts/Release
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/QUILLMERE.vst3"
cp -r "$artefacts/VST3/QUILLMERE.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/QUILLMERE.vst3"
exec "$artefacts/Standalone/QUILLMERE"
