#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the VST3 and LV2
# plug-ins for this user (~/.vst3, ~/.lv2) and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF -DQUILLMERE_BENCH=OFF \
    -DQUILLMERE_PLUGIN_FORMATS="VST3;LV2;Standalone"
cmake --build build-release -j "$(nproc)" --target Quillmere_VST3 Quillmere_LV2 Quillmere_Standalone

artefacts=build-release/processor/Quillmere_artefacts/Release
# Hosts trust their plug-in cache only while the module is older than it: an
# unchanged bundle is left alone, and a changed one keeps the build's time stamps.
install_bundle() {
    local bundle=$1 folder=$2
    local installed="$folder/$(basename "$bundle")"
    mkdir -p "$folder"
    if diff -rq "$bundle" "$installed" >/dev/null 2>&1; then
        echo "Unchanged $installed"
    else
        rm -rf "$installed"
        cp -rp "$bundle" "$folder/"
        echo "Installed $installed"
    fi
}
install_bundle "$artefacts/VST3/QUILLMERE.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/QUILLMERE.lv2" "$HOME/.lv2"
exec "$artefacts/Standalone/QUILLMERE"
